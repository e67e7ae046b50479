#!/usr/bin/env bash
# boxmorn's benchmark: two compound files, each exported into an empty
# directory and then again over that export. Both are written by gsf, a
# writer independent of boxmorn.
#
# One big stream: a compound file holding one stream of random bytes
# (--megabytes, 200 unless given), timed in the same turns as cp of the same
# bytes into a new file. Each of three rounds starts from a flushed disk; the
# fastest time of each kind counts.
#
# Many empty streams: a compound file of --streams empty streams (200,000
# unless given) in storages of 10,000, since gsf's time grows faster than
# the square of one storage's streams: 10,000 took it 2 s, 50,000 54 s, and
# 200,000 in one storage were not written after an hour. The file is kept
# in build-bench/boxmorn-data for later runs.
# boxmorn takes turns with `7zz x` of the same file into a new directory and
# over its earlier extraction, the order turning every round; each run
# follows a sync, and the shortest and the median time of five rounds are
# shown. Both outputs must hold one file per stream. Then strace counts the
# system calls of one export of 2,000 streams into an empty directory and
# one over it, per stream. --other-boxmorn PROGRAM (a build of an earlier
# commit, say) takes its turns and its count beside boxmorn.
#   bench/boxmorn.sh [--streams N] [--megabytes M] [--other-boxmorn PROGRAM]
set -euo pipefail
cd "$(dirname "$0")/.."
streams=200000 megabytes=200 other=""
while [ $# -gt 0 ]; do
  case $1 in
    --streams) streams=$2; shift 2 ;;
    --megabytes) megabytes=$2; shift 2 ;;
    --other-boxmorn) other=$(realpath "$2"); shift 2 ;;
    *) echo "usage: bench/boxmorn.sh [--streams N] [--megabytes M] [--other-boxmorn PROGRAM]" >&2; exit 2 ;;
  esac
done
bash tools/install-deps.sh bench
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DMORN_BUILD_TESTS=OFF -DMORN_BUILD_FUZZ=OFF \
      -DMORN_BUILD_TOOLS=ON -DMORN_BUILD_BENCH=ON >/dev/null
cmake --build build-bench -j2 --target boxmorn >/dev/null
# On the disk of the tree, not in a memory file system: the cost measured
# is the file system's.
work=$(mktemp -d "$PWD/build-bench/boxmorn-XXXXXX")
trap 'rm -rf "$work"' EXIT

seconds() {
  local start end
  sync
  start=$(date +%s.%N)
  "$@"
  end=$(date +%s.%N)
  awk -v start="$start" -v end="$end" 'BEGIN { printf "%.3f\n", end - start }'
}
fastest() { printf '%s\n' "$@" | sort -n | head -1; }

# One big stream.
mkdir "$work/source"
head -c "$((megabytes * 1024 * 1024))" /dev/urandom > "$work/source/big"
(cd "$work/source" && gsf createole "$work/big.cfb" big >/dev/null 2>&1)
fresh=() again=() copy=()
for round in 1 2 3; do
  rm -rf "$work/out" "$work/copy"
  copy+=("$(seconds cp "$work/source/big" "$work/copy")")
  fresh+=("$(seconds build-bench/boxmorn "$work/big.cfb" -o "$work/out")")
  again+=("$(seconds build-bench/boxmorn "$work/big.cfb" -o "$work/out")")
done
cmp "$work/source/big" "$work/out/big/big"
rm -rf "$work/source" "$work/big.cfb" "$work/out" "$work/copy"
fastest_fresh=$(fastest "${fresh[@]}") fastest_again=$(fastest "${again[@]}")
printf 'stream of %d MB, fastest of 3 rounds\n' "$megabytes"
printf '  cp (baseline)       %6.3f s\n' "$(fastest "${copy[@]}")"
printf '  fresh export        %6.3f s\n' "$fastest_fresh"
printf '  export over it      %6.3f s\n' "$fastest_again"
awk -v again="$fastest_again" -v fresh="$fastest_fresh" \
  'BEGIN { printf "  re-export / fresh   %6.2f\n", again / fresh }'

# Many empty streams. make_streams COUNT FILE writes a compound file of
# COUNT empty streams, storages d000, d001, ... of 10,000 streams each.
per_storage=10000
make_streams() {
  local count=$1 file=$2 tree first last storage
  tree=$(mktemp -d "$work/tree-XXXXXX")
  for ((first = 1; first <= count; first += per_storage)); do
    last=$((first + per_storage - 1 < count ? first + per_storage - 1 : count))
    storage=$tree/$(printf 'd%03d' $((first / per_storage)))
    mkdir "$storage"
    (cd "$storage" && seq -f 's%07.0f' "$first" "$last" | xargs touch)
  done
  (cd "$tree" && gsf createole "$file.part" d* >/dev/null 2>&1)
  mv "$file.part" "$file"
  rm -rf "$tree"
}
mkdir -p build-bench/boxmorn-data
many=$PWD/build-bench/boxmorn-data/empty-streams-$streams.cfb
if [ ! -e "$many" ]; then
  echo "writing $streams empty streams with gsf (kept in build-bench/boxmorn-data)..."
  made=$(seconds make_streams "$streams" "$many")
  printf '  gsf createole       %6.1f s\n' "$made"
fi

runners=(boxmorn 7zz)
[ -z "$other" ] || runners+=(other)
# command_line RUNNER FILE DIRECTORY sets cmd to the command that exports
# or extracts FILE into DIRECTORY; run runs it.
command_line() {
  case $1 in
    boxmorn) cmd=(build-bench/boxmorn "$2" -o "$3") ;;
    other) cmd=("$other" "$2" -o "$3") ;;
    7zz) cmd=(7zz x -y -o"$3" "$2") ;;
  esac
}
run() { command_line "$@"; "${cmd[@]}" >/dev/null; }
label() {
  case $1 in
    boxmorn) echo boxmorn ;;
    other) echo "other boxmorn" ;;
    7zz) echo "7zz x" ;;
  esac
}
# The shortest and the median of the times in a file, one a line.
summary() {
  sort -n "$1" | awk '{ t[NR] = $1 }
    END { printf "%.3f %.3f\n", t[1], NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2 }'
}
rounds=5
mkdir "$work/times"
for ((round = 0; round < rounds; round++)); do
  for runner in "${runners[@]}"; do rm -rf "${work:?}/$runner"; done
  turn=$((round % ${#runners[@]}))
  order=("${runners[@]:turn}" "${runners[@]:0:turn}")
  for runner in "${order[@]}"; do seconds run "$runner" "$many" "$work/$runner" >>"$work/times/$runner-fresh"; done
  for runner in "${order[@]}"; do seconds run "$runner" "$many" "$work/$runner" >>"$work/times/$runner-again"; done
done
for runner in "${runners[@]}"; do
  files=$(find "$work/$runner" -type f | wc -l)
  if [ "$files" -ne "$streams" ]; then
    echo "$(label "$runner") left $files files for $streams streams" >&2
    exit 1
  fi
  rm -rf "${work:?}/$runner"
done
printf '%d empty streams, %d files from each; %d rounds in turns, shortest and median\n' \
  "$streams" "$streams" "$rounds"
for kind in fresh again; do
  [ "$kind" = fresh ] && what="into a new directory" || what="over the earlier one"
  for runner in "${runners[@]}"; do
    read -r shortest median < <(summary "$work/times/$runner-$kind")
    printf '  %-14s %-21s %7.3f s %7.3f s\n' "$(label "$runner")" "$what" "$shortest" "$median"
  done
done

if strace -f -c -o /dev/null true 2>/dev/null; then
  small=2000
  make_streams "$small" "$work/small.cfb"
  printf 'system calls per stream (strace -f -c, %d empty streams)\n' "$small"
  for runner in "${runners[@]}"; do
    for kind in fresh again; do
      [ "$kind" = fresh ] && what="into a new directory" || what="over the earlier one"
      command_line "$runner" "$work/small.cfb" "$work/calls-$runner"
      strace -f -c -o "$work/strace" "${cmd[@]}" >/dev/null
      awk -v small="$small" -v name="$(label "$runner")" -v what="$what" '$NF == "total" {
        printf "  %-14s %-21s %7d calls %6.2f a stream\n", name, what, $4, $4 / small }' "$work/strace"
    done
  done
else
  echo "strace cannot trace here: no count of system calls"
fi
