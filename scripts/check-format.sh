#!/usr/bin/env bash
# Checks that every C++ source in the repository is formatted with the
# project's .clang-format (clang-format of Debian 12). Prints the offending
# places and exits 1 when a file would change; `ninja -C build format` (or
# `clang-format -i FILE`) formats them.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
CLANG_FORMAT=${CLANG_FORMAT:-clang-format}
command -v "$CLANG_FORMAT" >/dev/null || { echo "check-format: $CLANG_FORMAT not found (apt-get install clang-format)" >&2; exit 1; }
mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.c')
if "$CLANG_FORMAT" --dry-run -Werror "${files[@]}"; then
  echo "check-format: ${#files[@]} files formatted"
else
  echo "check-format: files above are not formatted; run: ninja -C build format" >&2
  exit 1
fi
