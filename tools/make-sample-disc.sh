#!/usr/bin/env bash
# Makes a small encyclopaedia disc from the bundled samples, for trying
# allmorn and for its tests:
#   DIR/DATA/PICT  the picture archive, its files named in upper case
#                  (PICT.IDX, PICT.DAT) as on many copies of discs;
#   DIR/DATA/TEXT  the item archive, with a sixth item that is damaged: its
#                  location record gives the first article's item cut short
#                  to 20 bytes, so its bit stream ends early;
#   DIR/DATA/DOCS  the compound file.
# Usage: tools/make-sample-disc.sh DIR
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 DIR" >&2; exit 1; }
samples="$(dirname "$0")/../samples"
disc=$1
mkdir -p "$disc/DATA/PICT" "$disc/DATA/TEXT" "$disc/DATA/DOCS"
cp "$samples/pictures/pict.idx" "$disc/DATA/PICT/PICT.IDX"
cp "$samples/pictures/pict.dat" "$disc/DATA/PICT/PICT.DAT"
cp "$samples/items/item.dat" "$disc/DATA/TEXT/item.dat"
cp "$samples/items/itemloc.dat" "$disc/DATA/TEXT/itemloc.dat"
# The damaged item's record: the first item's offset, a stored size of 20.
{ head -c 4 "$samples/items/itemloc.dat"; printf '\x00\x00\x00\x14\x00\x00\x00\x00\x00\x00\x00\x00'; } \
  >> "$disc/DATA/TEXT/itemloc.dat"
cp "$samples/boxmorn-sample.cfb" "$disc/DATA/DOCS/boxmorn-sample.cfb"
