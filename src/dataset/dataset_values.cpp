// TMySQLDatasetBase: record buffers, the conversion between stored texts and the fields'
// native values in both directions, new records, blobs, and the local side of editing.

#include <charconv>
#include <cstdio>
#include <cstring>

#include "dataset/dataset_text.h"
#include "velmysql/dataset/blob_stream.h"
#include "velmysql/dataset/mysql_dataset.h"
#include "velmysql/db/db_error.h"
#include "velmysql/db/fields.h"
#include "velmysql/drivers/mysql_error.h"
#include "velmysql/rtl/datetime.h"
#include "velmysql/textutil/mysqldatetime.h"

namespace velmysql {

namespace {

// The framework hands record buffers around untyped; every buffer made by AllocRecordBuffer is a
// TRecInfo, so the cast back is all that is needed.
TRecInfo* Rec(TRecordBuffer Buffer) { return static_cast<TRecInfo*>(Buffer); }

// Every byte up to the space counts as blank, control characters and zero bytes included; the
// unsigned compare keeps bytes above 127 as text.
bool IsBlank(unsigned char c) { return c <= ' '; }

// The text without leading and trailing blanks and control characters.
std::string_view Trimmed(std::string_view text) {
    // Both ends close in on the middle, and the second loop stops at start, so an all-blank text
    // gives an empty view rather than a reversed range.
    size_t start = 0, end = text.size();
    while (start < end && IsBlank(static_cast<unsigned char>(text[start]))) ++start;
    while (end > start && IsBlank(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(start, end - start);
}

// The whole text must be one decimal number of T; a leading '+' is stepped over because from_chars
// takes none. Any failure gives 0: "+42" is 42, while "42x", "", a lone "+", an overflow or "-1"
// read as unsigned are all 0.
template <class T>
T WholeNumber(std::string_view text) {
    T value = 0;
    const char* begin = text.data();
    if (!text.empty() && text.front() == '+') ++begin;
    auto [end, ec] = std::from_chars(begin, text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() ? value : 0;
}

// Packs the value big-endian into as many bytes as the column's bits need, at least one and at
// most eight; higher bytes are dropped. For example 0x1234 with 12 bits gives the bytes 0x12 0x34,
// 0x1FF with 8 bits gives 0xFF alone, and 0 bits still gives one byte.
std::string BitBytes(uint64_t value, uint32_t bits) {
    const size_t count = std::max<size_t>(1, (bits + 7) / 8);
    std::string bytes(std::min<size_t>(count, 8), '\0');
    for (size_t i = bytes.size(); i-- > 0; value >>= 8) bytes[i] = static_cast<char>(value & 0xff);
    return bytes;
}

// BINARY and VARBINARY values: bytes that may look like blanks or control characters.
bool IsBinaryString(const TFieldInfo& info) {
    // Only the binary flag on a string type counts; binary blobs go through the blob path and
    // never reach the trimming this guards against.
    return (info.Flags & column::kBinary) &&
           (info.FieldType == column::kVarChar || info.FieldType == column::kVarString || info.FieldType == column::kString);
}

// '0000-00-00' and '0000-00-00 00:00:00' of older schemas stand for "no date" to the
// framework's own date fields, which hold moments only.
bool IsZeroDate(std::string_view text) { return text.substr(0, 10) == "0000-00-00"; }

// The field types that GetFieldString clips to the field's size and SetFieldString cuts to the
// column's length.
bool IsStringType(TFieldType type) { return type == ftString || type == ftFixedChar || type == ftWideString; }

// Zero-padded parts for the date and time texts: 7 becomes "07", and Four turns a year 900 into
// "0900".
std::string Two(int v) {
    char out[8];
    std::snprintf(out, sizeof out, "%02d", v);
    return out;
}

std::string Four(int v) {
    char out[16];
    std::snprintf(out, sizeof out, "%04d", v);
    return out;
}

// Only the stamp's day number is decoded, with time zero; the separator "" yields the eight digits
// that the compact TIMESTAMP form starts with.
std::string DatePart(const TTimeStamp& stamp, const char* separator) {
    int y, m, d;
    DecodeDate(TimeStampToDateTime(TTimeStamp{0, stamp.Date}), y, m, d);
    return Four(y) + separator + Two(m) + separator + Two(d);
}

// Day 1 is put in so the conversion has a valid date to work on; milliseconds are decoded but
// never written.
std::string TimePart(const TTimeStamp& stamp, const char* separator) {
    int h, n, s, ms;
    DecodeTime(TimeStampToDateTime(TTimeStamp{stamp.Time, 1}), h, n, s, ms);
    return Two(h) + separator + Two(n) + separator + Two(s);
}

}  // namespace

// ---------------------------------------------------------------- buffers

TRecordBuffer TMySQLDatasetBase::AllocRecordBuffer() {
    // One value slot per column, all cleared. The calculated-field area is one byte larger than
    // CalcFieldsSize and zeroed; with no calculated fields it stays empty, which the readers and
    // writers of calculated fields check before use.
    auto* rec = new TRecInfo;
    rec->Values.Clear(FieldInfoCount());
    if (CalcFieldsSize() > 0) rec->CalcBuffer.assign(static_cast<size_t>(CalcFieldsSize()) + 1, '\0');
    rec->Index = 0;
    rec->BookmarkFlag = bfCurrent;
    return rec;
}

// The pointer is nulled after the delete, so the framework's handle no longer points at freed
// memory.
void TMySQLDatasetBase::FreeRecordBuffer(TRecordBuffer& Buffer) {
    delete Rec(Buffer);
    Buffer = nullptr;
}

// Only the column values are cleared; the calculated-field area is ClearCalcFields' job.
void TMySQLDatasetBase::ClearRecordBuffer(TRecordBuffer& Buffer) {
    if (Buffer != nullptr) Rec(Buffer)->Values.Clear(FieldInfoCount());
}

void TMySQLDatasetBase::ClearCalcFields(TRecordBuffer Buffer) {
    std::vector<char>& calc = Rec(Buffer)->CalcBuffer;
    std::fill(calc.begin(), calc.end(), '\0');
}

// The buffer follows the state: browsing an empty dataset has no record, editing, inserting and
// filtering use the active buffer, calculating fields uses the calc buffer, and any other state
// gives none, so every caller returns false.
bool TMySQLDatasetBase::GetActiveRecBuf(TRecInfo*& Buffer) {
    switch (State()) {
        case dsBrowse:
        case dsBlockRead: Buffer = IsEmpty() ? nullptr : Rec(ActiveBuffer()); break;
        case dsEdit:
        case dsInsert:
        case dsFilter: Buffer = Rec(ActiveBuffer()); break;
        case dsCalcFields: Buffer = Rec(CalcBuffer()); break;
        default: Buffer = nullptr; break;
    }
    return Buffer != nullptr;
}

// Identity is by address: a copy of the active record is not the active buffer.
bool TMySQLDatasetBase::IsActiveBuffer(const TRecInfo* Buffer) { return Buffer != nullptr && Buffer == ActiveBuffer(); }

// Blob columns are left out, so they start NULL and unmarked. A column with no default stays NULL
// and is not marked, so it is left out of the insert; only columns in the result are ever marked.
void TMySQLDatasetBase::InternalInitRecord(TRecordBuffer Buffer) {
    TRecInfo* rec = Rec(Buffer);
    rec->Values.Clear(FieldInfoCount());
    for (int i = 0; i < FieldInfoCount(); ++i) {
        TFieldInfo& info = fieldInfos_[static_cast<size_t>(i)].info;
        if (info.IsBlob()) continue;
        // The handler's value stays the column's default for later records.
        if (OnDefaultValue) OnDefaultValue(this, info.Name, rec->Index, info.Default);
        if (info.Default.empty()) {
            info.Modified = false;
        } else {
            // A column with a default counts as assigned and reaches the insert.
            rec->Values.Set(i, info.Default);
            info.Modified = info.InResult;
        }
    }
}

// ---------------------------------------------------------------- reading values

bool TMySQLDatasetBase::GetFieldString(TField* Field, std::string& Value) {
    // FieldNo 0 or less is a calculated or lookup field, which the framework keeps; data columns
    // are numbered from 1, hence column FieldNo - 1.
    if (Field->FieldNo() <= 0) return TDataSet::GetFieldString(Field, Value);
    TRecInfo* buffer = nullptr;
    if (!GetActiveRecBuf(buffer)) return false;
    const int column = Field->FieldNo() - 1;
    if (column >= FieldInfoCount()) return false;
    const TFieldInfo& info = FieldInfo(column);
    if (buffer->Values.IsNull(column)) return false;
    const std::string_view text = buffer->Values.Value(column);
    if (info.FieldType == column::kBit) {
        // A long BIT column shown as text: its number in decimal.
        Value = std::to_string(datasettext::BitValue(text));
        return true;
    }
    // NULL is SQL NULL only: an empty text is a value. A string field shows at most its
    // size; the other fields get the whole text and check it themselves.
    const size_t room = IsStringType(Field->DataType()) ? static_cast<size_t>(std::max(Field->Size(), 0)) : text.size();
    // With a string field of size 10 and a stored text of 15 characters, the first 10 are
    // returned; a negative size gives room 0 and an empty value.
    Value.assign(text.data(), std::min(text.size(), room));
    return true;
}

// The stored bytes as they are, with no trimming, clipping or conversion; blob columns are read
// through BlobSource, so while browsing or editing they come from the fetched row.
bool TMySQLDatasetBase::GetRawFieldData(TField* Field, std::string& Value) {
    TRecInfo* buffer = nullptr;
    if (!GetActiveRecBuf(buffer)) return false;
    if (Field->FieldNo() <= 0) {
        if (buffer->CalcBuffer.empty()) return false;
        return TDataSet::GetCalcFieldData(buffer->CalcBuffer.data(), Field, nullptr);
    }
    const int column = Field->FieldNo() - 1;
    if (column >= FieldInfoCount()) return false;
    if (FieldInfo(column).IsBlob()) {
        if (BlobIsNull(Field, buffer)) return false;
        Value = GetBlobData(Field, buffer);
        return true;
    }
    if (buffer->Values.IsNull(column)) return false;
    Value.assign(buffer->Values.Value(column));
    return true;
}

// A null Buffer only asks whether the field has a value. Otherwise the value is written in the
// field's native layout: int32 for the integer types, int64 for Largeint, int16 -1 or 0 for
// Boolean, double for Float, an int32 day number for Date, int32 milliseconds for Time and double
// milliseconds for DateTime.
bool TMySQLDatasetBase::GetFieldData(TField* Field, void* Buffer) {
    TRecInfo* buffer = nullptr;
    if (!GetActiveRecBuf(buffer)) return false;
    if (Field->FieldNo() <= 0) {
        // Calculated fields are read only in states where the calc area holds the current record's
        // values.
        const TDataSetState state = State();
        if (state != dsBrowse && state != dsEdit && state != dsInsert && state != dsCalcFields && state != dsBlockRead)
            return false;
        if (buffer->CalcBuffer.empty()) return false;
        return TDataSet::GetCalcFieldData(buffer->CalcBuffer.data(), Field, Buffer);
    }
    const int column = Field->FieldNo() - 1;
    if (column >= FieldInfoCount()) return false;
    const TFieldInfo& info = FieldInfo(column);
    if (info.IsBlob()) return !BlobIsNull(Field, buffer);
    if (buffer->Values.IsNull(column)) return false;
    if (Field->NativeIsText()) {
        // Strings, decimals, unsigned BIGINT, dates and times: the text itself, empty or
        // not; the field reads it.
        if (Buffer == nullptr) return true;
        std::string value;
        GetFieldString(Field, value);
        // At most DataSize - 1 bytes are copied and a zero byte ends them: with DataSize 21 up to
        // 20 characters fit. A DataSize of 1 or less leaves just the terminator.
        const size_t n = std::min(value.size(), static_cast<size_t>(std::max(Field->DataSize() - 1, 0)));
        std::memcpy(Buffer, value.data(), n);
        static_cast<char*>(Buffer)[n] = '\0';
        return true;
    }
    const std::string_view stored = buffer->Values.Value(column);
    const bool bit = info.FieldType == column::kBit;
    // Bytes of binary strings and bit columns are data, not blanks. A number, a boolean
    // or a moment has no empty value: an empty text there stands for none.
    const std::string_view text = bit || IsBinaryString(info) ? stored : Trimmed(stored);
    if (text.empty()) return false;
    const TFieldType type = Field->DataType();
    if ((type == ftDate || type == ftTime || type == ftDateTime) && IsZeroDate(text)) return false;
    if (Buffer == nullptr) return true;
    switch (type) {
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftAutoInc: {
            // A BIT column's bytes are read as a number (the bytes 0x01 0x00 give 256) and cut to
            // 32 bits. A text that is no whole number gives 0, not NULL.
            const int32_t v = bit ? static_cast<int32_t>(datasettext::BitValue(text)) : WholeNumber<int32_t>(text);
            std::memcpy(Buffer, &v, sizeof v);
            break;
        }
        case ftLargeint: {
            const int64_t v = bit ? static_cast<int64_t>(datasettext::BitValue(text)) : WholeNumber<int64_t>(text);
            std::memcpy(Buffer, &v, sizeof v);
            break;
        }
        case ftBoolean: {
            // A BIT is true when any bit is set, a TINYINT when its number is not 0; for any other
            // column, such as an enum, it is true only when the text equals the first member, case
            // ignored. With members Y and N, "y" is true and "N" false.
            bool truth;
            if (bit)
                truth = datasettext::BitValue(text) != 0;
            else if (info.FieldType == column::kTiny)
                truth = WholeNumber<int64_t>(text) != 0;
            else {
                const std::vector<std::string> members = datasettext::EnumMembers(info.EnumValues);
                truth = !members.empty() && SameText(std::string(text), members[0]);
            }
            const int16_t v = truth ? -1 : 0;
            std::memcpy(Buffer, &v, sizeof v);
            break;
        }
        case ftFloat: {
            const double v = MySQLStrToFloat(std::string(text));
            std::memcpy(Buffer, &v, sizeof v);
            break;
        }
        case ftDate: {
            // The texts are cut to 255 characters before parsing; only the day number of the
            // parsed stamp is kept.
            const int32_t v = MySQLDateStrToTimeStamp(std::string(text.substr(0, 255))).Date;
            std::memcpy(Buffer, &v, sizeof v);
            break;
        }
        case ftTime: {
            const int32_t v = MySQLTimeStrToTimeStamp(std::string(text.substr(0, 255))).Time;
            std::memcpy(Buffer, &v, sizeof v);
            break;
        }
        case ftDateTime: {
            const std::string t(text.substr(0, 255));
            // TIMESTAMP columns on servers before 4.1 hold compact digits and need the timestamp
            // parser; every other datetime text goes to the datetime parser, and the stamp is
            // stored as milliseconds.
            const bool oldTimestamp = OldCompactTimestamp(info);
            const double v =
                TimeStampToMSecs(oldTimestamp ? MySQLTimeStampStrToTimeStamp(t) : MySQLDateTimeStrToTimeStamp(t));
            std::memcpy(Buffer, &v, sizeof v);
            break;
        }
        // A Variant gets the stored text untrimmed, even when it is empty.
        case ftVariant: *static_cast<Variant*>(Buffer) = Variant(std::string(stored)); break;
        default: break;
    }
    return true;
}

// ---------------------------------------------------------------- writing values

bool TMySQLDatasetBase::OldCompactTimestamp(const TFieldInfo& Info) const {
    // The server version is compared as a number, so 40100 is 4.1.0; the writers below store
    // fourteen digits for these columns.
    return server_ != nullptr && server_->GetServerVer() < 40100 && Info.FieldType == column::kTimestamp;
}

// Every local write ends here. A column is marked modified only when it is in the result; a NULL
// value is std::nullopt.
void TMySQLDatasetBase::StoreValue(TRecInfo* Buffer, int Column, std::optional<std::string_view> Text) {
    FieldEntry& entry = fieldInfos_[static_cast<size_t>(Column)];
    entry.info.Modified = entry.info.InResult;
    // Editing writes through to the fetched row: the row list shows the current values
    // (the edit copy gives the old ones back on cancel).
    if (State() == dsEdit)
        if (TRowValues* row = MutableRow(currentRow_)) row->Set(Column, Text);
    Buffer->Values.Set(Column, Text);
}

// A null Value stores SQL NULL. A BIT text is trimmed and read as an unsigned decimal, a bad text
// giving 0, then packed to the column's width: "5" in BIT(3) becomes the single byte 0x05.
void TMySQLDatasetBase::SetFieldString(TField* Field, const std::string* Value) {
    if (Field->FieldNo() <= 0) {
        TDataSet::SetFieldString(Field, Value);
        return;
    }
    TRecInfo* buffer = nullptr;
    if (!GetActiveRecBuf(buffer)) return;
    const int column = Field->FieldNo() - 1;
    if (column >= FieldInfoCount()) return;
    // Validation runs before anything changes: a refused value leaves the old one.
    Field->ValidateString(Value);
    if (Value == nullptr) {
        StoreValue(buffer, column, std::nullopt);
    } else {
        const TFieldInfo& info = FieldInfo(column);
        std::string_view text(*Value);
        if (info.FieldType == column::kBit) {
            const std::string bytes = BitBytes(WholeNumber<uint64_t>(Trimmed(text)), info.Length);
            StoreValue(buffer, column, std::string_view(bytes));
        } else if (OldCompactTimestamp(info) && Field->DataType() == ftDateTime) {
            // Servers before 4.1 write TIMESTAMP as fourteen digits and take them back so.
            std::string digits;
            // "YYYY-MM-DD hh:nn:ss" keeps its fourteen digits; any fraction after the nineteenth
            // character is dropped.
            for (char c : text.substr(0, 19))
                if (c >= '0' && c <= '9') digits += c;
            StoreValue(buffer, column, std::string_view(digits));
        } else {
            // A string is cut to its column; any other value was checked by its field and
            // goes whole.
            if (IsStringType(Field->DataType()) && info.Length > 0 && text.size() > info.Length)
                text = text.substr(0, info.Length);
            // With a column length of 5, "abcdefg" is stored as "abcde"; a length of 0 means no
            // cut.
            StoreValue(buffer, column, text);
        }
    }
    // The change is announced after it is stored; while calculating or filtering no event is
    // raised.
    if (State() != dsCalcFields && State() != dsFilter) DataEvent(deFieldChange, reinterpret_cast<intptr_t>(Field));
}

// Fields whose native value is text go through SetFieldString, so validation, cutting and the BIT
// and TIMESTAMP forms are handled once, there.
void TMySQLDatasetBase::SetFieldData(TField* Field, const void* Buffer) {
    TRecInfo* buffer = nullptr;
    if (!GetActiveRecBuf(buffer)) return;
    if (Field->FieldNo() <= 0) {
        if (!buffer->CalcBuffer.empty()) TDataSet::SetCalcFieldData(buffer->CalcBuffer.data(), Field, Buffer);
        if (State() != dsCalcFields && State() != dsFilter) DataEvent(deFieldChange, reinterpret_cast<intptr_t>(Field));
        return;
    }
    const int column = Field->FieldNo() - 1;
    if (column >= FieldInfoCount()) return;
    if (Field->NativeIsText()) {
        if (Buffer == nullptr) {
            SetFieldString(Field, nullptr);
        } else {
            // The buffer is read up to its first zero byte.
            const std::string text(static_cast<const char*>(Buffer));
            SetFieldString(Field, &text);
        }
        return;
    }
    // Validation runs before anything changes: a refused value leaves the old one.
    Field->Validate(Buffer);
    const TFieldInfo& info = FieldInfo(column);
    std::optional<std::string> text;
    if (Buffer != nullptr) {
        const bool bit = info.FieldType == column::kBit;
        switch (Field->DataType()) {
            case ftSmallint:
            case ftInteger:
            case ftWord:
            case ftAutoInc: {
                int32_t v;
                std::memcpy(&v, Buffer, sizeof v);
                // A negative number is packed as its unsigned bits, and BitBytes keeps only as
                // many low bytes as the column's width needs.
                text = bit ? BitBytes(static_cast<uint32_t>(v), info.Length) : std::to_string(v);
                break;
            }
            case ftLargeint: {
                int64_t v;
                std::memcpy(&v, Buffer, sizeof v);
                text = bit ? BitBytes(static_cast<uint64_t>(v), info.Length) : std::to_string(v);
                break;
            }
            case ftBoolean: {
                int16_t v;
                std::memcpy(&v, Buffer, sizeof v);
                if (bit) {
                    // For an enum-like column, true is the first member and false the second; with
                    // fewer members the value becomes an empty string, not NULL.
                    text = BitBytes(v != 0 ? 1 : 0, info.Length);
                } else if (info.FieldType == column::kTiny) {
                    text = v != 0 ? "1" : "0";
                } else {
                    const std::vector<std::string> members = datasettext::EnumMembers(info.EnumValues);
                    const size_t which = v != 0 ? 0 : 1;
                    text = which < members.size() ? members[which] : std::string();
                }
                break;
            }
            case ftFloat: {
                double v;
                std::memcpy(&v, Buffer, sizeof v);
                text = MySQLFloatToStr(v);
                break;
            }
            case ftDate: {
                int32_t day;
                std::memcpy(&day, Buffer, sizeof day);
                // The day number becomes "YYYY-MM-DD"; any time part is not written.
                text = DatePart(TTimeStamp{0, day}, "-");
                break;
            }
            case ftTime: {
                int32_t ms;
                std::memcpy(&ms, Buffer, sizeof ms);
                text = TimePart(TTimeStamp{ms, 1}, ":");
                break;
            }
            case ftDateTime: {
                double ms;
                std::memcpy(&ms, Buffer, sizeof ms);
                const TTimeStamp stamp = MSecsToTimeStamp(ms);
                const bool oldTimestamp = OldCompactTimestamp(info);
                // Old TIMESTAMP columns get fourteen digits (YYYYMMDDhhnnss), everything else
                // "YYYY-MM-DD hh:nn:ss"; milliseconds are lost either way.
                text = oldTimestamp ? DatePart(stamp, "") + TimePart(stamp, "")
                                    : DatePart(stamp, "-") + " " + TimePart(stamp, ":");
                break;
            }
            case ftVariant: text = static_cast<const Variant*>(Buffer)->ToString(); break;
            // Any other native type is stored as an empty string.
            default: text = std::string(); break;
        }
    }
    // No text only when the field wrote a null Buffer, which stores SQL NULL.
    if (text)
        StoreValue(buffer, column, std::string_view(*text));
    else
        StoreValue(buffer, column, std::nullopt);
    if (State() != dsCalcFields && State() != dsFilter) DataEvent(deFieldChange, reinterpret_cast<intptr_t>(Field));
}

// ---------------------------------------------------------------- blobs

const TRowValues* TMySQLDatasetBase::BlobSource(TField* Field, TRecInfo* Buffer) {
    // Only the active buffer, or the calc buffer while calculating fields, is served. While
    // browsing or editing the fetched row is preferred, since edits write through to it;
    // inserting, or a row that cannot be found, falls back to the buffer's own values.
    if (!IsActiveBuffer(Buffer) && !(State() == dsCalcFields && Buffer == CalcBuffer())) return nullptr;
    const int column = Field->FieldNo() - 1;
    if (column < 0 || column >= FieldInfoCount()) return nullptr;
    if ((State() == dsBrowse || State() == dsEdit) && Buffer->Index >= 0 && Buffer->Index < rowCount_) {
        if (const TRowValues* row = Row(Buffer->Index)) return row;
    }
    return &Buffer->Values;
}

std::string TMySQLDatasetBase::GetBlobData(TField* Field, TRecInfo* Buffer) {
    const TRowValues* values = BlobSource(Field, Buffer);
    // With no source the blob reads as an empty string.
    return values != nullptr ? std::string(values->Value(Field->FieldNo() - 1)) : std::string();
}

bool TMySQLDatasetBase::BlobIsNull(TField* Field, TRecInfo* Buffer) {
    const TRowValues* values = BlobSource(Field, Buffer);
    return values == nullptr || values->IsNull(Field->FieldNo() - 1);
}

void TMySQLDatasetBase::SetBlobData(TField* Field, TRecInfo* Buffer, const std::string& Value) {
    if (!IsActiveBuffer(Buffer)) return;
    // A blob written while filtering raises an error; a buffer that is not the active one is
    // ignored without one.
    if (State() == dsFilter)
        MySQLError(server_ != nullptr ? server_->GetDriver() : nullptr, handle_, -1, dbtext::SNotEditing);
    const int column = Field->FieldNo() - 1;
    if (column < 0 || column >= FieldInfoCount()) return;
    StoreValue(Buffer, column, std::string_view(Value));
}

std::unique_ptr<TStream> TMySQLDatasetBase::CreateBlobStream(TField* Field, TBlobStreamMode Mode) {
    // A field that is not a blob field is reported with SNotABlobField; the stream reads and
    // writes through the field in the given mode.
    auto* blob = dynamic_cast<TBlobField*>(Field);
    if (blob == nullptr) DatabaseErrorFmt(dbtext::SNotABlobField, {Field->DisplayName()}, this);
    return std::make_unique<TMySQLBlobStream>(blob, Mode);
}

// Does nothing; the stream CreateBlobStream returns is owned by the caller.
void TMySQLDatasetBase::CloseBlob(TField*) {}

}  // namespace velmysql
