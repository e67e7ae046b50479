#!/usr/bin/env bash
# Builds allmorn and the packer and runs the search box's benchmark
# (bench/search.py) on a generated disc of 100,000 articles. Extra
# arguments go to search.py (--articles N, --repeat N, --threads N).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh bench
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DMORN_BUILD_TESTS=OFF -DMORN_BUILD_FUZZ=OFF \
      -DMORN_BUILD_TOOLS=ON -DMORN_BUILD_BENCH=ON >/dev/null
cmake --build build-bench -j "$(nproc)" --target allmorn mornpack >/dev/null
python3 bench/search.py build-bench "$@"
