#!/usr/bin/env bash
# A throwaway Oracle-compatible PostgreSQL 15 server for the tests and for a
# local development database: a cluster under the build tree, listening on a
# private unix socket and on a loopback port, with orafce, the project's
# compatibility script (scripts/sql/compat.sql), a login role and a schema
# with an upper-case name like an Oracle user's.
#
#   scripts/testdb.sh start     create the cluster when missing, start it, provision it
#   scripts/testdb.sh stop      stop it (the files stay)
#   scripts/testdb.sh status    exit 0 when it runs
#   scripts/testdb.sh env       print the export lines the tests read (eval "$(scripts/testdb.sh env)")
#   scripts/testdb.sh psql ...  psql as the login role
#   scripts/testdb.sh destroy   stop it and remove its folder
#
# Environment: QUILLMET_TESTDB_DIR (default <checkout>/build/testdb),
# QUILLMET_TESTDB_PORT (default: the first free port from a base derived from
# the folder), QUILLMET_PG_BIN (default /usr/lib/postgresql/15/bin),
# QUILLMET_TESTDB_USER (system user that runs the server when this script runs
# as root; default quillmet-test, created when missing).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dir=${QUILLMET_TESTDB_DIR:-$root/build/testdb}
case "$dir" in /*) ;; *) dir="$root/$dir" ;; esac
pgbin=${QUILLMET_PG_BIN:-/usr/lib/postgresql/15/bin}
sysuser=${QUILLMET_TESTDB_USER:-quillmet-test}
# The cluster's files go into $dir, unless the server's user cannot reach it or the
# socket path would be too long; then into a folder under /tmp named in $dir/datadir.
base="$dir"
[ -f "$dir/datadir" ] && base=$(cat "$dir/datadir")
data="$base/data"
sock="$base/socket"
dbname=quillmet
role=QMTEST
admin=qmadmin
compat="$root/scripts/sql/compat.sql"

die() { echo "testdb: $*" >&2; exit 1; }

# Runs a command as the server's owner (the unprivileged user when we are root).
as_owner() {
  if [ "$(id -u)" = 0 ]; then
    runuser -u "$sysuser" -- "$@"
  else
    "$@"
  fi
}

ensure_user() {
  [ "$(id -u)" = 0 ] || return 0
  if ! id "$sysuser" >/dev/null 2>&1; then
    useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$sysuser"
  fi
}

port_in_use() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

choose_port() {
  if [ -n "${QUILLMET_TESTDB_PORT:-}" ]; then echo "$QUILLMET_TESTDB_PORT"; return; fi
  local base=$(( 54000 + $(printf '%s' "$dir" | cksum | cut -d' ' -f1) % 2000 ))
  local p
  for p in $(seq "$base" $((base + 50))); do
    if ! port_in_use "$p"; then echo "$p"; return; fi
  done
  die "no free loopback port from $base"
}

running() { [ -f "$data/PG_VERSION" ] && as_owner "$pgbin/pg_ctl" -D "$data" status >/dev/null 2>&1; }

admin_psql() {
  PGOPTIONS="-c client_min_messages=warning" as_owner "$pgbin/psql" -X -q -v ON_ERROR_STOP=1 -h "$sock" -p "$(cat "$dir/port")" -U "$admin" "$@"
}

init_cluster() {
  [ -x "$pgbin/initdb" ] || die "PostgreSQL 15 server not found in $pgbin (install postgresql-15 and postgresql-15-orafce)"
  [ -f /usr/share/postgresql/15/extension/orafce.control ] || die "orafce not installed (apt-get install postgresql-15-orafce)"
  ensure_user
  mkdir -p "$dir"
  if [ "$(id -u)" = 0 ]; then chown "$sysuser" "$dir"; fi
  chmod 0700 "$dir"
  if ! as_owner test -w "$dir" 2>/dev/null || [ ${#dir} -gt 80 ]; then
    base="${TMPDIR:-/tmp}/quillmet-testdb-$(printf '%s' "$dir" | cksum | cut -d' ' -f1)"
    mkdir -p "$base"
    if [ "$(id -u)" = 0 ]; then chown "$sysuser" "$base"; fi
    chmod 0700 "$base"
    echo "$base" > "$dir/datadir"
    data="$base/data"
    sock="$base/socket"
  fi
  as_owner mkdir -p "$data" "$sock"
  as_owner chmod 0700 "$sock"
  choose_port > "$dir/port.tmp" && mv "$dir/port.tmp" "$dir/port"
  # The login role's password: random, kept only in the cluster's folder.
  head -c 24 /dev/urandom | od -An -tx1 | tr -d ' \n' > "$dir/password"
  chmod 0600 "$dir/password"
  if [ "$(id -u)" = 0 ]; then chown "$sysuser" "$dir/port" "$dir/password"; fi
  as_owner "$pgbin/initdb" -D "$data" -U "$admin" -E UTF8 --locale=C.UTF-8 \
    --auth-local=trust --auth-host=scram-sha-256 --no-instructions >"$dir/initdb.log" 2>&1 \
    || { cat "$dir/initdb.log" >&2; die "initdb failed"; }
}

start_server() {
  local port
  port=$(cat "$dir/port")
  if port_in_use "$port" && ! running; then
    port=$(choose_port); echo "$port" > "$dir/port"
  fi
  as_owner "$pgbin/pg_ctl" -D "$data" -l "$base/server.log" -w -t 60 \
    -o "-c listen_addresses=127.0.0.1 -c port=$port -c unix_socket_directories=$sock -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=50" \
    start >/dev/null || { tail -20 "$base/server.log" >&2; die "the server did not start"; }
}

provision() {
  local sum
  sum=$(cksum < "$compat" | cut -d' ' -f1)
  if [ -f "$dir/provisioned" ] && [ "$(cat "$dir/provisioned")" = "$sum" ]; then
    other_schema
    return
  fi
  # A changed compatibility script rebuilds the database from scratch.
  admin_psql -d postgres -c "DROP DATABASE IF EXISTS $dbname" -c "CREATE DATABASE $dbname"
  admin_psql -d "$dbname" -f - <"$compat" >"$dir/compat.log" 2>&1 \
    || { cat "$dir/compat.log" >&2; die "the compatibility script failed"; }
  local pw
  pw=$(cat "$dir/password")
  admin_psql -d "$dbname" <<SQL
DO \$\$ BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = '$role') THEN
    CREATE ROLE "$role" LOGIN;
  END IF;
END \$\$;
ALTER ROLE "$role" PASSWORD '$pw';
CREATE SCHEMA IF NOT EXISTS "$role" AUTHORIZATION "$role";
GRANT CONNECT, TEMPORARY ON DATABASE $dbname TO "$role";
ALTER ROLE "$role" IN DATABASE $dbname SET search_path = "$role", sys, oracle, pg_catalog, public;
ALTER DATABASE $dbname SET search_path = "\$user", sys, oracle, pg_catalog, public;
SQL
  echo "$sum" > "$dir/provisioned"
  other_schema
}

# A second schema of the test role, for the tests that work across schemas
# (a table created in another schema than the login's). Idempotent: it is made
# on every start, also for a database provisioned before it existed.
other_schema() {
  admin_psql -d "$dbname" -q -c "CREATE SCHEMA IF NOT EXISTS \"${role}_OTHER\" AUTHORIZATION \"$role\"" >/dev/null
}

cmd=${1:-status}
case "$cmd" in
  start)
    if [ ! -f "$data/PG_VERSION" ]; then init_cluster; fi
    running || start_server
    provision
    echo "testdb: running on 127.0.0.1:$(cat "$dir/port") and $sock (database $dbname, user $role)"
    ;;
  stop)
    if running; then as_owner "$pgbin/pg_ctl" -D "$data" -m fast -w stop >/dev/null; fi
    ;;
  status)
    if running; then echo "testdb: running on 127.0.0.1:$(cat "$dir/port")"; else echo "testdb: stopped"; exit 1; fi
    ;;
  env)
    [ -f "$dir/port" ] || die "no test database in $dir (run: scripts/testdb.sh start)"
    port=$(cat "$dir/port")
    cat <<ENV
export QUILLMET_DB_PROVIDER=PostgreSQL
export QUILLMET_TEST_DB=127.0.0.1:$port:$dbname
export QUILLMET_TEST_DB_HOST=127.0.0.1
export QUILLMET_TEST_DB_PORT=$port
export QUILLMET_TEST_DB_NAME=$dbname
export QUILLMET_TEST_DB_SOCKET=$sock
export QUILLMET_TEST_DB_USER=$role
export QUILLMET_TEST_DB_PASSWORD=$(cat "$dir/password")
export QUILLMET_TEST_DB_SCHEMA=$role
ENV
    ;;
  psql)
    shift
    PGPASSWORD=$(cat "$dir/password") "$pgbin/psql" -X -h 127.0.0.1 -p "$(cat "$dir/port")" -U "$role" -d "$dbname" "$@"
    ;;
  destroy)
    if running; then as_owner "$pgbin/pg_ctl" -D "$data" -m immediate -w stop >/dev/null || true; fi
    [ "$base" != "$dir" ] && rm -rf "$base"
    rm -rf "$dir"
    ;;
  *)
    die "usage: $0 start|stop|status|env|psql|destroy"
    ;;
esac
