// Text through every driver: stored exactly as written (the bytes the mariadb command-line
// client stores for the same literal), and escaped for the connection each statement runs
// on, its character set and its sql_mode, so that no value can leave its literal.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "drivers_live.h"
#include "velmysql/drivers/mysql_base.h"

namespace velmysql {
namespace {

using testing::AllRows;
using testing::DriverKind;
using testing::Exec;
using testing::RaisedMySQLError;
using TextFidelity = testing::LiveDriverTest;

std::string Hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

std::string Literal(TMySQLBase& d, MySQLConnectionHandle* h, std::string_view value) {
    return "'" + d.EscapeStr(h, value) + "'";
}

// Runs statements through the mariadb command-line client as the test user; false when
// it could not run them.
bool MariadbClient(const testing::TestServer& s, const std::string& sql) {
    const std::string path = s.workDir + "/text_live_cli.sql";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    std::fwrite(sql.data(), 1, sql.size(), f);
    std::fclose(f);
    const std::string command = "mariadb --no-defaults --default-character-set=utf8mb4 --protocol=tcp -h" + s.host +
                                " -P" + std::to_string(s.port) + " -u" + s.user + " -p" + s.password + " " +
                                s.database + " < " + path;
    return std::system(command.c_str()) == 0;
}

TEST_P(TextFidelity, ConnectionsSpeakUtf8mb4) {
    TMySQLBase& d = *driver_;
    auto rows = AllRows(d, conn_,
                        "select @@character_set_client, @@character_set_connection, @@character_set_results");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (testing::Row{"utf8mb4", "utf8mb4", "utf8mb4"}));
    EXPECT_EQ(d.CharacterSetName(conn_), "utf8mb4");

    // Named in the options, another set; a name no client knows, or a key that only looks
    // like the setting, refuses to connect instead of speaking something else.
    std::unique_ptr<TMySQLBase> other = testing::MakeDriver(kind(), *server_);
    std::vector<std::string> lines = other->OptionLines();
    lines.push_back("default-character-set=latin1");
    other->SetOptions(lines);
    MySQLConnectionHandle* h = other->Open(target_.host, target_.user, target_.password, target_.port, 0,
                                           target_.database);
    rows = AllRows(*other, h, "select @@character_set_client, @@character_set_results");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (testing::Row{"latin1", "latin1"}));
    other->Close(h);
    for (const char* line : {"default-character-set=utf8mb5", "default-character-set=ucs2", "charset=gbk"}) {
        std::vector<std::string> bad = testing::MakeDriver(kind(), *server_)->OptionLines();
        bad.push_back(line);
        auto refusing = testing::MakeDriver(kind(), *server_);
        refusing->SetOptions(bad);
        EMySQLError e = RaisedMySQLError([&] {
            refusing->Open(target_.host, target_.user, target_.password, target_.port, 0, target_.database);
        });
        EXPECT_EQ(e.ErrorCode(), 2019) << line << ": " << e.Message();
    }
}

TEST_P(TextFidelity, TextsAreStoredAsWritten) {
    TMySQLBase& d = *driver_;
    Exec(d, conn_, "drop table if exists drv_text");
    Exec(d, conn_, "create table drv_text (id int primary key, txt varchar(40) character set utf8mb4, bin varbinary(40))");
    const struct {
        const char* name;
        std::string value;
        bool text;  // also valid UTF-8 for the text column
    } cases[] = {
        {"ASCII", "plain text", true},
        {"Latin-1 letters", "Gr\xc3\xbc\xc3\x9f\x65, \xc3\x86r\xc3\xb8", true},
        {"CJK", "\xe6\x9d\xb1\xe4\xba\xac", true},
        {"emoji", "\xf0\x9f\x98\x80", true},
        {"quotes and backslashes", "it's \"q\" \\ \\' \\\\ end", true},
        {"zero byte", std::string("a\0b", 3), true},
        {"control-Z", "\x1a", true},
        {"empty", "", true},
        {"lone 0x80", "\x80", false},
        {"every byte", [] {
             std::string all;
             for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
             return all.substr(0, 40);
         }(), false},
    };
    int id = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ++id;
        Exec(d, conn_, "insert into drv_text values (" + std::to_string(id) + ", " +
                           (c.text ? Literal(d, conn_, c.value) : "NULL") + ", " + Literal(d, conn_, c.value) + ")");
        auto rows = AllRows(d, conn_, "select hex(txt), hex(bin), txt, bin from drv_text where id = " + std::to_string(id));
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0][1], Hex(c.value));
        EXPECT_EQ(rows[0][3], c.value);
        if (c.text) {
            EXPECT_EQ(rows[0][0], Hex(c.value));
            EXPECT_EQ(rows[0][2], c.value);
        }
    }

    // What the mariadb client stores for the same literals (the embedded server is this
    // process's own and has no client to ask).
    if (kind() == DriverKind::Embedded) return;
    Exec(d, conn_, "drop table if exists drv_text_cli");
    Exec(d, conn_, "create table drv_text_cli (id int primary key, txt varchar(40) character set utf8mb4)");
    ASSERT_TRUE(MariadbClient(*server_,
                              "insert into drv_text_cli values (2, 'Gr\xc3\xbc\xc3\x9f\x65, \xc3\x86r\xc3\xb8'), "
                              "(3, '\xe6\x9d\xb1\xe4\xba\xac'), (4, '\xf0\x9f\x98\x80');\n"));
    // Stored alike, and read back through this driver as the very bytes.
    auto rows = AllRows(d, conn_,
                        "select c.id, hex(c.txt) = hex(t.txt), c.txt from drv_text_cli c join drv_text t using (id) "
                        "order by id");
    EXPECT_EQ(rows, (std::vector<testing::Row>{{"2", "1", cases[1].value},
                                               {"3", "1", cases[2].value},
                                               {"4", "1", cases[3].value}}));
    Exec(d, conn_, "drop table drv_text_cli");
    Exec(d, conn_, "drop table drv_text");
}

// Values built to leave their literal where a byte-by-byte escape meets a multibyte
// character set: a lead byte before a quote becomes one character with the backslash that
// was meant to escape the quote.
TEST_P(TextFidelity, MultibyteLeadBytesNeverFreeAQuote) {
    TMySQLBase& d = *driver_;
    const struct {
        const char* charset;
        char lead;
    } sets[] = {{"gbk", '\xbf'}, {"big5", '\xa4'}, {"sjis", '\x95'}, {"cp932", '\x95'}};
    for (const auto& set : sets) {
        for (bool byStatement : {true, false}) {
            SCOPED_TRACE(std::string(set.charset) + (byStatement ? " by SET NAMES" : " asked at connect"));
            // Either the session is switched by a statement, or the connection asks for the
            // set at login (as a server whose default is that set gives every client).
            std::unique_ptr<TMySQLBase> own;
            TMySQLBase* drv = &d;
            MySQLConnectionHandle* h = conn_;
            if (byStatement) {
                Exec(d, h, std::string("set names ") + set.charset);
            } else {
                own = testing::MakeDriver(kind(), *server_);
                std::vector<std::string> lines = own->OptionLines();
                lines.push_back(std::string("default-character-set=") + set.charset);
                own->SetOptions(lines);
                h = own->Open(target_.host, target_.user, target_.password, target_.port, 0, target_.database);
                drv = own.get();
            }
            EXPECT_EQ(drv->CharacterSetName(h), set.charset);
            Exec(*drv, h, "drop table if exists drv_inject");
            Exec(*drv, h, "create table drv_inject (id int primary key, note varbinary(64), other varchar(10))");
            Exec(*drv, h, "insert into drv_inject values (1, 'keep', 'a'), (2, 'keep', 'b')");
            const std::string lead(1, set.lead);
            const std::string values[] = {
                lead + "', other = 'pwn', note = '",
                lead + "\\', other = 'pwn' #",
                lead + "' or 1=1 -- ",
                lead,
                lead + "\\",
                lead + "\n" + lead + "\\" + lead + "'",
                std::string("\0'\x1a\"", 4) + lead,
            };
            for (const std::string& v : values) {
                SCOPED_TRACE(::testing::PrintToString(v));
                Exec(*drv, h, "update drv_inject set note = " + Literal(*drv, h, v) + " where id = 1");
                auto rows = AllRows(*drv, h, "select id, hex(note), other from drv_inject order by id");
                EXPECT_EQ(rows, (std::vector<testing::Row>{{"1", Hex(v), "a"}, {"2", Hex("keep"), "b"}}));
                rows = AllRows(*drv, h, "select id from drv_inject where note = " + Literal(*drv, h, v));
                EXPECT_EQ(rows, (std::vector<testing::Row>{{"1"}}));
            }
            Exec(*drv, h, "drop table drv_inject");
            if (own) own->Close(h);
            else Exec(d, h, "set names utf8mb4");
        }
    }
    EXPECT_EQ(d.CharacterSetName(conn_), "utf8mb4");
}

// NO_BACKSLASH_ESCAPES on one connection only: each value is escaped for the connection its
// statement runs on, and the two escapes differ.
TEST_P(TextFidelity, EscapingFollowsEachConnectionsSqlMode) {
    TMySQLBase& d = *driver_;
    MySQLConnectionHandle* plain = Connect();
    Exec(d, conn_, "set session sql_mode = concat(@@sql_mode, ',NO_BACKSLASH_ESCAPES')");
    Exec(d, conn_, "drop table if exists drv_modes");
    Exec(d, conn_, "create table drv_modes (id int primary key, note varchar(64), other varchar(10))");
    Exec(d, conn_, "insert into drv_modes values (1, 'keep', 'a'), (2, 'keep', 'b')");
    const std::string values[] = {"\\', other = 'pwn' #", "C:\\", "\\\\'", "'", std::string("a\0\\b", 4), "\\Z"};
    for (const std::string& v : values) {
        SCOPED_TRACE(::testing::PrintToString(v));
        EXPECT_NE(d.EscapeStr(conn_, v), d.EscapeStr(plain, v));
        for (MySQLConnectionHandle* h : {conn_, plain}) {
            Exec(d, h, "update drv_modes set note = " + Literal(d, h, v) + " where id = 1");
            auto rows = AllRows(d, h, "select id, note, other from drv_modes order by id");
            EXPECT_EQ(rows, (std::vector<testing::Row>{{"1", v, "a"}, {"2", "keep", "b"}}));
        }
    }
    Exec(d, conn_, "drop table drv_modes");
    d.Close(plain);
}

std::string ParamName(const ::testing::TestParamInfo<DriverKind>& info) { return testing::KindName(info.param); }

INSTANTIATE_TEST_SUITE_P(Drivers, TextFidelity,
                         ::testing::Values(DriverKind::Direct, DriverKind::Library, DriverKind::Embedded), ParamName);

}  // namespace
}  // namespace velmysql
