#!/usr/bin/env bash
# Builds the Debian package of Quillmet with CPack: a Release build of the
# programs (without tests and benchmarks) in $QUILLMET_PACKAGE_BUILD_DIR
# (default build-package), then `cpack -G DEB`. Prints the .deb's path and
# its contents, and runs lintian on it when lintian is installed.
#   scripts/package.sh                    # the command-line build
#   QUILLMET_GUI=ON scripts/package.sh    # with the desktop interface
# Install it with: sudo apt-get install ./build-package/quillmet_<version>_amd64.deb
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${QUILLMET_PACKAGE_BUILD_DIR:-$root/build-package}
case "$build" in /*) ;; *) build="$root/$build" ;; esac

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLMET_TESTS=OFF -DQUILLMET_BENCH=OFF \
      -DQUILLMET_GUI="${QUILLMET_GUI:-OFF}"
cmake --build "$build" -j"$(nproc)"
(cd "$build" && cpack -G DEB)
deb=$(ls -t "$build"/quillmet_*.deb | head -n 1)
echo "== package: $deb"
dpkg-deb --info "$deb"
dpkg-deb --contents "$deb"
if command -v lintian >/dev/null; then
  lintian --fail-on error "$deb"
else
  echo "== lintian is not installed (apt-get install lintian) to check the package"
fi
