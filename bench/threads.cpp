// Worker threads against the private test server:
//
//   1. 200 short statements one after another on one connection (the server's own),
//      against the same 200 as statement jobs of TMySQLThreaded with 8 running at a time
//      (each job opens and closes a connection of its own); once with an insert of one
//      row, once with a statement that keeps the server busy for 5 ms.
//   2. The resident memory after 100 jobs run in sequence (ThreadWaitSQLFree) and after
//      10,000, to show that nothing grows with the number of jobs.
//
//   bench_threads [jobs-for-memory]   server from VELMYSQL_TEST_* (scripts/test-server env)

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench_server.h"
#include "velmysql/rtl/exception.h"
#include "velmysql/rtl/messages.h"
#include "velmysql/server/mysql_server.h"
#include "velmysql/threads/mysql_thread.h"
#include "velmysql/threads/mysql_threaded.h"

using namespace velmysql;
using namespace velbench;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

double ResidentMb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

std::string Statement(const std::string& kind, int i) {
    if (kind == "insert") return "insert into bench_threads values (" + std::to_string(i) + ")";
    return "do sleep(0.005)";
}

double Sequential(TMySQLServer& server, const std::string& kind, int count) {
    const Clock::time_point t0 = Clock::now();
    for (int i = 0; i < count; ++i) server.ExecSQL(Statement(kind, i));
    return Seconds(t0);
}

// Keeps Parallel jobs running until Count have ended.
double Parallel(TMySQLServer& server, const std::string& kind, int count, int parallel) {
    TMySQLThreaded threaded(nullptr);
    int started = 0, ended = 0, failed = 0;
    threaded.OnTask = [&](TObject*, int, int, const std::string&, bool&) { ended++; };
    threaded.OnError = [&](TObject*, int, int, const std::string& text, bool&) {
        if (failed++ == 0) std::fprintf(stderr, "job failed: %s\n", text.c_str());
        ended++;
    };
    const Clock::time_point t0 = Clock::now();
    while (ended < count) {
        while (started < count && started - ended < parallel) threaded.ExecSQL(&server, Statement(kind, started++));
        WaitAndProcessMessages(100);
    }
    const double wall = Seconds(t0);
    if (failed) std::fprintf(stderr, "%d of %d jobs failed\n", failed, count);
    return wall;
}

}  // namespace

int main(int argc, char** argv) {
    const int memoryJobs = argc > 1 ? std::atoi(argv[1]) : 10000;
    const Target t = TargetFromEnvironment();
    if (t.host.empty()) {
        std::fprintf(stderr, "bench_threads: no test server (eval \"$(scripts/test-server env DIR)\")\n");
        return 2;
    }
    try {
        TMySQLServer server(nullptr);
        ConnectDirect(server, t);
        server.ExecSQL("drop table if exists bench_threads");
        server.ExecSQL("create table bench_threads (n int)");

        std::printf("%-8s %12s %14s %8s\n", "kind", "sequential s", "8 parallel s", "ratio");
        for (const std::string kind : {"insert", "sleep5ms"}) {
            const double seq = Sequential(server, kind, 200);
            const double par = Parallel(server, kind, 200, 8);
            std::printf("%-8s %12.3f %14.3f %8.2f\n", kind.c_str(), seq, par, par / seq);
        }

        double after100 = 0;
        const Clock::time_point t0 = Clock::now();
        for (int i = 1; i <= memoryJobs; ++i) {
            if (!ThreadWaitSQLFree(&server, "do 1", 0)) std::fprintf(stderr, "job %d timed out\n", i);
            if (i == 100) after100 = ResidentMb();
        }
        const double afterAll = ResidentMb();
        std::printf("resident memory after 100 jobs: %.1f MB, after %d jobs: %.1f MB (%.1f s)\n", after100,
                    memoryJobs, afterAll, Seconds(t0));
        server.ExecSQL("drop table if exists bench_threads");
        std::printf("ratio rss after %d jobs / after 100: %.3f\n", memoryJobs, afterAll / after100);
    } catch (const Exception& e) {
        std::fprintf(stderr, "bench_threads: %s\n", e.Message().c_str());
        return 1;
    }
    return 0;
}
