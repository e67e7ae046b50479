#!/usr/bin/env bash
# Builds morn and runs the whole test suite twice: a normal optimised build,
# then a build under AddressSanitizer and UndefinedBehaviorSanitizer; then
# builds and checks the Debian package.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
jobs=$(nproc)

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORN_SANITIZE=ON >/dev/null
cmake --build build-sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-sanitize --output-on-failure -j "$jobs"

# The Debian package builds and holds the three programs and their manual
# pages (tools/package.sh checks it with tools/check-package.sh).
bash tools/package.sh
