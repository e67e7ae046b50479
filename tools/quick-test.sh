#!/usr/bin/env bash
# The quick loop while changing morn: builds the optimised build in build/
# (the same one tools/test.sh builds first) and runs its tests, all but
# those labelled "slow", the rescues of a disc of the encyclopaedia's size.
# A few minutes where tools/test.sh, which also builds and tests under the
# sanitizers, fuzzes and packages, takes over half an hour; run that one
# before a change goes in.
#   bash tools/quick-test.sh               every test but the slow ones
#   bash tools/quick-test.sh -R Pixmorn    arguments go to ctest as well
#   bash tools/quick-test.sh --all         the slow ones too (tools/test.sh's
#                                          first step)
# One folder's tests alone, once built, take seconds:
#   ctest --test-dir build/parts/pixmorn
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh test
jobs=$(nproc)
# The options tools/test.sh gives build/, so that the two share its objects.
everything=(-DMORN_BUILD_TESTS=ON -DMORN_BUILD_FUZZ=ON -DMORN_BUILD_TOOLS=ON -DMORN_BUILD_BENCH=ON)

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release "${everything[@]}" >/dev/null
cmake --build build -j "$jobs"
if [ "${1:-}" = --all ]; then
  shift
  ctest --test-dir build --output-on-failure -j "$jobs" "$@"
else
  ctest --test-dir build --output-on-failure -j "$jobs" -LE slow "$@"
fi
