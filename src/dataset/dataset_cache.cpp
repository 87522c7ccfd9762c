// TMySQLDatasetBase: cached updates and the batch. While updates are cached, posts,
// inserts and deletes only add their statements to the journal, which SQLCached shows
// (the local rows change as if they had run); ApplyUpdates sends them, and so do a
// refresh, a close and switching CachedUpdates off.

#include "velmysql/dataset/mysql_dataset.h"
#include "velmysql/drivers/mysql_error.h"
#include "velmysql/parser/script.h"

namespace velmysql {

namespace {

bool IsStatement(const std::string& Statement, const char* Word) {
    std::string_view s = Statement;
    while (!s.empty() && (s.back() == ';' || s.back() == ' ')) s.remove_suffix(1);
    return SameText(s, Word);
}

// A statement without the delimiter that ended it in a script.
std::string WithoutDelimiter(std::string Statement) {
    while (!Statement.empty() && (Statement.back() == ';' || Statement.back() == ' ' || Statement.back() == '\r' ||
                                  Statement.back() == '\n'))
        Statement.pop_back();
    return Statement;
}

// The statement as the error names it: its start, on one line.
std::string Excerpt(const std::string& Statement) {
    std::string out = Statement.substr(0, 80);
    for (char& c : out)
        if (c == '\r' || c == '\n' || c == '\t') c = ' ';
    return Statement.size() > out.size() ? out + "..." : out;
}

}  // namespace

void TMySQLDatasetBase::AddToJournal(const std::string& Text) {
    // A text of several statements (an application's own) is split now, by the rules of
    // the session it was written for, and each statement kept as it is from then on.
    TStringList statements;
    statements.Add(Text);
    // The splitter reads up to a zero byte: a text holding one (a value's bytes under
    // NO_BACKSLASH_ESCAPES) is kept as the one statement it is, as every statement the
    // dataset makes from its templates is.
    if (Text.find('\0') == std::string::npos) ParseForSession(statements);
    for (int i = 0; i < statements.Count(); ++i) {
        journal_.push_back(WithoutDelimiter(statements.Line(i)));
        sqlCached_.Add(journal_.back() + ";");
    }
}

bool TMySQLDatasetBase::CacheShowsJournal() const {
    if (static_cast<size_t>(sqlCached_.Count()) != journal_.size()) return false;
    for (size_t i = 0; i < journal_.size(); ++i) {
        const std::string& line = sqlCached_.Line(static_cast<int>(i));
        if (line.size() != journal_[i].size() + 1 || line.compare(0, journal_[i].size(), journal_[i]) != 0)
            return false;
    }
    return true;
}

std::vector<std::string> TMySQLDatasetBase::CachedStatements() {
    // The journal holds every statement exactly as it was made, whatever its values hold
    // (quotes, backslashes, line breaks, "#", ";"): splitting its text again could only
    // lose that. A text the application wrote into SQLCached is split as a script.
    if (CacheShowsJournal() && !options_.Contains(doSingleSQL)) return journal_;
    TStringList lines;
    lines.Assign(sqlCached_);
    ParseForSession(lines);
    std::vector<std::string> statements;
    for (int i = 0; i < lines.Count(); ++i) statements.push_back(WithoutDelimiter(lines.Line(i)));
    return statements;
}

void TMySQLDatasetBase::KeepCachedFrom(const std::vector<std::string>& Statements, size_t First) {
    journal_.assign(Statements.begin() + static_cast<std::ptrdiff_t>(First), Statements.end());
    TStringList rest;
    for (const std::string& statement : journal_) rest.Add(statement + ";");
    sqlCached_.Assign(rest);
}

bool TMySQLDatasetBase::CacheAppliesAsOneTransaction() {
    return server_ != nullptr && server_->GetServerVer() >= 40011 && !options_.Contains(doThreadedUpdate);
}

bool TMySQLDatasetBase::ConnectionInTransaction() {
    // A connection of the dataset's own carries no transaction but the dataset's.
    if (!ShareConnection()) return inTransaction_;
    // The server's connection may carry one of the application's; a server that cannot
    // tell counts as one that has one.
    ActivateConnection();
    TMySQLBase* driver = server_->GetDriver();
    MySQLResultHandle* result = nullptr;
    try {
        result = driver->OpenQuery(handle_, "select @@in_transaction");
        if (result == nullptr) return true;
        MySQLRow row = driver->RetrieveRow(result);
        const bool open = row == nullptr || row[0] == nullptr || std::string_view(row[0]) != "0";
        driver->CloseQuery(result);
        return open;
    } catch (const EMySQLError&) {
        if (result != nullptr) driver->CloseQuery(result);
        return true;
    }
}

bool TMySQLDatasetBase::AppliesAsOneTransaction(const std::vector<std::string>& Statements) {
    // Only where no transaction is open: one around the whole cache must neither end
    // nor join one of the application's. A cache that holds its own transaction
    // statements (written by hand) is sent as it is.
    if (!CacheAppliesAsOneTransaction()) return false;
    for (const std::string& statement : Statements)
        if (IsStatement(statement, "start transaction") || IsStatement(statement, "begin") ||
            IsStatement(statement, "commit") || IsStatement(statement, "rollback"))
            return false;
    return !ConnectionInTransaction();
}

void TMySQLDatasetBase::ApplyUpdates() {
    if (sqlCached_.Count() == 0) {
        journal_.clear();
        return;
    }
    const std::vector<std::string> statements = CachedStatements();
    if (AppliesAsOneTransaction(statements)) {
        ApplyAllOrNothing(statements);
        return;
    }
    // What has taken effect leaves the cache, so that applying again sends nothing twice:
    // statements sent outside a transaction, and transactions that were committed. A
    // failure inside a transaction the cache opened rolls that transaction back, and its
    // statements stay.
    size_t applied = 0;  // statements before this one have taken effect
    bool opened = false;
    size_t i = 0;
    try {
        for (; i < statements.size(); ++i) {
            const std::string& statement = statements[i];
            ExecSQL(statement, false, false);
            if (IsStatement(statement, "start transaction")) {
                opened = true;
            } else if (IsStatement(statement, "commit") || IsStatement(statement, "rollback")) {
                opened = false;
                applied = i + 1;
            } else if (!opened) {
                applied = i + 1;
            }
        }
    } catch (...) {
        if (opened) {
            try {
                ExecSQL("rollback;", false, false);
            } catch (...) {
                // The statement's error is the one to report.
            }
            inTransaction_ = false;
        }
        KeepCachedFrom(statements, applied);
        throw;
    }
    journal_.clear();
    sqlCached_.Clear();
}

void TMySQLDatasetBase::ApplyAllOrNothing(const std::vector<std::string>& Statements) {
    // One transaction around the whole cache: it takes effect whole, or not at all and
    // the cache stays as it was for another attempt.
    TMySQLBase* driver = server_->GetDriver();
    ExecSQL("start transaction", false, false);
    size_t i = 0;
    try {
        for (; i < Statements.size(); ++i) ExecSQL(Statements[i], false, false);
    } catch (const EMySQLError& e) {
        // A table that keeps no transactions (MyISAM) cannot be rolled back: the server
        // then warns, and what ran there has taken effect and must not be sent again.
        bool undone = false;
        try {
            ExecSQL("rollback", false, false);
            undone = driver->WarningCount(handle_) == 0;
        } catch (...) {
        }
        KeepCachedFrom(Statements, undone ? 0 : i);
        throw EMySQLError(e.ErrorCode(),
                          std::string(e.what()) + "\nCached statement " + std::to_string(i + 1) + " of " +
                              std::to_string(Statements.size()) + ": " + Excerpt(Statements[i]),
                          e.SQLState());
    } catch (...) {
        try {
            ExecSQL("rollback", false, false);
        } catch (...) {
        }
        KeepCachedFrom(Statements, 0);
        throw;
    }
    ExecSQL("commit", false, false);
    journal_.clear();
    sqlCached_.Clear();
}

bool TMySQLDatasetBase::ExecBatch() {
    return ExecSQLBatch(sqlBatch_, options_.Contains(doMacrosEnabled), options_.Contains(doCachedUpdates));
}

}  // namespace velmysql
