#!/usr/bin/env bash
# Checks a morn Debian package: its control fields, that it holds exactly the
# four programs, their compressed manual pages, their shell completion,
# the changelog and the machine-readable copyright file,
# that the programs run from the unpacked package, that the manual pages
# format without a warning, and that lintian finds no error in it.
# Usage: tools/check-package.sh PACKAGE.deb
set -euo pipefail
package=$1
fail() { echo "check-package: $*" >&2; exit 1; }

field() { dpkg-deb --field "$package" "$1"; }
[ "$(field Package)" = morn ] || fail "package name is '$(field Package)', not morn"
[ -n "$(field Version)" ] || fail "no version"
[ -n "$(field Maintainer)" ] || fail "no maintainer"
field Depends | grep -q 'libc6' || fail "Depends lacks libc6: '$(field Depends)'"
field Depends | grep -q 'libstdc++6' || fail "Depends lacks libstdc++6: '$(field Depends)'"

expected="./usr/bin/allmorn
./usr/bin/boxmorn
./usr/bin/litmorn
./usr/bin/pixmorn
./usr/share/bash-completion/completions/allmorn
./usr/share/bash-completion/completions/boxmorn
./usr/share/bash-completion/completions/litmorn
./usr/share/bash-completion/completions/pixmorn
./usr/share/doc/morn/changelog.gz
./usr/share/doc/morn/copyright
./usr/share/man/man1/allmorn.1.gz
./usr/share/man/man1/boxmorn.1.gz
./usr/share/man/man1/litmorn.1.gz
./usr/share/man/man1/pixmorn.1.gz
./usr/share/zsh/vendor-completions/_allmorn
./usr/share/zsh/vendor-completions/_boxmorn
./usr/share/zsh/vendor-completions/_litmorn
./usr/share/zsh/vendor-completions/_pixmorn"
files=$(dpkg-deb --contents "$package" | awk '$1 !~ /^d/ {print $6}' | LC_ALL=C sort)
[ "$files" = "$expected" ] || fail "unexpected contents:
$files"

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb --extract "$package" "$unpacked"
for program in pixmorn litmorn boxmorn allmorn; do
  [ -x "$unpacked/usr/bin/$program" ] || fail "$program is not executable"
  # Without arguments pixmorn and boxmorn print their usage; litmorn looks for
  # the archive in the current directory, which has none.
  message=$(cd "$unpacked" && "./usr/bin/$program" 2>&1 >/dev/null) && fail "$program without arguments succeeded"
  case "$program:$message" in
    pixmorn:Usage:*|boxmorn:Usage:*|"litmorn:litmorn: itemOpen() failed"|"allmorn:allmorn: SOURCE and OUTDIR are needed"*) ;;
    *) fail "$program without arguments said: $message" ;;
  esac
  warnings=$(zcat "$unpacked/usr/share/man/man1/$program.1.gz" | groff -man -k -ww -z -Tutf8 2>&1)
  [ -z "$warnings" ] || fail "$program.1: $warnings"
  zcat "$unpacked/usr/share/man/man1/$program.1.gz" | grep -q "^\.TH ${program^^} 1" || fail "$program.1 has no title line"
done
copyright="$unpacked/usr/share/doc/morn/copyright"
head -1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "copyright is not in the machine-readable format"
grep -qx 'License: Expat' "$copyright" || fail "copyright names no Expat (MIT) licence"
grep -q '^ Permission is hereby granted' "$copyright" || fail "copyright lacks the licence text"

lintian --fail-on error "$package" || fail "lintian reports errors"
echo "check-package: $package holds the four programs, their manual pages, completion and copyright file"
