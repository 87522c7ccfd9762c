/*
 * Supplies the string field for MySQL datasets, which asks its dataset for the column's string
 * type and member list and keeps the last answer it got, and picks field classes so that strings,
 * dates, times and date-times get this library's field types while other types fall back to the
 * defaults.
 */
#include "velmysql/dataset/mysql_string_field.h"

#include "dataset/dataset_text.h"
#include "velmysql/dataset/mysql_dataset.h"
#include "velmysql/dataset/mysql_time_fields.h"

namespace velmysql {

TMySQLStringField::TMySQLStringField(TComponent* AOwner) : TStringField(AOwner) {}

TMySQLStringTypes TMySQLStringField::StringType() const {
    if (auto* ds = dynamic_cast<TMySQLDatasetBase*>(DataSet())) {
        const int kind = ds->GetStringType(const_cast<TMySQLStringField*>(this));
        // A kind of zero from the dataset leaves the previously cached type in place, so the
        // getter returns the last known type rather than resetting it.
        if (kind != 0) stringType_ = static_cast<TMySQLStringTypes>(kind);
    }
    return stringType_;
}

const TStringList& TMySQLStringField::StringValues() const {
    if (auto* ds = dynamic_cast<TMySQLDatasetBase*>(DataSet())) {
        const std::string members = ds->GetStringValues(const_cast<TMySQLStringField*>(this));
        // An empty member list from the dataset keeps the values already held, including ones
        // stored through SetStringValues.
        if (!members.empty()) {
            stringValues_.Clear();
            stringValues_.SetCommaText(members);
        }
    }
    return stringValues_;
}

void TMySQLStringField::SetStringValues(const TStrings& Value) {
    // Comparing texts first skips the copy when the list already holds the same lines.
    if (Value.Text() != stringValues_.Text()) stringValues_.Assign(Value);
}

bool TMySQLStringField::StrInValue(const std::string& S) const {
    // A case-insensitive substring test on the edit text: for an edit text of "a,B,c", S = "b" is
    // found.
    return datasettext::Upper(EditText()).find(datasettext::Upper(S)) != std::string::npos;
}

TFieldClass DefaultFieldClasses(TFieldType FieldType) {
    switch (FieldType) {
        case ftString: return &CreateFieldOfClass<TMySQLStringField>;
        // Dates and times keep the server's text (zero parts, negative and long times,
        // microseconds).
        case ftDate: return &CreateFieldOfClass<TMySQLDateField>;
        case ftTime: return &CreateFieldOfClass<TMySQLTimeField>;
        case ftDateTime: return &CreateFieldOfClass<TMySQLDateTimeField>;
        default: return DefaultFieldClass(FieldType);
    }
}

}  // namespace velmysql
