#pragma once
// Posting a dataset's statements on a worker thread (doThreadedUpdate): one worker and one
// connection per dataset, the statements run in the order they were posted, so a second
// post of a record never lands before the first and a transaction started by one
// statement holds the next ones. A statement the server refuses is kept and raised at the
// dataset's next call (the next post, a wait, a close).

#include <exception>
#include <string>

#include "velmysql/drivers/mysql_base.h"
#include "velmysql/rtl/persistent.h"

namespace velmysql {

class TMySQLServer;

// The sender of OnThreadPosted: the statement that ran and, when the server refused it,
// the error. Valid only while the handler runs.
class TMySQLPostedStatement : public TObject {
public:
    TMySQLPostedStatement(std::string Statement, std::exception_ptr Error)
        : statement_(std::move(Statement)), error_(std::move(Error)) {}
    const std::string& Statement() const { return statement_; }
    // Null when the statement ran.
    std::exception_ptr Error() const { return error_; }

private:
    std::string statement_;
    std::exception_ptr error_;
};

// Queues Statement for Owner's worker (made at the first post) on a connection of Server;
// its values were escaped for Context. Finish, when set, runs on the main thread (when it
// pumps) after the statement, with a TMySQLPostedStatement as sender. Raises first the
// error of an earlier statement of Owner, if one failed.
void PostDatasetStatement(const void* Owner, TMySQLServer& Server, const std::string& Statement,
                          const TMySQLEscapeContext& Context, TNotifyEvent Finish);
// Waits until every statement Owner posted has run, then raises the first error among
// them, if any (once).
void WaitDatasetStatements(const void* Owner);
// Waits as above, ends Owner's worker and gives its connection back; answers the first
// error instead of raising it.
std::exception_ptr EndDatasetStatements(const void* Owner) noexcept;

}  // namespace velmysql
