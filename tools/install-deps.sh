#!/usr/bin/env bash
# Installs the Debian packages one use of morn needs:
#   install-deps.sh run      build the programs and run them (tools/demo.sh)
#   install-deps.sh test     everything tools/test.sh does: the test suite,
#                            the fuzz smoke run and the Debian package
#   install-deps.sh package  the Debian package and its check (tools/package.sh)
#   install-deps.sh fuzz     the libFuzzer runs of fuzz/run.sh
#   install-deps.sh bench    the benchmarks (bench/run.sh, bench/allmorn.sh, bench/boxmorn.sh, bench/search.sh)
#   install-deps.sh corpus   regenerating the fuzz seeds (fuzz/make-corpus.sh)
# Asks apt only when something is missing, so a prepared machine stays offline.
set -euo pipefail
# libemf2svg-dev: allmorn's SVG pictures; libjpeg-dev: its thumbnails;
# libzim-dev (found through pkg-config): its ZIM files; libcdio-dev and
# libiso9660-dev: reading disc images, cue sheets and drives in place;
# genisoimage: the disc images of the tests and the benchmark; zim-tools (zimcheck)
# and kiwix-tools (kiwix-serve): the tests that check and serve them;
# fonts-noto-color-emoji: the buttons of kiwix-serve's toolbar in the
# screenshots;
# chromium and fonts-noto-cjk: the browser test of allmorn's pages, which
# renders Japanese text; ninja-build:
# tools/test.sh builds one configuration with Ninja. manpages-ja and
# manpages-ja-dev: the benchmark's articles of real Japanese prose, rendered
# by groff (groff-base). exfatprogs and exfat-fuse (which brings fuse): the
# tests' case-insensitive scratch file system, an exFAT image they mount.
# 7zip (7zz) and strace: boxmorn's benchmark times 7zz x beside boxmorn and
# counts boxmorn's system calls. zim-tools (zimwriterfs): allmorn's
# benchmark times it over allmorn's pages beside allmorn --zim.
run=(g++ cmake make gzip libc-bin libemf2svg-dev libjpeg-dev libzim-dev pkg-config libcdio-dev
     libiso9660-dev)
fuzz=(clang libclang-rt-dev)
package=(dpkg-dev groff-base lintian)
case ${1:-} in
  run) packages=("${run[@]}") ;;
  test) packages=("${run[@]}" "${fuzz[@]}" "${package[@]}" libgtest-dev libgmock-dev python3
                  python3-olefile libjpeg-turbo-progs chromium fonts-noto-cjk ninja-build exfatprogs
                  exfat-fuse zim-tools kiwix-tools fonts-noto-color-emoji genisoimage) ;;
  package) packages=("${run[@]}" "${package[@]}") ;;
  fuzz) packages=("${run[@]}" "${fuzz[@]}") ;;
  bench) packages=("${run[@]}" python3 time libgsf-bin libjpeg-turbo-progs groff-base manpages-ja
                   manpages-ja-dev 7zip strace genisoimage zim-tools chromium fonts-noto-cjk) ;;
  corpus) packages=("${run[@]}" libgsf-bin genisoimage) ;;
  *) sed -n '2,9p' "$0" >&2; exit 2 ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
