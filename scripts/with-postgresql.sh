#!/bin/sh
# Runs COMMAND... beside a PostgreSQL server of its own: a new cluster in a
# temporary directory, run by an unprivileged user (nobody, when started as
# root), listening only on a socket in that directory, stopped and removed
# however COMMAND ends. COMMAND's exit status is this script's.
#
# COMMAND sees:
#   ZACC_TEST_POSTGRESQL       postgresql://zacc@/postgres?host=DIR&port=PORT
#   ZACC_TEST_POSTGRESQL_HOST  the socket's directory
#   ZACC_TEST_POSTGRESQL_PORT  the port (names the socket)
#   ZACC_TEST_POSTGRESQL_CTL   pg_ctl for this cluster, as its user: append
#                              "stop -m immediate" or "start" (for tests
#                              of a server that goes away)
#   ZACC_TEST_POSTGRESQL_SMALL_DIR  an empty directory of the server's user
#                              on a 48 MiB file system of its own, for a
#                              tablespace that fills up (as root only: a
#                              tmpfs in a mount namespace that the server
#                              and COMMAND share, gone with them)
# The role zacc_password logs in only with the password in
# ZACC_TEST_POSTGRESQL_PASSWORD; every other role needs none.
set -eu
if [ $# -eq 0 ]; then
  echo "usage: $0 COMMAND [ARGUMENT...]" >&2
  exit 1
fi
# As root, the whole run in a mount namespace of its own, for the small
# file system below.
if [ "$(id -u)" -eq 0 ] && [ -z "${ZACC_POSTGRESQL_NAMESPACE:-}" ] &&
  unshare --mount --propagation private true 2>/dev/null; then
  ZACC_POSTGRESQL_NAMESPACE=1 exec unshare --mount --propagation private sh "$0" "$@"
fi
bin=/usr/lib/postgresql/15/bin
if [ ! -x "$bin/initdb" ]; then
  echo "$0: no PostgreSQL 15 server in $bin (scripts/setup.sh installs Debian's postgresql)" >&2
  exit 1
fi
dir=$(mktemp -d "${TMPDIR:-/tmp}/zacc-postgresql.XXXXXX")
port=$((20000 + $$ % 20000))
if [ "$(id -u)" -eq 0 ]; then
  chown nobody "$dir"
  as_owner="setpriv --reuid=nobody --regid=nogroup --clear-groups --"
else
  as_owner=""
fi
ctl="$as_owner $bin/pg_ctl -D $dir/data -l $dir/server.log -w -o \"-k $dir -p $port -c listen_addresses=''\""
stop() {
  trap - EXIT
  sh -c "$ctl stop -m immediate" >/dev/null 2>&1 || true
  if [ -n "${ZACC_POSTGRESQL_NAMESPACE:-}" ]; then umount "$dir/small" 2>/dev/null || true; fi
  rm -rf "$dir"
}
trap stop EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

$as_owner "$bin/initdb" -D "$dir/data" -U zacc --auth=trust --encoding=UTF8 --no-sync >"$dir/initdb.log" 2>&1 ||
  { cat "$dir/initdb.log" >&2; exit 1; }
{
  echo "local all zacc_password scram-sha-256"
  echo "local all all trust"
} >"$dir/data/pg_hba.conf"
sh -c "$ctl start" >/dev/null || { cat "$dir/server.log" >&2; exit 1; }
password="not-the-right-one-$$"
psql="$bin/../../../../bin/psql"
[ -x "$psql" ] || psql=psql
"$psql" -q -X -h "$dir" -p "$port" -U zacc -d postgres \
  -c "CREATE ROLE zacc_password LOGIN PASSWORD 'pw-$password'" >/dev/null

if [ -n "${ZACC_POSTGRESQL_NAMESPACE:-}" ] && mkdir "$dir/small" &&
  mount -t tmpfs -o size=48m,mode=0755 zacc-postgresql-small "$dir/small" 2>/dev/null; then
  mkdir "$dir/small/space"
  [ -n "$as_owner" ] && chown nobody "$dir/small/space"
  chmod 700 "$dir/small/space"
  export ZACC_TEST_POSTGRESQL_SMALL_DIR="$dir/small/space"
fi

export ZACC_TEST_POSTGRESQL="postgresql://zacc@/postgres?host=$dir&port=$port"
export ZACC_TEST_POSTGRESQL_HOST="$dir"
export ZACC_TEST_POSTGRESQL_PORT="$port"
export ZACC_TEST_POSTGRESQL_CTL="$ctl"
export ZACC_TEST_POSTGRESQL_PASSWORD="pw-$password"
status=0
"$@" </dev/null || status=$?
exit "$status"
