#!/usr/bin/env bash
# Rebuilds the bundled sample archives from their sources with mornpack:
#   samples/pictures/pict.idx, pict.dat   four pictures (two JPEG, two EMF)
#   samples/lantern.pic                    one separately stored picture
#   samples/items/itemloc.dat, item.dat   the articles of samples/articles,
#                                          converted to Shift-JIS with CR LF
# Usage: tools/make-samples.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake -S . -B "$build" -DMORN_BUILD_TOOLS=ON >/dev/null
cmake --build "$build" --target mornpack >/dev/null
pack="$build/parts/tools/mornpack"

"$pack" pict samples/pictures \
  1a2b0001=samples/pictures/source/sunrise.jpg \
  1a2b0002=samples/pictures/source/lantern.emf \
  1a2b0003=samples/pictures/source/waves.jpg \
  1a2b0004=samples/pictures/source/flag.emf
"$pack" picture samples/lantern.pic samples/pictures/source/lantern.emf

if compgen -G "samples/articles/*.txt" >/dev/null; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  articles=()
  for source in samples/articles/*.txt; do
    target="$work/$(basename "$source" .txt).sjis"
    sed 's/$/\r/' "$source" | iconv -f UTF-8 -t CP932 > "$target"
    articles+=("$target")
  done
  mkdir -p samples/items
  "$pack" items samples/items "${articles[@]}"
fi
