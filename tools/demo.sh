#!/usr/bin/env bash
# Builds morn and runs all four programs on the bundled samples; the
# results land in out/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh run
# Only the programs: what the tests, fuzzing, tools and benchmark need is
# neither installed nor built here (tools/test.sh turns them on again).
# The first build takes a while (about 20 seconds on four cores of a fast
# machine, minutes on a slow one): it shows each source file as it is
# compiled and each program once built, without the compiler's command
# lines.
echo "== building pixmorn, litmorn, boxmorn and allmorn into build/ (the first time takes a while)"
SECONDS=0
cmake -S . -B build -DMORN_BUILD_TESTS=OFF -DMORN_BUILD_FUZZ=OFF -DMORN_BUILD_TOOLS=OFF \
      -DMORN_BUILD_BENCH=OFF >/dev/null
cmake --build build -j "$(nproc)" --target pixmorn litmorn boxmorn allmorn |
  sed -nu -e 's|^\[ *[0-9]*%\] Building CXX object .*/\([^/]*\)\.o$|  compiling \1|p' \
          -e 's|^\[ *[0-9]*%\] Built target \([a-z]*morn\)$|  built build/\1|p'
echo "== built in $SECONDS s"
rm -rf out && mkdir -p out/pictures

echo "== pixmorn: the picture archive samples/pictures"
(cd out/pictures && ../../build/pixmorn -p ../../samples/pictures)
echo "== pixmorn: one stored picture, samples/lantern.pic"
cp samples/lantern.pic out/
build/pixmorn -f out/lantern.pic
ls -l out/pictures out/lantern.emf

echo "== litmorn: the articles of samples/items, shown as UTF-8"
build/litmorn -e samples/items -i samples/items | iconv -f CP932 -t UTF-8

echo "== boxmorn: the compound file samples/boxmorn-sample.cfb"
build/boxmorn samples/boxmorn-sample.cfb -o out/
find out/boxmorn-sample | sort

echo "== allmorn: a whole sample disc (tools/make-sample-disc.sh), rescued into out/rescue"
bash tools/make-sample-disc.sh out/disc
status=0
build/allmorn out/disc out/rescue || status=$?
echo "allmorn exit status $status (2: the sample disc holds one damaged item)"
cat out/rescue/report.txt
echo "open out/rescue/index.html in a browser"
