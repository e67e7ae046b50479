#!/usr/bin/env bash
# Remakes the README's screenshots of allmorn's pages (docs/allmorn-*.png)
# with the browser test, which renders the sample disc in headless Chromium.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build >/dev/null
cmake --build build -j "$(nproc)" --target allmorn_tests >/dev/null
mkdir -p docs
MORN_SCREENSHOT_DIR="$PWD/docs" build/parts/allmorn/tests/allmorn_tests \
  --gtest_filter=BrowserTest.IndexListsEveryArticleAndPagesShowHeadingAndText
ls -l docs/allmorn-*.png
