#!/usr/bin/env bash
# Regenerates the seed inputs under fuzz/corpus/. Items are written by the
# test encoder (mornpack), compound files by gsf (libgsf-bin), a writer
# independent of boxmorn, discs by genisoimage. Inputs that once found a
# fault are kept beside the seeds under names of their own and are not
# touched here.
#   fuzz/make-corpus.sh [PATH-TO-MORNPACK]
# Without a mornpack, one is built in build-corpus/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
bash "$repo/tools/install-deps.sh" corpus
mornpack=${1:-}
if [ -z "$mornpack" ]; then
  cmake -S "$repo" -B "$repo/build-corpus" -DMORN_BUILD_TESTS=OFF -DMORN_BUILD_FUZZ=OFF \
        -DMORN_BUILD_BENCH=OFF -DMORN_BUILD_TOOLS=ON >/dev/null
  cmake --build "$repo/build-corpus" -j "$(nproc)" --target mornpack >/dev/null
  mornpack=$repo/build-corpus/parts/tools/mornpack
fi
corpus=$here/corpus
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# selector byte (hex), then files, concatenated into one seed
seed() {
  local out=$1 selector=$2
  shift 2
  { [ -n "$selector" ] && printf "\\x$selector"; cat "$@"; } > "$out"
}
# a 16-bit little-endian length, as the archive targets split their input
length16() { local n; n=$(stat -c %s "$1"); printf "\\x$(printf %02x $((n & 255)))\\x$(printf %02x $((n >> 8)))"; }
# the item with its decoded length replaced (8 hex digits, little-endian order)
with_length() { { head -c 2 "$1"; printf "$2"; tail -c +7 "$1"; } > "$3"; }

pictures=$repo/samples/pictures/source
printf 'morning light over the sea' > "$work/short.txt"
"$mornpack" picture "$work/sunrise.pic" "$pictures/sunrise.jpg"
"$mornpack" picture "$work/flag.pic" "$pictures/flag.emf"
"$mornpack" picture "$work/short.pic" "$work/short.txt"
printf "dawn" > "$work/tiny.txt"
"$mornpack" picture "$work/tiny.pic" "$work/tiny.txt"
with_length "$work/short.pic" '\xff\xff\xff\x7f' "$work/huge.pic"
with_length "$work/short.pic" '\x00\x00\x00\x80' "$work/negative.pic"

d=$corpus/decode_picture
mkdir -p "$d"
rm -f "$d"/seed-*
seed "$d/seed-sunrise" 00 "$work/sunrise.pic"
seed "$d/seed-flag-verbose" 01 "$work/flag.pic"
seed "$d/seed-flag-exchanges" 02 "$work/flag.pic"
seed "$d/seed-tiny-dump" 32 "$work/tiny.pic"
seed "$d/seed-huge-length" 01 "$work/huge.pic"
seed "$d/seed-negative-length" 00 "$work/negative.pic"

articles=$repo/samples/articles
printf '<p>朝の光</p>\r\n' > "$work/short-article.txt"
cat "$articles"/*.txt > "$work/all-articles.txt"
mkdir -p "$work/items1" "$work/items2" "$work/items3"
"$mornpack" items "$work/items1" "$work/all-articles.txt"
"$mornpack" items "$work/items2" "$work/short-article.txt"
with_length "$work/items2/item.dat" '\xff\xff\xff\x7f' "$work/huge-article.dat"

d=$corpus/decode_text
mkdir -p "$d"
rm -f "$d"/seed-*
seed "$d/seed-article" 00 "$work/items1/item.dat"
seed "$d/seed-short-verbose" 02 "$work/items2/item.dat"
seed "$d/seed-tiny-dump" 31 "$work/tiny.pic"
seed "$d/seed-huge-length" 00 "$work/huge-article.dat"

d=$corpus/pict_archive
mkdir -p "$d" "$work/pict"
rm -f "$d"/seed-*
"$mornpack" pict "$work/pict" 1a=$pictures/flag.emf 0001000a=$pictures/sunrise.jpg 2b="$work/short.txt"
{ printf '\x00'; length16 "$work/pict/pict.idx"; cat "$work/pict/pict.idx" "$work/pict/pict.dat"; } > "$d/seed-archive"
# the index ends in part of a record
{ printf '\x01'; printf '\x3a\x00'; head -c 58 "$work/pict/pict.idx"; cat "$work/pict/pict.dat"; } > "$d/seed-partial-record"
{ printf '\x80\x00\x00'; cat "$work/flag.pic"; } > "$d/seed-file-mode"

d=$corpus/item_archive
mkdir -p "$d"
rm -f "$d"/seed-*
"$mornpack" items "$work/items3" "$work/short-article.txt" "$work/all-articles.txt"
{ length16 "$work/items3/itemloc.dat"; cat "$work/items3/itemloc.dat" "$work/items3/item.dat"; } > "$d/seed-two-items"
# the second item, longer than one block, is cut short inside the data file
{ length16 "$work/items3/itemloc.dat"; cat "$work/items3/itemloc.dat"; head -c -5 "$work/items3/item.dat"; } > "$d/seed-cut-short"

d=$corpus/compound_file
mkdir -p "$d" "$work/cfb1" "$work/cfb2/Store/Inner"
rm -f "$d"/seed-*
printf 'hello' > "$work/cfb1/a"
(cd "$work/cfb1" && gsf createole "$work/one.cfb" a >/dev/null 2>&1)
printf 'x' > "$work/cfb2/Store/Inner/$(printf '\001')x"
head -c 5000 < <(yes big) > "$work/cfb2/Store/big"
printf '記事' > "$work/cfb2/日本"
(cd "$work/cfb2" && gsf createole "$work/tree.cfb" * >/dev/null 2>&1)
seed "$d/seed-one-stream" 00 "$work/one.cfb"
seed "$d/seed-tree" 00 "$work/tree.cfb"
seed "$d/seed-tree-skip-first" 01 "$work/tree.cfb"
seed "$d/seed-tree-linked-root" 02 "$work/tree.cfb"

# A disc of one picture archive, one item archive and one compound file in
# three directories, with two links leading out of it; then the same with a
# damaged item and a cut index, rescued on two threads.
d=$corpus/disc_rescue
mkdir -p "$d"
rm -f "$d"/seed-*
entry() { printf "\\x$1"; length16 "$2"; cat "$2"; }
samples=$repo/samples
: > "$work/empty"
head -c 44 "$samples/pictures/pict.idx" > "$work/cut.idx"
{ cat "$samples/items/itemloc.dat"; head -c 4 "$samples/items/itemloc.dat"; printf '\x00\x00\x00\x14\x00\x00\x00\x00\x00\x00\x00\x00'; } > "$work/damaged.loc"
links() { entry 1c "$work/empty"; entry 20 "$work/empty"; }
{ printf '\x00'; entry 01 "$samples/pictures/pict.idx"; entry 05 "$samples/pictures/pict.dat"
  entry 0e "$samples/items/itemloc.dat"; entry 12 "$samples/items/item.dat"
  entry 17 "$samples/boxmorn-sample.cfb"; links; } > "$d/seed-sample-disc"
{ printf '\x01'; entry 01 "$work/cut.idx"; entry 09 "$samples/pictures/pict.dat"
  entry 0e "$work/damaged.loc"; entry 12 "$samples/items/item.dat"
  entry 17 "$samples/boxmorn-sample.cfb"; links; } > "$d/seed-damaged-two-threads"
# The same discs on disk.
mkdir -p "$corpus/disc_rescue_on_disk"
rm -f "$corpus/disc_rescue_on_disk"/seed-*
cp "$d"/seed-* "$corpus/disc_rescue_on_disk/"

# Discs made by genisoimage, a writer independent of morn's walker: a tree
# of three files in two directories with plain, Joliet and Rock Ridge
# names. The target adds the empty system area (sectors 0 to 15) itself; a
# leading zero byte leaves every sector readable, 0x09 makes sector 24 (a
# directory's) unreadable.
d=$corpus/disc_image
mkdir -p "$d" "$work/disc/Data/Text"
rm -f "$d"/seed-*
printf 'hello item\n' > "$work/disc/Data/Text/Item.dat"
printf 'readme' > "$work/disc/Readme.txt"
head -c 3000 < <(yes picture) > "$work/disc/Data/Sunrise.jpg"
disc() {
  local out=$1 selector=$2
  shift 2
  genisoimage -quiet -no-pad -input-charset utf-8 -V SEED "$@" -o "$work/disc.iso" "$work/disc"
  { printf "\\x$selector"; tail -c +32769 "$work/disc.iso"; } > "$d/$out"
}
disc seed-plain 00
disc seed-joliet 00 -J
disc seed-rock-ridge 00 -R
disc seed-rock-ridge-unreadable 09 -R
