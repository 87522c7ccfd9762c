#!/usr/bin/env bash
# Loading a dump: velmysql --batch against the mariadb client, on the private test server.
#
#   bench/script_load.sh VELMYSQL [ROWS]      (ROWS default 1250000, about 215 MB)
#
# Makes a table of ROWS rows on the server, dumps it with mariadb-dump (extended inserts),
# loads the dump into a fresh database through each client in turn and prints, per client,
# the wall time, the client's CPU (user + system) and its peak memory; the ratios
# velmysql/mariadb come last. Reads the server's coordinates from the environment that
# `scripts/test-server env` prints. Not a test: run it when asked.
set -euo pipefail
prog=$1 rows=${2:-1250000}
[ -n "${VELMYSQL_TEST_PORT:-}" ] || { echo "script_load: no test server in the environment" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
conn=(--no-defaults --protocol=tcp --host="$VELMYSQL_TEST_HOST" --port="$VELMYSQL_TEST_PORT"
      --user="$VELMYSQL_TEST_ROOT_USER")
[ -n "${VELMYSQL_TEST_ROOT_PASSWORD:-}" ] && conn+=(--password="$VELMYSQL_TEST_ROOT_PASSWORD")
args=(--host="$VELMYSQL_TEST_HOST" --port="$VELMYSQL_TEST_PORT" --user="$VELMYSQL_TEST_ROOT_USER")
[ -n "${VELMYSQL_TEST_ROOT_PASSWORD:-}" ] && args+=(--password="$VELMYSQL_TEST_ROOT_PASSWORD")
sql() { mariadb "${conn[@]}" --default-character-set=utf8mb4 "$@"; }

# About 170 bytes a row in the dump: numbers, a date, a decimal, texts with quotes, a
# backslash and a ";" to escape or to read past.
sql -e "drop database if exists vel_bench_src; create database vel_bench_src character set utf8mb4;
  use vel_bench_src;
  create table vel_bench_src.orders (id int primary key, customer int not null, placed datetime not null,
    amount decimal(12,2) not null, status enum('new','paid','sent') not null, note varchar(200));
  insert into vel_bench_src.orders select seq, seq mod 9973, '2024-01-01' + interval (seq mod 500000) minute,
    (seq mod 100000) / 7, elt(1 + seq mod 3, 'new', 'paid', 'sent'),
    concat('order ', seq, ': the customer''s note; \"quoted\", a back\\\\slash and some more text to read ', md5(seq))
    from seq_1_to_$rows"
mariadb-dump "${conn[@]}" vel_bench_src >"$work/dump.sql"
size=$(stat -c %s "$work/dump.sql")
echo "dump: $rows rows, $((size / 1000000)) MB, $(grep -c '^INSERT' "$work/dump.sql") insert statements"

# load NAME COMMAND...: the dump into a fresh database; prints wall, user+sys, peak KB.
load() {
  local name=$1; shift
  sql -e "drop database if exists vel_bench_load; create database vel_bench_load"
  /usr/bin/time -f "%e %U %S %M" -o "$work/$name.time" "$@" <"$work/dump.sql" >/dev/null
  read -r wall user sys peak <"$work/$name.time"
  local count
  count=$(sql --batch --skip-column-names -e "select count(*) from vel_bench_load.orders")
  [ "$count" = "$rows" ] || { echo "script_load: $name loaded $count rows of $rows" >&2; exit 1; }
  cpu=$(awk "BEGIN { print $user + $sys }")
  printf '%-9s wall %7.2f s   cpu %6.2f s (user %.2f, sys %.2f)   peak %6d KB\n' "$name" "$wall" "$cpu" "$user" "$sys" "$peak"
  eval "${name}_wall=$wall ${name}_cpu=$cpu ${name}_peak=$peak"
}
load mariadb mariadb "${conn[@]}" --batch vel_bench_load
load velmysql "$prog" "${args[@]}" --batch --database=vel_bench_load
sql -e "drop database vel_bench_load; drop database vel_bench_src"
ratio() { awk "BEGIN { printf \"%.2f\", $1 / $2 }"; }
echo "ratio velmysql/mariadb wall: $(ratio "$velmysql_wall" "$mariadb_wall") cpu: $(ratio "$velmysql_cpu" "$mariadb_cpu") peak_memory: $(ratio "$velmysql_peak" "$mariadb_peak")"
