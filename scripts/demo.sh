#!/usr/bin/env bash
# First look at Quillmet: installs what it needs, builds the program and runs
# it in command-line mode. It grows into a full example import (development
# database, example workbook, session file, rows shown) as those parts land.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

scripts/install-deps.sh
build=${QUILLMET_BUILD_DIR:-$root/build-demo}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLMET_TESTS=OFF -DQUILLMET_BENCH=OFF
cmake --build "$build" -j"$(nproc)" --target quillmet

echo "== quillmet built at $build/src/quillmet"
echo "== command-line mode (no window is opened):"
"$build/src/quillmet" version=1
echo "== exit status $?"
