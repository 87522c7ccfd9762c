#include "shell.h"

#include <editline/readline.h>
#include <unistd.h>

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "connection.h"
#include "grid.h"
#include "long_work.h"
#include "meta_command.h"
#include "record_edit.h"
#include "result_set.h"
#include "velmysql/drivers/mysql_error.h"
#include "velmysql/parser/script_reader.h"
#include "velmysql/rtl/strings.h"
#include "velmysql/server/mysql_server.h"
#include "velmysql/wire/mysql_ct.h"

namespace fs = std::filesystem;

namespace velmysql::shell {

namespace {

constexpr const char* kHelp =
    "Statements end with \";\" (strings, comments and backquoted names may hold one). Commands:\n"
    "  \\open TABLE | SELECT ...        browse and edit in a full-screen grid\n"
    "  \\link DETAIL ON MASTER FIELDS   the grid of MASTER with DETAIL following it; FIELDS are\n"
    "                                  detail=master pairs separated by commas (a lone name: both)\n"
    "  \\edit TABLE KEY=VALUE FIELD=VALUE...  change one record through a dataset and show the\n"
    "                                  statement it sent (VALUE: a word, 'a text' or \\N for NULL)\n"
    "  \\export FILE.csv                the last result as comma-separated values\n"
    "  \\databases  \\tables  \\fields TABLE\n"
    "  \\driver  \\status  \\help  \\quit (also quit, exit)\n"
    "Ctrl-C stops a running statement or drops the line being typed.\n";

// The library's composed error text, its line breaks made the terminal's.
std::string ErrorText(const std::exception& e) {
    std::string text = e.what();
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}

// A statement's error as the server gave it: its number, SQLSTATE and text.
struct StatementError {
    int number = -1;    // -1: none (a failure of this side without a number)
    std::string state;  // empty: not known
    std::string message;
};

StatementError DescribeError(const std::exception& e, TMySQLServer& server) {
    StatementError error;
    const auto* mysql = dynamic_cast<const EMySQLError*>(&e);
    if (mysql == nullptr) {
        error.message = ErrorText(e);
        return error;
    }
    error.number = mysql->ErrorCode();
    error.state = mysql->SQLState();
    // The exception's text carries the versions of client and server too; the connection
    // still holds the server's text alone.
    TMySQLBase* driver = server.GetDriver();
    MySQLConnectionHandle* handle = server.ServerHandle();
    if (driver != nullptr && handle != nullptr && error.number > 0 && driver->ErrorNo(handle) == error.number) {
        error.message = driver->ErrorMsg(handle);
    } else {
        error.message = ErrorText(e);
    }
    return error;
}

// Right-aligned in tables.
bool Numeric(const TMysql_FieldDef& def) {
    switch (def.type) {
        case FIELD_TYPE_DECIMAL: case FIELD_TYPE_TINY: case FIELD_TYPE_SHORT: case FIELD_TYPE_LONG:
        case FIELD_TYPE_FLOAT: case FIELD_TYPE_DOUBLE: case FIELD_TYPE_LONGLONG: case FIELD_TYPE_INT24:
        case FIELD_TYPE_YEAR: case FIELD_TYPE_NEWDECIMAL:
            return true;
        default:
            return false;
    }
}

// "1 row", "3 rows".
std::string Rows(const std::string& count) { return count + (count == "1" ? " row" : " rows"); }
std::string Rows(std::size_t count) { return Rows(std::to_string(count)); }

std::string Seconds(std::chrono::steady_clock::duration d) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f sec", std::chrono::duration<double>(d).count());
    return text;
}

std::string HistoryFile() {
    const fs::path dir = fs::path(DefaultDataDir()).parent_path();
    std::error_code ec;
    fs::create_directories(dir, ec);
    return (dir / "history").string();
}

// A one-column result from a name list, for \databases, \tables and \fields.
ResultSet NameList(const std::string& title, const TStrings& names) {
    ResultSet result;
    result.columns.push_back({title, false});
    for (int i = 0; i < names.Count(); ++i) result.AddRow({ResultValue(names[i])});
    return result;
}

// Frees a result on every path.
struct ResultGuard {
    TMySQLBase* driver;
    MySQLResultHandle* result;
    ~ResultGuard() {
        try {
            driver->CloseQuery(result);
        } catch (...) {
        }
    }
};

// Reads a file descriptor in large blocks and hands out its lines (without their line
// feeds and a carriage return before them); one read per block, not per byte.
class LineSource {
public:
    explicit LineSource(int fd) : fd_(fd) {}
    // False at the end of the input (a last line without a line feed is still given).
    bool Next(std::string_view& line) {
        for (;;) {
            const std::size_t end = block_.find('\n', scanned_);
            if (end != std::string::npos) {
                line = Trim(std::string_view(block_).substr(start_, end - start_));
                start_ = scanned_ = end + 1;
                return true;
            }
            scanned_ = block_.size();
            if (eof_) {
                if (start_ == block_.size()) return false;
                line = Trim(std::string_view(block_).substr(start_));
                start_ = scanned_ = block_.size();
                return true;
            }
            // Keep the unfinished line, then read more behind it.
            block_.erase(0, start_);
            scanned_ -= start_;
            start_ = 0;
            const std::size_t had = block_.size();
            block_.resize(had + kBlock);
            ssize_t n;
            do n = ::read(fd_, block_.data() + had, kBlock);
            while (n < 0 && errno == EINTR);
            block_.resize(had + static_cast<std::size_t>(n > 0 ? n : 0));
            if (n <= 0) eof_ = true;
        }
    }

private:
    static constexpr std::size_t kBlock = 1 << 20;
    static std::string_view Trim(std::string_view line) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        return line;
    }
    int fd_;
    std::string block_;
    std::size_t start_ = 0, scanned_ = 0;
    bool eof_ = false;
};

// The settings the shell reads scripts with: as the mariadb client, DELIMITER lines are
// obeyed and never sent, and a statement goes to the server as written.
TScriptSettings ShellScriptSettings() {
    TScriptSettings settings;
    settings.DelimiterLines = true;
    settings.KeepLayout = true;
    return settings;
}

// A statement that sets the default database ("use db").
bool ChangesDatabase(std::string_view s) {
    const std::size_t start = s.find_first_not_of(" \t\r\n(");
    return start != std::string_view::npos && s.size() - start > 3 && strncasecmp(s.data() + start, "use", 3) == 0 &&
           std::isspace(static_cast<unsigned char>(s[start + 3]));
}

class Shell {
public:
    Shell(TMySQLServer& server, const ShellOptions& options)
        : server_(server),
          options_(options),
          watcher_(server, !options.batch),
          reader_(ShellScriptSettings(), [this](const TScriptStatement& s) { return Statement(s); }) {}

    int Run();

private:
    // One input line: a command, or part of statements.
    void Line(std::string_view line);
    // A statement the reader completed; false when the rest of the input must not run.
    bool Statement(const TScriptStatement& statement);
    bool RunStatement(std::string_view statement, int line, bool& interrupted);
    // False when Ctrl-C stopped the printing.
    bool ShowResult(const ResultSet& result, std::chrono::steady_clock::duration elapsed);
    // A failed statement, reported as the mariadb client reports it.
    void StatementFailed(const std::exception& e, std::string_view statement, int line);
    // A failed command of the shell's own.
    void Failed(const std::exception& e);
    void Reconnect();
    // The reader takes strings as the session reads them (NO_BACKSLASH_ESCAPES or not).
    void LearnBackslashMode();
    void Command(const MetaCommand& command);
    void Export(const std::string& file);
    void Status();
    std::string CurrentDatabase();
    // Tells the watcher which connection Ctrl-C stops (the server's own, after every connect).
    void LearnConnectionId();
    std::string Prompt();
    void ReadInteractive();
    void ReadText(std::string_view text);
    void ReadFile(int fd);
    // The input goes on: no quit, and no failure that ends a script.
    bool Going() const { return !quit_ && !stopped_; }

    TMySQLServer& server_;
    const ShellOptions& options_;
    WorkWatcher watcher_;
    TScriptReader reader_;
    ResultSet last_;
    std::string database_;
    bool quit_ = false;
    bool failed_ = false;   // something failed: the exit status of a script is 1
    bool stopped_ = false;  // a script stops: a failure without --force, or Ctrl-C
};

int Shell::Run() {
    database_ = CurrentDatabase();
    LearnConnectionId();
    LearnBackslashMode();
    if (options_.execute) {
        ReadText(*options_.execute);
    } else if (options_.interactive) {
        std::cout << "velmysql, " << DriverLabel(server_) << ", server " << server_.ServerVersion()
                  << ". Statements end with \";\"; \\help lists the commands.\n";
        ReadInteractive();
    } else {
        ReadFile(STDIN_FILENO);
    }
    // What a script or --execute left without a closing delimiter still runs, as in the
    // mariadb client; an unfinished line at the terminal is dropped with the session.
    if (Going() && !options_.interactive) reader_.Finish();
    std::cout.flush();
    return failed_ && !options_.interactive ? 1 : 0;
}

void Shell::ReadInteractive() {
    const std::string history = HistoryFile();
    using_history();
    read_history(history.c_str());
    while (!quit_) {
        const std::string prompt = Prompt();
        const unsigned interrupts = WorkWatcher::InterruptCount();
        char* raw = readline(prompt.c_str());
        if (WorkWatcher::InterruptCount() != interrupts) {
            // Ctrl-C at the prompt: the line (and any unfinished statement) is dropped.
            std::free(raw);
            std::cout << "^C\n";
            reader_.Clear();
            continue;
        }
        if (raw == nullptr) {
            std::cout << "\n";
            break;
        }
        std::string line = raw;
        std::free(raw);
        // Everything typed goes into the history first, so nothing is lost on an error.
        if (line.find_first_not_of(" \t") != std::string::npos) {
            add_history(line.c_str());
            write_history(history.c_str());
        }
        Line(line);
        // At the terminal a stop ends the line's statements, not the session.
        if (stopped_) reader_.Clear();
        stopped_ = false;
    }
}

void Shell::ReadText(std::string_view text) {
    while (Going() && !text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        Line(line);
        text.remove_prefix(std::min(end + 1, text.size()));
    }
}

void Shell::ReadFile(int fd) {
    LineSource source(fd);
    std::string_view line;
    while (Going() && source.Next(line)) Line(line);
}

std::string Shell::Prompt() {
    if (!reader_.Empty()) return "    -> ";
    return "velmysql [" + (database_.empty() ? std::string("(none)") : database_) + "]> ";
}

void Shell::Line(std::string_view line) {
    // The shell's own commands and quit stand where no statement has begun.
    const std::size_t start = line.find_first_not_of(" \t");
    if (start != std::string_view::npos && (line[start] == '\\' || line[start] == 'q' || line[start] == 'Q' ||
                                            line[start] == 'e' || line[start] == 'E') &&
        reader_.Empty()) {
        if (line[start] == '\\') {
            const std::string command(line.substr(start));
            if (options_.verbose) std::cout << "\nvelmysql> " << command << "\n";
            try {
                Command(ParseMetaCommand(command));
            } catch (const std::exception& e) {
                Failed(e);
            }
            return;
        }
        std::string_view word = line.substr(start);
        while (!word.empty() && (word.back() == ' ' || word.back() == '\t' || word.back() == ';')) word.remove_suffix(1);
        if (SameText(word, "quit") || SameText(word, "exit")) {
            quit_ = true;
            return;
        }
    }
    if (!reader_.AddLine(line)) stopped_ = true;
}

bool Shell::Statement(const TScriptStatement& s) {
    // A delimiter alone is an empty statement, which the server refuses and the mariadb
    // client skips.
    if (s.Text == ";") return true;
    bool interrupted = false;
    bool ok;
    {
        WorkScope work(watcher_);
        if (options_.verbose) std::cout << "\nvelmysql> " << s.Text << "\n" << std::flush;
        ok = RunStatement(s.Text, s.Line, interrupted);
    }
    if (interrupted) {
        failed_ = true;  // a script that was stopped did not succeed
        // The terminal echoed "^C" where the cursor was.
        if (options_.interactive) std::cout << "\n" << std::flush;
        std::cerr << "Interrupted; the statements after it were not run.\n";
        const std::string notice = watcher_.TakeNotice();
        if (!notice.empty()) std::cerr << notice << "\n";
    }
    if (watcher_.ConnectionKilled()) Reconnect();
    if (ChangesDatabase(s.Text)) {
        database_ = CurrentDatabase();
        // Datasets opened from here on (the grid's own connections) use it too.
        if (!database_.empty() && database_ != server_.DatabaseName()) server_.SetDatabaseName(database_);
    }
    LearnBackslashMode();
    return !interrupted && (ok || options_.interactive || options_.force);
}

void Shell::LearnBackslashMode() {
    bool escapes = true;
    try {
        if (server_.GetConnected())
            escapes = !server_.GetDriver()->EscapeContext(server_.ServerHandle()).NoBackslashEscapes;
    } catch (const std::exception&) {
    }
    reader_.Settings().BackslashEscapes = escapes;
}

bool Shell::RunStatement(std::string_view statement, int line, bool& interrupted) {
    const auto started = std::chrono::steady_clock::now();
    try {
        if (!server_.GetConnected()) {
            server_.Connect();
            LearnConnectionId();
        }
        TMySQLBase* driver = server_.GetDriver();
        MySQLConnectionHandle* handle = server_.ServerHandle();
        ResultGuard guard{driver, driver->OpenQuery(handle, statement)};
        if (guard.result == nullptr) {
            if (options_.interactive) {
                const std::string affected = driver->AffectedRows(handle);
                const std::string info = driver->QueryInfo(handle);
                std::cout << "Query OK, " << Rows(affected) << " affected ("
                          << Seconds(std::chrono::steady_clock::now() - started) << ")\n";
                if (!info.empty()) std::cout << info << "\n";
                std::cout << "\n";
            }
            return true;
        }
        ResultSet result;
        const unsigned columns = driver->RetrieveColCount(guard.result);
        for (unsigned c = 0; c < columns; ++c) {
            const TMysql_FieldDef def = driver->RetrieveField(guard.result);
            result.columns.push_back({def.name != nullptr ? std::string(def.name) : std::string(), Numeric(def)});
        }
        while (MySQLRow row = driver->RetrieveRow(guard.result)) {
            const MySQLLengths lengths = driver->RetrieveRowFieldLenghts(guard.result);
            if (lengths == nullptr) throw Exception("The driver gave a row without its value lengths");
            result.AddRow(row, lengths);
            watcher_.AddRow();
            if (watcher_.Interrupted()) {
                interrupted = true;
                break;
            }
        }
        if (interrupted) {
            // The rows read so far are not shown as if they were the result.
            return false;
        }
        last_ = std::move(result);
        watcher_.StopProgress();
        if (!ShowResult(last_, std::chrono::steady_clock::now() - started)) {
            interrupted = true;
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        interrupted = interrupted || watcher_.Interrupted();
        StatementFailed(e, statement, line);
        if (IsConnectionLost(e) && !watcher_.ConnectionKilled()) Reconnect();
    }
    return false;
}

bool Shell::ShowResult(const ResultSet& result, std::chrono::steady_clock::duration elapsed) {
    if (result.RowCount() == 0 && options_.format == OutputFormat::Table) {
        if (options_.interactive) std::cout << "Empty set (" << Seconds(elapsed) << ")\n\n";
        return true;
    }
    if (!PrintResult(std::cout, result, options_.format, [this] { return watcher_.Interrupted(); })) return false;
    if (options_.interactive)
        std::cout << Rows(result.RowCount()) << " in set (" << Seconds(elapsed) << ")\n\n";
    std::cout.flush();
    return true;
}

void Shell::StatementFailed(const std::exception& e, std::string_view statement, int line) {
    failed_ = true;
    watcher_.StopProgress();
    std::cout.flush();
    const StatementError error = DescribeError(e, server_);
    // As the mariadb client: a script shows the statement that failed and the line where it
    // starts; at the terminal the statement is on the screen already.
    if (!options_.interactive) {
        // Shown without the ";" that ends it, as the mariadb client sends it.
        std::string_view shown = statement;
        if (!shown.empty() && shown.back() == ';') shown.remove_suffix(1);
        std::cerr << "--------------\n" << shown << "\n--------------\n\n";
    }
    std::cerr << "ERROR";
    if (error.number >= 0) std::cerr << " " << error.number;
    if (!error.state.empty()) std::cerr << " (" << error.state << ")";
    if (!options_.interactive) std::cerr << " at line " << line;
    std::cerr << ": " << error.message << "\n";
    const std::string notice = watcher_.TakeNotice();
    if (!notice.empty()) std::cerr << notice << "\n";
    std::cerr.flush();
}

void Shell::Failed(const std::exception& e) {
    failed_ = true;
    if (!options_.interactive && !options_.force) stopped_ = true;
    watcher_.StopProgress();
    std::cout.flush();
    std::cerr << "ERROR " << ErrorText(e) << "\n";
    const std::string notice = watcher_.TakeNotice();
    if (!notice.empty()) std::cerr << notice << "\n";
    std::cerr.flush();
}

void Shell::Reconnect() {
    // The embedded server lives in this process and cannot be started twice.
    if (server_.DriverKind() == dtEmbedded) return;
    std::cerr << "The connection to the server was lost; reconnecting... ";
    try {
        server_.Disconnect();
        server_.Connect();
        if (!database_.empty()) server_.SelectDatabase(database_);
        LearnConnectionId();
        std::cerr << "done.\n";
    } catch (const std::exception& e) {
        std::cerr << "failed:\nERROR " << ErrorText(e) << "\nThe next statement tries again.\n";
    }
}

void Shell::LearnConnectionId() {
    // Asked of the server: the driver's thread id is 0 on the embedded server.
    unsigned long id = 0;
    try {
        TMySQLBase* driver = server_.GetDriver();
        ResultGuard guard{driver, driver->OpenQuery(server_.ServerHandle(), "select connection_id()")};
        if (MySQLRow row = driver->RetrieveRow(guard.result); row != nullptr && row[0] != nullptr)
            id = std::strtoul(row[0], nullptr, 10);
    } catch (const std::exception&) {
    }
    watcher_.SetConnectionId(id);
}

std::string Shell::CurrentDatabase() {
    try {
        return server_.ConnectionDatabase();
    } catch (const std::exception&) {
        return std::string();
    }
}

void Shell::Command(const MetaCommand& command) {
    switch (command.kind) {
        case MetaKind::Quit: quit_ = true; return;
        case MetaKind::Help: std::cout << kHelp; return;
        case MetaKind::Open: RunGrid(server_, GridSpec{command.source, {}, {}}); return;
        case MetaKind::Link: RunGrid(server_, GridSpec{command.source, command.detail, command.fields}); return;
        case MetaKind::Edit: {
            std::vector<FieldValue> values = ParseFieldValues(command.fields);
            const FieldValue key = values.front();
            values.erase(values.begin());
            const std::string statement = EditRecord(server_, command.argument, key, values);
            std::cout << "posted: " << statement << "\n";
            return;
        }
        case MetaKind::Export: Export(command.argument); return;
        case MetaKind::Databases: {
            TStringList names;
            server_.GetDatabaseNames(names);
            ShowResult(NameList("Database", names), {});
            return;
        }
        case MetaKind::Tables: {
            TStringList names;
            server_.GetTableNames(database_, names);
            ShowResult(NameList(database_.empty() ? "Tables" : "Tables_in_" + database_, names), {});
            return;
        }
        case MetaKind::Fields: {
            if (database_.empty()) throw Exception("No database selected: \\fields needs one (use DATABASE;)");
            TStringList names;
            server_.GetFieldNames(database_, command.argument, names);
            if (names.Count() == 0) throw Exception("Table '" + command.argument + "' has no fields in " + database_);
            ShowResult(NameList("Field", names), {});
            return;
        }
        case MetaKind::Driver:
            std::cout << "driver: " << DriverLabel(server_) << "\n";
            return;
        case MetaKind::Status: Status(); return;
    }
}

void Shell::Status() {
    TMySQLBase* driver = server_.GetDriver();
    MySQLConnectionHandle* handle = server_.ServerHandle();
    std::cout << "driver:          " << DriverLabel(server_) << "\n"
              << "connection:      " << ConnectionLabel(server_, options_) << "\n"
              << "client version:  " << server_.ClientVersion() << "\n"
              << "server version:  " << server_.ServerVersion() << "\n"
              << "connection id:   " << driver->ThreadID(handle) << "\n"
              << "host info:       " << driver->HostInfo(handle) << "\n"
              << "protocol:        " << driver->ProtoInfo(handle) << "\n"
              << "character set:   " << driver->CharacterSetName(handle) << "\n";
    const std::string cipher = driver->SslCipher(handle);
    std::cout << "encryption:      " << (cipher.empty() ? std::string("none") : cipher) << "\n"
              << "compression:     " << (server_.Compression() ? "on" : "off") << "\n"
              << "database:        " << (database_.empty() ? std::string("(none)") : database_) << "\n";
}

void Shell::Export(const std::string& file) {
    if (!last_.HasRows()) throw Exception("No result to export: run a statement that answers rows first");
    // Written beside the target and renamed into place, so a failure (a full disk) leaves
    // no partial file and an existing file as it was.
    const fs::path target = fs::absolute(file);
    const fs::path temporary = target.string() + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) throw Exception("Cannot write " + temporary.string() + ": " + std::strerror(errno));
        PrintCsv(out, last_);
        out.flush();
        if (!out) {
            const int error = errno;
            out.close();
            std::error_code ec;
            fs::remove(temporary, ec);
            throw Exception("Cannot write " + target.string() + ": " + std::strerror(error));
        }
    }
    std::error_code ec;
    fs::rename(temporary, target, ec);
    if (ec) {
        fs::remove(temporary, ec);
        throw Exception("Cannot write " + target.string() + ": " + ec.message());
    }
    std::cout << Rows(last_.RowCount()) << " written to " << target.string() << "\n";
}

}  // namespace

int RunShell(TMySQLServer& Server, const ShellOptions& Options) {
    Shell shell(Server, Options);
    return shell.Run();
}

}  // namespace velmysql::shell
