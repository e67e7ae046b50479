#!/usr/bin/env bash
# Builds the programs and the packer and runs allmorn's benchmark against
# pixmorn and litmorn, and allmorn --zim against allmorn + zimwriterfs. Extra
# arguments go to allmorn.py (--megabytes N, --repeat N, --threads N).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh bench
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DMORN_BUILD_TESTS=OFF -DMORN_BUILD_FUZZ=OFF \
      -DMORN_BUILD_TOOLS=ON -DMORN_BUILD_BENCH=ON >/dev/null
cmake --build build-bench -j "$(nproc)" --target pixmorn litmorn allmorn mornpack >/dev/null
python3 bench/allmorn.py build-bench "$@"
