#!/usr/bin/env bash
# Remakes the screenshots of allmorn's pages (docs/allmorn-*.png) from the
# sample disc, through the driver of headless Chromium
# (tests/support/browser.py): the index, an article with its sections and
# ruby (reached through its kana row) and the gallery of pictures at a
# desktop's 1024x768, and an article on a phone (390x844 at 3x, emulated),
# each after reaching it by the links a reader would click; the search box
# of an article's page on a phone, with what it found; and the page of
# results of a full-text search for a Japanese word in the samples' ZIM
# file, as kiwix-serve shows it.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build >/dev/null
cmake --build build -j "$(nproc)" --target allmorn >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/morn-screenshots-XXXXXX")
kiwix=
stop_kiwix() {
  if [ -n "$kiwix" ]; then
    kill "$kiwix" 2>/dev/null || true
    wait "$kiwix" 2>/dev/null || true
  fi
}
trap 'stop_kiwix; rm -rf "$work"' EXIT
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
python3 tests/support/browser.py - <<SCENARIO
[
  {"phone": true},
  {"open": "$out/articles/DATA/TEXT/1.html"},
  {"type": "ふ", "into": "form.search input[type=search]"},
  {"wait": "document.querySelectorAll('.search-results a').length == 1", "why": "ふじさん【富士山】"},
  {"screenshot": "$docs/allmorn-search.png"}
]
SCENARIO
# kiwix-serve on a port of the loopback only, the one the kernel picks
# free; Xapian splits the Japanese of the searches into n-grams as it split
# that of the index. The buttons of its toolbar are emoji, drawn with
# fonts-noto-color-emoji.
build/allmorn --zim "$work/samples.zim" samples "$work/zim-out" >/dev/null
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
XAPIAN_CJK_NGRAM=1 kiwix-serve --address=127.0.0.1 --port="$port" "$work/samples.zim" >"$work/kiwix.log" 2>&1 &
kiwix=$!
python3 - "$port" "$kiwix" <<'WAIT' || { cat "$work/kiwix.log" >&2; exit 1; }
import os, sys, time, urllib.request
port, server = sys.argv[1], int(sys.argv[2])
deadline = time.monotonic() + 30
while True:
    try:
        os.kill(server, 0)
    except ProcessLookupError:
        sys.exit("kiwix-serve exited")
    try:
        urllib.request.urlopen("http://127.0.0.1:%s/samples/index.html" % port, timeout=2)
        break
    except OSError:
        if time.monotonic() > deadline:
            sys.exit("kiwix-serve did not answer within 30 seconds")
        time.sleep(0.1)
WAIT
python3 tests/support/browser.py - <<SCENARIO
[
  {"open": "http://127.0.0.1:$port/search?content=samples&pattern=日本"},
  {"expect": "document.querySelectorAll('.results a').length == 3", "why": "the three articles that say 日本"},
  {"screenshot": "$docs/allmorn-zim-search.png"}
]
SCENARIO
ls -l docs/allmorn-*.png
