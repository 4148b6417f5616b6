#!/usr/bin/env bash
# Builds the workbook readers' libFuzzer targets with clang (AddressSanitizer
# and UndefinedBehaviorSanitizer) and runs each for a short fixed time on its
# seed corpus in fuzz/seeds. A crash, a leak or an input that takes longer
# than the per-input timeout fails the run; libFuzzer writes the input that
# failed (crash-*, leak-*, timeout-*) into the work folder and names it.
# Environment: QUILLMET_FUZZ_BUILD_DIR (default build-fuzz),
# QUILLMET_FUZZ_SECONDS (per target, default 20).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${QUILLMET_FUZZ_BUILD_DIR:-$root/build-fuzz}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
seconds=${QUILLMET_FUZZ_SECONDS:-20}

# target and the seed folders it starts from
targets=(
  "workbook_xlsx_fuzz xlsx"
  "workbook_xlsb_fuzz xlsb"
  "workbook_xls_fuzz xls"
  "workbook_cfb_fuzz xls"
  "workbook_zip_fuzz xlsx xlsb"
  "workbook_xml_fuzz xml"
)

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUILLMET_FUZZ=ON -DQUILLMET_TESTS=OFF -DQUILLMET_BENCH=OFF -DQUILLMET_GUI=OFF >/dev/null
names=()
for t in "${targets[@]}"; do names+=("${t%% *}"); done
cmake --build "$build" -j"$(nproc)" --target "${names[@]}"

work="$build/fuzz-smoke"
rm -rf "$work"
status=0
for t in "${targets[@]}"; do
  read -r name seeds <<<"$t"
  mkdir -p "$work/$name/corpus"
  dirs=()
  for s in $seeds; do dirs+=("$root/fuzz/seeds/$s"); done
  echo "fuzz-smoke: $name for ${seconds}s on ${seeds}"
  if ! (cd "$work/$name" && "$build/fuzz/$name" -max_total_time="$seconds" -timeout=10 \
        -rss_limit_mb=2048 -print_final_stats=1 corpus "${dirs[@]}" >log.txt 2>&1); then
    echo "fuzz-smoke: $name FAILED; its output:" >&2
    tail -n 60 "$work/$name/log.txt" >&2
    status=1
  else
    grep -E "stat::number_of_executed_units|Done [0-9]+ runs" "$work/$name/log.txt" | tail -n 2
  fi
done
exit $status
