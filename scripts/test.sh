#!/usr/bin/env bash
# The test command: installs the Debian packages, builds, starts the test
# servers (PostgreSQL with the Oracle compatibility layer, OpenSSH), runs every
# test through CTest and stops the servers again. Arguments go to CTest:
#   scripts/test.sh -L unit        only the unit tests
#   scripts/test.sh -R Ini         tests whose name matches
# Environment: QUILLMET_BUILD_DIR (default build), QUILLMET_BUILD_TYPE
# (default RelWithDebInfo), QUILLMET_SANITIZE=ON for AddressSanitizer and
# UndefinedBehaviorSanitizer, QUILLMET_GUI=OFF for a build without the desktop program.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

scripts/install-deps.sh

build=${QUILLMET_BUILD_DIR:-$root/build}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE="${QUILLMET_BUILD_TYPE:-RelWithDebInfo}" \
  -DQUILLMET_SANITIZE="${QUILLMET_SANITIZE:-OFF}" \
  -DQUILLMET_GUI="${QUILLMET_GUI:-ON}"
cmake --build "$build" -j"$(nproc)"

export QUILLMET_BUILD_DIR="$build"
export QUILLMET_TESTDB_DIR="$build/testdb"
export QUILLMET_TESTSSHD_DIR="$build/testsshd"
if [ "${QUILLMET_SANITIZE:-OFF}" = "ON" ]; then
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1}"
  export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
  # Font and plugin caches of the libraries under Qt live as long as the process.
  export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/scripts/lsan-gui.supp:print_suppressions=0}"
  # The instrumented build runs several times slower: the tests' time limits on the
  # window staying live (a 50 ms timer's longest wait) are scaled by this factor.
  export QUILLMET_TIMING_SCALE="${QUILLMET_TIMING_SCALE:-3}"
fi
# The desktop tests (label gui) draw on Qt's offscreen platform: no display needed.
if [ "${QUILLMET_GUI:-ON}" = "ON" ]; then
  export QT_QPA_PLATFORM=offscreen
fi

servers=()
stop_servers() {
  for s in "${servers[@]}"; do "scripts/$s" stop || true; done
}
trap stop_servers EXIT
for s in testdb.sh testsshd.sh; do
  if [ -x "scripts/$s" ]; then
    "scripts/$s" start
    servers+=("$s")
    eval "$("scripts/$s" env)"
  fi
done

ctest --test-dir "$build" --output-on-failure -j"$(nproc)" "$@"
