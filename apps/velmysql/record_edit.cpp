/*
 * Changes one record through a TMySQLQuery and parses FIELD=VALUE text into FieldValue items.
 * EditRecord selects the rows that match the key and requires exactly one. It then edits that row,
 * sets each change and posts it, so the dataset forms and sends the update. ParseFieldValues
 * produces FieldValue lists of the kind EditRecord takes.
 */
#include "record_edit.h"

#include "velmysql/dataset/mysql_dataset.h"
#include "velmysql/db/field.h"
#include "velmysql/rtl/exception.h"
#include "velmysql/rtl/strings.h"
#include "velmysql/server/mysql_server.h"

namespace velmysql::shell {

std::string EditRecord(TMySQLServer& server, const std::string& table, const FieldValue& key,
                       const std::vector<FieldValue>& changes) {
    if (changes.empty()) throw Exception("Nothing to change: give FIELD=VALUE after the key");
    TMySQLQuery query(nullptr);
    query.SetServer(&server);
    // A key with a value compares as escaped, quoted text: id=5 gives "<id> = '5'". A NULL key
    // uses "is null", because "= NULL" would match no row.
    const std::string condition =
        key.value ? server.FormatIdentifier(key.field) + " = '" + server.EscapeStr(*key.value) + "'"
                  : server.FormatIdentifier(key.field) + " is null";
    TStringList sql;
    sql.SetText("select * from " + server.FormatIdentifier(table) + " where " + condition);
    query.SetSQL(sql);
    query.Open();
    const int rows = query.RecordCount();
    // Zero rows and several rows both raise; the message gives the count, with NULL shown for a
    // null key.
    if (rows != 1)
        throw Exception(rows == 0 ? "No row of " + table + " has " + key.field + " = " + key.value.value_or("NULL")
                                  : std::to_string(rows) + " rows of " + table + " have " + key.field + " = " +
                                        key.value.value_or("NULL") + ": name one");
    query.Edit();
    // When setting any field or Post fails, Cancel drops the pending edit before the exception
    // goes on, so the query does not stay in edit state.
    try {
        for (const FieldValue& change : changes) {
            TField* field = query.FieldByName(change.field);
            if (change.value) field->SetAsString(*change.value);
            else field->Clear();
        }
        query.Post();
    } catch (...) {
        query.Cancel();
        throw;
    }
    // Answers the statement the dataset actually sent for the post.
    return query.LastStatement();
}

std::vector<FieldValue> ParseFieldValues(const std::string& text) {
    std::vector<FieldValue> values;
    std::size_t at = 0;
    while (true) {
        // The loop ends once only blanks remain, so an empty or blank text gives an empty list.
        at = text.find_first_not_of(" \t", at);
        if (at == std::string::npos) break;
        const std::size_t equals = text.find('=', at);
        const std::size_t blank = text.find_first_of(" \t", at);
        // The "=" must come before any blank and after a non-empty name: "a = 1" and "=1" both
        // raise.
        if (equals == std::string::npos || (blank != std::string::npos && blank < equals) || equals == at)
            throw Exception("Expected FIELD=VALUE at \"" + text.substr(at) + "\"");
        FieldValue item{text.substr(at, equals - at), std::string()};
        at = equals + 1;
        // Quoted value: '' becomes one quote, so "n='it''s'" gives "it's". A quoted empty text ''
        // gives an empty string, not NULL.
        if (at < text.size() && text[at] == '\'') {
            std::string value;
            bool closed = false;
            for (++at; at < text.size(); ++at) {
                if (text[at] != '\'') {
                    value += text[at];
                } else if (at + 1 < text.size() && text[at + 1] == '\'') {
                    value += '\'';
                    ++at;
                } else {
                    closed = true;
                    ++at;
                    break;
                }
            }
            if (!closed) throw Exception("Unterminated text for " + item.field);
            item.value = value;
        } else {
            // An unquoted value runs to the next blank; "a=" gives an empty string, and only the
            // exact word \N gives NULL.
            const std::size_t end = std::min(text.find_first_of(" \t", at), text.size());
            const std::string word = text.substr(at, end - at);
            if (word == "\\N") item.value.reset();
            else item.value = word;
            at = end;
        }
        values.push_back(std::move(item));
    }
    return values;
}

}  // namespace velmysql::shell
