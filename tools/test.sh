#!/usr/bin/env bash
# Builds morn and runs the whole test suite twice: a normal optimised build,
# then a build under AddressSanitizer and UndefinedBehaviorSanitizer; then
# the tests that run items on several threads under ThreadSanitizer; then
# a short fuzz run of every parser when clang's libFuzzer is there; then
# builds and checks the Debian package.
set -euo pipefail
cd "$(dirname "$0")/.."
# The optimised build in build/ and every test of it: the quick loop, with
# the slow tests too. It installs what the rest needs.
bash tools/quick-test.sh --all
jobs=$(nproc)
# Named, since a build directory keeps its options: tools/demo.sh turns
# these off in build/.
everything=(-DMORN_BUILD_TESTS=ON -DMORN_BUILD_FUZZ=ON -DMORN_BUILD_TOOLS=ON -DMORN_BUILD_BENCH=ON)

# LeakSanitizer reports every leak but those of tools/lsan-suppressions.txt
# (libraries' leaks, not ours), and keeps quiet about the ones it passed
# over, so that the programs' standard error stays what the tests expect.
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORN_SANITIZE=ON "${everything[@]}" >/dev/null
cmake --build build-sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS=suppressions=$PWD/tools/lsan-suppressions.txt:print_suppressions=0 \
  ctest --test-dir build-sanitize --output-on-failure -j "$jobs"

# The threaded runs under ThreadSanitizer, the tests labelled "threads"
# (each folder's threads test executable): the pipeline on its own, pixmorn
# and litmorn on one thread and on four, allmorn's threads making room on a
# full disk, and its threads reading one disc through libcdio (a race report
# fails the run). This
# build goes through Ninja, so that the build files of both generators are
# kept working; its directory is its own, since a build directory keeps the
# generator it was made with.
cmake -G Ninja -S . -B build-tsan-ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORN_SANITIZE=thread \
      -DMORN_BUILD_TESTS=ON >/dev/null
cmake --build build-tsan-ninja -j "$jobs"
TSAN_OPTIONS=halt_on_error=1:exitcode=66 \
  ctest --test-dir build-tsan-ninja --output-on-failure -j "$jobs" -L threads

# About a minute of fuzzing in all: every target for 20 seconds, two at a time.
if echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' |
   clang++ -x c++ -fsanitize=fuzzer - -o /dev/null 2>/dev/null; then
  # A build directory of its own, apart from a developer's long runs in build-fuzz.
  MORN_FUZZ_BUILD=build-fuzz-smoke bash fuzz/run.sh -t 20 -p 2
else
  echo "fuzz smoke run skipped: clang with libFuzzer is not available"
fi

# The Debian package builds and holds the four programs, their manual
# pages and their shell completion (tools/package.sh checks it with tools/check-package.sh).
bash tools/package.sh
