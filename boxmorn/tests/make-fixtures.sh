#!/usr/bin/env bash
# Regenerates the compound files that the tests and the sample use. They are
# written by gsf (libgsf-bin), a writer independent of boxmorn, from a
# directory tree laid out here.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# tree.cfb: nested storages, an empty storage, empty, mini-stream and regular
# streams (4095 bytes stays in the mini stream, 4096 does not), control-byte
# and Japanese names, and two names that differ only in a control byte.
mkdir -p "$work/tree/sub/deeper" "$work/tree/empty" "$work/tree/日本"
printf 'hello' > "$work/tree/a.txt"
seq 1 3000 > "$work/tree/sub/big"
: > "$work/tree/sub/zero"
printf 'y' > "$work/tree/sub/deeper/y"
head -c 4095 < <(yes mini) > "$work/tree/sub/edge4095"
head -c 4096 < <(yes full) > "$work/tree/sub/edge4096"
printf 'info' > "$work/tree/$(printf '\005')Info"
printf 'first' > "$work/tree/$(printf '\001')Same"
printf 'second' > "$work/tree/$(printf '\002')Same"
printf '記事' > "$work/tree/日本/記事一覧"
(cd "$work/tree" && gsf createole "$here/fixtures/tree.cfb" * >/dev/null 2>&1)

# The bundled sample: a small encyclopaedia-like tree.
mkdir -p "$work/sample/Articles/0001" "$work/sample/Pictures"
printf '<title>朝</title>' > "$work/sample/Articles/0001/Contents"
printf 'morning' > "$work/sample/Articles/0001/$(printf '\001')Title"
seq 1 2000 > "$work/sample/Pictures/index"
printf 'version 1\n' > "$work/sample/$(printf '\005')SummaryInformation"
(cd "$work/sample" && gsf createole "$here/../../samples/boxmorn-sample.cfb" * >/dev/null 2>&1)
