#!/usr/bin/env bash
# Remakes the screenshots of allmorn's pages (docs/allmorn-*.png) from the
# sample disc, through the driver of headless Chromium
# (tests/support/browser.py): the index, an article with its sections and
# ruby (reached through its kana row) and the gallery of pictures at a
# desktop's 1024x768, and an article on a phone (390x844 at 3x, emulated),
# each after reaching it by the links a reader would click.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build >/dev/null
cmake --build build -j "$(nproc)" --target allmorn >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/morn-screenshots-XXXXXX")
trap 'rm -rf "$work"' EXIT
bash tools/make-sample-disc.sh "$work/disc"
# 2: the sample disc holds a damaged item on purpose.
status=0
build/allmorn "$work/disc" "$work/out" >/dev/null || status=$?
[ "$status" -eq 2 ] || { echo "allmorn exited $status" >&2; exit 1; }
mkdir -p docs
docs=$PWD/docs
out=$work/out
python3 tests/support/browser.py - <<SCENARIO
[
  {"open": "$out/index.html"},
  {"screenshot": "$docs/allmorn-index.png"},
  {"click": "ul.rows a[href='index/1-sa.html']"},
  {"wait_url_endswith": "/index/1-sa.html"},
  {"click": "ul.articles a[href='../articles/DATA/TEXT/1.html']"},
  {"wait_url_endswith": "/articles/DATA/TEXT/1.html"},
  {"expect": "getComputedStyle(document.querySelector('article rt')).display == 'ruby-text'", "why": "ruby shown"},
  {"screenshot": "$docs/allmorn-article.png"},
  {"click": "a[href='../../../index.html']"},
  {"wait_url_endswith": "/index.html"},
  {"click": "a[href='pictures/DATA/PICT/index.html']"},
  {"wait_url_endswith": "/pictures/DATA/PICT/index.html"},
  {"expect": "[...document.images].every(i => i.complete && i.naturalWidth > 0)", "why": "every picture shown"},
  {"screenshot": "$docs/allmorn-pictures.png", "full_page": true}
]
SCENARIO
python3 tests/support/browser.py - <<SCENARIO
[
  {"phone": true},
  {"open": "$out/index.html"},
  {"click": "ul.rows a[href='index/1-ha.html']"},
  {"wait_url_endswith": "/index/1-ha.html"},
  {"click": "ul.articles a[href='../articles/DATA/TEXT/0.html']"},
  {"wait_url_endswith": "/articles/DATA/TEXT/0.html"},
  {"expect": "document.documentElement.scrollWidth <= innerWidth", "why": "nothing wider than the phone"},
  {"screenshot": "$docs/allmorn-phone.png"}
]
SCENARIO
ls -l docs/allmorn-*.png
