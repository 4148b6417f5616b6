#!/usr/bin/env bash
# Builds the Debian package of Quillmet with CPack: a Release build of the
# programs (without tests and benchmarks) in $QUILLMET_PACKAGE_BUILD_DIR
# (default build-package), then `cpack -G DEB`. Prints the .deb's path and
# its contents, checks the desktop entry with desktop-file-validate, and runs
# lintian on it when lintian is installed.
#   scripts/package.sh                    # with the desktop program
#   QUILLMET_GUI=OFF scripts/package.sh   # the command line only (headless)
# scripts/check-package.sh then starts the package's desktop program under Xvfb.
# Install it with: sudo apt-get install ./build-package/quillmet_<version>_amd64.deb
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${QUILLMET_PACKAGE_BUILD_DIR:-$root/build-package}
case "$build" in /*) ;; *) build="$root/$build" ;; esac

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLMET_TESTS=OFF -DQUILLMET_BENCH=OFF \
      -DQUILLMET_GUI="${QUILLMET_GUI:-ON}"
cmake --build "$build" -j"${QUILLMET_JOBS:-$(nproc)}"
(cd "$build" && cpack -G DEB)
deb=$(ls -t "$build"/quillmet_*.deb | head -n 1)
echo "== package: $deb"
dpkg-deb --info "$deb"
dpkg-deb --contents "$deb"
if [ "${QUILLMET_GUI:-ON}" = "ON" ]; then
  check=$(mktemp -d)
  dpkg-deb -x "$deb" "$check"
  for f in usr/share/applications/quillmet.desktop usr/share/icons/hicolor/scalable/apps/quillmet.svg \
           usr/share/quillmet/help/index.html; do
    [ -f "$check/$f" ] || { echo "== missing from the package: /$f" >&2; rm -rf "$check"; exit 1; }
  done
  if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$check/usr/share/applications/quillmet.desktop"
    echo "== desktop entry: valid"
  else
    echo "== desktop-file-validate is not installed (apt-get install desktop-file-utils)"
  fi
  rm -rf "$check"
fi
if command -v lintian >/dev/null; then
  lintian --fail-on error "$deb"
else
  echo "== lintian is not installed (apt-get install lintian) to check the package"
fi
