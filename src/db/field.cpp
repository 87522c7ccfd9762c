/*
 * Implements the base field that every typed field builds on, the field list inside a dataset, and
 * the conversion between time stamps and milliseconds. A field reads and writes its value through
 * its dataset, except while OnValidate runs, when reads see the pending value handed to Validate
 * or ValidateString. Changing the name, kind, size, dataset or lookup dataset of an attached field
 * needs an inactive dataset, and writes need a write state. The base typed accessors raise an
 * access error for subclasses to override, and TFields holds the fields of a dataset and deletes
 * them in Clear.
 */
#include "velmysql/db/field.h"

#include <cmath>
#include <cstring>
#include <unordered_map>

#include "db_util.h"
#include "velmysql/db/dataset.h"
#include "velmysql/db/db_error.h"
#include "var_conv.h"

namespace velmysql {

// Combines a day count and a millisecond-of-day into one millisecond total.
double TimeStampToMSecs(const TTimeStamp& TimeStamp) {
    return static_cast<double>(TimeStamp.Date) * MSecsPerDay + TimeStamp.Time;
}

// Rounds to whole milliseconds and floors the day count, so Time stays within a day even for
// negative totals: -1 ms gives Date -1 and Time MSecsPerDay - 1.
TTimeStamp MSecsToTimeStamp(double MSecs) {
    const double whole = std::round(MSecs);
    const double days = std::floor(whole / MSecsPerDay);
    TTimeStamp ts;
    ts.Date = static_cast<int32_t>(days);
    ts.Time = static_cast<int32_t>(whole - days * MSecsPerDay);
    return ts;
}

// ---------------------------------------------------------------- TField

struct TField::TLookupCache {
    // The stored values hold only for this source dataset at this rows version; a change in either
    // empties the map.
    const TDataSet* source = nullptr;
    uint64_t rowsVersion = 0;
    std::unordered_map<std::string, Variant> values;
};

namespace {
// A cache that grows past this many keys starts again: a lookup table of that size is
// read from its dataset, not remembered.
constexpr size_t kLookupCacheLimit = 4096;
}  // namespace

TField::TField(TComponent* AOwner) : TComponent(AOwner) {}

TField::~TField() {
    Destroying();
    if (dataSet_ != nullptr) {
        // A field that goes away while its dataset is open would leave the dataset with
        // bound numbers and a calculation layout that no longer match: close it first.
        // A destructor cannot be refused, so a close that raises (an Abort from
        // BeforeClose) is finished without events.
        try {
            dataSet_->Close();
        } catch (...) {
            dataSet_->ForceClose();
        }
        // Removal comes after the close, so the dataset's list no longer points at this field.
        // TFields::Clear clears dataSet_ before deleting, so fields it deletes skip this whole
        // block.
        dataSet_->fields_->Remove(this);
        dataSet_ = nullptr;
    }
}

// Only data fields can be index fields, and for those the dataset decides.
bool TField::IsIndexField() const {
    return dataSet_ != nullptr && fieldKind_ == fkData && dataSet_->GetIsIndexField(const_cast<TField*>(this));
}

// Expects lookupDataSet_ to be set. Find runs only on a miss, and its result, null included, is
// kept under Key. The map is emptied when the lookup dataset is another one, when its rows version
// has moved, or when it already holds kLookupCacheLimit keys.
Variant TField::CachedLookup(const std::string& Key, const std::function<Variant()>& Find) {
    if (!lookupCache_) lookupCache_ = std::make_unique<TLookupCache>();
    TLookupCache& cache = *lookupCache_;
    if (cache.source != lookupDataSet_ || cache.rowsVersion != lookupDataSet_->RowsVersion() ||
        cache.values.size() >= kLookupCacheLimit) {
        cache.values.clear();
        cache.source = lookupDataSet_;
        cache.rowsVersion = lookupDataSet_->RowsVersion();
    }
    auto found = cache.values.find(Key);
    if (found != cache.values.end()) return found->second;
    Variant value = Find();
    // Finding moves through the lookup dataset but changes none of its rows.
    cache.rowsVersion = lookupDataSet_->RowsVersion();
    cache.values.emplace(Key, value);
    return value;
}

// Every check runs before the lists change, so a refused move leaves the field where it was. Both
// datasets must be inactive, and the name must be non-empty and not yet used in the new dataset.
void TField::SetDataSet(TDataSet* ADataSet) {
    if (ADataSet == dataSet_) return;
    if (dataSet_ != nullptr) dataSet_->CheckInactive();
    if (ADataSet != nullptr) {
        ADataSet->CheckInactive();
        if (fieldName_.empty()) DatabaseError(dbtext::SFieldNameMissing, ADataSet);
        if (ADataSet->FindField(fieldName_) != nullptr)
            DatabaseErrorFmt(dbtext::SDuplicateFieldName, {fieldName_}, ADataSet);
    }
    if (dataSet_ != nullptr) dataSet_->fields_->Remove(this);
    if (ADataSet != nullptr) ADataSet->fields_->Add(this);
    dataSet_ = ADataSet;
}

void TField::SetFieldName(const std::string& Value) {
    if (Value == fieldName_) return;
    if (dataSet_ != nullptr) {
        dataSet_->CheckInactive();
        // FindField can return this field itself when SameName matches its current name, and that
        // is no conflict.
        TField* other = dataSet_->FindField(Value);
        if (other != nullptr && other != this)
            DatabaseErrorFmt(dbtext::SDuplicateFieldName, {Value}, dataSet_);
    }
    fieldName_ = Value;
}

void TField::SetFieldKind(TFieldKind Value) {
    if (Value == fieldKind_) return;
    if (dataSet_ != nullptr) dataSet_->CheckInactive();
    fieldKind_ = Value;
}

// GetData and GetStringData size their copies by this, so with 0 they copy no bytes.
int TField::DataSize() const { return 0; }

// CheckTypeSize runs before the size is stored: the base accepts only 0, while a decimal field
// accepts a scale from 0 to 65.
void TField::SetSize(int Value) {
    if (dataSet_ != nullptr) dataSet_->CheckInactive();
    CheckTypeSize(Value);
    size_ = Value;
}

void TField::CheckTypeSize(int Value) {
    if (Value != 0) DatabaseErrorFmt(dbtext::SFieldSizeMismatch, {DisplayName(), "0", std::to_string(Value)});
}

// -1 when the field is not attached to a dataset.
int TField::Index() const { return dataSet_ != nullptr ? dataSet_->fields_->IndexOf(this) : -1; }

// Read-only or unattached fields can't be modified. A data field needs a positive field number and
// a modifiable dataset; a lookup field needs key fields, each found in the dataset and itself
// modifiable; any other kind can't be modified.
bool TField::CanModify() const {
    if (readOnly_ || dataSet_ == nullptr) return false;
    switch (fieldKind_) {
        case fkData:
            return fieldNo_ > 0 && dataSet_->CanModify();
        case fkLookup: {
            // A lookup field is changed by changing its key fields.
            if (keyFields_.empty()) return false;
            for (const std::string& name : dbutil::SplitFieldNames(keyFields_)) {
                TField* key = dataSet_->FindField(name);
                if (key == nullptr || !key->CanModify()) return false;
            }
            return true;
        }
        default:
            return false;
    }
}

// A field may not look up into its own dataset. Free notification makes Notification clear
// lookupDataSet_ when that dataset is removed, so the pointer is not left on a removed dataset.
void TField::SetLookupDataSet(TDataSet* Value) {
    if (Value == lookupDataSet_) return;
    if (dataSet_ != nullptr) dataSet_->CheckInactive();
    if (Value == dataSet_ && Value != nullptr) DatabaseError(dbtext::SCircularDataLink, this);
    if (lookupDataSet_ != nullptr) RemoveFreeNotification(lookupDataSet_);
    lookupDataSet_ = Value;
    if (lookupDataSet_ != nullptr) FreeNotification(lookupDataSet_);
}

void TField::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == lookupDataSet_) lookupDataSet_ = nullptr;
}

// A null Buffer only asks whether a value exists, and IsNull relies on that. Outside validation
// the dataset supplies the value.
bool TField::GetData(void* Buffer) const {
    if (dataSet_ == nullptr) DatabaseErrorFmt(dbtext::SDataSetMissing, {DisplayName()});
    if (validating_ != Validating::None) {
        // OnValidate reads the value that is about to be stored.
        if (validatingValue_ == nullptr) return false;
        if (Buffer == nullptr) return true;
        if (validating_ == Validating::Text) {
            // A string's bytes, in the zero-terminated native form.
            const auto* text = static_cast<const std::string*>(validatingValue_);
            // Copies at most DataSize() - 1 bytes and then the terminator: with DataSize 21, a
            // 30-character string gives its first 20 characters.
            const size_t n = std::min(text->size(), static_cast<size_t>(std::max(DataSize() - 1, 0)));
            std::memcpy(Buffer, text->data(), n);
            static_cast<char*>(Buffer)[n] = '\0';
        } else if (dataType_ == ftVariant) {
            *static_cast<Variant*>(Buffer) = *static_cast<const Variant*>(validatingValue_);
        } else {
            // Other native values are copied byte for byte, DataSize() bytes in all.
            std::memcpy(Buffer, validatingValue_, static_cast<size_t>(DataSize()));
        }
        return true;
    }
    return dataSet_->GetFieldData(const_cast<TField*>(this), Buffer);
}

// While ValidateString runs, the pending string is returned whole; while Validate runs, the native
// buffer is read as zero-terminated text capped at DataSize() - 1 characters.
bool TField::GetStringData(std::string& Value) const {
    if (dataSet_ == nullptr) DatabaseErrorFmt(dbtext::SDataSetMissing, {DisplayName()});
    if (validating_ == Validating::Text) {
        const auto* text = static_cast<const std::string*>(validatingValue_);
        if (text == nullptr) return false;
        Value = *text;
        return true;
    }
    if (validating_ == Validating::Native) {
        if (validatingValue_ == nullptr) return false;
        const char* text = static_cast<const char*>(validatingValue_);
        Value.assign(text, strnlen(text, static_cast<size_t>(std::max(DataSize() - 1, 0))));
        return true;
    }
    return dataSet_->GetFieldString(const_cast<TField*>(this), Value);
}

void TField::CheckWritable() const {
    if (dataSet_ == nullptr) DatabaseErrorFmt(dbtext::SDataSetMissing, {DisplayName()});
    const TDataSetState state = dataSet_->State();
    // Writing a value outside the write states would change a buffer that no post will
    // ever send; the dataset must be put into edit or insert mode first.
    if (!dsWriteModes.Contains(state)) DatabaseError(dbtext::SNotEditing, dataSet_);
    // Read-only blocks only data fields, and only in dsEditModes states; fields of other kinds can
    // still be written in a write state.
    if (readOnly_ && fieldKind_ == fkData && dsEditModes.Contains(state))
        DatabaseErrorFmt(dbtext::SFieldReadOnly, {DisplayName()}, dataSet_);
}

void TField::SetData(const void* Buffer) {
    CheckWritable();
    dataSet_->SetFieldData(this, Buffer);
}

void TField::SetStringData(const std::string* Value) {
    CheckWritable();
    dataSet_->SetFieldString(this, Value);
}

void TField::Validate(const void* Buffer) { RunOnValidate(Validating::Native, Buffer); }

void TField::ValidateString(const std::string* Value) { RunOnValidate(Validating::Text, Value); }

// Does nothing without a handler. GetData and GetStringData see the pending value only while
// OnValidate runs. It is withdrawn whether the handler returns or raises, so later reads go back
// to the dataset.
void TField::RunOnValidate(Validating Kind, const void* Value) {
    if (!OnValidate) return;
    validating_ = Kind;
    validatingValue_ = Value;
    try {
        OnValidate(this);
    } catch (...) {
        validating_ = Validating::None;
        validatingValue_ = nullptr;
        throw;
    }
    validating_ = Validating::None;
    validatingValue_ = nullptr;
}

void TField::Change() {
    if (OnChange) OnChange(this);
}

// GetData with no buffer reports whether a value exists.
bool TField::IsNull() const { return !GetData(nullptr); }

// Passes a null Buffer to SetData, so clearing needs a write state like any other write.
void TField::Clear() { SetData(nullptr); }

// OnGetText, when set, replaces GetText entirely; DisplayText passes true and Text passes false.
std::string TField::DisplayText() const {
    std::string text;
    if (OnGetText)
        OnGetText(const_cast<TField*>(this), text, true);
    else
        text = GetText(true);
    return text;
}

std::string TField::Text() const {
    std::string text;
    if (OnGetText)
        OnGetText(const_cast<TField*>(this), text, false);
    else
        text = GetText(false);
    return text;
}

// OnSetText, when set, takes the text in place of SetAsStringValue.
void TField::SetText(const std::string& Value) {
    if (OnSetText)
        OnSetText(this, Value);
    else
        SetAsStringValue(Value);
}

std::string TField::GetText(bool) const { return GetAsString(); }

void TField::AccessError(const char* TypeName) const {
    DatabaseErrorFmt(dbtext::SFieldAccessError, {DisplayName(), TypeName});
}

// A non-null value with no string form shows as the class name in parentheses.
std::string TField::GetAsString() const {
    if (IsNull()) return std::string();
    return "(" + ClassName() + ")";
}
// Each typed accessor below raises SFieldAccessError naming the requested type unless a subclass
// overrides it; the unsigned pair instead converts through the signed 64-bit pair.
void TField::SetAsStringValue(const std::string&) { AccessError("String"); }
int32_t TField::GetAsInteger() const { AccessError("Integer"); }
void TField::SetAsIntegerValue(int32_t) { AccessError("Integer"); }
int64_t TField::GetAsLargeInt() const { AccessError("LargeInt"); }
void TField::SetAsLargeIntValue(int64_t) { AccessError("LargeInt"); }
// Negative values raise SFieldRangeError with the unsigned range.
uint64_t TField::GetAsLargeUInt() const {
    const int64_t v = GetAsLargeInt();
    if (v < 0) DatabaseErrorFmt(dbtext::SFieldRangeError, {std::to_string(v), DisplayName(), "0", "18446744073709551615"});
    return static_cast<uint64_t>(v);
}
// Values above INT64_MAX raise SFieldRangeError with the signed range before SetAsLargeIntValue is
// reached.
void TField::SetAsLargeUIntValue(uint64_t Value) {
    if (Value > static_cast<uint64_t>(INT64_MAX))
        DatabaseErrorFmt(dbtext::SFieldRangeError,
                         {std::to_string(Value), DisplayName(), "-9223372036854775808", "9223372036854775807"});
    SetAsLargeIntValue(static_cast<int64_t>(Value));
}
double TField::GetAsFloat() const { AccessError("Float"); }
void TField::SetAsFloatValue(double) { AccessError("Float"); }
bool TField::GetAsBoolean() const { AccessError("Boolean"); }
void TField::SetAsBooleanValue(bool) { AccessError("Boolean"); }
TDateTime TField::GetAsDateTime() const { AccessError("DateTime"); }
void TField::SetAsDateTimeValue(TDateTime) { AccessError("DateTime"); }
Variant TField::GetAsVariant() const { AccessError("Variant"); }
void TField::SetAsVariantValue(const Variant&) { AccessError("Variant"); }

// ---------------------------------------------------------------- TFields

TFields::~TFields() { Clear(); }

// An index outside 0..Count()-1 raises SFieldIndexError instead of reading past the list.
TField* TFields::operator[](int Index) const {
    if (Index < 0 || Index >= Count()) DatabaseError(dbtext::SFieldIndexError, dataSet_);
    return list_[static_cast<size_t>(Index)];
}

// Returns the first field whose name matches under dbutil::SameName, or null.
TField* TFields::FindField(const std::string& FieldName) const {
    for (TField* f : list_)
        if (dbutil::SameName(f->FieldName(), FieldName)) return f;
    return nullptr;
}

// Raises SFieldNotFound instead of returning null.
TField* TFields::FieldByName(const std::string& FieldName) const {
    TField* f = FindField(FieldName);
    if (f == nullptr) DatabaseErrorFmt(dbtext::SFieldNotFound, {FieldName}, dataSet_);
    return f;
}

// Matches by FieldNo and returns null when no field has that number.
TField* TFields::FieldByNumber(int FieldNo) const {
    for (TField* f : list_)
        if (f->FieldNo() == FieldNo) return f;
    return nullptr;
}

int TFields::IndexOf(const TField* Field) const {
    for (size_t i = 0; i < list_.size(); ++i)
        if (list_[i] == Field) return static_cast<int>(i);
    return -1;
}

// Each field is taken off the list and its dataSet_ cleared before it is deleted, so its
// destructor neither closes the dataset nor calls Remove on this list.
void TFields::Clear() {
    while (!list_.empty()) {
        TField* f = list_.back();
        list_.pop_back();
        f->dataSet_ = nullptr;
        delete f;
    }
}

void TFields::Add(TField* Field) { list_.push_back(Field); }

// Removes the first occurrence only; a field that isn't in the list is ignored.
void TFields::Remove(TField* Field) {
    for (auto it = list_.begin(); it != list_.end(); ++it)
        if (*it == Field) {
            list_.erase(it);
            return;
        }
}

}  // namespace velmysql
