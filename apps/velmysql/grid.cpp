#include "grid.h"

#include <cctype>
#include <memory>

#include "grid_pane.h"
#include "grid_screen.h"
#include "grid_session.h"
#include "velmysql/dataset/mysql_dataset.h"
#include "velmysql/rtl/exception.h"
#include "velmysql/rtl/strings.h"
#include "velmysql/server/mysql_server.h"
#include "velmysql/textutil/strutils.h"

namespace velmysql::shell {

namespace {

// Blanks around a source or a field name, and a closing ";", are not part of it.
std::string Trimmed(const std::string& Text) { return PrePostStrClean(Text, " \t\r\n\f\v;"); }

// A statement (a query) rather than a table name: it begins with a word that begins
// statements with rows, or with a parenthesis.
bool IsStatement(const std::string& Source) {
    if (!Source.empty() && Source[0] == '(') return true;
    size_t end = 0;
    while (end < Source.size() && std::isalpha(static_cast<unsigned char>(Source[end]))) ++end;
    if (end == Source.size() || !(std::isspace(static_cast<unsigned char>(Source[end])) || Source[end] == '('))
        return false;
    static const char* const kWords[] = {"select", "with", "show", "describe", "desc", "explain", "values", "table"};
    const std::string word = Source.substr(0, end);
    for (const char* w : kWords)
        if (SameText(word, w)) return true;
    return false;
}

// A dataset over Source on a connection of its own: rows are fetched as the grid reaches
// them (the first screen of a large table shows at once), which a dataset on the
// server's shared connection cannot do.
std::unique_ptr<TMySQLDatasetBase> MakeDataset(TMySQLServer& Server, const std::string& Source,
                                               const std::string& Database) {
    const std::string text = Trimmed(Source);
    if (text.empty()) throw Exception("the grid needs a table name or a select statement");
    std::unique_ptr<TMySQLDatasetBase> dataset;
    if (IsStatement(text)) {
        auto query = std::make_unique<TMySQLQuery>(nullptr);
        query->SQL().SetText(text);
        dataset = std::move(query);
    } else {
        auto table = std::make_unique<TMySQLTable>(nullptr);
        table->SetTableName(text);
        dataset = std::move(table);
    }
    dataset->SetServer(&Server);
    dataset->SetShareConnection(false);
    dataset->SetResultType(rtIncremental);
    dataset->SetDatabaseName(Database);
    return dataset;
}

// "a = b, c" as the dataset's MasterFields: pairs detail=master, a lone name for both.
std::string MasterFieldsText(const std::string& Pairs) {
    TStringList list;
    size_t start = 0;
    while (start <= Pairs.size()) {
        size_t comma = Pairs.find(',', start);
        if (comma == std::string::npos) comma = Pairs.size();
        const std::string pair = Trimmed(Pairs.substr(start, comma - start));
        start = comma + 1;
        if (pair.empty()) continue;
        const auto equals = pair.find('=');
        if (equals == std::string::npos) {
            list.Add(pair + "=" + pair);
        } else {
            const std::string detail = Trimmed(pair.substr(0, equals));
            const std::string master = Trimmed(pair.substr(equals + 1));
            if (detail.empty() || master.empty())
                throw Exception("the link \"" + pair + "\" names no field on one side");
            list.Add(detail + "=" + master);
        }
    }
    if (list.Count() == 0) throw Exception("the detail grid needs the fields that link it to its master");
    return list.CommaText();
}

std::string Title(const std::string& Source) {
    std::string text = Trimmed(Source);
    for (char& c : text)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    return text;
}

}  // namespace

void RunGrid(TMySQLServer& Server, const GridSpec& Spec) {
    const std::string database = Server.ConnectionDatabase();
    // Opened before the screen is taken: an error (no such table, a bad statement) goes to
    // the shell as the library's text, with the terminal untouched.
    std::unique_ptr<TMySQLDatasetBase> master = MakeDataset(Server, Spec.source, database);
    std::unique_ptr<TMySQLDatasetBase> detail;
    if (!Spec.detailSource.empty()) {
        detail = MakeDataset(Server, Spec.detailSource, database);
        detail->SetMasterFields(MasterFieldsText(Spec.masterFields));
    }
    // Panes after the datasets: they go first, and the detail lets go of its master's
    // data source before that goes.
    std::unique_ptr<GridPane> masterPane = std::make_unique<GridPane>(*master, Title(Spec.source), Title(Spec.source));
    std::unique_ptr<GridPane> detailPane;
    struct Unlink {
        TMySQLDatasetBase* detail;
        ~Unlink() {
            if (detail == nullptr) return;
            // Closed first: an open detail would read its rows again on losing its master.
            try {
                detail->Close();
                detail->SetMasterSource(nullptr);
            } catch (...) {
            }
        }
    } unlink{detail.get()};
    master->Open();
    std::vector<GridPane*> panes{masterPane.get()};
    if (detail) {
        detail->SetMasterSource(&masterPane->Source());
        detailPane = std::make_unique<GridPane>(
            *detail, Title(Spec.detailSource),
            Title(Spec.detailSource) + " (follows " + Title(Spec.source) + ": " + detail->MasterFields() + ")");
        detail->Open();
        panes.push_back(detailPane.get());
    }

    GridScreen screen;
    GridSession session(Server, screen, panes, database);
    session.Run();
}

}  // namespace velmysql::shell
