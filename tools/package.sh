#!/usr/bin/env bash
# Builds the Debian package of morn (the four programs and their manual
# pages) into build-package/, then checks what it holds.
set -euo pipefail
cd "$(dirname "$0")/.."
# Packaging needs dpkg-shlibdeps for the dependencies and groff for the check.
bash tools/install-deps.sh package

# Only what the package holds is built: no tests, tools or benchmarks.
cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DMORN_BUILD_TESTS=OFF -DMORN_BUILD_FUZZ=OFF \
      -DMORN_BUILD_TOOLS=OFF -DMORN_BUILD_BENCH=OFF >/dev/null
cmake --build build-package -j "$(nproc)"
rm -f build-package/*.deb
(cd build-package && cpack -G DEB >/dev/null)
package=$(ls build-package/*.deb)
bash tools/check-package.sh "$package"
echo "$package"
