#!/usr/bin/env bash
# First look at Quillmet, the README's first command: installs what it needs,
# builds the program, starts the local Oracle-compatible development database
# (scripts/testdb.sh), creates the example tables, loads examples/orders.xlsx
# with the session file examples/orders.xlf from the command line as a user
# would, and shows the rows that arrived, the run's log and its exit status.
# The customers (upsert) and monthly folder (N To 1) examples run after it.
#
# Re-runnable: the example tables are dropped and created again each time and
# the work folder ($QUILLMET_DEMO_DIR, default <build>/demo) is made afresh.
# The database keeps running at the end; `scripts/testdb.sh stop` stops it.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

scripts/install-deps.sh
build=${QUILLMET_BUILD_DIR:-$root/build-demo}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLMET_TESTS=OFF -DQUILLMET_BENCH=OFF \
      -DQUILLMET_GUI="${QUILLMET_GUI:-ON}"
cmake --build "$build" -j"$(nproc)" --target quillmet quillmet_script quillmet_session quillmet_dump
quillmet="$build/src/quillmet"
echo "== quillmet built at $quillmet"

echo "== starting the development database"
scripts/testdb.sh start
eval "$(scripts/testdb.sh env)"
sql() { PGOPTIONS="-c client_min_messages=warning" scripts/testdb.sh psql -q -v ON_ERROR_STOP=1 -P pager=off "$@"; }

# The session files name their workbooks by absolute path; the examples hold
# the placeholder @EXAMPLES@ instead, replaced here by the work folder.
work=${QUILLMET_DEMO_DIR:-$build/demo}
case "$work" in /*) ;; *) work="$root/$work" ;; esac
rm -rf "$work"
mkdir -p "$work/monthly" "$work/home/config" "$work/home/documents"
cp examples/orders.xlsx examples/customers.xlsx "$work/"
cp examples/monthly/*.xlsx "$work/monthly/"
escaped=$(printf '%s' "$work" | sed 's/[\\&|]/\\&/g')
for f in orders.xlf customers.xlf monthly.xln; do
  sed "s|@EXAMPLES@|$escaped|g" "examples/$f" > "$work/$f"
done
# Quillmet's per-user and documents folders for this demo, inside the work folder.
export XDG_CONFIG_HOME="$work/home/config" XDG_DOCUMENTS_DIR="$work/home/documents"

echo "== creating the example tables DEMO_ORDERS, DEMO_CUSTOMERS, DEMO_SALES"
for t in DEMO_ORDERS DEMO_CUSTOMERS DEMO_SALES; do
  sql -c "drop table if exists \"$t\""
done
sql -f examples/orders.sql -f examples/customers.sql -f examples/monthly.sql

# Runs one session from the command line, as a batch file or cron job would.
# The password is not echoed.
run_session() {
  local session=$1 log=$2
  echo "\$ $quillmet session=$session logfile=$log oracle_username=$QUILLMET_TEST_DB_USER" \
       "oracle_password=**** oracle_database=$QUILLMET_TEST_DB"
  set +e
  "$quillmet" "session=$session" "logfile=$log" \
    "oracle_username=$QUILLMET_TEST_DB_USER" "oracle_password=$QUILLMET_TEST_DB_PASSWORD" \
    "oracle_database=$QUILLMET_TEST_DB"
  local status=$?
  set -e
  return $status
}

failed=0
echo
echo "== loading examples/orders.xlsx into DEMO_ORDERS from the command line"
status=0
run_session "$work/orders.xlf" "$work/orders.log" || status=$?
echo "== exit status $status"
[ "$status" = 0 ] || failed=1

echo
echo "== the rows that arrived in DEMO_ORDERS"
sql <<'SQL'
select "ORDER_ID", "CUSTOMER_CODE",
       to_char("ORDER_DATE", 'YYYY-MM-DD') as "ORDER_DATE", to_char("SHIP_DATE", 'YYYY-MM-DD') as "SHIP_DATE",
       "AMOUNT", "CURRENCY", "STATUS"
  from "DEMO_ORDERS" order by "ORDER_ID";
SQL

echo "== the run's log ($work/orders.log)"
if [ -f "$work/orders.log" ]; then cat "$work/orders.log"; else echo "(no log file was written)"; failed=1; fi

echo
echo "== the two other examples"
for example in customers.xlf:DEMO_CUSTOMERS monthly.xln:DEMO_SALES; do
  session=${example%%:*} table=${example#*:}
  status=0
  run_session "$work/$session" "$work/${session%.*}.log" >/dev/null || status=$?
  rows=$(sql -t -A -c "select count(1) from \"$table\"")
  echo "$session: exit status $status, $rows rows in $table (log: $work/${session%.*}.log)"
  [ "$status" = 0 ] || failed=1
done

rows=$(sql -t -A -c 'select count(1) from "DEMO_ORDERS"')
echo
if [ "$failed" = 0 ] && [ "$rows" -gt 0 ]; then
  echo "== done: $rows orders loaded. Try the queries yourself: scripts/testdb.sh psql"
else
  echo "== the demo did not load everything: see the logs in $work" >&2
fi
echo "== the development database keeps running; stop it with: scripts/testdb.sh stop"
[ "$failed" = 0 ] && [ "$rows" -gt 0 ]
