#include "velmysql/parser/script_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace velmysql {
namespace {

using Statements = std::vector<std::pair<int, std::string>>;

TScriptSettings ShellSettings(bool backslashEscapes = true) {
    TScriptSettings settings;
    settings.DelimiterLines = true;
    settings.KeepLayout = true;
    settings.BackslashEscapes = backslashEscapes;
    return settings;
}

// The statements of the whole text, as SplitScript cuts them.
Statements Whole(const std::string& text, TScriptSettings settings) {
    Statements got;
    SplitScript(text, settings, [&](const TScriptStatement& s) {
        got.emplace_back(s.Line, std::string(s.Text));
        return true;
    });
    return got;
}

// The same text handed to a reader line by line.
Statements ByLines(const std::string& text, const TScriptSettings& settings) {
    Statements got;
    TScriptReader reader(settings, [&](const TScriptStatement& s) {
        got.emplace_back(s.Line, std::string(s.Text));
        return true;
    });
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        EXPECT_TRUE(reader.AddLine(std::string_view(text).substr(start, end - start)));
        start = end + 1;
    }
    EXPECT_TRUE(reader.Finish());
    return got;
}

struct ReaderCase {
    std::string text;
    Statements statements;  // with their lines, as the whole text gives them
};

void PrintTo(const ReaderCase& c, std::ostream* os) { *os << '"' << c.text.substr(0, 120) << '"'; }

class ReaderMatchesWholeText : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(ReaderMatchesWholeText, StatementsAndLines) {
    const ReaderCase& c = GetParam();
    EXPECT_EQ(Whole(c.text, ShellSettings()), c.statements);
    EXPECT_EQ(ByLines(c.text, ShellSettings()), c.statements);
}

// A statement far longer than a terminal's, over many lines that each hold a ";" in a
// string, then a short one.
std::string LongStatement() {
    std::string text = "insert into t values\n";
    for (int i = 0; i < 5000; ++i) text += "('row " + std::to_string(i) + "; still in the string'),\n";
    text += "('last');\nselect 2;";
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, ReaderMatchesWholeText,
    ::testing::Values(
        ReaderCase{"select 1;\nselect\n 2;  select 3;\n\nselect 4", {{1, "select 1;"}, {2, "select\n 2;"}, {3, "select 3;"}, {5, "select 4"}}},
        // Delimiters inside strings, comments and names over several lines end nothing.
        ReaderCase{"select 'a;\nb;' as `x;\ny`;\n/* c;\n d; */ select 2 -- e;\n;",
                   {{1, "select 'a;\nb;' as `x;\ny`;"}, {5, "select 2 \n;"}}},
        // Executable comments are code; the delimiter inside one ends the statement.
        ReaderCase{"/*!40014 SET @x=1 */;\n/*!50001 CREATE VIEW v AS\n select 1 */;",
                   {{1, "/*!40014 SET @x=1 */;"}, {2, "/*!50001 CREATE VIEW v AS\n select 1 */;"}}},
        // A dump's routine between DELIMITER lines; the lines themselves are never sent.
        ReaderCase{"DELIMITER ;;\nCREATE PROCEDURE p()\nBEGIN\n  SELECT 1;\n  SELECT 2;\nEND ;;\nDELIMITER ;\nselect 3;",
                   {{2, "CREATE PROCEDURE p()\nBEGIN\n  SELECT 1;\n  SELECT 2;\nEND"}, {8, "select 3;"}}},
        ReaderCase{"delimiter //\nselect 1 //\ndelimiter ;\nselect 2;", {{2, "select 1"}, {4, "select 2;"}}},
        // After a statement on the same line DELIMITER is text, as in the whole script.
        ReaderCase{"select 1; delimiter //\nselect 2;", {{1, "select 1;"}, {1, "delimiter //\nselect 2;"}}},
        // "--" at a line end is a comment; the statement goes on on the next line.
        ReaderCase{"select 5 --\n- 2;\n--\nselect 1;", {{1, "select 5 \n- 2;"}, {4, "select 1;"}}},
        ReaderCase{"-- only\n# comments\n/* here */\n", {}},
        ReaderCase{LongStatement(), Whole(LongStatement(), ShellSettings())}));

// The handler's change of the backslash mode holds for the text after its statement,
// whether that text came with the same line or later.
TEST(ScriptReader, TakesTheBackslashModeFromTheHandler) {
    Statements got;
    TScriptReader reader(ShellSettings(), [&](const TScriptStatement& s) {
        got.emplace_back(s.Line, std::string(s.Text));
        if (s.Text.find("NO_BACKSLASH_ESCAPES") != std::string_view::npos) reader.Settings().BackslashEscapes = false;
        return true;
    });
    reader.AddLine("set sql_mode='NO_BACKSLASH_ESCAPES'; select 'C:\\' as p;");
    reader.AddLine("select 'D:\\' as q;");
    reader.Finish();
    EXPECT_EQ(got, (Statements{{1, "set sql_mode='NO_BACKSLASH_ESCAPES';"}, {1, "select 'C:\\' as p;"},
                               {2, "select 'D:\\' as q;"}}));
}

// Empty tells whether a statement has begun, so that a shell knows its own commands
// (which stand where no statement has begun) and its prompt.
TEST(ScriptReader, KnowsWhetherAStatementHasBegun) {
    struct Case {
        std::vector<std::string> lines;
        bool empty;
    };
    const Case cases[] = {
        {{}, true},
        {{"select 1"}, false},
        {{"select 1;"}, true},
        {{"select 1; select"}, false},
        {{"-- a comment", "# another", "/* a block */", ""}, true},
        {{"/* a block", "still */"}, true},
        {{"select 'a;"}, false},
        {{"delimiter ;;", "select 1;"}, false},
        {{"delimiter ;;", "select 1;;"}, true},
        {{"delimiter ;;"}, true},
        {{"/*!40101 set @a = 1 */"}, false},
    };
    for (const Case& c : cases) {
        int handed = 0;
        TScriptReader reader(ShellSettings(), [&](const TScriptStatement&) {
            ++handed;
            return true;
        });
        for (const std::string& line : c.lines) reader.AddLine(line);
        std::string joined;
        for (const std::string& line : c.lines) joined += line + "\n";
        EXPECT_EQ(reader.Empty(), c.empty) << joined;
        // Asking does not hand out what has no delimiter yet.
        EXPECT_EQ(handed, static_cast<int>(Whole(joined, ShellSettings()).size()) - (c.empty ? 0 : 1)) << joined;
    }
}

// Only the statement under way is kept: a script of any length is read in memory of the
// order of its longest statement.
TEST(ScriptReader, KeepsOnlyTheStatementUnderWay) {
    std::size_t count = 0, largest = 0;
    TScriptReader reader(ShellSettings(), [&](const TScriptStatement&) {
        ++count;
        return true;
    });
    const std::string row = "insert into t values (1, 'some text; with a delimiter'), (2, 'more');";
    for (int i = 0; i < 100000; ++i) {
        reader.AddLine(row);
        largest = std::max(largest, reader.Kept());
    }
    EXPECT_EQ(count, 100000u);
    // What stays after each line is the line feed after its delimiter.
    EXPECT_EQ(largest, 1u);
    reader.AddLine("select");
    EXPECT_EQ(reader.Kept(), 8u);
    reader.AddLine("1;");
    EXPECT_EQ(count, 100001u);
    EXPECT_EQ(reader.NextLine(), 100003);
}

// A false answer stops the reading at that statement; the ones after it are not handed
// out, neither by the line nor by Finish.
TEST(ScriptReader, StopsWhenTheHandlerSaysSo) {
    Statements got;
    TScriptReader reader(ShellSettings(), [&](const TScriptStatement& s) {
        got.emplace_back(s.Line, std::string(s.Text));
        return s.Text != "select 2;";
    });
    EXPECT_TRUE(reader.AddLine("select 1;"));
    EXPECT_FALSE(reader.AddLine("select 2; select 3;"));
    EXPECT_EQ(got, (Statements{{1, "select 1;"}, {2, "select 2;"}}));
}

// SplitScript tells where each statement ends and whether a delimiter ended it.
TEST(SplitScript, GivesEachStatementsEnd) {
    TScriptSettings settings = ShellSettings();
    std::vector<std::pair<std::size_t, bool>> ends;
    const std::string text = "select 1; select 2 ;\ndelimiter //\nselect 3 //\n select 4";
    SplitScript(text, settings, [&](const TScriptStatement& s) {
        ends.emplace_back(s.End, s.Delimited);
        return true;
    });
    EXPECT_EQ(ends, (std::vector<std::pair<std::size_t, bool>>{
                        {9, true}, {20, true}, {text.find("//\n select") + 2, true}, {text.size(), false}}));
}

}  // namespace
}  // namespace velmysql
