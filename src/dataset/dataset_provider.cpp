// What a data provider asks of a MySQL dataset: it is SQL based, so the provider writes
// its own statements for applying changes and runs them here, its "?" parameters turned
// into the dataset's numbered placeholders.

#include <charconv>
#include <string>
#include <vector>

#include "velmysql/dataset/mysql_dataset.h"
#include "velmysql/db/index_defs.h"
#include "velmysql/db/params.h"
#include "velmysql/parser/basic_parser.h"

namespace velmysql {

namespace {

std::string Decimal(int n) { return std::to_string(n); }

}  // namespace

void TMySQLDatasetBase::PSExecute() { Execute(false); }

// Only a "?" that the reader sees as a token of its own is a parameter mark: one inside
// a string, a backquoted name, a comment or a placeholder stays as it is.
std::string TMySQLDatasetBase::NumberParameterMarks(const std::string& Statement, TParams* Params) {
    std::vector<std::size_t> marks;
    {
        ReaderLease lease(*this, Statement);
        TBasicParser& reader = lease.Reader();
        for (TTokenKind kind; (kind = reader.NextTokenKind(true)) != ttEnd;)
            if (kind == '?') marks.push_back(static_cast<std::size_t>(reader.SourcePos()));
    }
    std::string text;
    text.reserve(Statement.size() + marks.size() * 4);
    std::size_t from = 0;
    int i = 1;
    for (std::size_t at : marks) {
        text.append(Statement, from, at - from);
        text += macroOpen_ + Decimal(i) + macroClose_;
        if (Params != nullptr && i <= Params->Count()) Params->Items(i - 1)->SetName(Decimal(i));
        from = at + 1;
        ++i;
    }
    text.append(Statement, from, std::string::npos);
    return text;
}

int TMySQLDatasetBase::PSExecuteStatement(const std::string& ASQL, TParams* AParams,
                                          std::unique_ptr<TDataSet>* ResultSet) {
    if (ResultSet != nullptr) ResultSet->reset();
    const std::string text = NumberParameterMarks(ASQL, AParams);
    const int count = AParams != nullptr ? AParams->Count() : 0;
    for (int p = 1; p <= count; ++p) {
        TParam* macro = macros_->FindParam(Decimal(p));
        if (macro == nullptr) macro = macros_->AddParam();
        macro->Assign(AParams->Items(p - 1));
        // The entry keeps its number also for a parameter that no mark renamed, so that
        // [p] finds it and the next statement reuses it.
        macro->SetName(Decimal(p));
        // A parameter without a type still reads as a value to quote and escape.
        if (macro->ParamType() == ptUnknown) macro->SetParamType(ptInput);
    }
    ExecSQL(text, true, false, std::string(), std::string());
    int rows = 0;
    const auto [end, ec] = std::from_chars(affectedRows_.data(), affectedRows_.data() + affectedRows_.size(), rows);
    return ec == std::errc() && end == affectedRows_.data() + affectedRows_.size() ? rows : 0;
}

std::unique_ptr<TIndexDefs> TMySQLDatasetBase::PSGetIndexDefs(TIndexOptions) {
    auto copy = std::make_unique<TIndexDefs>(this);
    copy->Assign(indexDefs_.get());
    return copy;
}

std::unique_ptr<TIndexDef> TMySQLDatasetBase::PSGetDefaultOrder() {
    for (int i = 0; i < indexDefs_->Count(); ++i) {
        const TIndexDef* index = indexDefs_->Items(i);
        if (!index->Options().Contains(ixPrimary)) continue;
        auto copy = std::make_unique<TIndexDef>();
        copy->Assign(index);
        return copy;
    }
    return TDataSet::PSGetDefaultOrder();
}

std::string TMySQLDatasetBase::PSGetKeyFields() {
    std::string keys = TDataSet::PSGetKeyFields();
    if (!keys.empty()) return keys;
    for (int i = 0; i < indexDefs_->Count(); ++i) {
        const TIndexDef* index = indexDefs_->Items(i);
        if (!index->Options().Contains(ixUnique)) continue;
        if (Fields().Count() == 0) return index->Fields();
        bool all = true;
        std::size_t from = 0;
        const std::string& list = index->Fields();
        while (all && from <= list.size()) {
            std::size_t end = list.find(';', from);
            if (end == std::string::npos) end = list.size();
            all = FindField(list.substr(from, end - from)) != nullptr;
            from = end + 1;
        }
        if (all) return list;
    }
    return std::string();
}

TParams* TMySQLDatasetBase::PSGetParams() { return macros_.get(); }

std::string TMySQLDatasetBase::PSGetQuoteChar() { return "`"; }

std::string TMySQLDatasetBase::PSGetTableName() {
    if (!tableName_.empty()) return tableName_;
    if (!tableInfos_.empty()) return tableInfos_.begin()->first;
    return "PleaseSpecifyATableNameProperty";
}

std::unique_ptr<EDatabaseError> TMySQLDatasetBase::PSGetUpdateException(const Exception* E,
                                                                       const EDatabaseError* Prev) {
    if (E != nullptr) return TDataSet::PSGetUpdateException(E, Prev);
    const EDatabaseError unmapped("SQL Error: Error mapping failed");
    return TDataSet::PSGetUpdateException(&unmapped, Prev);
}

bool TMySQLDatasetBase::PSInTransaction() { return inTransaction_; }
bool TMySQLDatasetBase::PSIsSQLBased() { return true; }
bool TMySQLDatasetBase::PSIsSQLSupported() { return true; }

void TMySQLDatasetBase::PSReset() {
    TDataSet::PSReset();
    if (Active() && !Bof()) First();
}

void TMySQLDatasetBase::PSSetCommandText(const std::string& CommandText) {
    if (CommandText.empty()) return;
    TStringList lines;
    lines.SetText(CommandText);
    SetSQL(lines);
}

void TMySQLDatasetBase::PSSetParams(TParams* AParams) {
    if (AParams != nullptr && AParams->Count() > 0) macros_->Assign(AParams);
    Close();
}

void TMySQLDatasetBase::PSStartTransaction() { StartTransaction(); }

void TMySQLDatasetBase::PSEndTransaction(bool Commit) {
    if (Commit)
        CommitTransaction();
    else
        RollbackTransaction();
}

bool TMySQLDatasetBase::PSUpdateRecord(TUpdateKind, TDataSet*) { return false; }

}  // namespace velmysql
