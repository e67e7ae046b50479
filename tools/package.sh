#!/usr/bin/env bash
# Builds the Debian package of morn (the three programs and their manual
# pages) into build-package/, then checks what it holds.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
# Packaging needs dpkg-shlibdeps for the dependencies and groff for the check.
if ! command -v dpkg-shlibdeps >/dev/null || ! command -v groff >/dev/null; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq dpkg-dev groff-base
fi

# Only what the package holds is built: no tests, tools or benchmarks.
cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DMORN_TESTS=OFF \
      -DMORN_COMPONENTS="codec;pixmorn;litmorn;boxmorn;man" >/dev/null
cmake --build build-package -j "$(nproc)"
rm -f build-package/*.deb
(cd build-package && cpack -G DEB >/dev/null)
package=$(ls build-package/*.deb)
bash tools/check-package.sh "$package"
echo "$package"
