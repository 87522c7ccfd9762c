#include "sample_database.h"

#include "velmysql/rtl/strings.h"
#include "velmysql/server/mysql_server.h"

namespace velmysql::shell {

namespace {

// Rows come from a counter (a recursive common table expression) and arithmetic on it, so
// every run makes the same data and nothing is random.
constexpr const char* kTables =
    "set session max_recursive_iterations = 10000;\r\n"
    "create table customer (\r\n"
    "  id int not null auto_increment primary key,\r\n"
    "  name varchar(60) not null,\r\n"
    "  city varchar(40),\r\n"
    "  email varchar(80),\r\n"
    "  created date not null,\r\n"
    "  credit decimal(10,2) not null default 0\r\n"
    ");\r\n"
    "create table orders (\r\n"
    "  id int not null auto_increment primary key,\r\n"
    "  customer_id int not null,\r\n"
    "  ordered datetime not null,\r\n"
    "  item varchar(60) not null,\r\n"
    "  quantity int not null default 1,\r\n"
    "  price decimal(10,2) not null,\r\n"
    "  shipped tinyint(1) not null default 0,\r\n"
    "  note varchar(200),\r\n"
    "  key customer_id (customer_id)\r\n"
    ");\r\n"
    "insert into customer (name, city, email, created, credit)\r\n"
    "select concat(elt(1 + n % 12, 'Ada', 'Alan', 'Grace', 'Edsger', 'Barbara', 'Donald', 'Frances', 'Niklaus',\r\n"
    "                  'Margaret', 'Dennis', 'Radia', 'Ken'), ' ',\r\n"
    "              elt(1 + (n * 7) % 15, 'Lovelace', 'Turing', 'Hopper', 'Dijkstra', 'Liskov', 'Knuth', 'Allen',\r\n"
    "                  'Wirth', 'Hamilton', 'Ritchie', 'Perlman', 'Thompson', 'Kay', 'Backus', 'Codd')),\r\n"
    "       elt(1 + (n * 3) % 10, 'London', 'Helsinki', 'Zurich', 'Lisbon', 'Oslo', 'Vienna', 'Dublin',\r\n"
    "           'Prague', 'Madrid', 'Tallinn'),\r\n"
    "       if(n % 9 = 0, null, concat('customer', n, '@example.com')),\r\n"
    "       date '2024-01-01' + interval (n * 37) % 700 day,\r\n"
    "       ((n * 7919) % 100000) / 10\r\n"
    "from (with recursive s(n) as (select 1 union all select n + 1 from s where n < 500) select n from s) as s;\r\n"
    "insert into orders (customer_id, ordered, item, quantity, price, shipped, note)\r\n"
    "select 1 + (n * 31) % 500,\r\n"
    "       timestamp '2024-01-01 08:00:00' + interval (n * 5347) % 63072000 second,\r\n"
    "       elt(1 + n % 8, 'paper, 500 sheets', 'pencil', 'stapler', 'notebook', 'ink \"black\"', 'ruler 30 cm',\r\n"
    "           'eraser', 'folder'),\r\n"
    "       1 + n % 5,\r\n"
    "       1 + ((n * 13) % 5000) / 100,\r\n"
    "       n % 3 <> 0,\r\n"
    "       if(n % 7 = 0, 'call before delivery', null)\r\n"
    "from (with recursive s(n) as (select 1 union all select n + 1 from s where n < 3000) select n from s) as s;\r\n";

}  // namespace

void CreateSampleDatabase(TMySQLServer& Server, const std::string& Database) {
    // Text is stored as UTF-8 whatever the server's default character set is (latin1 on
    // many servers, where a name like Łukasz or an emoji could not be stored at all).
    Server.ExecSQL("create database " + Server.FormatIdentifier(Database) +
                   " default character set utf8mb4 collate utf8mb4_general_ci");
    try {
        Server.SelectDatabase(Database);
        TStringList script;
        script.SetText(kTables);
        Server.ExecSQLBatch(script);
    } catch (...) {
        // A half-made sample would stay so forever (it is made only when missing).
        try {
            Server.DropDatabase(Database);
        } catch (...) {
        }
        throw;
    }
}

}  // namespace velmysql::shell
