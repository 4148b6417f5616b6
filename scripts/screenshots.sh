#!/usr/bin/env bash
# Renders the desktop program's screens into build/screenshots/<Screen>.png:
# builds the desktop tests, starts the test database (the logged-on screens
# need a server), and runs the screenshot test under Xvfb with the Fusion
# style and the DejaVu fonts, so that every machine draws the same pictures.
# Environment: QUILLMET_BUILD_DIR (default build).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
build=${QUILLMET_BUILD_DIR:-$root/build}
case "$build" in /*) ;; *) build="$root/$build" ;; esac

if [ ! -f "$build/CMakeCache.txt" ] || ! grep -q "QUILLMET_GUI:BOOL=ON" "$build/CMakeCache.txt"; then
  cmake -S "$root" -B "$build" -G Ninja -DQUILLMET_GUI=ON
fi
cmake --build "$build" --target ui_db_tests

export QUILLMET_BUILD_DIR="$build" QUILLMET_TESTDB_DIR="${QUILLMET_TESTDB_DIR:-$build/testdb}"
# A server that already runs is used and left running; one started here is stopped at the end.
started=0
if ! scripts/testdb.sh status >/dev/null 2>&1; then
  scripts/testdb.sh start
  started=1
fi
eval "$(scripts/testdb.sh env)"
trap '[ "$started" = 1 ] && scripts/testdb.sh stop || true' EXIT

# A private font configuration: only DejaVu, no hinting differences between machines.
fonts=$(mktemp -d)
cat >"$fonts/fonts.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts/truetype/dejavu</dir>
  <cachedir>$fonts/cache</cachedir>
  <alias><family>sans-serif</family><prefer><family>DejaVu Sans</family></prefer></alias>
  <alias><family>Sans Serif</family><prefer><family>DejaVu Sans</family></prefer></alias>
  <alias><family>Sans</family><prefer><family>DejaVu Sans</family></prefer></alias>
  <alias><family>monospace</family><prefer><family>DejaVu Sans Mono</family></prefer></alias>
</fontconfig>
CONF
export FONTCONFIG_FILE="$fonts/fonts.conf"
export QT_QPA_PLATFORM=xcb QT_STYLE_OVERRIDE=Fusion QT_FONT_DPI=96 QT_SCALE_FACTOR=1
export QUILLMET_SCREENSHOT_DIR="$build/screenshots"
rm -rf "$QUILLMET_SCREENSHOT_DIR"
xvfb-run -a -s "-screen 0 1280x1024x24" \
  "$build/tests/ui_db_tests" --gtest_filter='Screenshots.*'
rm -rf "$fonts"
ls -1 "$QUILLMET_SCREENSHOT_DIR"
