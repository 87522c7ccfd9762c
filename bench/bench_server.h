#pragma once
// A TMySQLServer on the direct driver, connected to the benchmark target in clear (the
// peers read in clear too; the direct driver's default would encrypt against a server
// that offers TLS).

#include <cstdint>

#include "case_runner.h"
#include "velmysql/server/mysql_server.h"

namespace velbench {

inline void ConnectDirect(velmysql::TMySQLServer& server, const Target& t) {
    server.SetDriverKind(velmysql::dtDirect);
    server.SetHost(t.host);
    server.SetPort(static_cast<std::uint16_t>(t.port));
    server.SetUserName(t.user);
    server.SetPassword(t.password);
    server.SetDatabaseName(t.database);
    server.SetParamsText("[direct]\nssl-mode=DISABLED");
    server.Connect();
}

}  // namespace velbench
