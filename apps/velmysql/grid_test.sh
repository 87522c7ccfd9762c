#!/usr/bin/env bash
# The full-screen grid at a terminal under tmux, against the private test server:
#   grid_test.sh PROGRAM WORKDIR
# Opened from the shell with \open and \link; the server's rows are checked with the
# mariadb client after each change. The terminal is UTF-8: text typed in the grid reaches a
# utf8mb4 connection byte for byte, and a character another connection would not read as
# itself is refused. Skipped (exit 77) without the server, tmux or the client.
set -u
prog=$(realpath "$1") work=$2
[ -n "${VELMYSQL_TEST_PORT:-}" ] || exit 77
command -v tmux >/dev/null || exit 77
command -v mariadb >/dev/null || exit 77
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1

db=velmysql_grid_test
args=(--host="$VELMYSQL_TEST_HOST" --port="$VELMYSQL_TEST_PORT" --user="$VELMYSQL_TEST_ROOT_USER")
client=(mariadb -h "$VELMYSQL_TEST_HOST" -P "$VELMYSQL_TEST_PORT" -u "$VELMYSQL_TEST_ROOT_USER")
if [ -n "${VELMYSQL_TEST_ROOT_PASSWORD:-}" ]; then
  args+=(--password="$VELMYSQL_TEST_ROOT_PASSWORD")
  client+=(--password="$VELMYSQL_TEST_ROOT_PASSWORD")
fi
sql() { "${client[@]}" -N -B "$db" -e "$1"; }
# server QUERY EXPECTED: the server answers EXPECTED (rows joined by spaces).
server() {
  local got
  got=$(sql "$1" 2>&1 | tr '\n\t' '  ' | sed 's/ $//')
  [ "$got" = "$2" ] || fail "server: '$1' gave '$got', expected '$2'"
}

"${client[@]}" -e "drop database if exists $db; create database $db" || { fail "create $db"; exit 1; }
sql "create table customer (id int not null auto_increment primary key, name varchar(40) not null,
       city varchar(30), credit decimal(10,2) not null default 0);
     insert into customer (name, city, credit) select concat('Customer ', seq), elt(1 + seq % 3, 'Oslo', 'Lisbon', 'Dublin'),
       seq * 10 from seq_1_to_29;
     insert into customer (name, city) values (concat('Bell', char(7), 'Tab', char(9), 'NL', char(10), 'end'), 'Odd');
     create table orders (id int not null auto_increment primary key, customer_id int not null,
       item varchar(40) not null, key (customer_id));
     insert into orders (customer_id, item) values (1, 'pencil'), (1, 'paper'), (2, 'stapler'), (2, 'ink'), (3, 'eraser');
     create table texts (id int primary key, t varbinary(100), n int);
     insert into texts values (1, repeat(x'E8AA9E', 20), 7), (2, concat('abc', x'FF', 'def'), 8),
       (3, concat('e', x'CC81', 'x'), 9);
     create table emoji (id int primary key, t varchar(20)) character set utf8mb4;
     insert into emoji values (1, 'plain'), (2, 'other');
     create table big (id int primary key, v varchar(20));
     insert into big select seq, concat('v', seq) from seq_1_to_200000" || { fail "tables"; exit 1; }

tmx=(tmux -u -L "velmysql-grid-$$")
cleanup() {
  "${tmx[@]}" kill-server 2>/dev/null
  "${client[@]}" -e "drop database if exists $db" 2>/dev/null
}
trap cleanup EXIT
# The shell on a UTF-8 terminal, its errors in grid.err: start_shell [OPTION...]. A later
# start takes the place of the first one on a cleared screen.
start_shell() {
  local run
  run="clear; env LC_ALL=C.UTF-8 $(printf '%q ' "$prog" "${args[@]}" --database=$db "$@") 2>>$work/grid.err"
  run+="; sleep 60"
  if "${tmx[@]}" has-session -t grid 2>/dev/null; then
    "${tmx[@]}" respawn-pane -k -t grid "$run"
  else
    "${tmx[@]}" new-session -d -s grid -x 120 -y 30 "$run"
  fi
}
start_shell

screen() { "${tmx[@]}" capture-pane -p -t grid; }
keys() { "${tmx[@]}" send-keys -t grid "$@"; }
# Typed as it stands (a backslash, a semicolon).
type_text() { "${tmx[@]}" send-keys -t grid -l -- "$1"; }
# The grid has given the terminal back to the shell (its statement line is gone).
left_grid() {
  local i
  for ((i = 0; i < 100; i++)); do
    screen | grep -q "^SQL: " || return 0
    sleep 0.1
  done
  fail "the grid did not end"; screen >&2; return 1
}
wait_for() {  # wait_for TEXT [SECONDS]: TEXT appears on the screen
  local i
  for ((i = 0; i < ${2:-10} * 10; i++)); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  fail "screen: no '$1' after ${2:-10} s"; screen >&2; return 1
}
# The record N (1 = first) and the column K (0 = first) of the focused grid.
goto_row() { keys Home; [ "$1" -gt 1 ] && for ((r = 1; r < $1; r++)); do keys Down; done; wait_for "| row $1 of"; }
goto_col() { keys Left Left Left Left Left Left; for ((c = 0; c < $1; c++)); do keys Right; done; }
# Edits the current cell: what to type, or C-n.
edit_cell() {
  keys Enter; wait_for "Enter store and go right" || return 1
  keys C-u
  if [ "$1" = C-n ]; then keys C-n; else type_text "$1"; keys Enter; fi
}

wait_for "velmysql [$db]>" || exit 1

# A table that does not exist: the library's error in the shell, and the shell goes on.
keys '\open no_such_table' Enter
wait_for "velmysql [$db]>" || exit 1
for ((i = 0; i < 50; i++)); do grep -q "1146" grid.err && break; sleep 0.1; done
grep -q "Table '$db.no_such_table' doesn't exist" grid.err || fail "grid.err: $(cat grid.err)"

odd_values() {
  # Bytes as the terminal shows them: UTF-8 cut by display width (15 wide characters fill
  # a column of 30), a byte that is no character escaped, a combining accent kept with its
  # letter; the columns after them stay in place.
  keys '\open texts' Enter
  wait_for "| row 1 of" || return
  local wide
  wide=$(printf '\xe8\xaa\x9e%.0s' {1..15})
  screen | grep -qF ">          1|$wide|          7|" || fail "texts: wide characters: $(screen | sed -n 3p)"
  screen | grep -qF '           2|abc\xFFdef                    |          8|' || fail "texts: raw byte: $(screen | sed -n 4p)"
  screen | grep -qF "           3|$(printf 'e\xcc\x81x')                            |          9|" ||
    fail "texts: combining: $(screen | sed -n 5p)"
  keys q; left_grid
}

browse_and_edit() {
  keys '\open customer' Enter
  wait_for "| row 1 of" || return
  keys Down Down; wait_for "| row 3 of" || return
  keys End; wait_for "| row 30 of 30 |" || return
  # Bytes shown escaped, not written to the terminal.
  wait_for 'Bell\x07Tab\tNL\nend' || return
  keys Home; wait_for "| row 1 of" || return
  # Values through the field's conversion, posted and checked on the server.
  local cases=(  # row column typed expected-on-server column-name
    "2|2|Bergen|Bergen|city"
    '3|2|\N|NULL|city'
    "4|2|C-n|NULL|city"
    "5|3|12.5|12.50|credit"
  )
  local c row col typed expected name
  for c in "${cases[@]}"; do
    IFS='|' read -r row col typed expected name <<<"$c"
    goto_row "$row" || return
    goto_col "$col"
    edit_cell "$typed" || return
    wait_for "| edit" || return
    keys F9; wait_for "Posted." || return
    server "select ifnull($name, 'NULL') from customer where id = $row" "$expected"
  done
  # A value the field refuses: one line of error, the record stays in edit, Esc drops it.
  goto_row 6 || return
  goto_col 3
  edit_cell "abc" || return
  wait_for "Not stored in credit:" || return
  wait_for "| edit" || return
  keys Escape; wait_for "Changes dropped." || return
  server "select credit from customer where id = 6" "60.00"
}

insert_and_delete() {
  goto_row 3 || return
  keys i; wait_for "| new row | insert" || return
  goto_col 1
  edit_cell "Inserted One" || return
  keys p; wait_for "Posted." || return
  server "select count(*), min(credit) from customer where name = 'Inserted One'" "1 0.00"
  keys l; wait_for "Locate in" || return
  type_text "name=inserted o"; keys Enter
  wait_for "Found." || return
  keys DC; wait_for "Delete this row? (y/n)" || return
  keys y; wait_for "Row deleted." || return
  server "select count(*) from customer where name = 'Inserted One'" "0"
}

cached_mode() {
  keys c; wait_for "[cached: 0 waiting]" || return
  goto_row 7 || return
  goto_col 2
  edit_cell "Cached City" || return
  keys p; wait_for "[cached: 1 waiting]" || return
  keys i; wait_for "| new row" || return
  goto_col 1
  edit_cell "Cached Two" || return
  keys p; wait_for "[cached: 2 waiting]" || return
  # The grid shows both; the server holds neither before they are applied.
  wait_for "Cached Two" || return
  wait_for "Cached City" || return
  server "select city from customer where id = 7" "Lisbon"
  server "select count(*) from customer where name = 'Cached Two'" "0"
  keys a; wait_for "Applied 2 waiting changes." || return
  server "select city from customer where id = 7" "Cached City"
  server "select count(*) from customer where name = 'Cached Two'" "1"
  keys c; wait_for "Cached mode off." || return
}

filter_line() {
  keys f; wait_for "Filter (SQL condition" || return
  type_text "city = 'Lisbon'"; keys Enter
  wait_for "[filter: city = 'Lisbon']" || return
  wait_for "SQL: select * from customer  where (city = 'Lisbon')" || return
  # Every row shown is a Lisbon row.
  local others
  others=$(screen | sed -n '3,27p' | grep -E '^[> ] ' | grep -vc Lisbon)
  [ "$others" = 0 ] || fail "filter: $others rows without Lisbon"
  # A condition the server refuses: its error, and the filter that worked stays.
  keys f; wait_for "Filter (SQL condition" || return
  keys C-u; type_text "no_such_column = 1"; keys Enter
  wait_for "Filter not used:" || return
  wait_for "[filter: city = 'Lisbon']" || return
  keys f; wait_for "Filter (SQL condition" || return
  keys C-u Enter; wait_for "Filter off." || return
  wait_for "| row 1 of" || return
}

resize() {
  "${tmx[@]}" resize-window -t grid -x 80 -y 20
  wait_for "| row 1 of" || return
  local lines wide
  for ((i = 0; i < 30; i++)); do
    lines=$(screen | wc -l)
    [ "$lines" = 20 ] && screen | sed -n 18p | grep -q "| row 1 of" && break
    sleep 0.1
  done
  screen | sed -n 18p | grep -q "^ customer | row 1 of" || fail "resize: status line not on line 18: $(screen | sed -n 18p)"
  wide=$(screen | awk 'length($0) > 80' | wc -l)
  [ "$wide" = 0 ] || fail "resize: $wide lines wider than 80"
  # The column beyond the right edge comes into view: the first one scrolls out.
  keys Right Right Right
  for ((i = 0; i < 30; i++)); do screen | sed -n 2p | grep -q "^ name.*credit|" && break; sleep 0.1; done
  screen | sed -n 2p | grep -q "^ name.*credit|" || fail "resize: header after scrolling: $(screen | sed -n 2p)"
  "${tmx[@]}" resize-window -t grid -x 120 -y 30
  wait_for "|        credit|" || return
}

leave_with_edit() {
  goto_row 8 || return
  goto_col 2
  edit_cell "Not Kept" || return
  keys q; wait_for "post the row in edit (y) or drop it (n)" || return
  keys n
  left_grid || return
  server "select city from customer where id = 8" "Dublin"
}

lost_connection() {
  keys '\open customer' Enter
  wait_for "| row 1 of" || return
  local id
  for id in $(sql "select id from information_schema.processlist where db = '$db' and id <> connection_id()"); do
    sql "kill $id" 2>/dev/null
  done
  keys F5; wait_for "Connection lost:" || return
  wait_for "connection lost" || return
  keys r; wait_for "Reconnected." || return
  goto_row 9 || return
  goto_col 2
  edit_cell "After Reconnect" || return
  keys p; wait_for "Posted." || return
  server "select city from customer where id = 9" "After Reconnect"
  keys q; left_grid
}

big_table() {
  # The first screen of a large table comes before its rows are all fetched.
  keys '\open big' Enter
  wait_for "| row 1 of" 5 || return
  screen | grep -qE '\| row 1 of [0-9]+\+ \|' || fail "big: the count is final at once: $(screen | grep '| row')"
  keys End; wait_for "| row 200000 of 200000 |" 60 || return
  wait_for "v200000" || return
  keys q; left_grid
}

detail_grid() {
  keys '\link orders ON customer customer_id = id' Enter
  wait_for "orders (follows customer: customer_id=id)" || return
  wait_for "pencil" || return
  detail() { screen | sed -n '/orders (follows/,$p'; }
  detail | grep -q stapler && fail "detail: customer 2's rows under customer 1"
  keys Down
  wait_for "stapler" || return
  detail | grep -q pencil && fail "detail: customer 1's rows under customer 2"
  keys Tab; wait_for "> orders (follows" || return
  keys i; wait_for "| new row" || return
  goto_col 2
  edit_cell "Detail Added" || return
  keys p; wait_for "Posted." || return
  # The new detail row takes its master's key.
  server "select customer_id from orders where item = 'Detail Added'" "2"
  keys q; left_grid
}

utf8_text() {
  # An emoji typed as a cell's value, as a locate key and in a filter reaches the server as
  # its four bytes.
  keys '\open emoji' Enter
  wait_for "| row 1 of" || return
  goto_col 1
  edit_cell "😀" || return
  keys p; wait_for "Posted." || return
  server "select hex(t) from emoji where id = 1" "F09F9880"
  goto_row 2 || return
  keys l; wait_for "Locate in" || return
  type_text "😀"; keys Enter
  wait_for "Found." || return
  wait_for "| row 1 of 2 |" || return
  keys f; wait_for "Filter (SQL condition" || return
  type_text "t = '😀'"; keys Enter
  wait_for "Filter on." || return
  wait_for "| row 1 of 1 |" || return
  keys q; left_grid
}

other_charsets() {
  # The grid's own connections speak the character set asked for. Text typed for them is
  # sent as the terminal wrote it (UTF-8), so a character they would read as another (or
  # not at all) is refused as it is typed, and what was typed besides is stored.
  local cases=(  # character set|typed and refused|notice
    "latin1|é|Only ASCII can be typed here: the terminal writes UTF-8, the connection speaks latin1"
    "utf8mb3|😀|This character needs utf8mb4; the connection speaks utf8mb3."
  )
  local c charset refused notice
  for c in "${cases[@]}"; do
    IFS='|' read -r charset refused notice <<<"$c"
    start_shell --default-character-set="$charset"
    wait_for "velmysql [$db]>" || return
    keys '\open select @@character_set_client as client, @@character_set_results as results' Enter
    wait_for "| row 1 of" || return
    screen | grep -qE "^> *$charset *\|$charset *\|" || fail "$charset: the grid's connection: $(screen | sed -n 3p)"
    keys q; left_grid || return
    keys '\open emoji' Enter
    wait_for "| row 1 of" || return
    goto_row 2 || return
    goto_col 1
    keys Enter; wait_for "Enter store and go right" || return
    keys C-u; type_text "$refused"
    wait_for "$notice" || return
    type_text "$charset"; keys Enter
    keys p; wait_for "Posted." || return
    server "select t from emoji where id = 2" "$charset"
    keys q; left_grid || return
  done
}

odd_values
utf8_text
browse_and_edit
insert_and_delete
cached_mode
filter_line
resize
leave_with_edit
lost_connection
big_table
detail_grid
keys quit Enter
other_charsets

keys quit Enter
grep -v "1146\|^Client:\|^Server:" grid.err | grep -q . && fail "grid.err: $(cat grid.err)"
[ "$failures" = 0 ] && echo "grid_test: all passed"
exit $((failures > 0))
