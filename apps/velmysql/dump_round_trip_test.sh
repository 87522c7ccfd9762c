#!/usr/bin/env bash
# A dump of mariadb-dump loaded through velmysql: dump_round_trip_test.sh PROGRAM WORKDIR
#
# A database with a column of every type, utf8mb4 text, blobs holding every byte value, a
# view, a trigger, procedures and a function (a dump wraps them in DELIMITER blocks, one
# made under NO_BACKSLASH_ESCAPES), foreign keys and an auto-increment table is dumped with
# mariadb-dump and loaded into a fresh database through `velmysql --batch` and, as the
# reference, through the mariadb client. Dumped again, the two databases and the source
# are identical apart from their names. Skipped (exit 77) without the private test server.
set -u
prog=$1 work=$2
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
[ -n "${VELMYSQL_TEST_PORT:-}" ] || exit 77
command -v mariadb-dump >/dev/null || { echo "no mariadb-dump" >&2; exit 77; }
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1

conn=(--no-defaults --protocol=tcp --host="$VELMYSQL_TEST_HOST" --port="$VELMYSQL_TEST_PORT"
      --user="$VELMYSQL_TEST_ROOT_USER")
[ -n "${VELMYSQL_TEST_ROOT_PASSWORD:-}" ] && conn+=(--password="$VELMYSQL_TEST_ROOT_PASSWORD")
args=(--host="$VELMYSQL_TEST_HOST" --port="$VELMYSQL_TEST_PORT" --user="$VELMYSQL_TEST_ROOT_USER")
[ -n "${VELMYSQL_TEST_ROOT_PASSWORD:-}" ] && args+=(--password="$VELMYSQL_TEST_ROOT_PASSWORD")
src=vel_dump_src loaded=vel_dump_velmysql reference=vel_dump_mariadb
sql() { mariadb "${conn[@]}" --default-character-set=utf8mb4 --batch --skip-column-names "$@"; }
dump() {  # the database's dump, its name written as DB
  mariadb-dump "${conn[@]}" --skip-dump-date --routines --triggers --events "$1" | sed "s/\b$1\b/DB/g"
}

# Every byte value, as hexadecimal and in reverse.
bytes=$(for ((i = 0; i < 256; i++)); do printf '%02X' $i; done)
reversed=$(for ((i = 255; i >= 0; i--)); do printf '%02X' $i; done)
sql <<SQL || { fail "the source database could not be made"; exit 1; }
drop database if exists $src; drop database if exists $loaded; drop database if exists $reference;
create database $src character set utf8mb4 collate utf8mb4_unicode_ci;
create database $loaded; create database $reference;
use $src;
create table kinds (
  id int unsigned not null auto_increment primary key,
  ti tinyint, si smallint unsigned, mi mediumint, bi bigint unsigned, de decimal(30,10),
  fl float, do double, bt bit(10), da date, dt datetime(6), ts timestamp(3) null default null,
  tm time(2), yr year, ch char(10), vc varchar(100), bn binary(4), vb varbinary(300),
  tt tinytext, tx text, mt mediumtext, lt longtext, tb tinyblob, bl blob, mb mediumblob, lb longblob,
  en enum('a', 'b''q', 'c;d'), st set('x', 'y', 'z'), js json, pt point, i6 inet6, uu uuid,
  latin varchar(20) character set latin1
) engine=InnoDB;
insert into kinds values
  (null, -128, 65535, -8388608, 18446744073709551615, -12345678901234567890.0123456789, 1.5e-7, -2.2250738585072014e-308,
   b'1010101010', '1000-01-01', '9999-12-31 23:59:59.999999', '2038-01-19 03:14:07.999', '-838:59:58.99', 2155,
   'ch', 'tab\there, line\nbreak, quote '' and "', unhex('00FF0A5C'), unhex('$bytes'),
   '😀 Grüße', 'back\\\\slash; semi; -- not a comment', repeat('中文', 1000), repeat('x', 70000),
   unhex('5C27220D0A1A00'), unhex('$reversed'), unhex(repeat('$bytes', 300)), unhex('00'),
   'b''q', 'x,z', '{"a": [1, "b;c"]}', point(1.5, -2), '::ffff:1.2.3.4', '123e4567-e89b-12d3-a456-426655440000',
   convert(unhex('636166E9') using latin1)),
  (null, null, null, null, null, null, null, null, null, null, null, null, null, null, null, '', '', '',
   '', '', '', '', '', '', '', '', 'c;d', '', null, null, null, null, '');
create table parent (id int primary key, name varchar(40)) engine=InnoDB;
create table child (id int auto_increment primary key, parent_id int not null, note text,
  foreign key (parent_id) references parent (id) on delete cascade) engine=InnoDB auto_increment=1000;
insert into parent values (1, 'one'), (2, 'two');
insert into child (parent_id, note) values (1, 'first /* not a comment */'), (2, '#hash'), (2, '/*!50001 kept */');
create table audit (id int auto_increment primary key, what varchar(100));
create view parent_counts as select p.name, count(c.id) as children from parent p left join child c on c.parent_id = p.id group by p.name;
delimiter ;;
create trigger child_added after insert on child for each row
begin
  insert into audit (what) values (concat('child ', new.id, '; parent ', new.parent_id));
end ;;
create procedure add_child(in p int, in n text)
begin
  -- a comment inside the body; with a ";"
  insert into child (parent_id, note) values (p, n);
  select count(*) from child where parent_id = p;
end ;;
create function twice(n int) returns int deterministic
begin
  declare s varchar(10) default 'a;b';
  return n * 2;
end ;;
delimiter ;
set sql_mode = concat(@@sql_mode, ',NO_BACKSLASH_ESCAPES');
create procedure windows_path() select 'C:\' as path, 'it''s' as quoted;
set sql_mode = '';
insert into child (parent_id, note) values (1, 'by the trigger');
SQL
# A table with more rows than one extended insert holds.
sql $src -e "create table many (id int primary key, t varchar(200));
  insert into many select seq, concat('row ', seq, repeat(' padding;', 15)) from seq_1_to_20000"
dump $src >source.dump
mariadb-dump "${conn[@]}" --routines --triggers --events $src >load.sql

"$prog" "${args[@]}" --batch --database=$loaded <load.sql >velmysql.out 2>velmysql.err
code=$?
[ $code = 0 ] || fail "velmysql loaded the dump with status $code: $(head -c 600 velmysql.err)"
[ -s velmysql.err ] && fail "velmysql.err: $(head -c 600 velmysql.err)"
mariadb "${conn[@]}" --batch $reference <load.sql >mariadb.out 2>mariadb.err || fail "the mariadb client: $(cat mariadb.err)"

dump $loaded >loaded.dump
dump $reference >reference.dump
cmp -s reference.dump loaded.dump || fail "the dump loaded through velmysql differs: $(diff reference.dump loaded.dump | head -c 1500)"
cmp -s source.dump reference.dump || fail "the reference differs from the source: $(diff source.dump reference.dump | head -c 1500)"
# The parts that a dump compares only as text work in the loaded database: every byte of
# the blobs, the routines (the one made under NO_BACKSLASH_ESCAPES included), the trigger,
# the view.
check() {  # check STATEMENT EXPECTED
  local got
  got=$(sql $loaded -e "$1" 2>&1)
  [ "$got" = "$2" ] || fail "$1: '$got', expected '$2'"
}
check "select hex(vb) = '$bytes', hex(bl) = '$reversed', length(mb), md5(lb), tx from kinds where id = 1" \
      "1	1	76800	93b885adfe0da089cdf634904fd59f71	back\\\\slash; semi; -- not a comment"
check "select twice(21)" "42"
check "call windows_path()" "C:\\\\	it's"
check "select name, children from parent_counts order by name" "one	2
two	2"
sql $loaded -e "call add_child(2, 'by a call')" >/dev/null
check "select what from audit order by id desc limit 1" "child 1004; parent 2"
[ "$failures" = 0 ] && sql -e "drop database $src; drop database $loaded; drop database $reference"
[ "$failures" = 0 ] && echo "dump_round_trip: all passed"
exit $((failures > 0))
