/*
 * Composes the text of a MySQL error and throws EMySQLError; MySQLError never returns. With a
 * driver and a handle, or the driver's own connection, the number, text and SQLSTATE come from the
 * connection, and the given message follows a colon. Client and server version lines are appended
 * when known.
 */
#include "velmysql/drivers/mysql_error.h"

#include "velmysql/drivers/mysql_base.h"

namespace velmysql {

namespace {

struct Composed {
    int number;
    std::string text;
    std::string sqlState;
};

Composed Compose(TMySQLBase* driver, MySQLConnectionHandle* handle, int errorNumber, const std::string& message,
                 int serverNumber, int clientNumber) {
    std::string client, server;
    if (driver != nullptr) {
        client = driver->ClientInfo();
        // With no own connection, the server line shows serverNumber, which is -1 from every call
        // in mysql_base.cpp and is then left out.
        server = driver->GetConnection() != nullptr ? driver->ServerInfo(driver->GetConnection())
                                                    : std::to_string(serverNumber);
    } else {
        client = std::to_string(clientNumber);
        server = std::to_string(serverNumber);
    }

    // The handle that carries the error: the given one, else the driver's own connection.
    MySQLConnectionHandle* source = handle;
    if (source == nullptr && driver != nullptr) source = driver->GetConnection();
    int number = errorNumber;
    std::string body = message;
    std::string sqlState;
    // Example: RaiseHandleError passes an empty message, so the body is the library text followed
    // by ": ".
    if (source != nullptr && driver != nullptr) {
        number = driver->ErrorNo(source);
        body = driver->ErrorMsg(source) + ": " + message;
        sqlState = driver->SQLState(source);
    }

    std::string suffix;
    if (client != "-1" && server != "-1")
        suffix = "\r\nClient:" + client + "\r\nServer:" + server;
    else if (client > std::string("-1"))
        suffix = "\r\nClient:" + client;

    // A non-negative number is shown in brackets before the text; a negative one is left out.
    if (number >= 0) return {number, "[" + std::to_string(number) + "] " + body + suffix, sqlState};
    return {number, body + suffix, sqlState};
}

}  // namespace

void MySQLError(TMySQLBase* Driver, MySQLConnectionHandle* Handle, int ErrorNumber, const std::string& Message,
                int ServerNumber, int ClientNumber) {
    Composed composed;
    try {
        composed = Compose(Driver, Handle, ErrorNumber, Message, ServerNumber, ClientNumber);
    } catch (...) {
        throw EMySQLError(ErrorNumber, Message);
    }
    throw EMySQLError(composed.number, std::move(composed.text), std::move(composed.sqlState));
}

}  // namespace velmysql
