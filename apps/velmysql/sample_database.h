#pragma once
// The sample database of a fresh embedded data directory.

#include <string>

namespace velmysql {
class TMySQLServer;
}

namespace velmysql::shell {

// Creates Database (default character set utf8mb4) with a master table customer (500
// rows) and a detail table orders (3,000 rows, customer_id naming its customer); the rows
// are the same on every run.
void CreateSampleDatabase(TMySQLServer& Server, const std::string& Database);

}  // namespace velmysql::shell
