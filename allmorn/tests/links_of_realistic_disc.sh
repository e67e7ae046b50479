#!/usr/bin/env bash
# Rescues a disc of the encyclopaedia's size (tools/make-realistic-disc.py:
# 4,092 articles, 189 pictures) with allmorn and checks every link of its
# pages with tools/check-links.py; with --zim, writes its ZIM file too and
# checks that with zimcheck -A instead. The disc is made once and kept in
# CACHE_DIR, remade when its generator or mornpack changes.
# Usage: links_of_realistic_disc.sh MORNPACK ALLMORN CACHE_DIR [--zim]
set -euo pipefail
[ $# -eq 3 ] || [ $# -eq 4 ] || { echo "usage: $0 MORNPACK ALLMORN CACHE_DIR [--zim]" >&2; exit 2; }
mornpack=$1 allmorn=$2 cache=$3 zim=${4:-}
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
key=$(cat "$source_dir/tools/make-realistic-disc.py" "$source_dir/bench/bench.py" "$mornpack" | sha256sum | cut -c1-16)
disc="$cache/$key"
if [ ! -f "$disc/made" ]; then
  rm -rf "$cache"
  mkdir -p "$disc"
  python3 "$source_dir/tools/make-realistic-disc.py" "$mornpack" "$disc/disc"
  touch "$disc/made"
fi
out=$(mktemp -d "${TMPDIR:-/tmp}/morn-links-XXXXXX")
trap 'rm -rf "$out"' EXIT
zim_options=()
[ -z "$zim" ] || zim_options=(--zim "$out/rescue.zim")
# Two threads: the tests run beside each other.
"$allmorn" -j 2 "${zim_options[@]}" "$disc/disc" "$out/rescue" >/dev/null 2>"$out/err" || {
  status=$?
  # 2 says something was skipped; the generated disc has nothing to skip.
  echo "allmorn exited $status:" >&2
  cat "$out/err" >&2
  exit 1
}
pages=$(find "$out/rescue" -name '*.html' | wc -l)
[ "$pages" -gt 4092 ] || { echo "only $pages pages written" >&2; exit 1; }
if [ -n "$zim" ]; then
  # Every page and file, links included, and the metadata a library needs.
  zimcheck -A "$out/rescue.zim" >"$out/zimcheck" 2>&1 || { cat "$out/zimcheck" >&2; exit 1; }
  articles=$(zimdump list "$out/rescue.zim" | grep -c '^articles/.*\.html$')
  [ "$articles" -eq 4092 ] || { echo "the ZIM file holds $articles article pages" >&2; exit 1; }
  # A disk that fills while the ZIM file is written, as root can make one:
  # libzim's writer stops there for good, and the rescue goes on without it.
  mkdir "$out/full"
  if [ "$(id -u)" -eq 0 ] && mount -t tmpfs -o size=8m tmpfs "$out/full" 2>/dev/null; then
    trap 'umount "$out/full" 2>/dev/null; rm -rf "$out"' EXIT
    status=0
    "$allmorn" -j 2 --no-html --zim "$out/full/rescue.zim" "$disc/disc" "$out/again" >/dev/null 2>&1 || status=$?
    [ "$status" -eq 2 ] || { echo "allmorn exited $status on a full disk" >&2; exit 1; }
    grep -q "ZIM file: cannot write ZIM $out/full/rescue.zim: No space left on device" "$out/again/report.txt" ||
      { echo "the report does not say the disk was full:" >&2; cat "$out/again/report.txt" >&2; exit 1; }
    [ -z "$(ls -A "$out/full")" ] || { echo "left on the full disk:" >&2; ls -la "$out/full" >&2; exit 1; }
  fi
else
  python3 "$source_dir/tools/check-links.py" "$out/rescue"
fi
