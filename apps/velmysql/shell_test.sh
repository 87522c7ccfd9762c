#!/usr/bin/env bash
# velmysql driven as scripts drive it: shell_test.sh PROGRAM WORKDIR embedded|live|interactive
#   embedded:    a fresh data directory (no error lines, the sample database in utf8mb4),
#                statements, results and errors on the embedded server; the connection's
#                character set, whatever ~/.my.cnf says.
#   live:        --execute, scripts on standard input, --batch, --table, --csv, \export, the
#                catalogue commands and --default-character-set against the private test
#                server, through the direct driver and the client library (skipped, exit 77,
#                without the server).
#   interactive: the shell at a terminal under tmux: Ctrl-C at the prompt, an error that
#                leaves the shell running, a long fetch with its progress stopped by Ctrl-C,
#                an emoji typed into a statement (skipped without the server or tmux).
set -u
prog=$1 work=$2 mode=$3
here=$(cd "$(dirname "$0")" && pwd)
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
# expect FILE LINE: the exact line is in the file
expect() { grep -qxF -- "$2" "$1" || fail "$(basename "$1"): no line '$2'"; }
expect_not() { ! grep -qF -- "$2" "$1" || fail "$(basename "$1"): unexpected '$2'"; }
status() { [ "$2" = "$3" ] || fail "$1: exit status $2, expected $3"; }
# check_cases "FIRST|OPTION|STATUS|LINE"...: run_case FIRST OPTION (the caller's) ends with
# that status and prints that line.
check_cases() {
  local c first option code line
  for c in "$@"; do
    IFS='|' read -r first option code line <<<"$c"
    run_case "$first" "$option" >case.out 2>&1
    status "case.out ($first $option)" $? "$code"
    expect case.out "$line"
  done
}
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1

# The terminal tests' tmux, on a socket of their own, and a UTF-8 terminal for the program
# (utf8 -u: what is typed reaches it as UTF-8); the session is named "shell".
tmx=(tmux -u -L "velmysql-shell-$$")
utf8=(env LC_ALL=C.UTF-8)
wait_for() {  # wait_for TEXT [SECONDS]: TEXT appears on the screen
  local i
  for ((i = 0; i < ${2:-10} * 10; i++)); do
    "${tmx[@]}" capture-pane -p -t shell | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  fail "screen: no '$1' after ${2:-10} s"; "${tmx[@]}" capture-pane -p -t shell >&2; return 1
}

live_args() {
  [ -n "${VELMYSQL_TEST_PORT:-}" ] || exit 77
  args=(--host="$VELMYSQL_TEST_HOST" --port="$VELMYSQL_TEST_PORT" --user="$VELMYSQL_TEST_ROOT_USER")
  [ -n "${VELMYSQL_TEST_ROOT_PASSWORD:-}" ] && args+=(--password="$VELMYSQL_TEST_ROOT_PASSWORD")
}

embedded() {
  # First start on a fresh directory: the system tables the server looks for are made, the
  # sample database is created, and nothing is reported as an error.
  "$prog" --datadir="$work/data" -e "select count(*) from customer; select count(*) from orders;
    select count(distinct customer_id) from orders" >first.out 2>first.err
  status first.out $? 0
  [ "$(tr '\n' ' ' <first.out)" = "count(*) 500 count(*) 3000 count(distinct customer_id) 500 " ] ||
    fail "first.out: the sample database: $(tr '\n' ' ' <first.out)"
  [ -s first.err ] && fail "first.err: a fresh start printed: $(head -3 first.err)"
  # The sample stores UTF-8 whatever the server's default character set is (latin1 here).
  "$prog" --datadir="$work/data" -e "select default_character_set_name, default_collation_name,
    @@character_set_server from information_schema.schemata where schema_name = database()" >schema.out 2>&1
  expect schema.out "utf8mb4	utf8mb4_general_ci	latin1"
  # A second start finds everything in place: still silent, and the sample is not made again.
  "$prog" --datadir="$work/data" -e "insert into customer (name, created) values ('Kept', '2026-01-01')" 2>second.err
  "$prog" --datadir="$work/data" -e "select name from customer where id = 501" >third.out 2>>second.err
  [ -s second.err ] && fail "second.err: $(head -3 second.err)"
  expect third.out "Kept"
  # The server's real errors stay visible, and end a batch with status 1.
  "$prog" --datadir="$work/data" --batch -e "select * from no_such_table" >err.out 2>err.err
  status err.out $? 1
  expect err.err "ERROR 1146 (42S02) at line 1: Table 'velmysql_sample.no_such_table' doesn't exist"
  # A master/detail result: the sample's tables join.
  "$prog" --datadir="$work/data" --table -e "select c.name, count(*) orders from customer c join orders o
    on o.customer_id = c.id where c.id in (1, 2) group by c.id order by c.id" >join.out 2>&1
  expect join.out "| name       | orders |"
  expect join.out "| Alan Wirth |      6 |"
  expect join.out "| Grace Codd |      6 |"
  # The showcase of scripts/demo: a script with commands, and an edit posted through a
  # dataset showing the statement the dataset wrote (the server then holds the new value).
  "$prog" --datadir="$work/data" --table --verbose <"$here/showcase.sql" >showcase.out 2>&1
  status showcase.out $? 0
  expect showcase.out "|  3 |           2 | a text\\nover two lines  |"
  expect showcase.out "posted: update customer set city='Cambridge',email='alan@example.com' where (id=1)"
  expect showcase.out "|  1 | Alan Wirth | Cambridge | alan@example.com |"
  # \edit refuses what it cannot do, leaving the rows as they were.
  "$prog" --datadir="$work/data" -e "\edit customer id=2 created=notadate" >edit.out 2>&1
  status edit.out $? 1
  expect edit.out "ERROR 'notadate' is not a valid date and time for field 'created'"
  "$prog" --datadir="$work/data" -e "\edit orders customer_id=2 note=x" >edit.out 2>&1
  expect edit.out "ERROR 6 rows of orders have customer_id = 2: name one"
  "$prog" --datadir="$work/data" -e "select count(*) from orders where note = 'x'; select created from customer where id = 2" >edit.out 2>&1
  [ "$(tr '\n' ' ' <edit.out)" = "count(*) 0 created 2024-03-15 " ] || fail "edit.out: $(cat edit.out)"
  # The connection's character set: utf8mb4, or the one named, even where the user's
  # ~/.my.cnf names another for its client programs (or a database the embedded server
  # lacks); a name no client speaks ends the program with the client's error 2019.
  mkdir -p home && printf '[client]\ndefault-character-set=latin1\ndatabase=no_such_db\n' >home/.my.cnf
  local cases=(  # HOME|option|status|expected line
    "$work||0|utf8mb4	velmysql_sample"
    "$work|--default-character-set=gbk|0|gbk	velmysql_sample"
    "$work/home||0|utf8mb4	velmysql_sample"
    "$work/home|--default-character-set=cp932|0|cp932	velmysql_sample"
    "$work|--default-character-set=nosuch|1|velmysql: Can't initialize character set nosuch (path: compiled_in)"
  )
  run_case() { HOME=$1 "$prog" --datadir="$work/data" $2 -e "select @@character_set_client, database()"; }
  check_cases "${cases[@]}"
  # At a terminal, Ctrl-C stops a statement that is still running in the embedded server
  # (asked on a second connection, as over the network), and the shell goes on.
  command -v tmux >/dev/null || return
  trap '"${tmx[@]}" kill-server 2>/dev/null' RETURN
  "${tmx[@]}" new-session -d -s shell -x 150 -y 40 \
    "$(printf '%q ' "${utf8[@]}" "$prog" --datadir="$work/data"); sleep 60"
  wait_for "velmysql [velmysql_sample]>" || return
  "${tmx[@]}" send-keys -t shell "select sleep(60)" '\;' Enter
  wait_for "(Ctrl-C stops)" || return
  "${tmx[@]}" send-keys -t shell C-c
  wait_for "ERROR 1317 (70100): Query execution was interrupted" 5 || return
  "${tmx[@]}" send-keys -t shell "select 6 * 7 as answer" '\;' Enter
  wait_for "|     42 |" || return
  # An emoji typed at a UTF-8 terminal is stored as its four bytes in the sample.
  "${tmx[@]}" send-keys -t shell -l "update customer set city = '😀' where id = 3"
  "${tmx[@]}" send-keys -t shell '\;' Enter
  wait_for "Query OK, 1 row affected" || return
  "${tmx[@]}" send-keys -t shell "select hex(city) from customer where id = 3" '\;' Enter
  wait_for "| F09F9880  |" || return
}

live() {
  live_args
  local db=velmysql_shell_test
  # Statements split where ";" ends them and not where a string, a comment or a quoted name
  # holds one; results tab-separated with NULL and escapes; the last statement may lack ";".
  "$prog" "${args[@]}" --batch <<SQL >script.out 2>script.err
drop database if exists $db; create database $db;
use $db;
create table \`a;b\` (id int primary key, txt varchar(40), note varchar(40)); -- a comment; with a ";"
insert into \`a;b\` values (1, 'semi;colon', null), (2, 'tab	and
newline', ''), /* 3; */ (3, 'quote''s "double"', 'x,y');
select * from \`a;b\` order by id
SQL
  status script.out $? 0
  [ -s script.err ] && fail "script.err: $(cat script.err)"
  expect script.out "id	txt	note"
  expect script.out "1	semi;colon	NULL"
  expect script.out "2	tab\tand\nnewline	"
  expect script.out "3	quote's \"double\"	x,y"

  # The same as CSV (RFC 4180): NULL is an empty field, the empty text a quoted one.
  "$prog" "${args[@]}" --database=$db --csv -e 'select * from `a;b` order by id' >csv.out 2>&1
  status csv.out $? 0
  printf 'id,txt,note\r\n1,semi;colon,\r\n2,"tab\tand\nnewline",""\r\n3,"quote'"'"'s ""double""","x,y"\r\n' >csv.expected
  cmp -s csv.out csv.expected || fail "csv.out: $(od -c csv.out | head -8)"

  # Aligned tables: numbers right, NULL spelled out, control characters escaped.
  "$prog" "${args[@]}" --database=$db --table -e 'select id, txt, note from `a;b` where id < 3 order by id' >table.out 2>&1
  expect table.out "| id | txt               | note |"
  expect table.out "|  1 | semi;colon        | NULL |"
  expect table.out "|  2 | tab\\tand\\nnewline |      |"

  # A failing statement in a script: its error, status 1, nothing after it runs.
  printf 'insert into `a;b` values (9, "before", null);\nselect * from missing_table;\ninsert into `a;b` values (10, "after", null);\n' |
    "$prog" "${args[@]}" --database=$db >fail.out 2>fail.err
  status fail.out $? 1
  expect fail.err "ERROR 1146 (42S02) at line 2: Table '$db.missing_table' doesn't exist"
  "$prog" "${args[@]}" --database=$db -e 'select group_concat(id order by id) from `a;b`' >after.out 2>&1
  expect after.out "1,2,3,9"

  # Scripts as the mariadb client runs them, through both: the same output, the same error
  # report (the failed statement, the line where it starts), the same status; with
  # --force velmysql still ends with status 1 where the mariadb client answers 0. Both
  # drivers tell the SQLSTATE, as the mariadb client does.
  local mariadb=(mariadb --no-defaults --protocol=tcp --host="$VELMYSQL_TEST_HOST" --port="$VELMYSQL_TEST_PORT"
                 --user="$VELMYSQL_TEST_ROOT_USER")
  [ -n "${VELMYSQL_TEST_ROOT_PASSWORD:-}" ] && mariadb+=(--password="$VELMYSQL_TEST_ROOT_PASSWORD")
  local scripts=(  # options|velmysql's status|script (printf format)
    "|1|select 1 as a;\n-- a comment\n\nselect\n  * from missing_table;\nselect 2 as b;\n"
    "--force|1|select 1 as a; select * from missing_table;\nselec 2;\nselect 3 as c;\n"
    "|0|set sql_mode = 'NO_BACKSLASH_ESCAPES';\nselect 'C:\\\\' as p; select 'x' as q;\nset sql_mode = '';\nselect 'it\\\\'s' as r;\n"
    "|0|drop function if exists twice;\nDELIMITER ;;\nCREATE FUNCTION twice(n INT) RETURNS INT\nBEGIN\n  DECLARE s CHAR(3) DEFAULT 'a;b';\n  RETURN n * 2;\nEND ;;\nDELIMITER ;\nselect twice(21) as t;\ndelimiter //\nselect 1 as one //\nselect 2 as two; //\ndelimiter ;\ndrop function twice;\n"
    "|0|select /*! 7 + */ 1 as e;\n/*!40101 select 2 as v */;\n--\nselect 3 as c;\nselect 5 --\n- 2 as d; # a comment\nselect 4 as f\n"
    "|1|select 1 as a;\n;\nselect /* c */ * from \`a;b\`\n  where no_column = 1;\n"
  )
  local c options code code_seen script driver
  for c in "${scripts[@]}"; do
    IFS='|' read -r options code script <<<"$c"
    printf "$script" >case.sql
    "${mariadb[@]}" --batch $options $db <case.sql >mariadb.out 2>mariadb.err
    code_seen=$?
    [ -n "$options" ] || status "mariadb on $(head -c 40 case.sql)" $code_seen "$code"
    for driver in direct library; do
      "$prog" "${args[@]}" --driver=$driver --batch $options --database=$db <case.sql >velmysql.out 2>velmysql.err
      code_seen=$?
      status "velmysql $driver on $(head -c 40 case.sql)" $code_seen "$code"
      cmp -s mariadb.out velmysql.out || fail "$driver on $(head -c 40 case.sql): output $(diff mariadb.out velmysql.out)"
      cmp -s mariadb.err velmysql.err || fail "$driver on $(head -c 40 case.sql): errors $(diff mariadb.err velmysql.err)"
    done
  done
  # --execute is line 1 and on.
  "${mariadb[@]}" $db -e 'select 1 as a; select * from missing_table' >mariadb.out 2>mariadb.err
  "$prog" "${args[@]}" --database=$db -e 'select 1 as a; select * from missing_table' >velmysql.out 2>velmysql.err
  code_seen=$?
  status "velmysql -e" $code_seen 1
  cmp -s mariadb.err velmysql.err || fail "-e: errors $(diff mariadb.err velmysql.err)"

  # Commands: the catalogue through the server's operations, \status, an unknown command,
  # \export of the last result (and a failed one that leaves nothing behind).
  "$prog" "${args[@]}" --database=$db -e '\databases
\tables
\fields a;b
\status
select id, note from `a;b` where id <= 3 order by id;
\export '"$work"'/export.csv' >cmd.out 2>cmd.err
  status cmd.out $? 0
  expect cmd.out "$db"
  expect cmd.out "a;b"
  expect cmd.out "note"
  # MariaDB's own version, without the 5.5.5- it shows old clients.
  grep -q "^server version: *1[0-9]\.[0-9]*\.[0-9]*-MariaDB" cmd.out || fail "cmd.out: no server version"
  grep -q "^driver: *direct (wire client)" cmd.out || fail "cmd.out: no driver"
  expect cmd.out "3 rows written to $work/export.csv"
  printf 'id,note\r\n1,\r\n2,""\r\n3,"x,y"\r\n' | cmp -s - export.csv || fail "export.csv: $(od -c export.csv | head)"
  "$prog" "${args[@]}" -e '\nonsense' >unknown.out 2>&1
  status unknown.out $? 1
  expect unknown.out "ERROR Unknown command '\\nonsense'; \\help lists the commands"
  # A full disk: the file size limit stands in for it. The error is shown and no partial
  # file is left (an older file of that name stays as it was).
  echo old >big.csv
  # (The output goes through a pipe: the limit would stop a file there too.)
  (trap '' XFSZ; ulimit -f 8; exec "$prog" "${args[@]}" -e "select repeat('x', 100000) big;
\\export $work/big.csv") 2>&1 | cat >big.out
  status big.out "${PIPESTATUS[0]}" 1
  grep -q "^ERROR Cannot write $work/big.csv: File too large" big.out || fail "big.out: $(head -c 300 big.out)"
  [ "$(cat big.csv)" = old ] || fail "big.csv was changed"
  [ -e big.csv.part ] && fail "big.csv.part was left behind"

  # The client library gives the same results.
  "$prog" "${args[@]}" --driver=library --database=$db -e 'select txt from `a;b` where id = 1;
\driver' >lib.out 2>&1
  expect lib.out "semi;colon"
  expect lib.out "driver: client library"

  # The character set every connection speaks, through both drivers: utf8mb4 unless one is
  # named (letter case aside). A name no client can speak fails at connect as in the
  # mariadb client (its error 2019, status 1); a missing name is a usage error (status 2).
  local cases=(  # driver|option|status|expected line
    "direct||0|utf8mb4	utf8mb4"
    "library||0|utf8mb4	utf8mb4"
    "direct|--default-character-set=latin1|0|latin1	latin1"
    "library|--default-character-set=GBK|0|gbk	gbk"
    "direct|--default-character-set=nosuch|1|velmysql: Can't initialize character set nosuch (path: compiled_in)"
    "library|--default-character-set=nosuch|1|velmysql: Can't initialize character set nosuch (path: compiled_in)"
    "direct|--default-character-set=ucs2|1|velmysql: Character set 'ucs2' cannot be used as a client character set"
    "direct|--default-character-set=|2|--default-character-set: 1 required NAME missing"
  )
  # (The option last: an empty value would take the next argument as the name.)
  run_case() { "$prog" "${args[@]}" --driver="$1" -e "select @@character_set_client, @@character_set_results" $2; }
  check_cases "${cases[@]}"
  "$prog" "${args[@]}" --default-character-set=cp1251 -e '\status' >status.out 2>&1
  expect status.out "character set:   cp1251"
  "$prog" "${args[@]}" -e "drop database $db" >/dev/null 2>&1
}

interactive() {
  live_args
  command -v tmux >/dev/null || exit 77
  local db=velmysql_shell_tty
  "$prog" "${args[@]}" -e "drop database if exists $db; create database $db; use $db;
    create table e (id int primary key, t varchar(10)) character set utf8mb4;
    create table t (n int primary key); set max_recursive_iterations = 10000;
    insert into t with recursive s(n) as (select 1 union all select n + 1 from s where n < 3000) select n from s" ||
    { fail "setup"; return; }
  trap '"${tmx[@]}" kill-server 2>/dev/null' RETURN
  # The shell's own status goes to a file when it leaves.
  "${tmx[@]}" new-session -d -s shell -x 150 -y 40 \
    "$(printf '%q ' "${utf8[@]}" "$prog" "${args[@]}" --database=$db); echo \"left \$?\" >$work/tty.status; sleep 60"
  wait_for "velmysql [$db]>" || return
  # Ctrl-C at the prompt drops the unfinished statement; the next one runs alone.
  "${tmx[@]}" send-keys -t shell "select 'dropped' as x," Enter
  wait_for "    ->" || return
  "${tmx[@]}" send-keys -t shell C-c
  "${tmx[@]}" send-keys -t shell "select 'kept' as y" '\;' Enter
  wait_for "1 row in set" || return
  "${tmx[@]}" capture-pane -p -t shell | grep -q dropped\ \| && fail "the dropped line ran"
  # An error leaves the shell running.
  "${tmx[@]}" send-keys -t shell "select * from no_such_table" '\;' Enter
  wait_for "ERROR 1146 (42S02): Table '$db.no_such_table' doesn't exist" || return
  # A long fetch (90,000,000 rows streamed) shows its progress and stops at Ctrl-C; the
  # connection stays usable.
  "${tmx[@]}" send-keys -t shell "select a.n, b.n from t a, t b, (select n from t where n <= 10) c" '\;' Enter
  wait_for "rows/s" 15 || return
  "${tmx[@]}" send-keys -t shell C-c
  wait_for "Interrupted; the statements after it were not run." || return
  "${tmx[@]}" send-keys -t shell "select count(*) * 7 as after_stop from t" '\;' Enter
  wait_for "|      21000 |" || return
  # An emoji typed at a UTF-8 terminal reaches the server as its four bytes.
  "${tmx[@]}" send-keys -t shell -l "insert into e values (1, '😀')"
  "${tmx[@]}" send-keys -t shell '\;' Enter
  wait_for "Query OK, 1 row affected" || return
  "$prog" "${args[@]}" --database=$db -e "select hex(t) from e where id = 1" >emoji.out 2>&1
  expect emoji.out "F09F9880"
  "${tmx[@]}" send-keys -t shell "quit" Enter
  for ((i = 0; i < 50; i++)); do [ -e tty.status ] && break; sleep 0.1; done
  [ "$(cat tty.status 2>/dev/null)" = "left 0" ] || fail "tty.status: $(cat tty.status 2>/dev/null)"
  "$prog" "${args[@]}" -e "drop database $db" >/dev/null 2>&1
}

case $mode in
  embedded) embedded ;;
  live) live ;;
  interactive) interactive ;;
  *) echo "usage: shell_test.sh PROGRAM WORKDIR embedded|live|interactive" >&2; exit 2 ;;
esac
[ "$failures" = 0 ] && echo "shell_test $mode: all passed"
exit $((failures > 0))
