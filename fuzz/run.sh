#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer, UBSan) in
# build-fuzz and runs them, each for a given time or number of runs, at
# most PARALLEL at a time. Each target grows its working corpus in
# build-fuzz/corpus/<target>, seeded from fuzz/corpus/<target>; a finding
# lands in build-fuzz/findings/<target>/ and makes the script fail.
#
#   fuzz/run.sh [-t SECONDS] [-r RUNS] [-p PARALLEL] [TARGET...]
#
# -t: time per target (default 60); -r: runs per target instead (whichever
# is reached first when both are given). Targets: those fuzz/CMakeLists.txt
# lists (default: all of them).
# Logs: build-fuzz/logs/<target>.log; a summary line per target at the end.
# MORN_FUZZ_BUILD names another build directory than build-fuzz.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=60
runs=""
parallel=1
while getopts "t:r:p:" option; do
  case $option in
    t) seconds=$OPTARG ;;
    r) runs=$OPTARG ;;
    p) parallel=$OPTARG ;;
    *) sed -n '2,14p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
targets=("$@")

bash tools/install-deps.sh fuzz
build=${MORN_FUZZ_BUILD:-build-fuzz}
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORN_BUILD_TESTS=OFF \
  -DMORN_BUILD_TOOLS=OFF -DMORN_BUILD_BENCH=OFF -DMORN_BUILD_FUZZ=ON -DMORN_FUZZ=ON -DMORN_SANITIZE=ON \
  -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
[ ${#targets[@]} -gt 0 ] || mapfile -t targets < "$build/parts/fuzz/targets.txt"
cmake --build "$build" -j "$(nproc)" --target "${targets[@]/#/fuzz_}"

# Largest input per target: room for items longer than one 512-byte block
# and for compound files of a dozen sectors.
max_len() {
  case $1 in
    decode_*) echo 4096 ;;
    compound_file) echo 16384 ;;
    disc_rescue | disc_rescue_on_disk) echo 32768 ;;
    # a disc from sector 16 on: genisoimage's seeds of a few files, Joliet's
    # tree twice over
    disc_image) echo 49152 ;;
    *) echo 8192 ;;
  esac
}

run_target() {
  local target=$1
  mkdir -p "$build/corpus/$target" "$build/findings/$target" "$build/logs"
  local limits=(-max_total_time="$seconds")
  [ -z "$runs" ] || limits+=(-runs="$runs")
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  "$build/parts/fuzz/fuzz_$target" "${limits[@]}" -max_len="$(max_len "$target")" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/findings/$target/" \
    "$build/corpus/$target" "fuzz/corpus/$target" >"$build/logs/$target.log" 2>&1
}

summary() {
  local target=$1 status=$2 log=$build/logs/$1.log
  local done_line cov_line
  done_line=$(grep -E '^Done [0-9]+ runs' "$log" | tail -1 || true)
  cov_line=$(grep -oE 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -1 || true)
  if [ "$status" -eq 0 ]; then
    echo "$target: ok: ${done_line:-no runs?} ${cov_line}"
  else
    echo "$target: FINDING (status $status), see $log and $build/findings/$target/"
  fi
}

failed=0
pids=()
names=()
wait_one() {
  local status=0
  wait "${pids[0]}" || status=$?
  summary "${names[0]}" "$status"
  [ "$status" -eq 0 ] || failed=1
  pids=("${pids[@]:1}")
  names=("${names[@]:1}")
}
for target in "${targets[@]}"; do
  [ ${#pids[@]} -lt "$parallel" ] || wait_one
  run_target "$target" &
  pids+=($!)
  names+=("$target")
done
while [ ${#pids[@]} -gt 0 ]; do wait_one; done
exit $failed
