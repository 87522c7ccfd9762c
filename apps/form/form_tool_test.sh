#!/usr/bin/env bash
# velmysql-form driven through --exec, as a script would: form_tool_test.sh PROGRAM WORKDIR offline|live
#   offline: editing, saving and reloading a form, the editors' boxes and warnings with the
#            answers read from standard input, errors that leave the form (and its file) intact.
#   live:    a server, a master table and a detail dataset linked through the link designer,
#            saved; a second run loads the form, opens both against the private test server
#            and prints their first rows (skipped, exit 77, without the server).
set -u
prog=$1 work=$2 mode=$3
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
# expect OUTPUT_FILE LINE: the exact line is in the output
expect() { grep -qxF -- "$2" "$1" || fail "$(basename "$1"): no line '$2'"; }
expect_not() { ! grep -qF -- "$2" "$1" || fail "$(basename "$1"): unexpected '$2'"; }
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1

offline() {
  # A new form: components placed, properties set through their editors, errors reported
  # on one line without stopping the run (exit status 1 at the end).
  "$prog" shop.dfm --exec "add TMySQLServer Srv; set Srv.Host 'db.example'; set Srv.Port 3307; set Srv.Nope 1;
    set Srv.Port many; set Srv.Port 70000; add TMySQLQuery Q; add TDataSource DS; values Q.DataSource; remove DS; set Q.Server Srv; set Q.SQL 'select 1; select 2'; add TNoSuchClass X;
    values Srv.DriverProperties; set Srv.DriverProperties library; set Srv.DriverKind dtEmbedded;
    set Srv.DriverProperties.ClientDLL libmariadb.so.3; values Q.TableName; add TMySQLTable T; set T.Server Srv;
    set Srv.DatabaseName shop; open T; set Q.Active false; save; remove T; list" </dev/null >new.out 2>&1
  [ $? -eq 1 ] || fail "new.out: a run with failed commands must end with status 1"
  expect new.out "Srv.Host = db.example"
  expect new.out "error: Srv (TMySQLServer) has no property Nope"
  expect new.out "error: 'many' is not a valid integer value"
  expect new.out "error: Value must be between 0 and 65535"
  expect new.out "  1. DS"
  expect new.out "(1 values)"
  expect new.out "error: Class TNoSuchClass not found"
  expect new.out "  1. Direct"
  expect new.out "  3. Embedded"
  expect new.out "Srv.DriverProperties = Library"
  expect new.out "Srv.DriverKind = dtLibrary"
  expect new.out "Srv.DriverProperties.ClientDLL = libmariadb.so.3"
  expect new.out "Error: Must select Server first and optionally a DatabaseName if the TMySQLServer does not have one set"
  expect new.out "Error: Please specify a TableName for this dataset."
  expect new.out "T.Active = False"
  expect new.out "saved shop.dfm"
  expect new.out "removed T"
  expect_not new.out "Warning:"  # Active false asks nothing

  # Read back: what was saved, as the form stores it.
  "$prog" shop.dfm --exec "show Srv; show Q; props Srv" </dev/null >reload.out 2>&1 || fail "reload.out: status $?"
  expect reload.out "loaded shop.dfm (3 components)"
  expect reload.out "  DriverKind = dtLibrary"
  expect reload.out "  DriverProperties.ClientDLL = 'libmariadb.so.3'"
  expect reload.out "  Host = 'db.example'"
  expect reload.out "  Port = 3307"
  expect reload.out "  Server = Srv"
  expect reload.out "    'select 1; select 2')"
  expect reload.out "  DriverProperties = Library  [list,parts]"

  # Warnings read their answers from standard input: No cancels, and the end of the input
  # answers No.
  "$prog" shop.dfm --exec "set Srv.DatabaseName shop; set Srv.Options [soAutoCreate,soDropIfExists];
    open Srv; set Q.DatabaseName shop; open Q; open Q" <<<"n" >warn.out 2>&1
  expect warn.out "Warning: You have chosen to AutoCreate this database, \"shop\", if it does not exists and also enabled DropIfExists.  Be warned, if this server is enabled now and \"shop\" exists, you will lose ALL tables and data in \"shop\". Do you wish to proceed?"
  expect warn.out "Yes/No? n"
  expect warn.out "Srv.Connected = False"
  [ "$(grep -c '^Warning: Without a TableName specified' warn.out)" = 2 ] || fail "warn.out: the query's warning twice"
  [ "$(grep -c '^Q.Active = False' warn.out)" = 2 ] || fail "warn.out: the query stays closed"

  # A stored Connected = True whose server cannot be reached is reported; the form still
  # opens for editing.
  printf "object Down: TDataModule\n  object Srv: TMySQLServer\n    Connected = True\n    Host = '127.0.0.1'\n    Port = 1\n  end\nend\n" >down.dfm
  "$prog" down.dfm --exec "set Srv.Port 2; save" </dev/null >down.out 2>&1
  [ $? -eq 0 ] || fail "down.out: status $?"
  grep -q '^error: Srv.Connected: \[2003\] ' down.out || fail "down.out: the failed connect is not reported"
  expect down.out "saved down.dfm"
  grep -qx "    Port = 2" down.dfm || fail "down.dfm: the edit was not saved"

  # A form that is not a form is refused, and its file is never written over.
  printf 'object X: TNoSuchRoot\nend\n' >bad.dfm
  cp bad.dfm bad.orig
  "$prog" bad.dfm --exec "save" </dev/null >bad.out 2>&1
  [ $? -ne 0 ] || fail "bad.out: loading a broken form must fail"
  cmp -s bad.dfm bad.orig || fail "bad.dfm was changed"
  expect_not bad.out "saved"

  # A save into a directory the user may not write fails on one line; the old file stays
  # whole and no temporary file is left. (As root the test runs the program as nobody.)
  local ro
  ro=$(mktemp -d) && chmod 755 "$ro"
  cp shop.dfm "$ro/shop.dfm" && chmod 644 "$ro/shop.dfm"
  cp "$prog" "$ro/velmysql-form"
  chmod 555 "$ro"
  local run=("$ro/velmysql-form")
  [ "$(id -u)" = 0 ] && run=(setpriv --reuid=65534 --regid=65534 --clear-groups "$ro/velmysql-form")
  "${run[@]}" "$ro/shop.dfm" --exec "set Srv.Host other; save" </dev/null >ro.out 2>&1
  [ $? -eq 1 ] || fail "ro.out: the failed save must end with status 1"
  expect ro.out "Srv.Host = other"
  expect ro.out "error: Cannot save $ro/shop.dfm: Permission denied"
  cmp -s "$ro/shop.dfm" shop.dfm || fail "the read-only directory's form changed"
  [ "$(ls -A "$ro" | sort | tr '\n' ' ')" = "shop.dfm velmysql-form " ] || fail "left behind: $(ls -A "$ro")"
  chmod 755 "$ro" && rm -rf "$ro"
}

live() {
  [ -n "${VELMYSQL_TEST_PORT:-}" ] || { echo "no test server (run scripts/test)"; exit 77; }
  local setup="add TMySQLServer Srv; set Srv.Host $VELMYSQL_TEST_HOST; set Srv.Port $VELMYSQL_TEST_PORT;
    set Srv.UserName '$VELMYSQL_TEST_ROOT_USER'; set Srv.Password '${VELMYSQL_TEST_ROOT_PASSWORD//\'/\'\'}'"
  # The tables, made through the server component itself.
  "$prog" scratch.dfm --exec "$setup; exec Srv drop database if exists vform_tool; exec Srv create database vform_tool;
    exec Srv create table vform_tool.customers (id int primary key, name varchar(20));
    exec Srv create table vform_tool.orders (no int primary key, customer_id int, total int);
    exec Srv insert into vform_tool.customers values (1, 'ann'), (2, 'bob');
    exec Srv insert into vform_tool.orders values (10, 1, 5), (11, 1, 7), (12, 2, 9)" </dev/null >setup.out 2>&1 \
    || { cat setup.out >&2; fail "setup.out: status $?"; return; }
  # Standard input: the third field from the numbered list of FieldName, then the designer's
  # input: detail field 2 (customer_id), master field 1 (id), Add, OK.
  printf '3\ne 2\nm 1\na\nok\n' | "$prog" shop.dfm --exec "$setup; values Srv.DatabaseName; set Srv.DatabaseName vform_tool;
    add TMySQLTable Customers; set Customers.Server Srv; values Customers.TableName; set Customers.TableName customers;
    add TDataSource CustomersSource; set CustomersSource.DataSet Customers;
    add TMySQLDataset Orders; set Orders.Server Srv; set Orders.TableName orders; values Orders.FieldName;
    set Orders.FieldName; set Orders.MasterSource CustomersSource; link Orders;
    add TMySQLQuery OrderQuery; set OrderQuery.Server Srv; set OrderQuery.DataSource CustomersSource;
    set OrderQuery.SQL 'select no, total from orders where customer_id = :id order by no desc'; save" >design.out 2>&1 \
    || fail "design.out: status $?"
  grep -qE '^  [0-9]+\. vform_tool$' design.out || fail "design.out: the databases do not list vform_tool"
  expect design.out "  1. customers"
  expect design.out "  2. customer_id"
  expect design.out "choose 1-3 or type a value: 3"
  expect design.out "Orders.FieldName = total"
  expect design.out " *2. customer_id"
  expect design.out "Orders.MasterFields = customer_id=id"
  expect design.out "saved shop.dfm"
  grep -qxF "    MasterFields = 'customer_id=id'" shop.dfm || fail "shop.dfm does not hold the link"

  # The second run: the form as loaded, the datasets opened, their first rows; the details
  # follow the master's first record (the dataset by its MasterFields, the query by the
  # parameter :id; its open asks about the missing TableName, answered y).
  "$prog" shop.dfm --exec "open Customers; open Orders; rows Customers; rows Orders 5; open OrderQuery; rows OrderQuery;
    exec Srv drop database vform_tool" <<<"y" >run.out 2>&1 || fail "run.out: status $?"
  expect run.out "loaded shop.dfm (5 components)"
  expect run.out "Customers.Active = True"
  expect run.out "Orders.Active = True"
  expect run.out "id	name"
  expect run.out "2	bob"
  expect run.out "no	customer_id	total"
  expect run.out "10	1	5"
  expect run.out "11	1	7"
  expect_not run.out "12	2	9"
  expect run.out "(2 rows shown)"
  expect run.out "OrderQuery.Active = True"
  expect run.out "no	total"
  expect run.out "11	7"
  expect_not run.out "12	9"
  [ "$(grep -c '^(2 rows shown)$' run.out)" = 3 ] || fail "run.out: two rows each from the master and both details"
}

case $mode in
  offline) offline ;;
  live) live ;;
  *) echo "mode offline or live" >&2; exit 2 ;;
esac
for f in *.out; do [ -f "$f" ] && { echo "--- $f"; cat "$f"; }; done
[ $failures -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
echo "form tool $mode: ok"
