// Posts 10,000 edits (one column changed, then Post) through a TMySQLQuery on a
// 10,000-row table, and sends the same 10,000 update statements through the driver
// directly on the same kind of connection (the library's own wire client, in clear).
// A third case collects the same edits with cached updates and sends them with
// ApplyUpdates. Each case runs in its own process on a freshly filled table; the cases
// alternate over several rounds (MyISAM: no log flush per statement to hide the client
// in) and the medians of the posting loop's wall time and
// client CPU seconds (user + system) are compared.
//
//   bench_post [rounds]   server from VELMYSQL_TEST_* (scripts/test-server env)

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "case_runner.h"
#include "velmysql/dataset/mysql_dataset.h"
#include "velmysql/db/field.h"
#include "velmysql/drivers/mysql_direct_driver.h"
#include "velmysql/rtl/exception.h"
#include "velmysql/server/mysql_server.h"

using namespace velmysql;
using namespace velbench;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRows = 10000;
constexpr const char* kPostTable = "bench_post";

double CpuSeconds() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// The statement the dataset writes for an edit of val in row id.
std::string Update(int id, int val) {
    return "update " + std::string(kPostTable) + " set val=" + std::to_string(val) + " where (id=" +
           std::to_string(id) + ")";
}

// The loop's wall and CPU seconds, in the line format SpawnCase reads.
struct Meter {
    Clock::time_point wall = Clock::now();
    double cpu = CpuSeconds();
    void Print(std::uint64_t statements) const {
        const double w = std::chrono::duration<double>(Clock::now() - wall).count();
        std::printf("%.6f %.6f 0 %llu 0\n", w, CpuSeconds() - cpu, static_cast<unsigned long long>(statements));
    }
};

// Every row was changed on the server; false (and said) otherwise.
bool AllChanged(const Target& t) {
    TMySQLDirect d;
    d.SetOptions(std::vector<std::string>{"ssl-mode=DISABLED"});
    MySQLConnectionHandle* h = d.Open(t.host, t.user, t.password, t.port, 0, t.database);
    MySQLResultHandle* r = d.OpenQuery(h, std::string("select count(*) from ") + kPostTable + " where val=id+7");
    MySQLRow row = d.RetrieveRow(r);
    const std::string changed = row && row[0] ? row[0] : "";
    d.CloseQuery(r);
    d.Close(h);
    if (changed == std::to_string(kRows)) return true;
    std::fprintf(stderr, "bench_post: %s rows changed on the server\n", changed.c_str());
    return false;
}

int RunCase(const std::string& name) try {
    const Target t = TargetFromEnvironment();
    if (name == "raw") {
        TMySQLDirect d;
        d.SetOptions(std::vector<std::string>{"ssl-mode=DISABLED"});
        MySQLConnectionHandle* h = d.Open(t.host, t.user, t.password, t.port, 0, t.database);
        // The rows are read first, as the dataset reads them when it opens.
        MySQLResultHandle* rows = d.OpenQuery(h, std::string("select * from ") + kPostTable + " order by id");
        while (d.RetrieveRow(rows) != nullptr) {
        }
        d.CloseQuery(rows);
        Meter m;
        for (int id = 1; id <= kRows; ++id) {
            MySQLResultHandle* r = d.OpenQuery(h, Update(id, id + 7));
            if (r != nullptr) d.CloseQuery(r);
        }
        m.Print(kRows);
        d.Close(h);
        return AllChanged(t) ? 0 : 1;
    }
    TMySQLServer server(nullptr);
    server.SetDriverKind(dtDirect);
    server.SetHost(t.host);
    server.SetPort(static_cast<std::uint16_t>(t.port));
    server.SetUserName(t.user);
    server.SetPassword(t.password);
    server.SetDatabaseName(t.database);
    server.SetParamsText("[direct]\nssl-mode=DISABLED");
    server.Connect();
    TMySQLQuery query(nullptr);
    query.SetServer(&server);
    query.SQL().SetText(std::string("select * from ") + kPostTable + " order by id");
    query.SetTableName(kPostTable);
    query.Open();
    query.SetCachedUpdates(name == "cached");
    TField* val = query.FieldByName("val");
    Meter m;
    for (int id = 1; !query.Eof(); ++id) {
        query.Edit();
        val->SetAsInteger(id + 7);
        query.Post();
        query.Next();
    }
    const std::string last = name == "cached" ? query.SQLCached().Line(kRows - 1) : query.LastStatement();
    if (name == "cached") query.ApplyUpdates();
    m.Print(kRows);
    if (last != Update(kRows, kRows + 7) + (name == "cached" ? ";" : "")) {
        std::fprintf(stderr, "bench_post: the dataset wrote %s\n", last.c_str());
        return 1;
    }
    return AllChanged(t) ? 0 : 1;
} catch (const Exception& e) {
    std::fprintf(stderr, "bench_post %s: %s\n", name.c_str(), e.Message().c_str());
    return 1;
}

bool FillTable(const Target& t) try {
    TMySQLDirect d;
    d.SetOptions(std::vector<std::string>{"ssl-mode=DISABLED"});
    MySQLConnectionHandle* h = d.Open(t.host, t.user, t.password, t.port, 0, t.database);
    const std::string table = kPostTable;
    for (const std::string& s :
         {"drop table if exists " + table,
          "create table " + table + " (id int not null primary key, name varchar(32) not null, val int not null, "
                                    "note varchar(100) null) engine=MyISAM",
          "insert into " + table + " select seq, concat('name-', seq), seq, repeat('n', seq % 100) from seq_1_to_" +
              std::to_string(kRows)}) {
        MySQLResultHandle* r = d.OpenQuery(h, s);
        if (r != nullptr) d.CloseQuery(r);
    }
    d.Close(h);
    return true;
} catch (const Exception& e) {
    std::fprintf(stderr, "bench_post: preparing the table: %s\n", e.Message().c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--case") == 0) return RunCase(argv[2]);
    const Target t = TargetFromEnvironment();
    if (t.host.empty()) {
        std::fprintf(stderr, "bench_post: no test server (eval \"$(scripts/test-server env DIR)\")\n");
        return 2;
    }
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::string self = SelfPath();
    const std::vector<std::string> cases{"dataset", "raw", "cached"};
    std::map<std::string, std::vector<Sample>> samples;
    for (int r = 0; r < rounds; ++r)
        for (std::size_t k = 0; k < cases.size(); ++k) {
            const std::string& name = cases[(k + static_cast<std::size_t>(r)) % cases.size()];
            Sample s;
            std::string check;
            if (!FillTable(t) || !SpawnCase(self, {"--case", name}, s, check)) {
                std::fprintf(stderr, "bench_post: case %s failed\n", name.c_str());
                return 1;
            }
            samples[name].push_back(s);
        }
    std::printf("%d edits of one int column on a %d-row table, direct driver without TLS; %d rounds, medians\n",
                kRows, kRows, rounds);
    std::printf("%-10s %10s %10s\n", "case", "wall s", "cpu s");
    std::map<std::string, Sample> m;
    for (const auto& name : cases) {
        m[name] = Median(samples[name]);
        std::printf("%-10s %10.3f %10.3f\n", name.c_str(), m[name].wall, m[name].cpu);
    }
    std::printf("ratio dataset/raw cpu:  %.2f (target at most 1.3)\n", m["dataset"].cpu / m["raw"].cpu);
    std::printf("ratio dataset/raw wall: %.2f (target at most 1.3)\n", m["dataset"].wall / m["raw"].wall);
    std::printf("ratio cached/dataset wall: %.2f (target at most 1.0)\n", m["cached"].wall / m["dataset"].wall);
    return 0;
}
