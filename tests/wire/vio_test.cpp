// The transport: opening, failures and their texts, the pipe stand-in, time-outs.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "fake_server.h"
#include "velmysql/wire/mysql_vio.h"

using namespace velmysql;
using namespace velmysql::testing;

namespace {
// A loopback port nobody listens on.
int closedPort() {
    // The address is zeroed, so its port is 0 and bind lets the kernel pick a free loopback port.
    // The socket is closed before the port is returned, so nothing is bound to it.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// The global pipe path is swapped for the lifetime of the object and restored in the destructor,
// so later tests see the previous path.
struct PipePath {
    std::string saved = MYSQL_NAMEDPIPE_PATH;
    explicit PipePath(const std::string& p) { MYSQL_NAMEDPIPE_PATH = p; }
    ~PipePath() { MYSQL_NAMEDPIPE_PATH = saved; }
};
}  // namespace

// Each case checks the open status, the error number and the start of the error text, and that a
// failed open leaves the transport VIO_CLOSED.
TEST(Vio, OpenFailuresCarryTheirNumbersAndTexts) {
    const int port = closedPort();
    struct Case {
        TEnumVioType type;
        std::string host;
        bool trySocket;
        int status, number;
        std::string textStart;
    } cases[] = {
        {VIO_TYPE_TCPIP, "127.0.0.1", true, -6, 2003, "Can't connect to MySQL server on '127.0.0.1' ("},
        {VIO_TYPE_TCPIP, "no-such-host.invalid", true, -7, 2005, "Unknown MySQL Server Host 'no-such-host.invalid' ("},
        {VIO_TYPE_SSL, "127.0.0.1", true, -2, 0, ""},
        {VIO_TYPE_NAMEDPIPE, "db1", false, -9, 2017, "Can't open named pipe to host: .  pipe: MySQL ("},
        // The pipe fails, the TCP/IP fallback uses the given host and port.
        {VIO_TYPE_NAMEDPIPE, "127.0.0.1", true, -6, 2003, "Can't connect to MySQL server on '127.0.0.1' ("},
    };
    // The pipe path points at a file that does not exist, so every pipe open fails.
    PipePath pipe("/nonexistent/velmysql.sock");
    for (const auto& c : cases) {
        TMysqlVio vio;
        EXPECT_EQ(vio.vio_open(c.type, c.host, "other", port, 2, c.trySocket), c.status) << c.host;
        EXPECT_EQ(vio.last_errno, c.number) << c.host;
        EXPECT_EQ(vio.Getlast_error().substr(0, c.textStart.size()), c.textStart);
        EXPECT_EQ(vio.GetVioType(), VIO_CLOSED);
    }
}

TEST(Vio, NoGreetingWithinTimeoutAndReadTimeout) {
    // The server accepts but never sends a greeting. With a timeout of 1 the open gives -7 with
    // 2003 after about a second.
    FakeServer silent([](FakeConn& c) { c.waitClosed(3000); });
    TMysqlVio vio;
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(vio.vio_open(VIO_TYPE_TCPIP, "127.0.0.1", "", static_cast<int>(silent.port()), 1, true), -7);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(900));
    EXPECT_EQ(vio.last_errno, 2003);
    silent.join();

    // Open without waiting, then a read that gets nothing within the timeout fails.
    FakeServer late([](FakeConn& c) { c.waitClosed(3000); });
    const std::int32_t savedTimeout = NET_READ_TIMEOUT;
    // The value is taken when NoTimeOut is switched off. Restoring the global afterwards still
    // leaves GetTimeout at 1.
    NET_READ_TIMEOUT = 1;  // what the timeout becomes when NoTimeOut is switched off
    TMysqlVio v2;
    v2.SetNoTimeOut(true);
    // Timeout 0 with NoTimeOut set opens without waiting for a greeting.
    ASSERT_EQ(v2.vio_open(VIO_TYPE_TCPIP, "127.0.0.1", "", static_cast<int>(late.port()), 0, true), 0);
    EXPECT_TRUE(v2.IsBlocking());  // no time-out: the socket blocks
    v2.SetNoTimeOut(false);
    NET_READ_TIMEOUT = savedTimeout;
    EXPECT_EQ(v2.GetTimeout(), 1u);
    v2.vio_blocking(false);
    char b;
    t0 = std::chrono::steady_clock::now();
    // A non-blocking read with no data fails with -1 well before 2.5 seconds and is not marked for
    // retry.
    EXPECT_EQ(v2.vio_read(&b, 1), -1);
    EXPECT_FALSE(v2.vio_should_retry());
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(2500));
    // Opening a transport that is already open gives -20 and keeps it TCP/IP. Closing it twice
    // returns 0 both times.
    EXPECT_EQ(v2.vio_open(VIO_TYPE_TCPIP, "127.0.0.1", "", static_cast<int>(late.port()), 0, true), -20);
    EXPECT_EQ(v2.GetVioType(), VIO_TYPE_TCPIP);
    EXPECT_EQ(v2.vio_close(), 0);
    EXPECT_EQ(v2.vio_close(), 0);
}

TEST(Vio, ClosedTransportAndErrorText) {
    // A transport that was never opened refuses reads, writes and mode changes with -1, and
    // polling and retry checks give false.
    TMysqlVio vio;
    char b;
    EXPECT_EQ(vio.vio_read(&b, 1), -1);
    EXPECT_EQ(vio.vio_write("x", 1), -1);
    EXPECT_EQ(vio.vio_blocking(true), -1);
    EXPECT_FALSE(vio.vio_poll_read(0));
    EXPECT_FALSE(vio.vio_should_retry());
    // Kept up to the 511 bytes a server's message can have.
    vio.Setlast_error(std::string(300, 'e'));
    EXPECT_EQ(vio.Getlast_error(), std::string(300, 'e'));
    vio.Setlast_error(std::string(600, 'e'));
    EXPECT_EQ(vio.Getlast_error(), std::string(511, 'e'));
    // Without the try-socket flag a TCP/IP request opens nothing and succeeds.
    EXPECT_EQ(vio.vio_open(VIO_TYPE_TCPIP, "127.0.0.1", "", 1, 1, false), 0);
    EXPECT_EQ(vio.GetVioType(), VIO_CLOSED);
}
