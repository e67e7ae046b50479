#!/usr/bin/env bash
# Builds the optimised programs, the reference-model baselines and the
# packer, then runs the decoding benchmark. Extra arguments go to bench.py
# (for example --repeat 5, --skip-large for the realistic archives alone,
# --megabytes 10 or --skip-reference for a quicker look at large items).
# The archives, generated ones and those of Japanese manual pages, are kept
# in build-bench/bench-data.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh bench
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DMORN_BUILD_TESTS=OFF -DMORN_BUILD_FUZZ=OFF \
      -DMORN_BUILD_TOOLS=ON -DMORN_BUILD_BENCH=ON >/dev/null
cmake --build build-bench -j "$(nproc)" --target pixmorn litmorn mornpack pixmorn-reference litmorn-reference model-update >/dev/null
python3 bench/bench.py build-bench "$@"
