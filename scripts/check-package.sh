#!/usr/bin/env bash
# Checks the Debian package as a user would meet it: unpacks the .deb that
# scripts/package.sh built into a scratch root (nothing is installed), checks
# its desktop entry with desktop-file-validate, starts its `quillmet` without
# parameters under Xvfb, waits for the desktop program's logon dialog, closes
# it with Escape, opens Help > Content from the keyboard, and checks that the
# help page the program hands to the desktop's opener (xdg-open, stood in
# for by a script that records its argument) exists in the package.
#   scripts/check-package.sh [path/to/quillmet_<version>_amd64.deb]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
deb=${1:-$(ls -t "${QUILLMET_PACKAGE_BUILD_DIR:-$root/build-package}"/quillmet_*.deb 2>/dev/null | head -n 1)}
[ -f "$deb" ] || { echo "check-package: no .deb (run scripts/package.sh first)" >&2; exit 1; }
for tool in desktop-file-validate xvfb-run xdotool; do
  command -v "$tool" >/dev/null || { echo "check-package: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$deb" "$work/root"
desktop-file-validate "$work/root/usr/share/applications/quillmet.desktop"
echo "== desktop entry: valid"
grep -q '^Exec=quillmet$' "$work/root/usr/share/applications/quillmet.desktop"

# The opener the program calls for help pages: records the address instead of starting a browser.
mkdir -p "$work/bin"
cat >"$work/bin/xdg-open" <<EOF
#!/bin/sh
echo "\$1" >>"$work/opened"
EOF
chmod +x "$work/bin/xdg-open"

cat >"$work/session.sh" <<'EOF'
#!/usr/bin/env bash
set -u
work=$1
HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" PATH="$work/bin:$PATH" \
  "$work/root/usr/bin/quillmet" >"$work/quillmet.out" 2>&1 &
pid=$!
wait_window() {
  for _ in $(seq 1 100); do
    xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}
status=0
if ! wait_window '^Logon'; then echo "no logon dialog appeared"; status=1; fi
xdotool search --onlyvisible --name '^Logon' windowfocus --sync key Escape 2>/dev/null
if ! wait_window '^Quillmet'; then echo "no main window"; status=1; fi
xdotool search --onlyvisible --name '^Quillmet' windowfocus --sync key alt+h 2>/dev/null
sleep 0.3
xdotool key c
for _ in $(seq 1 50); do [ -s "$work/opened" ] && break; sleep 0.1; done
xdotool search --onlyvisible --name "." getwindowname %@ >"$work/windows" 2>/dev/null
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
exit $status
EOF
chmod +x "$work/session.sh"
mkdir -p "$work/home"
xvfb-run -a -s "-screen 0 1280x1024x24" "$work/session.sh" "$work" || {
  cat "$work/quillmet.out" >&2
  exit 1
}
echo "== quillmet opened the desktop program (logon dialog, main window)"
[ -s "$work/opened" ] || { echo "check-package: Help opened nothing; windows: $(tr "\n" "," <"$work/windows" 2>/dev/null)" >&2; exit 1; }
page=$(head -n 1 "$work/opened")
page=${page#file://}
echo "== Help opened $page"
[ -f "$page" ] || { echo "check-package: the help page does not exist: $page" >&2; exit 1; }
case "$page" in "$work/root/usr/share/quillmet/help/"*) ;; *) echo "check-package: help outside the package" >&2; exit 1 ;; esac
echo "== package check passed"
