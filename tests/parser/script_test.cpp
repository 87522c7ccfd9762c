#include "velmysql/parser/script.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "velmysql/textutil/velstringlist.h"

namespace velmysql {
namespace {

std::vector<std::string> Lines(const TStrings& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.Count(); ++i) out.push_back(list.Strings(i));
    return out;
}

TStringList Script(const std::vector<std::string>& lines) {
    TStringList list;
    for (const std::string& l : lines) list.Add(l);
    return list;
}

struct SplitCase {
    std::vector<std::string> lines;
    std::vector<std::string> statements;
};

void PrintTo(const SplitCase& c, std::ostream* os) {
    for (const std::string& l : c.lines) *os << '"' << l << "\" ";
}

class ParseScriptSplits : public ::testing::TestWithParam<SplitCase> {};

TEST_P(ParseScriptSplits, Statements) {
    TStringList list = Script(GetParam().lines);
    ParseScript(list, false);
    EXPECT_EQ(Lines(list), GetParam().statements);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseScriptSplits,
    ::testing::Values(
        SplitCase{{"select 1; select 2"}, {"select 1;", "select 2"}},
        SplitCase{{"select 1;;"}, {"select 1;", ";"}},
        SplitCase{{"select 1;; select 2;"}, {"select 1;", ";", "select 2;"}},
        SplitCase{{"  ", "-- only comments ;", "/* a ; block */", "# hash;", "\t"}, {}},
        SplitCase{{}, {}},
        // Semicolons inside a string, a backquoted name, a bracket and a comment split
        // nothing; the comment goes, the others stay as written.
        SplitCase{{"insert into t values('a;b', \"c;d\");", "select `x;y`, [m;n] from t -- no; split",
                   "where a = 1 /* ; */;"},
                  {"insert into t values('a;b', \"c;d\");", "select `x;y`, [m;n] from t  where a = 1 ;"}},
        SplitCase{{"select 1 # note", "from t"}, {"select 1  from t"}},
        // A removed comment leaves a blank, so that the tokens around it stay apart.
        SplitCase{{"a/*x*/b"}, {"a b"}},
        SplitCase{{"a/*x*/ b"}, {"a b"}},
        SplitCase{{"a /*x*/b"}, {"a b"}},
        SplitCase{{"select\t1"}, {"select 1"}},
        // A run of blanks after a token is one blank; every line feed is one more.
        SplitCase{{"a   b\t\t c"}, {"a b c"}},
        SplitCase{{"a", "", "", "b"}, {"a   b"}},
        // A string runs over line breaks, which are part of its value.
        SplitCase{{"select 'abc;", "def'; x"}, {"select 'abc;\r\ndef';", "x"}},
        // A stray comment end is not a comment: the server is told what was written.
        SplitCase{{"a */ b;"}, {"a */ b;"}},
        // Bytes 128 to 255 are copied as they are.
        SplitCase{{"select '\xE9t\xE9'; select \xFF"}, {"select '\xE9t\xE9';", "select \xFF"}}));

// The splitting rules written out plainly over each token's Text, for comparison with
// ParseScript on inputs where the token boundaries are easy to get wrong.
std::vector<std::string> ReferenceSplit(const std::string& text) {
    TBasicParser p(text);
    ConfigureScriptParser(p);
    std::vector<std::string> out;
    std::string pieces;
    for (;;) {
        const TTokenProps& t = p.NextToken(false);
        if (t.Kind == ttLineComment || t.Kind == ttBlockComment) {
            if (!pieces.empty() && pieces.back() != ' ') pieces += ' ';
            continue;
        }
        pieces += t.Text;
        // A line break's text is one blank for one character, like every other token's
        // text is its characters.
        const std::size_t after = static_cast<std::size_t>(t.Position) + t.Text.size();
        if (after < text.size() && (text[after] == ' ' || text[after] == '\t')) pieces += ' ';
        if (t.Kind == ttDelimiter || t.Kind == ttEnd) {
            std::size_t b = 0, e = pieces.size();
            while (b < e && static_cast<unsigned char>(pieces[b]) <= 32) ++b;
            while (e > b && static_cast<unsigned char>(pieces[e - 1]) <= 32) --e;
            if (e > b) out.push_back(pieces.substr(b, e - b));
            pieces.clear();
        }
        if (t.Kind == ttEnd) return out;
    }
}

TEST(ParseScript, MatchesThePlainRulesOnTrickyScripts) {
    const std::string longName(300, 'n');
    const std::vector<std::string> scripts = {
        "select 1 ;select 2\t;\tselect 3 ; ",
        ";;; ;\t;",
        "a;/*c*/;b/*c*/ ;c /*c*/;d -- c\n;e # c;\n;",
        "\x01\x02select\x01 1\x1f;\x7f;\x1f",
        "select 'unterminated; \r\n  'x'; \"a\\\"b;\" ; 'a\\\\'; 'it''s;'",
        "/*!40101 SET a=1 */;/*M!100100 x*/y;/*!1 ; */ z;a/*!*/b",
        "select `back;quoted` , `open; to the end",
        "[a;b] [open; x ] ;[ ; ]",
        "/* open block ; to the end",
        "a */ b; c*/d;",
        "--x; -- y;\n--\tz; -- ",
        "0x1F;0x;0X1F; 1.5d;1e+5-3; :p1 ; : p;",
        "select\t\t1 \t from\r\n\r\n t\r\r;\n\n",
        std::string("select 1;\0select 2;", 19),
        "insert into `" + longName + "` values ('" + longName + "');select '" + longName + "'",
        "select 1; select 1; select 2; select 1;",
        "",
        " \r\n\t",
    };
    for (const std::string& script : scripts) {
        TStringList list;
        list.SetText(script);
        const std::string text = list.Text();
        ParseScript(list, false);
        EXPECT_EQ(Lines(list), ReferenceSplit(text)) << "script: " << script;
    }
}

// Scripts as the server and the mariadb client read them, through SplitScript: every
// comment form, executable comments, both backslash modes and DELIMITER lines. Each
// statement with the line it starts on.
struct ScriptCase {
    const char* text;
    bool backslashEscapes;
    bool delimiterLines;
    std::vector<std::pair<int, std::string>> statements;
    bool keepLayout = false;
};

void PrintTo(const ScriptCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class SplitScriptCases : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(SplitScriptCases, Statements) {
    const ScriptCase& c = GetParam();
    TScriptSettings settings;
    settings.BackslashEscapes = c.backslashEscapes;
    settings.DelimiterLines = c.delimiterLines;
    settings.KeepLayout = c.keepLayout;
    std::vector<std::pair<int, std::string>> got;
    EXPECT_TRUE(SplitScript(c.text, settings, [&](const TScriptStatement& s) {
        got.emplace_back(s.Line, std::string(s.Text));
        return true;
    }));
    EXPECT_EQ(got, c.statements);
}

INSTANTIATE_TEST_SUITE_P(
    Comments, SplitScriptCases,
    ::testing::Values(
        // "--" before a line break, the end of the text or a blank is a comment; before
        // a letter or a digit it is two minus signs.
        ScriptCase{"--\nselect 1;", true, false, {{2, "select 1;"}}},
        ScriptCase{"select 5 --\n- 2;", true, false, {{1, "select 5  - 2;"}}},
        ScriptCase{"select 1 --", true, false, {{1, "select 1"}}},
        ScriptCase{"select 1 -- a; select 2\n, 3;", true, false, {{1, "select 1  , 3;"}}},
        ScriptCase{"select 5 --1;", true, false, {{1, "select 5 --1;"}}},
        ScriptCase{"select 5 --x;", true, false, {{1, "select 5 --x;"}}},
        ScriptCase{"select 1 # c; x\n, 2;", true, false, {{1, "select 1  , 2;"}}},
        ScriptCase{"select '#', '-- ', '/*';", true, false, {{1, "select '#', '-- ', '/*';"}}},
        ScriptCase{"/* a; */ select /* b */1;", true, false, {{1, "select 1;"}}},
        // Executable comments are code, with or without a version, and their quotes
        // are strings.
        ScriptCase{"select /*! 7 + */ 1;", true, false, {{1, "select /*! 7 + */ 1;"}}},
        ScriptCase{"/*!40014 SET FOREIGN_KEY_CHECKS=0 */;\n/*!50001 CREATE VIEW `v1` AS SELECT\n 1 AS `id` */;",
                   true, false,
                   {{1, "/*!40014 SET FOREIGN_KEY_CHECKS=0 */;"},
                    {2, "/*!50001 CREATE VIEW `v1` AS SELECT  1 AS `id` */;"}}},
        ScriptCase{"select 1 /*M!100100 + 1 */, /*!99999 'a;*/' */ 2;", true, false,
                   {{1, "select 1 /*M!100100 + 1 */, /*!99999 'a;*/' */ 2;"}}},
        ScriptCase{"/*M!999999\\- enable the sandbox mode */ \nselect 1;", true, false,
                   {{1, "/*M!999999\\- enable the sandbox mode */  select 1;"}}},
        // The delimiter inside an executable comment ends the statement, as in the
        // mariadb client (the server then reports the broken statement).
        ScriptCase{"select 1 /*! ; select 2 */;", true, false, {{1, "select 1 /*! ;"}, {1, "select 2 */;"}}},
        ScriptCase{"a/*x*/b;", true, false, {{1, "a b;"}}},
        ScriptCase{"select 'a;\nb';\nselect 2;", true, false, {{1, "select 'a;\nb';"}, {3, "select 2;"}}},
        ScriptCase{"select 1;\n\nselect\n2;\n/* c\n*/ select 3;", true, false,
                   {{1, "select 1;"}, {3, "select 2;"}, {6, "select 3;"}}}));

INSTANTIATE_TEST_SUITE_P(
    EscapeModes, SplitScriptCases,
    ::testing::Values(
        ScriptCase{R"(select 'C:\' as p; select 'x' as q;)", false, false,
                   {{1, R"(select 'C:\' as p;)"}, {1, "select 'x' as q;"}}},
        ScriptCase{R"(select 'C:\' as p; select 'x' as q;)", true, false,
                   {{1, R"(select 'C:\' as p; select 'x' as q;)"}}},
        ScriptCase{R"(select 'a\\'; select "b\"; c";)", true, false,
                   {{1, R"(select 'a\\';)"}, {1, R"(select "b\"; c";)"}}},
        ScriptCase{R"(select 'a\\'; select "b\"; c";)", false, false,
                   {{1, R"(select 'a\\';)"}, {1, R"(select "b\";)"}, {1, R"(c";)"}}}));

INSTANTIATE_TEST_SUITE_P(
    Delimiters, SplitScriptCases,
    ::testing::Values(
        ScriptCase{"delimiter //\ncreate procedure p() begin select 1; end//\ndelimiter ;\nselect 2;", true, true,
                   {{2, "create procedure p() begin select 1; end"}, {4, "select 2;"}}},
        // A trigger as mariadb-dump writes it.
        ScriptCase{"DELIMITER ;;\n/*!50003 CREATE*/ /*!50003 TRIGGER t BEFORE INSERT ON p FOR EACH ROW BEGIN "
                   "SET NEW.a = ';'; END \n*/;;\nDELIMITER ;\nselect 1;",
                   true, true,
                   {{2, "/*!50003 CREATE*/ /*!50003 TRIGGER t BEFORE INSERT ON p FOR EACH ROW BEGIN SET NEW.a = "
                        "';'; END  */"},
                    {5, "select 1;"}}},
        ScriptCase{"  DeLiMiTeR $$\nselect 1$$select 2 $$", true, true, {{2, "select 1"}, {2, "select 2"}}},
        ScriptCase{"delimiter ';;' ignored\nselect 1;;", true, true, {{2, "select 1"}}},
        ScriptCase{"delimiter\t// extra words\r\nselect 2//", true, true, {{2, "select 2"}}},
        ScriptCase{"delimiter //\nselect 'a//b', \"c//\" -- x //\n//", true, true, {{2, "select 'a//b', \"c//\""}}},
        ScriptCase{"select 1; -- c\n/* d */\ndelimiter //\nselect 2//", true, true,
                   {{1, "select 1;"}, {4, "select 2"}}},
        // Not a DELIMITER line: inside a statement, after other text on the line, without
        // an argument, or a longer word. The text goes to the server, which refuses it.
        ScriptCase{"select 1\ndelimiter //\n;", true, true, {{1, "select 1 delimiter // ;"}}},
        ScriptCase{"select 1; delimiter //\nselect 2//;", true, true,
                   {{1, "select 1;"}, {1, "delimiter // select 2//;"}}},
        ScriptCase{"/* c */ delimiter //\nselect 2//;", true, true, {{1, "delimiter // select 2//;"}}},
        ScriptCase{"delimiter\nselect 2;", true, true, {{1, "delimiter select 2;"}}},
        ScriptCase{"delimiterx //\nselect 2;", true, true, {{1, "delimiterx // select 2;"}}},
        // Without the option a DELIMITER line is text, as it always was.
        ScriptCase{"delimiter //\nselect 1;", true, false, {{1, "delimiter // select 1;"}}}));

// Keeping the layout, a statement is sent as the mariadb client sends it (these are the
// routine bodies the client stored on the test server): line breaks, blanks and tabs
// stay, a line comment goes up to its line break, a block comment goes with one blank
// in its place before anything but a blank.
INSTANTIATE_TEST_SUITE_P(
    Layout, SplitScriptCases,
    ::testing::Values(
        ScriptCase{"delimiter ;;\ncreate procedure pb()\nbegin\n    select 1; -- line comment\n"
                   "    /* block */ select   2;   # hash\n\tselect '-- not', \"/* not */\";\nend ;;\ndelimiter ;\n",
                   true, true,
                   {{2, "create procedure pb()\nbegin\n    select 1; \n     select   2;   \n"
                        "\tselect '-- not', \"/* not */\";\nend"}},
                   true},
        ScriptCase{"delimiter ;;\nbegin\nselect 1 /* c */  + 2, 3/* d */+4, 5 /* e */;  -- x\nselect 6 # y\n;\nend ;;",
                   true, true, {{2, "begin\nselect 1   + 2, 3 +4, 5  ;  \nselect 6 \n;\nend"}}, true},
        ScriptCase{"-- two\r\ninsert into t values (1) ;\r\n/* then */ update t\r\n  set a = 'x;\r\ny';  ", true, false,
                   {{2, "insert into t values (1) ;"}, {3, "update t\r\n  set a = 'x;\r\ny';"}}, true},
        ScriptCase{"select /*!40101 1, */ 2 -- z\n;", true, false, {{1, "select /*!40101 1, */ 2 \n;"}}, true}));

// The delimiter in force at the end stays in the settings, so a script read in pieces
// goes on with it; the callback's change of the backslash mode holds for the rest.
TEST(SplitScript, CarriesItsStateAcrossCallsAndStatements) {
    TScriptSettings settings;
    settings.DelimiterLines = true;
    std::vector<std::string> got;
    auto collect = [&](const TScriptStatement& s) {
        got.emplace_back(s.Text);
        return true;
    };
    SplitScript("delimiter ;;\nselect 1;;", settings, collect);
    EXPECT_EQ(settings.Delimiter, ";;");
    SplitScript("select 2; select 3;;\ndelimiter ;\n", settings, collect);
    EXPECT_EQ(settings.Delimiter, ";");
    EXPECT_EQ(got, (std::vector<std::string>{"select 1", "select 2; select 3"}));

    got.clear();
    TScriptSettings session;
    SplitScript(R"(set sql_mode='NO_BACKSLASH_ESCAPES'; select 'C:\'; select 2;)", session,
                [&](const TScriptStatement& s) {
                    got.emplace_back(s.Text);
                    if (s.Text.find("NO_BACKSLASH_ESCAPES") != std::string_view::npos) session.BackslashEscapes = false;
                    return true;
                });
    EXPECT_EQ(got, (std::vector<std::string>{"set sql_mode='NO_BACKSLASH_ESCAPES';", R"(select 'C:\';)", "select 2;"}));

    // A false answer stops the reading.
    got.clear();
    EXPECT_FALSE(SplitScript("select 1; select 2; select 3;", session, [&](const TScriptStatement& s) {
        got.emplace_back(s.Text);
        return got.size() < 2;
    }));
    EXPECT_EQ(got, (std::vector<std::string>{"select 1;", "select 2;"}));
}

TEST(ParseScript, TakesTheSettings) {
    TStringList list;
    list.SetText("delimiter //\nselect 'C:\\'//\ndelimiter ;\nselect 2;");
    TScriptSettings settings;
    settings.BackslashEscapes = false;
    settings.DelimiterLines = true;
    ParseScript(list, false, settings);
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"select 'C:\\'", "select 2;"}));
}

// The statements go into the list through its own rules: a sorted list sorts them and
// drops duplicates, a list with its own line separator is read through its own text.
TEST(ParseScript, FollowsTheTargetListsRules) {
    TStringList sorted;
    sorted.SetText("select 2; select 1;\r\nselect 2; delete from t;");
    sorted.SetSorted(true);
    ParseScript(sorted, false);
    EXPECT_EQ(Lines(sorted), (std::vector<std::string>{"delete from t;", "select 1;", "select 2;"}));

    TStringList strict;
    strict.SetDuplicates(dupError);
    strict.SetSorted(true);
    strict.Add("a; a;");
    EXPECT_THROW(ParseScript(strict, false), EStringListError);
    EXPECT_EQ(strict.UpdateCount(), 0);

    TVelStringList separated;
    separated.SetLineSeparator("|");
    separated.Add("select 1 -- note");
    separated.Add("; select 2;");
    ParseScript(separated, false);
    // Joined by "|", the line comment runs over the rest of the text.
    EXPECT_EQ(Lines(separated), (std::vector<std::string>{"select 1"}));
}

TEST(ParseScript, WholeKeepsTheTextAsOneLine) {
    TStringList list = Script({"a", "b"});
    ParseScript(list, true);
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"a\r\nb\r\n"}));
    TStringList empty;
    ParseScript(empty, true);
    EXPECT_EQ(Lines(empty), (std::vector<std::string>{""}));
}

// The statements replace the list's lines in one change bracket.
TEST(ParseScript, ReportsOneChange) {
    TStringList list = Script({"a;", "b;"});
    int changes = 0;
    list.SetOnChange([&](TStrings&) { ++changes; });
    ParseScript(list, false);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"a;", "b;"}));
}

struct TypeCase {
    const char* script;
    const char* type;
};

TEST(GetScriptType, Kinds) {
    const std::vector<TypeCase> cases = {
        {"", "NONE"},
        {"select 1", "SELECT"},
        {"select 1;", "SELECT"},
        {"SeLeCt 1", "SELECT"},
        {"delete from t", "DELETE"},
        {"insert into t values (1)", "INSERT"},
        {"replace into t values (1)", "REPLACE"},
        {"load data infile 'x' into table t", "LOAD"},
        {"update t set a=1", "UPDATE"},
        {"insert into t values(1); select 1", "SCRIPT"},
        {"select 1; select 2", "SCRIPT"},
        {"create table t (a int)", "SCRIPT"},
        {"set @a = 1", "SCRIPT"},
        {"drop table t", "SCRIPT"},
        {"show tables", "NONE"},
        {"show tables; update t set a=1", "UPDATE"},
        {"show tables; show tables", "NONE"},
        {"-- leading\nselect 1", "SELECT"},
        {"/* leading */ select 1", "SELECT"},
        {"(select 1)", "SELECT"},
        {"`select` 1", "NONE"},
        // Any later statement that begins with a word, even an unknown one, makes it a script.
        {"select 1; `x`", "SCRIPT"},
        {"select 1; show tables", "SCRIPT"},
        {"select ';'; ;", "SELECT"},
        {"'select'; select 1", "SELECT"},
        {"select 'a\nupdate", "SELECT"},
        // Executable comments are code.
        {"/*!40014 SET FOREIGN_KEY_CHECKS=0 */; select 1", "SCRIPT"},
        {"/*!40101 select 1 */", "SELECT"},
    };
    for (const TypeCase& c : cases) {
        TStringList list;
        list.SetText(c.script);
        EXPECT_EQ(GetScriptType(list), c.type) << c.script;
    }
}

TEST(GetScriptType, FollowsTheBackslashMode) {
    TStringList list;
    list.SetText("select 'C:\\'; update t set a = 1");
    EXPECT_EQ(GetScriptType(list, true), "SELECT");
    EXPECT_EQ(GetScriptType(list, false), "SCRIPT");
}

}  // namespace
}  // namespace velmysql
