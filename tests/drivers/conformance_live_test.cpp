// The direct driver's facade against the client library on the same server: the same
// statements, in lockstep, through the two operation tables; everything the C API shows
// is written down per side and must agree. The statements are the ones that showed a
// difference: errors after the column descriptors, procedures, empty and long errors,
// counts after results, descriptors of computed columns.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "drivers_live.h"
#include "velmysql/drivers/mysql_base.h"

namespace velmysql {
namespace {

using testing::DriverKind;

// Text wraps a non-null C string in single quotes and writes a null pointer as NULL. That keeps an
// empty value ('') apart from an absent one (NULL) in the records.
std::string Text(const char* s) { return s != nullptr ? "'" + std::string(s) + "'" : "NULL"; }

// Describe flattens every member of a field descriptor into one line, so the two drivers'
// descriptors can be compared as plain strings. The seven lengths appear in the order name,
// org_name, table, org_table, db, catalog, def.
std::string Describe(const TMysql_FieldDef& f) {
    return "field " + Text(f.name) + " org_name=" + Text(f.org_name) + " table=" + Text(f.table) +
           " org_table=" + Text(f.org_table) + " db=" + Text(f.db) + " catalog=" + Text(f.catalog) +
           " def=" + Text(f.def) + " length=" + std::to_string(f.length) +
           " max_length=" + std::to_string(f.max_length) + " lengths=" + std::to_string(f.name_length) + "," +
           std::to_string(f.org_name_length) + "," + std::to_string(f.table_length) + "," +
           std::to_string(f.org_table_length) + "," + std::to_string(f.db_length) + "," +
           std::to_string(f.catalog_length) + "," + std::to_string(f.def_length) +
           " flags=" + std::to_string(f.flags) + " decimals=" + std::to_string(f.decimals) +
           " charsetnr=" + std::to_string(f.charsetnr) + " type=" + std::to_string(f.type);
}

class Conformance : public ::testing::Test {
protected:
    void SetUp() override {
        server_ = velmysql::testing::FindTestServer();
        if (server_ == nullptr) GTEST_SKIP() << "no test server (run scripts/test)";
        // The loop order puts the direct driver at sides_[0] and the client library at sides_[1].
        // The test body relies on this: it runs the shared setup only through sides_[0] and
        // records each statement first on the direct side.
        for (DriverKind kind : {DriverKind::Direct, DriverKind::Library}) {
            Side side;
            side.driver = velmysql::testing::MakeDriver(kind, *server_);
            const auto t = velmysql::testing::TargetFor(kind, *server_);
            // Several statements per text, so that a text's later results can be compared.
            side.handle = side.driver->Open(t.host, t.user, t.password, t.port, 65536, t.database);
            // A failed assertion ends SetUp before the side is pushed, so sides_ holds only sides
            // that opened a handle.
            ASSERT_NE(side.handle, nullptr);
            sides_.push_back(std::move(side));
        }
    }
    // Only pushed sides are closed; a skipped test leaves sides_ empty. Temporary tables made on a
    // connection go away with it.
    void TearDown() override {
        for (Side& s : sides_) s.driver->Close(s.handle);
    }

    // The unique_ptr owns the driver. The handle belongs to that driver and is closed through it
    // in TearDown.
    struct Side {
        std::unique_ptr<TMySQLBase> driver;
        MySQLConnectionHandle* handle = nullptr;
    };

    // What the C API shows of one statement text, one line per fact.
    std::vector<std::string> Record(Side& side, const std::string& sql, bool store) {
        const MySQLApiTable& api = side.driver->Api();
        MySQLConnectionHandle* h = side.handle;
        std::vector<std::string> out;
        // state records the connection-wide values after each step. The affected-row count is cast
        // to a signed 64-bit value, so the all-ones "no count" prints as -1 on both sides.
        auto state = [&](const std::string& what) {
            const char* info = api.mysql_info(h);
            out.push_back(what + " errno=" + std::to_string(api.mysql_errno(h)) + " sqlstate=" +
                          Text(api.mysql_sqlstate(h)) + " error=" + Text(api.mysql_error(h)) +
                          " affected=" + std::to_string(static_cast<std::int64_t>(api.mysql_affected_rows(h))) +
                          " insert_id=" + std::to_string(api.mysql_insert_id(h)) +
                          " warnings=" + std::to_string(api.mysql_warning_count(h)) + " info=" + Text(info) +
                          " more=" + std::to_string(static_cast<int>(api.mysql_more_results(h))));
        };
        const int q = api.mysql_real_query(h, sql.data(), static_cast<unsigned long>(sql.size()));
        // Query success is written as 0 or 1. After a failure only this one line is recorded, so
        // an empty or misspelled text compares errno, sqlstate, message and counters alone.
        state("query=" + std::to_string(q != 0));
        if (q != 0) return out;
        // Each round records the current result, or "no result", then advances with
        // mysql_next_result. A nonzero answer (-1 for no more results, positive for an error)
        // records the state once more and stops. Ten rounds is the cap.
        for (int round = 0; round < 10; ++round) {
            // The same text is recorded once with the whole result buffered and once read row by
            // row, so both fetch paths are compared.
            MySQLResultHandle* r = store ? api.mysql_store_result(h) : api.mysql_use_result(h);
            if (r != nullptr) {
                // Descriptors are recorded before any row is fetched.
                for (const TMysql_FieldDef* f = api.mysql_fetch_field(r); f != nullptr; f = api.mysql_fetch_field(r))
                    out.push_back(Describe(*f));
                const unsigned cols = api.mysql_num_fields(r);
                // Values are copied with their reported lengths, so embedded zero bytes survive,
                // and a NULL column prints as bare NULL rather than ''.
                while (MySQLRow row = api.mysql_fetch_row(r)) {
                    MySQLLengths lengths = api.mysql_fetch_lengths(r);
                    std::string line = "row";
                    for (unsigned i = 0; i < cols; ++i)
                        line += row[i] != nullptr ? " '" + std::string(row[i], lengths[i]) + "'" : " NULL";
                    out.push_back(line);
                }
                // This is read after all rows are fetched, so for a streamed result it counts the
                // rows actually read.
                out.push_back("rows=" + std::to_string(api.mysql_num_rows(r)));
                api.mysql_free_result(r);
            }
            // The state is taken after the result is freed, so counters reflect the statement and
            // not the open result.
            state(r != nullptr ? "result" : "no result");
            const int next = api.mysql_next_result(h);
            out.push_back("next=" + std::to_string(next));
            if (next != 0) {
                state("after next");
                break;
            }
        }
        return out;
    }

    const velmysql::testing::TestServer* server_ = nullptr;
    std::vector<Side> sides_;
};

TEST_F(Conformance, StatementsAgreeWithTheClientLibrary) {
    // Procedures live in the database that both sides connect to, so creating them on the direct
    // connection serves both.
    TMySQLBase& d = *sides_[0].driver;
    MySQLConnectionHandle* h = sides_[0].handle;
    // Each procedure is dropped first so that a leftover from an earlier run does not make the
    // create fail. These results are closed without being checked.
    for (const char* sql : {"drop procedure if exists conf_fail", "drop procedure if exists conf_rows",
                            "create procedure conf_fail() begin select 1; select cot(0); end",
                            "create procedure conf_rows() begin select 1 union all select 2; select 3; end"}) {
        MySQLResultHandle* r = d.OpenQuery(h, sql);
        d.CloseQuery(r);
    }
    // Then, so that both connections' last OK packet is alike (the insert's).
    for (Side& s : sides_) {
        // Each connection its own table of the same name, so inserts count alike.
        for (const char* sql : {"create temporary table conf_t (id int auto_increment primary key, v varchar(10), "
                                "d decimal(10,2), b blob)",
                                "insert into conf_t (v, d, b) values ('a', 1.5, 'x'), (null, null, null)"}) {
            MySQLResultHandle* r = s.driver->OpenQuery(s.handle, sql);
            s.driver->CloseQuery(r);
        }
    }
    // Among the texts are an empty one and a misspelled one padded to 156 characters ("selec "
    // plus 150 'q'), so empty and long error texts are both compared.
    const std::string statements[] = {
        "select cot(0)",
        "select (select 1 from seq_1_to_2 where s.seq > 0) from seq_1_to_3 s",
        "select -9223372036854775807 - cast(s.seq as signed) from seq_1_to_3 s",
        "call conf_fail()",
        "call conf_rows()",
        "select 1; select cot(0); select 3",
        "select 1; insert into conf_t (v) values ('m'); select 2",
        "",
        "selec " + std::string(150, 'q'),
        "select * from no_such_table_conf",
        "insert into conf_t (v) values ('x')",
        "check table conf_t",
        "select id, v, d, b, 1/3, 1.5, 2, 'text', now() is not null from conf_t order by id",
        "update conf_t set v = 'y' where id = 1",
        "do 1",
        "select cast('1x' as signed)",
        "show warnings",
        "set @conf_v = 'abc'",
        "select @conf_v, @conf_unset",
    };
    // Every statement runs twice per side, first streamed, then stored. The inserts and the update
    // change conf_t between passes, but both sides run the same sequence, so their tables stay
    // alike.
    for (bool store : {false, true}) {
        for (const std::string& sql : statements) {
            SCOPED_TRACE(sql + (store ? " (stored)" : " (used)"));
            const std::vector<std::string> direct = Record(sides_[0], sql, store);
            const std::vector<std::string> library = Record(sides_[1], sql, store);
            // Whole records are compared, so a failure shows the differing line together with the
            // trace naming the statement and the mode.
            EXPECT_EQ(direct, library);
        }
    }
    // Cleanup again goes through the direct side only. The EXPECTs above do not abort, so it runs
    // even after a mismatch.
    for (const char* sql : {"drop procedure conf_fail", "drop procedure conf_rows"}) {
        MySQLResultHandle* r = d.OpenQuery(h, sql);
        d.CloseQuery(r);
    }
}

}  // namespace
}  // namespace velmysql
