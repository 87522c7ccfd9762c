// Templates without a server: the default texts and what a form stores of them, the
// delimiters, discovery of placeholders, expansion of macros and parameters, the
// master/filter condition put into a select, and the literals of every macro type.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "velmysql/dataset/mysql_dataset.h"
#include "velmysql/rtl/datetime.h"
#include "velmysql/rtl/formstream.h"

namespace velmysql::test {
namespace {

std::vector<std::string> MacroNames(TMySQLDatasetBase& ds) {
    std::vector<std::string> names;
    for (int i = 0; i < ds.GetMacroCount(); ++i) names.push_back(ds.Macros().Items(i)->Name());
    return names;
}

// The text a form stores of one dataset.
std::string FormOf(TMySQLDatasetBase& ds) {
    // Naming the dataset "DS" gives the written text a named object; the form checks below search
    // this text for property names and delimiter entries.
    ds.SetName("DS");
    return WriteComponentText(ds);
}

TEST(TemplatesTest, NewDatasetHasTheDefaultTemplatesAndTheirPlaceholders) {
    TMySQLDataset ds(nullptr);
    EXPECT_EQ(ds.SQL().Text(), "select [$FIELDS] from [$TABLENAME] [JOIN] [WHERE] [GROUPBY] [ORDER] [LIMIT]\r\n");
    EXPECT_EQ(ds.SQLUpdate().Text(), "update [$TABLENAME] set [$MODIFIED$FIELDS&VALUES] where [$PRIMARYFIELDS&VALUES]\r\n");
    EXPECT_EQ(ds.SQLInsert().Text(), "insert into [$TABLENAME] set [$MODIFIED$FIELDS&VALUES]\r\n");
    EXPECT_EQ(ds.SQLDelete().Text(), "delete from [$TABLENAME] where [$PRIMARYFIELDS&VALUES]\r\n");
    EXPECT_EQ(ds.SQLBatch().Count(), 0);
    EXPECT_EQ(ds.GetMacroString(), "[,]");
    // The order follows discovery through the texts: the seven select placeholders first, then the
    // update template's two new ones; $TABLENAME and the key placeholder recur in update, insert
    // and delete, yet each name is listed once.
    EXPECT_EQ(MacroNames(ds), (std::vector<std::string>{"$FIELDS", "$TABLENAME", "JOIN", "WHERE", "GROUPBY", "ORDER",
                                                        "LIMIT", "$MODIFIED$FIELDS&VALUES", "$PRIMARYFIELDS&VALUES"}));
    // Every discovered placeholder starts as null, not as an empty string; ClearMacros later turns
    // them into empty strings instead.
    for (int i = 0; i < ds.GetMacroCount(); ++i) EXPECT_TRUE(ds.Macros().Items(i)->IsNull());

    // Defaults are not stored, under any delimiters.
    std::string form = FormOf(ds);
    // "SQL " with its trailing space tells the select text apart from SQLUpdate and the others, so
    // each default property is checked on its own.
    for (const char* prop : {"SQL ", "SQL.Strings", "SQLUpdate", "SQLInsert", "SQLDelete", "SQLBatch", "MacroDel"})
        EXPECT_EQ(form.find(prop), std::string::npos) << prop << " in\n" << form;
    // Changing delimiters rewrites the existing templates in place, each "[" and "]" around a
    // placeholder becoming "<" and ">". The rewritten defaults still count as defaults, so
    // SQL.Strings stays unstored while the new delimiters are stored as MacroDel.
    ds.SetMacroString("<,>");
    EXPECT_EQ(ds.SQL().Text(), "select <$FIELDS> from <$TABLENAME> <JOIN> <WHERE> <GROUPBY> <ORDER> <LIMIT>\r\n");
    EXPECT_EQ(ds.SQLDelete().Text(), "delete from <$TABLENAME> where <$PRIMARYFIELDS&VALUES>\r\n");
    form = FormOf(ds);
    EXPECT_EQ(form.find("SQL.Strings"), std::string::npos) << form;
    EXPECT_NE(form.find("MacroDel = '<,>'"), std::string::npos) << form;
}

TEST(TemplatesTest, ChangedTemplatesAreStoredAndReadBack) {
    TMySQLQuery q(nullptr);
    q.SQL().SetText("select * from t where a=[A]");
    q.SetMacroString("{,}");
    q.SQLBatch().SetText("delete from log");
    EXPECT_EQ(q.SQL().Text(), "select * from t where a={A}\r\n");
    const std::string form = FormOf(q);
    // A query stores its delimiters under ParamDelimiters, where the plain dataset above used
    // MacroDel; the changed select text is stored too.
    EXPECT_NE(form.find("ParamDelimiters = '{,}'"), std::string::npos) << form;
    EXPECT_NE(form.find("SQL.Strings"), std::string::npos) << form;
    // SQLUpdate is left out because it still equals the default under "{,}"; reading the form back
    // rebuilds it under the stored delimiters, as the check on the copy shows.
    EXPECT_EQ(form.find("SQLUpdate"), std::string::npos) << form;  // the default under {,}

    // Reading the text builds a new component; the cast checks that it comes back as a query, and
    // its rediscovered "A" shows that the select text was read and scanned again.
    std::unique_ptr<TComponent> read = ReadComponentText(form);
    auto* copy = dynamic_cast<TMySQLQuery*>(read.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetMacroString(), "{,}");
    EXPECT_EQ(copy->SQL().Text(), "select * from t where a={A}\r\n");
    EXPECT_EQ(copy->SQLUpdate().Text(), "update {$TABLENAME} set {$MODIFIED$FIELDS&VALUES} where {$PRIMARYFIELDS&VALUES}\r\n");
    EXPECT_NE(copy->Macros().FindParam("A"), nullptr);
}

TEST(TemplatesTest, DelimiterTexts) {
    struct Case {
        const char* text;
        const char* open;
        const char* close;
    };
    // A single character changes only the open delimiter and keeps "]". An empty text restores "["
    // and "]". "<;>" gives its outer characters, and "%%,%%" splits at the comma into
    // two-character delimiters.
    for (const Case& c : {Case{"{", "{", "]"}, Case{"", "[", "]"}, Case{"<;>", "<", ">"}, Case{"%%,%%", "%%", "%%"}}) {
        TMySQLDataset ds(nullptr);
        // Non-default delimiters are set first so that the empty case shows a real return to "["
        // and "]", not delimiters that never changed.
        ds.SetMacroString("<,>");
        ds.SetMacroString(c.text);
        EXPECT_EQ(ds.MacroOpen(), c.open) << c.text;
        EXPECT_EQ(ds.MacroClose(), c.close) << c.text;
    }
}

TEST(TemplatesTest, DiscoveryFollowsMacroCheck) {
    TMySQLQuery q(nullptr);
    // Placeholders inside the line comment, the quoted literal and the block comment are not
    // discovered, and the second "[A]" adds no second entry; ":B" is found as a parameter.
    q.SQL().SetText("select * from t where a=[A] and b=:B -- [C] :D\r\nand c='[E] :F' /* [G] */ and d=[A]");
    // This text replaces the default select, so its $FIELDS, JOIN and the rest disappear, while
    // the names still used by the update, insert and delete templates remain.
    EXPECT_EQ(MacroNames(q), (std::vector<std::string>{"A", "B", "$TABLENAME", "$MODIFIED$FIELDS&VALUES",
                                                       "$PRIMARYFIELDS&VALUES"}));
    // A colon name is an input parameter, and a bracketed name is a macro of unknown type; this
    // type decides later whether a value is quoted.
    EXPECT_EQ(q.ParamByName("B")->ParamType(), ptInput);
    EXPECT_EQ(q.MacroByName("a")->ParamType(), ptUnknown);  // names ignore case
    // MacroByName throws for a name that was never discovered, where FindParam returns null.
    EXPECT_THROW(q.MacroByName("C"), Exception);

    // A value survives a rebuild; with the check off, names only accumulate.
    q.MacroByName("A")->SetAsString("5");
    // With the check on, a rebuild keeps the value of a name still in use, adds "X" and drops "B",
    // which no longer appears in any text.
    q.SQL().SetText("select [A], [X]");
    EXPECT_EQ(q.MacroByName("A")->AsString(), "5");
    EXPECT_EQ(q.Macros().FindParam("B"), nullptr);
    // With the check off, a new text adds its names but removes none, so "A" survives although no
    // text holds it any longer.
    q.SetParamCheck(false);
    q.SQL().SetText("select [Y]");
    EXPECT_NE(q.Macros().FindParam("A"), nullptr);
    EXPECT_NE(q.Macros().FindParam("Y"), nullptr);
    // A form stores the collection only when it is not rebuilt from the texts.
    EXPECT_NE(FormOf(q).find("Params = <"), std::string::npos) << FormOf(q);

    // Without doMacrosEnabled nothing is discovered or expanded.
    TMySQLQuery off(nullptr);
    // Clearing after the option is removed drops the names already found in the default templates,
    // so the count shows only that "[Z]" was not discovered.
    off.SetOptions(off.Options() - TMySQLDatasetOptions{doMacrosEnabled});
    off.Macros().Clear();
    off.SQL().SetText("select [Z]");
    EXPECT_EQ(off.GetMacroCount(), 0);
}

// ClearMacros sets every entry, macro and parameter alike, to an empty string rather than to null.
TEST(TemplatesTest, ClearMacrosLeavesEmptyStrings) {
    TMySQLQuery q(nullptr);
    q.SQL().SetText("select [A] from t where b=:B");
    q.MacroByName("A")->SetAsInteger(3);
    q.ClearMacros();
    for (const char* name : {"A", "B"}) {
        EXPECT_FALSE(q.MacroByName(name)->IsNull()) << name;
        EXPECT_EQ(q.MacroByName(name)->AsString(), "") << name;
    }
    TParams values;
    // SetMacros matches entries by name without regard to case, so the value given for "a" reaches
    // "A".
    TParam* a = values.CreateParam(ftString, "a", ptUnknown);
    a->SetAsString("x");
    q.SetMacros(values);
    EXPECT_EQ(q.MacroByName("A")->AsString(), "x");
}

// Expansion of texts on a dataset without fields and without a server (names and
// strings therefore come out as given: no escaping without a driver).
class ExpandTest : public ::testing::Test {
protected:
    // Expand runs SQLPopulate with the same pair of flags used by every expansion in these tests.
    std::string Expand(const std::string& text) { return q.SQLPopulate(text, true, false); }
    TMySQLQuery q{nullptr};
};

TEST_F(ExpandTest, MacrosParametersStringsAndComments) {
    q.SQL().SetText("select * from t where a=[A]and b=:B");
    q.MacroByName("A")->SetAsString("5");
    q.ParamByName("B")->SetAsString("x");
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"select * from t where a=[A]and b=:B", "select * from t where a=5and b='x'"},
        {"[A],[B]", "5,'x'"},
        {"select :P, [M] from t", "select NULL,  from t"},  // unassigned
        {"select '[A] :B' -- [A]\r\nfrom t /* :B */", "select '[A] :B' -- [A] from t /* :B */"},
        {"select\t*\tfrom t", "select*from t"},
        {"select a from t;", "select a from t;"},
        {"] select", " select"},  // a close without an open names nothing
        {"", ""},
    };
    // Each text is set first so that its placeholders are discovered, then "B" is made an input
    // parameter and both values are set again. That is why "[B]" comes out quoted as 'x' while
    // "[A]" gives a bare 5. An unassigned parameter gives NULL and an unassigned macro gives
    // nothing. Literals and comments are kept, a line break becomes one space, and tabs are
    // removed.
    for (const Case& c : cases) {
        q.SQL().SetText(c.text);
        if (q.Macros().FindParam("B") != nullptr) {
            q.Macros().FindParam("B")->SetParamType(ptInput);
            q.Macros().FindParam("B")->SetAsString("x");
        }
        if (q.Macros().FindParam("A") != nullptr) q.Macros().FindParam("A")->SetAsString("5");
        EXPECT_EQ(Expand(c.text), c.expected) << c.text;
    }
}

TEST(TemplatesTest, ChangedDelimitersExpand) {
    struct Case {
        const char* del;
        const char* text;
    };
    // With "{" only the open delimiter changes, so "[A]" becomes "{A]"; every case must still find
    // "A" and expand it.
    for (const Case& c : {Case{"<,>", "select <A> from t\r\n"}, Case{"{", "select {A] from t\r\n"},
                          Case{"%%,%%", "select %%A%% from t\r\n"}}) {
        TMySQLQuery q(nullptr);
        q.SQL().SetText("select [A] from t");
        q.SetMacroString(c.del);
        EXPECT_EQ(q.SQL().Text(), c.text) << c.del;
        ASSERT_NE(q.Macros().FindParam("A"), nullptr) << c.del;
        q.MacroByName("A")->SetAsString("x");
        // Line(0) is the text without its trailing line break, which the expected result lacks.
        EXPECT_EQ(q.SQLPopulate(q.SQL().Line(0), true, false), "select x from t") << c.del;
    }
}

TEST_F(ExpandTest, FilterGoesBeforeTheFirstClauseOfASelect) {
    q.SetFilter("a=1");
    q.SetFilteredValue(true);
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"select * from t order by b", "select * from t  where (a=1) order by b"},
        {"select * from t where c=2", "select * from t  where (a=1) and c=2"},
        {"select * from t", "select * from t where (a=1) "},
        {"select * from t;", "select * from t where (a=1) ;"},
        {"select * from t group by c having d limit 2", "select * from t  where (a=1) group by c having d limit 2"},
        {"update t set a=2", "update t set a=2"},
        {"show tables", "show tables"},
        // Only the first clause keyword counts, even inside a subquery.
        {"select * from (select * from u where x) v where y", "select * from (select * from u  where (a=1) and x) v where y"},
    };
    // The condition goes before the first where, group, order or limit keyword of a select, joined
    // to an existing where by "and". With none of these, it goes at the end but before a ";".
    // Statements that are not selects pass through unchanged, and a subquery's where counts when
    // it comes first.
    for (const Case& c : cases) EXPECT_EQ(Expand(c.text), c.expected) << c.text;

    // The filter may hold placeholders of its own; the second pass also expands what the
    // first produced.
    q.SetFilter("a=:P");
    q.ParamByName("P")->SetAsString("it's");
    q.Macros().CreateParam(ftString, "W", ptUnknown)->SetAsString("b, [V]");
    q.Macros().CreateParam(ftString, "V", ptUnknown)->SetAsString("7");
    // The first pass puts "b, [V]" in place of "[W]", and the second pass expands "[V]" to 7. The
    // parameter's quote is not escaped because there is no server.
    EXPECT_EQ(Expand("select [W] from t"), "select b, 7 from t where (a='it's') ");
    // $WHERE holds the inserted condition without its surrounding spaces.
    EXPECT_EQ(q.GetMacroValue("$WHERE"), "where (a='it's')");

    // Turning the filter off removes both the inserted condition and the $WHERE value.
    q.SetFilteredValue(false);
    EXPECT_EQ(Expand("select * from t order by b"), "select * from t order by b");
    EXPECT_EQ(q.GetMacroValue("$WHERE"), "");
}

// With no table name, $TABLENAME gives this fixed text; a third argument replaces it.
TEST_F(ExpandTest, NamePlaceholdersWithoutFields) {
    EXPECT_EQ(q.GetMacroValue("$TABLENAME"), "PleaseSpecifyATableNameProperty");
    EXPECT_EQ(q.GetMacroValue("$TABLENAME", "", "`db`.`t`"), "`db`.`t`");
    q.SetTableName("orders");
    q.SetDatabaseName("shop");
    q.SetFieldName("id;name");
    EXPECT_EQ(q.GetMacroValue("$TABLENAME"), "orders");
    EXPECT_EQ(q.GetMacroValue("$DATABASENAME"), "shop");
    // For $DATABASENAME a second argument replaces the dataset's database name.
    EXPECT_EQ(q.GetMacroValue("$DATABASENAME", "other"), "other");
    // $FIELDNAME gives only the first of the ";" separated names, and $FIELDS gives "*" on a
    // dataset without fields.
    EXPECT_EQ(q.GetMacroValue("$FIELDNAME"), "id");
    EXPECT_EQ(q.GetMacroValue("$FIELDS"), "*");
    // Names starting with "$" compare with case, unlike collection names, which ignore it.
    EXPECT_EQ(q.GetMacroValue("$tablename"), "");  // "$" names compare with case
    EXPECT_EQ(q.GetMacroValue(""), "");
    // No record: the value and key placeholders give nothing.
    EXPECT_EQ(q.GetMacroValue("$MODIFIED$FIELDS&VALUES"), "");
    EXPECT_EQ(q.GetMacroValue("$PRIMARYFIELDS&VALUES"), "");
    EXPECT_EQ(Expand("select [$FIELDS] from [$TABLENAME]"), "select * from orders");
}

TEST_F(ExpandTest, OnMacroAnswersFirst) {
    q.SQL().SetText("select [A]");
    q.MacroByName("A")->SetAsString("from-collection");
    std::vector<std::string> asked;
    // The handler is asked about each placeholder in the order it appears. Leaving useDefault as
    // it was lets "A" take its collection value, while setting it false makes the handler's value
    // stand for $TABLENAME.
    q.OnMacro = [&](TMySQLDatasetBase*, const std::string& name, std::string& value, bool& useDefault) {
        asked.push_back(name);
        if (name == "$TABLENAME") {
            value = "handled";
            useDefault = false;
        }
    };
    EXPECT_EQ(Expand("select [A] from [$TABLENAME]"), "select from-collection from handled");
    EXPECT_EQ(asked, (std::vector<std::string>{"A", "$TABLENAME"}));
}

// The type is set before the value so the value is read under that type; decimal and time texts,
// for example, stay as their exact text.
void Typed(TParam& p, TFieldType type, const Variant& value) {
    p.SetDataType(type);
    p.SetValue(value);
}

// The macro and the parameter differ only for strings, which a parameter quotes, and for null,
// where a macro gives nothing and a parameter gives NULL. Dates, times and memos are quoted in
// both, and blobs become hex.
TEST(MacroLiteralTest, EveryDataType) {
    TMySQLQuery q(nullptr);
    TDateTime stamp = EncodeDate(2024, 2, 29) + EncodeTime(7, 5, 9, 0);
    struct Case {
        const char* name;
        std::function<void(TParam&)> set;
        const char* asMacro;
        const char* asParameter;
    } cases[] = {
        {"string", [](TParam& p) { p.SetAsString("it's"); }, "it's", "'it's'"},
        {"integer", [](TParam& p) { p.SetAsInteger(-42); }, "-42", "-42"},
        {"smallint", [](TParam& p) { p.SetAsSmallInt(7); }, "7", "7"},
        // A large integer keeps all its digits (a 32-bit reading would change the value).
        {"largeint", [](TParam& p) { p.SetAsLargeInt(5000000000LL); }, "5000000000", "5000000000"},
        {"boolean", [](TParam& p) { p.SetAsBoolean(true); }, "1", "1"},
        {"false", [](TParam& p) { p.SetAsBoolean(false); }, "0", "0"},
        {"float", [](TParam& p) { p.SetAsFloat(1.5); }, "1.5", "1.5"},
        {"date", [&](TParam& p) { p.SetAsDate(stamp); }, "'2024-02-29'", "'2024-02-29'"},
        {"time", [&](TParam& p) { p.SetAsTime(stamp); }, "'07:05:09'", "'07:05:09'"},
        {"datetime", [&](TParam& p) { p.SetAsDateTime(stamp); }, "'2024-02-29 07:05:09'", "'2024-02-29 07:05:09'"},
        {"memo", [](TParam& p) { p.SetAsMemo("m"); }, "'m'", "'m'"},
        {"blob", [](TParam& p) { p.SetAsBlob(std::string("\x00\xab", 2)); }, "0x00AB", "0x00AB"},
        // An empty blob is a value, apart from NULL.
        {"empty blob", [](TParam& p) { p.SetAsBlob(""); }, "''", "''"},
        // Decimals, times with their sign and fraction, and unsigned 64-bit numbers go as
        // their exact text.
        {"decimal", [](TParam& p) { Typed(p, ftBCD, Variant("-123456789012345678901234567890.125")); },
         "-123456789012345678901234567890.125", "-123456789012345678901234567890.125"},
        {"decimal double", [](TParam& p) { Typed(p, ftBCD, Variant(0.1)); }, "0.1", "0.1"},
        {"negative time", [](TParam& p) { Typed(p, ftTime, Variant("-838:59:59.5")); }, "'-838:59:59.5'",
         "'-838:59:59.5'"},
        {"datetime text", [](TParam& p) { Typed(p, ftDateTime, Variant("2024-01-02 10:00:00.500001")); },
         "'2024-01-02 10:00:00.500001'", "'2024-01-02 10:00:00.500001'"},
        {"milliseconds", [&](TParam& p) { p.SetAsDateTime(stamp + EncodeTime(0, 0, 0, 250)); },
         "'2024-02-29 07:05:09.250'", "'2024-02-29 07:05:09.250'"},
        {"unsigned", [](TParam& p) { Typed(p, ftLargeint, Variant(18446744073709551615ULL)); }, "18446744073709551615",
         "18446744073709551615"},
        {"null", [](TParam& p) { p.Clear(); }, "", "NULL"},
    };
    // Each case creates untyped entries named "M" and "P" and clears them afterwards, so no type
    // or value carries over into the next case.
    for (const Case& c : cases) {
        TParam* macro = q.Macros().CreateParam(ftUnknown, "M", ptUnknown);
        TParam* param = q.Macros().CreateParam(ftUnknown, "P", ptInput);
        c.set(*macro);
        c.set(*param);
        EXPECT_EQ(q.GetMacroValue("M"), c.asMacro) << c.name;
        EXPECT_EQ(q.GetMacroValue("P"), c.asParameter) << c.name;
        q.Macros().Clear();
    }
}

TEST(MacroLiteralTest, HexAndQuoting) {
    EXPECT_EQ(TMySQLDatasetBase::HexStr(std::string("\x00\xab", 2)), "0x00AB");
    // An empty string gives NULL from HexStr, unlike an empty blob macro, which gives ''.
    EXPECT_EQ(TMySQLDatasetBase::HexStr(""), "NULL");
    // QuoteStr only wraps the text in quotes and leaves the inner quote as it is.
    EXPECT_EQ(TMySQLDatasetBase::QuoteStr("a'b"), "'a'b'");
    TMySQLQuery q(nullptr);
    EXPECT_EQ(q.QEscStr("a'b"), "'a'b'");  // no server, no escaping
    // Without a server an identifier comes back unchanged, without quoting, even when it holds a
    // space.
    EXPECT_EQ(q.FormatIdentifier("order items"), "order items");
}

}  // namespace
}  // namespace velmysql::test
