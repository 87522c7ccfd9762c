// Every value a column can hold, read through its field and written back unchanged through
// AsString, through AsVariant and through the field's native accessor, on every driver:
// the row on the server must stay byte for byte what it was. And setters given values a
// column cannot hold raise and leave the record's old value.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "live_server.h"
#include "velmysql/dataset/mysql_dataset.h"
#include "velmysql/dataset/mysql_time_fields.h"
#include "velmysql/db/exact_fields.h"
#include "velmysql/db/fields.h"
#include "velmysql/rtl/exception.h"

namespace velmysql::test {
namespace {

// One column type under test and its values. Each literal is pasted as is into an insert, as row i
// + 1 for the i-th literal.
struct RoundTrip {
    const char* definition;           // the column's type
    std::vector<std::string> values;  // SQL literals, one row each
};

// How a value travels from the field and back into it.
enum class Path { AsString, AsVariant, Native };

// Names the path for the trace messages; Native takes the default branch.
const char* PathName(Path path) {
    switch (path) {
        case Path::AsString: return "AsString";
        case Path::AsVariant: return "AsVariant";
        default: return "native";
    }
}

// Writes the field's value back into it along one path.
void WriteBack(TField* f, Path path) {
    if (path == Path::AsVariant) {
        f->SetAsVariant(f->AsVariant());
        return;
    }
    if (f->IsNull()) {
        f->Clear();
        return;
    }
    if (path == Path::AsString) {
        f->SetAsString(f->AsString());
    } else if (dynamic_cast<TLargeUIntField*>(f) != nullptr) {
        f->SetAsLargeUInt(f->AsLargeUInt());
    } else if (dynamic_cast<TIntegerField*>(f) != nullptr || dynamic_cast<TLargeintField*>(f) != nullptr) {
        f->SetAsLargeInt(f->AsLargeInt());
    } else if (dynamic_cast<TFloatField*>(f) != nullptr) {
        f->SetAsFloat(f->AsFloat());
    } else if (dynamic_cast<TDateTimeField*>(f) != nullptr) {
        // A moment to the millisecond travels as a date-time; microseconds, zero parts
        // and times outside one day have no such form and travel as text.
        const std::string text = f->AsString();
        const size_t point = text.find('.');
        // micro is true when any digit after the third decimal place is not zero.
        // "10:00:00.500001" has "001" there and goes as text. "10:00:00.500000" has only zeros
        // there and "04:05:06.789" has nothing there, so both may go as a moment.
        const bool micro = point != std::string::npos && text.find_first_not_of('0', point + 4) != std::string::npos;
        TDateTime moment = 0;
        bool isMoment = !micro;
        if (isMoment) {
            // AsDateTime raises EConvertError for values that have no date-time form, such as
            // '-838:59:59' or '2012-00-00'. Those values fall back to the text.
            try {
                moment = f->AsDateTime();
            } catch (const EConvertError&) {
                isMoment = false;
            }
        }
        // rfind with position 0 tests whether the text starts with the zero date. Such values go
        // as text even when AsDateTime returned a moment.
        if (isMoment && text.rfind("0000-00-00", 0) != 0)
            f->SetAsDateTime(moment);
        else
            f->SetAsString(text);
    } else {
        // Every other field kind (text, blob, decimal, enum, bit and the rest) also goes through
        // its text on the native path.
        f->SetAsString(f->AsString());
    }
}

class ExactValuesTest : public LiveDataset {
protected:
    // What the server holds for each row: the bytes and the server's own text.
    std::vector<std::string> Stored(const std::string& text = "cast(v as char)") {
        TMySQLQuery q(nullptr);
        q.SetServer(server.get());
        q.SQL().SetText("select concat_ws('|', id, ifnull(hex(v), 'NULL'), ifnull(hex(" + text +
                        "), 'NULL')) from rt order by id");
        q.Open();
        std::vector<std::string> rows;
        for (; !q.Eof(); q.Next()) rows.push_back(q.Fields()[0]->AsString());
        return rows;
    }
    // Opens an editable query whose posts go to rt, which SetTableName names. The default
    // statement reads only id and v.
    std::unique_ptr<TMySQLQuery> Editable(const std::string& sql = "select id, v from rt order by id") {
        auto q = std::make_unique<TMySQLQuery>(nullptr);
        q->SetServer(server.get());
        q->SQL().SetText(sql);
        q->SetTableName("rt");
        q->Open();
        return q;
    }
};

TEST_P(ExactValuesTest, EveryValueReadAndWrittenBackLeavesTheRowAsItWas) {
    // Builds a binary literal holding each of the 256 byte values once, 00 to FF in order, as 512
    // hex digits inside x''.
    std::string everyByte = "x'";
    for (int b = 0; b < 256; ++b) {
        static const char* digits = "0123456789ABCDEF";
        everyByte += digits[b >> 4];
        everyByte += digits[b & 15];
    }
    everyByte += "'";
    const std::vector<RoundTrip> cases = {
        {"tinyint", {"-128", "127", "0", "NULL"}},
        {"tinyint unsigned", {"255", "0"}},
        {"smallint", {"-32768", "32767"}},
        {"smallint unsigned", {"65535"}},
        {"mediumint", {"-8388608", "8388607"}},
        {"mediumint unsigned", {"16777215"}},
        {"int", {"-2147483648", "2147483647"}},
        {"int unsigned", {"4294967295", "0"}},
        {"bigint", {"-9223372036854775808", "9223372036854775807"}},
        {"bigint unsigned", {"18446744073709551615", "9223372036854775808", "0", "NULL"}},
        {"decimal(20,6)", {"12345678901234.567891", "-0.000001", "0", "99999999999999.999999"}},
        {"decimal(38,2)", {"123456789012345678901234567890123456.78", "-999999999999999999999999999999999999.99",
                           "12345678901234.57", "123456789012345678.93"}},
        {"decimal(65,30)", {"12345678901234567890123456789012345.123456789012345678901234567890"}},
        {"decimal(10,0) unsigned", {"9999999999", "0"}},
        {"double", {"3.141592653589793", "1e308", "5e-324", "0.1", "-0.0", "2.718281828459045", "-1.7976931348623157e308",
                    "NULL"}},
        {"float", {"3.14159", "-1.5", "0", "3.40282e38", "1e-38"}},
        {"date", {"'2024-02-29'", "'1000-01-01'", "'9999-12-31'", "'0000-00-00'", "'2012-00-00'", "'2012-05-00'"}},
        {"datetime", {"'2024-01-02 10:00:00'", "'0000-00-00 00:00:00'", "'2012-00-00 10:00:00'"}},
        {"datetime(6)", {"'2024-01-02 10:00:00.500001'", "'1000-01-01 00:00:00.000000'", "'9999-12-31 23:59:59.999999'",
                         "'2024-01-02 10:00:00.500000'"}},
        {"timestamp(3) null", {"'2001-02-03 04:05:06.789'", "'2001-02-03 04:05:06.000'", "NULL"}},
        {"time", {"'-12:30:00'", "'-838:59:59'", "'838:59:59'", "'25:30:00'", "'00:00:00'", "'13:14:15'"}},
        {"time(6)", {"'10:00:00.500001'", "'-00:00:00.000001'", "'838:59:59.999999'", "'-838:59:59.999999'"}},
        {"year", {"2024", "1901", "2155", "0"}},
        {"char(5)", {"''", "'   '", "'ab'", "NULL"}},
        {"varchar(20)", {"''", "'   '", "' x '", "'\\t\\n'", "_utf8mb4'\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80'", "NULL"}},
        {"binary(4)", {"x'00000000'", "x'20202020'"}},
        {"varbinary(8)", {"''", "x'00'", "x'FF00FF'"}},
        {"text", {"''", "'line\\nbreak'", "NULL"}},
        {"blob", {"''", "x'00FF'", "NULL"}},
        {"longblob", {everyByte}},
        {"enum('','a','b')", {"''", "'b'"}},
        {"set('a','b','c')", {"''", "'a,c'"}},
        {"bit(1)", {"b'1'", "b'0'"}},
        {"bit(64)", {"b'1111111111111111111111111111111111111111111111111111111111111111'", "b'0'"}},
        {"json", {"'{\"a\": [1, 2.50, \"x\"]}'"}},
        {"geometry", {"ST_GeomFromText('POINT(1 2)')"}},
    };
    // Zero dates and zero parts are allowed by the server's default mode; say so.
    Exec("set session sql_mode='STRICT_TRANS_TABLES,NO_ENGINE_SUBSTITUTION'");
    // Every type and path gets a fresh table and fresh rows, so one path's writes never feed the
    // next.
    for (const RoundTrip& c : cases) {
        for (Path path : {Path::AsString, Path::AsVariant, Path::Native}) {
            SCOPED_TRACE(std::string(c.definition) + " through " + PathName(path));
            Exec("drop table if exists rt");
            // utf8mb4 is what lets the four-byte character in the varchar(20) literal be stored.
            Exec(std::string("create table rt (id int primary key, v ") + c.definition + ") default charset=utf8mb4");
            for (size_t i = 0; i < c.values.size(); ++i)
                Exec("insert into rt values (" + std::to_string(i + 1) + ", " + c.values[i] + ")");
            // GEOMETRY has no text of its own: its well-known text stands in.
            const std::string text = std::string(c.definition) == "geometry" ? "st_astext(v)" : "cast(v as char)";
            // The snapshot is taken from the server before the dataset opens.
            const std::vector<std::string> before = Stored(text);
            ASSERT_EQ(before.size(), c.values.size());
            auto q = Editable();
            // Every row is edited and posted even when nothing changed, so each row is written
            // through the dataset.
            for (; !q->Eof(); q->Next()) {
                q->Edit();
                WriteBack(q->FieldByName("v"), path);
                q->Post();
            }
            EXPECT_EQ(Stored(text), before);
        }
    }
}

// Texts and bytes that escaping must carry, written back on a session without backslash
// escapes, where a backslash is an ordinary character and a quote is doubled.
TEST_P(ExactValuesTest, TextWrittenBackWithoutBackslashEscapes) {
    // Under this mode the literals below read as follows. "''''" is a single quote, '\' a lone
    // backslash, and '\''' a backslash and a quote. x'610062' is a, a zero byte and b, and
    // x'0D0A1A' is CR, LF and control-Z. 'C:\dir\' keeps both backslashes.
    Exec("set session sql_mode = concat(@@sql_mode, ',NO_BACKSLASH_ESCAPES')");
    for (const char* definition : {"varchar(20)", "varbinary(20)", "blob", "text"}) {
        SCOPED_TRACE(definition);
        Exec("drop table if exists rt");
        Exec(std::string("create table rt (id int primary key, v ") + definition + ") default charset=utf8mb4");
        const std::vector<std::string> literals = {"''''", "'\\'", "'\\'''", "x'610062'", "x'0D0A1A'",
                                                   "_utf8mb4 x'C3A4E282ACF09F9880'", "'C:\\dir\\'"};
        for (size_t i = 0; i < literals.size(); ++i)
            Exec("insert into rt values (" + std::to_string(i + 1) + ", " + literals[i] + ")");
        const std::vector<std::string> before = Stored();
        // The second path reads the rows the first one wrote and must still match the same
        // snapshot.
        for (Path path : {Path::AsString, Path::AsVariant}) {
            auto q = Editable();
            for (; !q->Eof(); q->Next()) {
                q->Edit();
                WriteBack(q->FieldByName("v"), path);
                q->Post();
            }
            EXPECT_EQ(Stored(), before) << PathName(path);
        }
    }
}

// What the fields read: the server's own text, NULL only for NULL.
TEST_P(ExactValuesTest, FieldsReadTheServersTextAndNullOnlyForNull) {
    // An empty sql_mode lets the zero month and day of '2012-00-00' be stored.
    Exec("set session sql_mode=''");
    Exec("create table rt (id int primary key, d38 decimal(38,2), t time(6), dt datetime(6), db double, fl float, "
         "bu bigint unsigned, vc varchar(5), bl blob, st set('a','b'), zd date)");
    Exec("insert into rt values (1, 123456789012345678.93, '-838:59:59.000000', '2024-01-02 10:00:00.500001', "
         "2.718281828459045, 0.1, 18446744073709551615, '', '', '', '2012-00-00')");
    auto q = Editable("select * from rt");
    struct Expect {
        const char* column;
        TFieldType type;
        const char* text;
    };
    // decimal(38,2) reads as ftBCD, both double and float as ftFloat, and bigint unsigned as
    // ftLargeint. The float 0.1 reads as the server's "0.1". The empty varchar, blob and set
    // values are not NULL.
    for (const Expect& e : std::vector<Expect>{{"d38", ftBCD, "123456789012345678.93"},
                                               {"t", ftTime, "-838:59:59.000000"},
                                               {"dt", ftDateTime, "2024-01-02 10:00:00.500001"},
                                               {"db", ftFloat, "2.718281828459045"},
                                               {"fl", ftFloat, "0.1"},
                                               {"bu", ftLargeint, "18446744073709551615"},
                                               {"vc", ftString, ""},
                                               {"bl", ftBlob, ""},
                                               {"st", ftString, ""},
                                               {"zd", ftDate, "2012-00-00"}}) {
        SCOPED_TRACE(e.column);
        TField* f = q->FieldByName(e.column);
        EXPECT_EQ(f->DataType(), e.type) << FieldTypeName(f->DataType());
        EXPECT_FALSE(f->IsNull());
        EXPECT_EQ(f->AsString(), e.text);
        EXPECT_FALSE(f->AsVariant().IsClear());
    }
    // The largest unsigned value reads through AsLargeUInt; AsLargeInt raises for it.
    EXPECT_EQ(q->FieldByName("bu")->AsLargeUInt(), UINT64_MAX);
    EXPECT_THROW(q->FieldByName("bu")->AsLargeInt(), EConvertError);
    // AsFloat gives a double, so the comparison allows the small difference of the nearest double.
    EXPECT_DOUBLE_EQ(q->FieldByName("d38")->AsFloat(), 123456789012345678.93);
    // Neither -838 hours nor a zero month has a TDateTime form, yet the display text keeps the
    // server's text.
    EXPECT_THROW(q->FieldByName("t")->AsDateTime(), EConvertError);
    EXPECT_THROW(q->FieldByName("zd")->AsDateTime(), EConvertError);
    EXPECT_EQ(q->FieldByName("t")->DisplayText(), "-838:59:59.000000");
    EXPECT_EQ(q->FieldByName("d38")->DisplayText(), "123456789012345678.93");
}

// Values a column cannot hold raise a clear error and leave the record as it was.
TEST_P(ExactValuesTest, SettersRefuseWhatTheColumnCannotHold) {
    Exec("create table rt (id int primary key, d decimal(10,2), t time, dt datetime, dd date, bu bigint unsigned, "
         "si smallint)");
    Exec("insert into rt values (1, 12.5, '-01:00:00', '2024-01-02 03:04:05', '2024-01-02', 7, 3)");
    // A single Edit covers all the refused settings and the accepted ones after them.
    auto q = Editable("select * from rt");
    q->Edit();
    struct Refused {
        const char* column;
        std::function<void(TField*)> set;
        const char* what;
    };
    const std::vector<Refused> cases = {
        {"d", [](TField* f) { f->SetAsString("123456789.5"); }, "nine whole digits in decimal(10,2)"},
        {"d", [](TField* f) { f->SetAsString("1.234"); }, "a third decimal place"},
        {"d", [](TField* f) { f->SetAsString("1e3"); }, "an exponent"},
        {"d", [](TField* f) { f->SetAsString("12,5"); }, "a comma"},
        {"d", [](TField* f) { f->SetAsFloat(1e300); }, "a double too large"},
        {"t", [](TField* f) { f->SetAsString("839:00:00"); }, "past 838 hours"},
        {"t", [](TField* f) { f->SetAsString("12:60:00"); }, "minute 60"},
        {"t", [](TField* f) { f->SetAsString("noon"); }, "not a time"},
        {"dt", [](TField* f) { f->SetAsString("2024-13-01 00:00:00"); }, "month 13"},
        {"dt", [](TField* f) { f->SetAsString("2024-01-02 24:00:00"); }, "hour 24"},
        {"dd", [](TField* f) { f->SetAsString("2023-02-29"); }, "no leap day"},
        {"dd", [](TField* f) { f->SetAsString("2024-01-02 extra"); }, "trailing text"},
        {"bu", [](TField* f) { f->SetAsString("-1"); }, "negative"},
        {"bu", [](TField* f) { f->SetAsString("18446744073709551616"); }, "2^64"},
        {"bu", [](TField* f) { f->SetAsLargeInt(-1); }, "negative number"},
        {"bu", [](TField* f) { f->SetAsString("12abc"); }, "not a number"},
        {"si", [](TField* f) { f->SetAsInteger(40000); }, "past smallint"},
    };
    // Each setter must raise an Exception, and the field's text must stay what it was before the
    // attempt.
    for (const Refused& c : cases) {
        SCOPED_TRACE(std::string(c.column) + ": " + c.what);
        TField* f = q->FieldByName(c.column);
        const std::string old = f->AsString();
        EXPECT_THROW(c.set(f), Exception);
        EXPECT_EQ(f->AsString(), old);
    }
    // What fits is kept as written (a zero past the scale changes nothing).
    q->FieldByName("d")->SetAsString("-99999999.990");
    q->FieldByName("t")->SetAsString("-838:59:59");
    q->FieldByName("bu")->SetAsString("18446744073709551615");
    // A "T" between the date and the time is accepted, and so is a fraction. The column has no
    // fractional seconds, so the value reads back as 03:04:05.
    q->FieldByName("dt")->SetAsString("2024-01-02T03:04:05.25");
    q->Post();
    // Closing and opening again reads the posted values back from the server.
    q->Close();
    q->Open();
    EXPECT_EQ(q->FieldByName("d")->AsString(), "-99999999.99");
    EXPECT_EQ(q->FieldByName("t")->AsString(), "-838:59:59");
    EXPECT_EQ(q->FieldByName("bu")->AsString(), "18446744073709551615");
    EXPECT_EQ(q->FieldByName("dt")->AsString(), "2024-01-02 03:04:05");
}

// Every column of a result becomes a field, and integer columns get room for their type.
TEST_P(ExactValuesTest, EveryColumnBecomesAFieldWideEnoughForItsType) {
    // 9999999999 is above the int range, so the id column needs a 64-bit field.
    Exec("create table rt (id bigint auto_increment primary key, g geometry)");
    Exec("insert into rt values (9999999999, ST_GeomFromText('POINT(1 2)'))");
    Exec("create table ru (u int unsigned auto_increment primary key)");
    // 4294967295 fits an unsigned int but not a signed 32-bit one, so the field must be
    // ftLargeint.
    Exec("insert into ru values (4294967295)");
    // The columns are '' (an empty name), x, id, g, id and g, six in all. The second id and g have
    // the same names as the first ones in the result.
    auto q = Editable("select 'a' as ``, 'b' as x, rt.*, rt.* from rt");
    ASSERT_EQ(q->FieldCount(), 6);
    EXPECT_EQ(q->Fields()[0]->AsString(), "a");
    EXPECT_EQ(q->Fields()[1]->AsString(), "b");
    TField* id = q->Fields()[2];
    EXPECT_EQ(id->DataType(), ftLargeint);
    // The auto-increment column is read-only.
    EXPECT_TRUE(id->ReadOnly());
    EXPECT_EQ(id->AsLargeInt(), 9999999999LL);
    // The geometry column is a blob and holds the point's bytes.
    EXPECT_TRUE(q->Fields()[3]->IsBlob());
    EXPECT_FALSE(q->Fields()[3]->AsString().empty());
    // The repeated columns read the same values under names of their own.
    std::vector<std::string> names;
    for (int i = 0; i < q->FieldCount(); ++i) names.push_back(q->Fields()[i]->FieldName());
    // Sorting puts equal names side by side, so if adjacent_find finds nothing, all six field
    // names differ.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
    EXPECT_EQ(q->Fields()[4]->AsLargeInt(), 9999999999LL);
    EXPECT_EQ(q->Fields()[5]->AsString(), q->Fields()[3]->AsString());

    auto u = Editable("select u from ru");
    EXPECT_EQ(u->Fields()[0]->DataType(), ftLargeint);
    EXPECT_EQ(u->Fields()[0]->AsLargeInt(), 4294967295LL);
}

// Runs each ExactValuesTest test once for every driver.
VEL_DATASET_DRIVERS(ExactValuesTest);

}  // namespace
}  // namespace velmysql::test
