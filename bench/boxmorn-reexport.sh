#!/usr/bin/env bash
# Exporting over an earlier export against a fresh export. A compound file
# holding one stream of random bytes (200 MB unless given; written by gsf,
# a writer independent of boxmorn) is exported into an empty directory, then
# again over that export; cp of the same bytes into a new file is timed in
# the same turns as a baseline. Each of three rounds starts from a flushed
# disk; the fastest time of each kind counts.
#   bench/boxmorn-reexport.sh [MEGABYTES]
set -euo pipefail
cd "$(dirname "$0")/.."
megabytes=${1:-200}
bash tools/install-deps.sh bench
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DMORN_BUILD_TESTS=OFF -DMORN_BUILD_FUZZ=OFF \
      -DMORN_BUILD_TOOLS=ON -DMORN_BUILD_BENCH=ON >/dev/null
cmake --build build-bench -j2 --target boxmorn >/dev/null
# On the disk of the tree, not in a memory file system: the cost measured
# is the file system's.
work=$(mktemp -d "$PWD/build-bench/reexport-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/source"
head -c "$((megabytes * 1024 * 1024))" /dev/urandom > "$work/source/big"
(cd "$work/source" && gsf createole "$work/big.cfb" big >/dev/null 2>&1)

seconds() {
  local start end
  sync
  start=$(date +%s.%N)
  "$@"
  end=$(date +%s.%N)
  awk -v start="$start" -v end="$end" 'BEGIN { printf "%.3f\n", end - start }' 
}
fastest() { printf '%s\n' "$@" | sort -n | head -1; }

fresh=() again=() copy=()
for round in 1 2 3; do
  rm -rf "$work/out" "$work/copy"
  copy+=("$(seconds cp "$work/source/big" "$work/copy")")
  fresh+=("$(seconds build-bench/boxmorn "$work/big.cfb" -o "$work/out")")
  again+=("$(seconds build-bench/boxmorn "$work/big.cfb" -o "$work/out")")
done
cmp "$work/source/big" "$work/out/big/big"
fresh=$(fastest "${fresh[@]}") again=$(fastest "${again[@]}") copy=$(fastest "${copy[@]}")
printf 'stream of %d MB, fastest of 3 rounds\n' "$megabytes"
printf '  cp (baseline)       %6.3f s\n' "$copy"
printf '  fresh export        %6.3f s\n' "$fresh"
printf '  export over it      %6.3f s\n' "$again"
awk -v again="$again" -v fresh="$fresh" 'BEGIN { printf "  re-export / fresh   %6.2f\n", again / fresh }' 
