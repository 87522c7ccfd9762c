// The session against a scripted server: greetings, logins and replies that a real
// server does not send, malformed packets, and the rogue file request.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "fake_server.h"
#include "velmysql/wire/mysql_client.h"
#include "velmysql/wire/mysql_errors.h"
#include "velmysql/wire/new_password.h"

using namespace velmysql;
using namespace velmysql::testing;

namespace {
// This is the capability word every scripted 4.1 greeting offers unless a test passes its own.
// CLIENT_SSL is cleared so the client is not offered TLS on the plain socket of the fake server.
constexpr std::uint32_t kCaps41 = 0xF7FF & ~CLIENT_SSL;  // a 4.1 server, compression offered
// These are twenty scramble bytes, the length the 4.1 token is built from. Tests that pass this to
// greeting() compute the expected 4.1 token from all of it and the pre-4.1 token from its first 8
// bytes.
const std::string kScramble = "abcdefghijklmnopqrst";

// Greets, takes the login packet, answers OK. The login payload is kept.
void acceptLogin(FakeConn& c, std::string* login = nullptr, std::uint32_t caps = kCaps41) {
    // The sequence numbers run greeting 0, client login 1, server answer 2. readPacket yields the
    // payload without its header, since flagsOf() reads the capability word from byte 0 of the
    // kept login.
    c.sendPacket(0, greeting(caps));
    std::string l;
    c.readPacket(l);
    if (login) *login = l;
    c.sendPacket(2, okPacket());
}

bool connectTo(TMysqlClient& cl, const FakeServer& srv, const std::string& user = "u",
               const std::string& pw = "pw", const std::string& db = "", std::uint32_t flags = 0) {
    cl.setfcompress(false);
    cl.SetConnectTimeout(5);
    cl.SetReconnect(false);  // with it on, every query would ping first
    return cl.connect("127.0.0.1", user, pw, db, srv.port(), "", false, flags);
}

// Rebuilds the little-endian capability word from the first four bytes of a 4.1 login payload, so
// the payload must hold at least four bytes. Bytes 85 A2 02 00 give 0x2A285, that is
// 1|4|128|512|8192|32768|131072. The top byte is widened to 32 bits before the shift by 24, so a
// byte of 0x80 or more does not land in the sign bit of an int.
std::uint32_t flagsOf(const std::string& login) {
    return static_cast<unsigned char>(login[0]) | (static_cast<unsigned char>(login[1]) << 8) |
           (static_cast<unsigned char>(login[2]) << 16) | (static_cast<std::uint32_t>(static_cast<unsigned char>(login[3])) << 24);
}

// Answers one command with the given packets (sequence numbers from 1).
void reply(FakeConn& c, const std::vector<std::string>& packets, std::string* command = nullptr) {
    // Exactly one command packet is read before the answer goes out, so each reply() call pairs
    // with one client command. The answer numbers its packets from 1 because the command itself
    // went out as 0.
    std::string cmd;
    c.readPacket(cmd);
    if (command) *command = cmd;
    std::uint8_t seq = 1;
    for (const auto& p : packets) c.sendPacket(seq++, p);
}
}  // namespace

TEST(ClientFake, GreetingProtocolVersions) {
    // Protocol 8: refused with both versions named.
    {
        FakeServer srv([](FakeConn& c) {
            // The third argument is the protocol version byte. At 8 it is below the client's 10,
            // so the client gives up after the greeting, and waitClosed() keeps the socket open
            // until the client hangs up.
            c.sendPacket(0, greeting(kCaps41, true, 8));
            c.waitClosed();
        });
        TMysqlClient cl;
        EXPECT_FALSE(connectTo(cl, srv));
        EXPECT_EQ(cl.GetLastErrorNo(), 2007);
        EXPECT_EQ(cl.GetLastError(), "Protocol mismatch. Server Version = 8 Client Version = 10");
        EXPECT_FALSE(cl.GetConnected());
    }
    // Protocol 9: accepted; its error packets carry no number.
    {
        FakeServer srv([](FakeConn& c) {
            // This greeting offers only LONG_FLAG, CONNECT_WITH_DB and TRANSACTIONS, with no
            // PROTOCOL_41 and no second scramble part, as a protocol-9 server would.
            c.sendPacket(0, greeting(0x0004 | 0x0008 | 0x2000, false, 9));
            std::string l;
            c.readPacket(l);
            // A protocol-9 error packet has its text right after 0xFF. The client must not read
            // the first two bytes as an error number, so it reports 2000 with the whole text.
            c.sendPacket(2, "\xFF" "Access denied");
        });
        TMysqlClient cl;
        EXPECT_FALSE(connectTo(cl, srv));
        EXPECT_EQ(cl.GetProtocol_version(), 9);
        EXPECT_EQ(cl.GetLastErrorNo(), 2000);
        EXPECT_EQ(cl.GetLastError(), "Access denied");
        EXPECT_FALSE(cl.GetConnected());
    }
}

TEST(ClientFake, TruncatedGreetingsFailAsHandshakeError) {
    const std::string full = greeting(kCaps41);
    // v assumes the default greeting's version text is "5.5.5-fake". The protocol byte, v version
    // bytes and their NUL end at v+2, the 4-byte connection id ends at v+6, and the 8-byte
    // scramble part ends at v+14. With v = 10 the cuts below fall at 1, 6, 14 and 20 bytes.
    const size_t v = std::string("5.5.5-fake").size();
    struct Case {
        std::string payload;
    } cases[] = {
        {full.substr(0, 1)},          // protocol byte only
        {full.substr(0, 6)},          // version text without its end
        {full.substr(0, v + 4)},      // connection id cut
        {full.substr(0, v + 10)},     // first scramble part cut
    };
    for (const auto& c : cases) {
        FakeServer srv([&](FakeConn& conn) {
            conn.sendPacket(0, c.payload);
            conn.waitClosed();
        });
        TMysqlClient cl;
        EXPECT_FALSE(connectTo(cl, srv)) << c.payload.size();
        // Every cut, whichever field it falls in, must give the same 2012 handshake error and
        // leave the client unconnected.
        EXPECT_EQ(cl.GetLastErrorNo(), 2012) << c.payload.size();
        EXPECT_EQ(cl.GetLastError(), "Error in server handshake");
        EXPECT_FALSE(cl.GetConnected());
    }
    // A greeting that stops after the first scramble part (and one byte of the
    // capability word) is complete enough: no capabilities, the pre-4.1 login.
    std::string login;
    FakeServer srv([&](FakeConn& conn) {
        // At v+16, that is 26 bytes, the greeting holds the whole first scramble part, its filler
        // byte at v+14 and one capability byte at v+15. The test expects that single byte not to
        // count, so the capability word reads as 0.
        conn.sendPacket(0, full.substr(0, v + 16));
        conn.readPacket(login);
        // This is a 3-byte OK: header, zero affected rows, zero insert id and no status word. The
        // client must accept it on this capability-less session.
        conn.sendPacket(2, std::string("\0\0\0", 3));
        conn.waitClosed();
    });
    TMysqlClient cl;
    EXPECT_TRUE(connectTo(cl, srv)) << cl.GetLastError();
    EXPECT_EQ(cl.ServerCapabilities(), 0u);
    cl.close();
    srv.join();
    ASSERT_GE(login.size(), 5u);
    // A pre-4.1 login holds 2 flag bytes and 3 max-packet bytes, so the NUL-ended user name starts
    // at offset 5.
    EXPECT_EQ(login.substr(5, 2), std::string("u\0", 2));  // pre-4.1 form: user at offset 5
}

TEST(ClientFake, LoginPacketForms) {
    // expectTail is compared with the login from offset 32 on. That offset follows 4 flag bytes, 4
    // max-packet bytes, 1 character-set byte and 23 filler bytes of the 4.1 form.
    struct Case {
        const char* what;
        std::uint32_t serverCaps;
        bool secondPart;
        std::string user, pw, db;
        bool compress;
        std::uint32_t expectFlags;
        std::string expectTail;  // bytes from the user name on
    } cases[] = {
        // 131072: several results per statement text are always taken, as by the client
        // library, so that a procedure may return rows.
        {"4.1 with password", kCaps41, true, "u", "pw", "", false, 1 | 4 | 128 | 512 | 8192 | 32768 | 131072,
         std::string("u\0\x14", 3) + *mysql_scramble411("pw", kScramble)},
        {"4.1 with db and compression", kCaps41, true, "u", "", "mydb", true,
         1 | 4 | 8 | 32 | 128 | 512 | 8192 | 32768 | 131072, std::string("u\0\0mydb\0", 8)},
        {"no second scramble part: old token", kCaps41, false, "u", "pw", "", false, 1 | 4 | 128 | 512 | 8192 | 131072,
         std::string("u\0", 2) + *mysql_scramble("pw", kScramble.substr(0, 8)) + std::string(1, '\0')},
        {"user name of 20 characters travels whole", kCaps41, true, "abcdefghijklmnopqrst", "", "", false,
         1 | 4 | 128 | 512 | 8192 | 32768 | 131072, std::string("abcdefghijklmnopqrst\0\0", 22)},
        {"user name cut at 80", kCaps41, true, std::string(90, 'n'), "", "", false,
         1 | 4 | 128 | 512 | 8192 | 32768 | 131072, std::string(80, 'n') + std::string("\0\0", 2)},
    };
    // Across the cases, 32 (compression) is expected only when compression is asked for, 8 only
    // with a database name, and 32768 only when the greeting carries its second scramble part. A
    // 4.1 token follows a length byte of 0x14 (20), an empty password gives a single zero length,
    // and the old token is 8 bytes plus a NUL. A 90-character user name reaches the server as 80.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string login;
        FakeServer srv([&](FakeConn& conn) {
            // The arguments are capabilities, whether the second scramble part is sent, protocol
            // version 10, and the scramble the expected tokens were computed from.
            conn.sendPacket(0, greeting(c.serverCaps, c.secondPart, 10, kScramble));
            conn.readPacket(login);
            conn.sendPacket(2, okPacket());
            conn.waitClosed();
        });
        TMysqlClient cl;
        cl.setfcompress(c.compress);
        cl.SetConnectTimeout(5);
        // The client flags passed are 0, so every bit in ClientFlag() and in the login comes from
        // what the client negotiated.
        ASSERT_TRUE(cl.connect("127.0.0.1", c.user, c.pw, c.db, srv.port(), "", false, 0)) << cl.GetLastError();
        EXPECT_EQ(cl.ClientFlag(), c.expectFlags);
        EXPECT_EQ(cl.Net().GetCompress(), c.compress);
        cl.close();
        srv.join();
        ASSERT_GE(login.size(), 32u);
        EXPECT_EQ(flagsOf(login), c.expectFlags);
        EXPECT_EQ(login.substr(4, 4), std::string("\0\0\0\x40", 4));  // the session's max_allowed_packet, 1 GB
        EXPECT_EQ(login.substr(32), c.expectTail);
    }
}

TEST(ClientFake, OldTokenOnRequestAndSecureAuth) {
    std::string token;
    std::uint8_t seq = 0;
    FakeServer srv([&](FakeConn& c) {
        c.sendPacket(0, greeting(kCaps41));
        std::string l;
        c.readPacket(l);
        // A lone 0xFE answering a 4.1 login asks for the pre-4.1 token. The client's token must go
        // out with sequence 3, and the server's closing OK takes 4.
        c.sendPacket(2, "\xFE");  // asks for the pre-4.1 token
        // readPacket stores the sequence number it received in seq, which the test checks is 3.
        c.readPacket(token, &seq);
        c.sendPacket(4, okPacket());
        c.waitClosed();
    });
    TMysqlClient cl;
    ASSERT_TRUE(connectTo(cl, srv, "u", "pw")) << cl.GetLastError();
    cl.close();
    srv.join();
    EXPECT_EQ(seq, 3);
    // The old token is the 8 bytes mysql_scramble derives from the first 8 scramble bytes,
    // followed by a NUL, 9 bytes in all.
    EXPECT_EQ(token, *mysql_scramble("pw", kScramble.substr(0, 8)) + std::string(1, '\0'));
    EXPECT_EQ(token.size(), 9u);

    // Secure authentication asked for, the server cannot: refused before the login.
    FakeServer old([](FakeConn& c) {
        // Passing false leaves out the second scramble part, so only the old token could be made
        // from this greeting.
        c.sendPacket(0, greeting(kCaps41, false));
        c.waitClosed();
    });
    TMysqlClient s;
    // CLIENT_SECURE_CONNECTION given as a client flag demands 4.1 authentication. The greeting
    // cannot provide it, so the client fails with 2049 without sending a login.
    EXPECT_FALSE(connectTo(s, old, "u", "pw", "", CLIENT_SECURE_CONNECTION));
    EXPECT_EQ(s.GetLastErrorNo(), 2049);
    EXPECT_EQ(s.GetLastError(), "No secure authentication available to this MySQL server.");
    // ... but never refuses an empty password.
    FakeServer old2([](FakeConn& c) {
        c.sendPacket(0, greeting(kCaps41, false));
        std::string l;
        c.readPacket(l);
        c.sendPacket(2, okPacket());
        c.waitClosed();
    });
    TMysqlClient s2;
    // With an empty password there is no token to compute, so the same demand against the same
    // greeting still logs in.
    EXPECT_TRUE(connectTo(s2, old2, "u", "", "", CLIENT_SECURE_CONNECTION));
}

TEST(ClientFake, ReplySequenceMismatchIsLostConnection) {
    FakeServer srv([](FakeConn& c) {
        acceptLogin(c);
        std::string q;
        c.readPacket(q);
        c.sendPacket(3, okPacket());  // expected 1
        c.waitClosed();
    });
    TMysqlClient cl;
    ASSERT_TRUE(connectTo(cl, srv));
    cl.SetReconnect(false);
    EXPECT_NE(cl.realquery("select 1"), 0);
    // A reply out of sequence is reported as 2013 and the client drops the connection.
    EXPECT_EQ(cl.GetLastErrorNo(), 2013);
    EXPECT_FALSE(cl.GetConnected());
}

TEST(ClientFake, OkPacketFields) {
    std::string info;
    FakeServer srv([&](FakeConn& c) {
        acceptLogin(c);
        // This OK reads: header 0, affected rows 1, insert id 5, then the 2-byte status 0x0002,
        // with nothing after it, so Info() is empty.
        reply(c, {std::string("\0\1\5\2\0", 5)});
        // Affected rows is the lone 251 (0xFB). The insert id is 0xFC plus the two bytes 0x2710,
        // which is 10000. Status and warnings are both zero.
        reply(c, {std::string("\0\xFB\xFC\x10\x27\0\0\0\0", 9)});
        // Seven zero bytes are header, affected rows, insert id, status and warnings. The
        // length-coded info text after them becomes Info().
        reply(c, {std::string("\0\0\0\0\0\0\0", 7) + lenencStr("Rows matched: 1")});
        c.waitClosed();
    });
    TMysqlClient cl;
    ASSERT_TRUE(connectTo(cl, srv));
    cl.SetReconnect(false);
    ASSERT_EQ(cl.realquery("q1"), 0);
    EXPECT_EQ(cl.AffectedRows(), 1u);
    EXPECT_EQ(cl.InsertId(), 5u);
    EXPECT_EQ(cl.ServerStatus(), 2u);
    EXPECT_EQ(cl.Info(), "");
    ASSERT_EQ(cl.realquery("q2"), 0);
    EXPECT_EQ(cl.AffectedRows(), ~std::uint64_t(0));  // a lone 251
    EXPECT_EQ(cl.InsertId(), 10000u);
    EXPECT_EQ(cl.ServerStatus(), 0u);
    ASSERT_EQ(cl.realquery("q3"), 0);
    EXPECT_EQ(cl.Info(), "Rows matched: 1");
}

TEST(ClientFake, MalformedRepliesAreLostConnection) {
    // hdr announces two columns, so every result case expects two descriptors. f1 is a LONG column
    // and f2 a VAR_STRING column.
    const std::string hdr = std::string("\x02", 1);
    const std::string f1 = field41("a", FIELD_TYPE_LONG), f2 = field41("b", FIELD_TYPE_VAR_STRING);
    struct Case {
        const char* what;
        std::vector<std::string> packets;
        bool store;
    } cases[] = {
        {"OK packet cut in a number", {std::string("\0\xFC\x01", 3)}, true},
        {"OK packet without its status", {std::string("\0\0\0\x02", 4)}, true},
        {"field count with a cut length", {std::string("\xFD\x01", 2)}, true},
        {"descriptor running past its packet", {hdr, f1, f2.substr(0, f2.size() - 5), eofPacket()}, true},
        {"descriptor with a short fixed block", {hdr, f1, f2.substr(0, f2.size() - 13) + lenencStr("12345"), eofPacket()}, true},
        {"fewer descriptors than columns", {hdr, f1, eofPacket()}, true},
        {"row value running past its packet (stored)", {hdr, f1, f2, eofPacket(), row({"1"}) + "\x05" "ab", eofPacket()}, true},
        {"row value running past its packet (used)", {hdr, f1, f2, eofPacket(), row({"1"}) + "\x05" "ab", eofPacket()}, false},
        {"row with a cut length-coded number", {hdr, f1, f2, eofPacket(), row({"1"}) + "\xFC\x01", eofPacket()}, true},
        {"row with too few values", {hdr, f1, f2, eofPacket(), row({"1"}), eofPacket()}, false},
    };
    // In these cases, 0xFC and 0xFD promise 2- and 3-byte numbers that are cut short. Trimming f2
    // by 5 bytes leaves a string running past its packet. Replacing its last 13 bytes with a
    // 5-byte string shortens the fixed block. "\x05" "ab" promises 5 bytes and holds 2, and
    // row({"1"}) gives one value for two columns.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeServer srv([&](FakeConn& conn) {
            acceptLogin(conn);
            reply(conn, c.packets);
            conn.waitClosed();
        });
        TMysqlClient cl;
        ASSERT_TRUE(connectTo(cl, srv));
        cl.SetReconnect(false);
        bool done;
        // With store set, the whole result is read before returning, so a malformed reply gives no
        // result object. A used result comes back and fails only when it reads the bad row.
        auto r = cl.query("select", c.store, done);
        if (r) {
            // A used result fails on the row it reads.
            EXPECT_FALSE(c.store);
            EXPECT_TRUE(r->GetHadErrors());
            EXPECT_TRUE(r->Eof());
        }
        // Every malformed case must end as a lost connection with the client disconnected,
        // whichever part of the reply was broken.
        EXPECT_EQ(cl.GetLastErrorNo(), 2013);
        EXPECT_EQ(cl.GetLastError(), "Lost connection to MySQL server during query");
        EXPECT_FALSE(cl.GetConnected());
    }
}

TEST(ClientFake, DescriptorFlags) {
    FakeServer srv([&](FakeConn& conn) {
        acceptLogin(conn);
        // field41 takes name, type, length and flags. The columns are at indexes 0 b, 1 t19, 2
        // t14, 3 y, 4 d and 5 bb, and the checks below use those indexes.
        reply(conn, {std::string("\x06", 1), field41("b", FIELD_TYPE_BLOB, 65535, 0), field41("t19", FIELD_TYPE_TIMESTAMP, 19),
                     field41("t14", FIELD_TYPE_TIMESTAMP, 14), field41("y", FIELD_TYPE_YEAR, 4),
                     field41("d", FIELD_TYPE_NEWDECIMAL, 10), field41("bb", FIELD_TYPE_BLOB, 65535, BLOB_FLAG), eofPacket(),
                     row({"x", "2001-01-01 00:00:00", "20010101000000", "2001", "1.5", "y"}), eofPacket()});
        conn.waitClosed();
    });
    TMysqlClient cl;
    ASSERT_TRUE(connectTo(cl, srv));
    bool done;
    auto r = cl.query("select", true, done);
    ASSERT_NE(r, nullptr) << cl.GetLastError();
    // The blob flag as the server sent it, as the client library keeps it: a long text
    // the server computes has the blob type without the flag.
    EXPECT_EQ(r->FieldDef(0)->flags & BLOB_FLAG, 0u);
    EXPECT_EQ(r->FieldDef(5)->flags & BLOB_FLAG, BLOB_FLAG);
    EXPECT_EQ(r->FieldDef(0)->length, 65535u);
    EXPECT_EQ(r->FieldDef(4)->flags & NUM_FLAG, NUM_FLAG);  // DECIMAL is a number
    // A TIMESTAMP counts as a number only with display length 14 (index 2), not with 19 (index 1).
    // YEAR (index 3) counts as a number too.
    EXPECT_EQ(r->FieldDef(1)->flags & NUM_FLAG, 0u);
    EXPECT_EQ(r->FieldDef(2)->flags & NUM_FLAG, NUM_FLAG);
    EXPECT_EQ(r->FieldDef(3)->flags & NUM_FLAG, NUM_FLAG);
    // The character set 8, the db name "db" and the null default are what the descriptor built by
    // field41 carries through to FieldDef.
    EXPECT_EQ(r->FieldDef(1)->charsetnr, 8u);
    EXPECT_STREQ(r->FieldDef(0)->db, "db");
    EXPECT_EQ(r->FieldDef(0)->def, nullptr);
    EXPECT_EQ(r->FieldDef(1)->max_length, 19u);
}

TEST(ClientFake, PreFourOneDescriptors) {
    // A server without the 4.1 protocol sends descriptors of 5 columns.
    const std::uint32_t caps = CLIENT_LONG_FLAG | CLIENT_TRANSACTIONS | CLIENT_CONNECT_WITH_DB;
    // This builds a pre-4.1 descriptor from five length-coded strings: table, name, a 3-byte
    // length, a 1-byte type, and 2 flag bytes together with 1 decimals byte.
    auto oldField = [](const std::string& table, const std::string& name, std::uint32_t len, std::uint8_t type,
                       std::uint16_t flags, std::uint8_t dec) {
        return lenencStr(table) + lenencStr(name) + lenencStr(le(len, 3)) + lenencStr(le(type, 1)) +
               lenencStr(le(flags, 2) + le(dec, 1));
    };
    FakeServer srv([&](FakeConn& conn) {
        conn.sendPacket(0, greeting(caps, false));
        std::string l;
        conn.readPacket(l);
        // The OK holds the header, two zero length-coded numbers and status 0x0002, with no
        // warnings word, as in the pre-4.1 form.
        conn.sendPacket(2, std::string("\0\0\0\2\0", 5));
        reply(conn, {std::string("\x02", 1), oldField("t", "id", 11, FIELD_TYPE_LONG, 3, 0),
                     oldField("t", "v", 10, FIELD_TYPE_VAR_STRING, 0, 0), eofPacket(), row({"1", nullptr}), eofPacket()});
        conn.waitClosed();
    });
    TMysqlClient cl;
    ASSERT_TRUE(connectTo(cl, srv, "u", ""));
    // The greeting lacks PROTOCOL_41, so the client must not claim it and must parse results in
    // the old form.
    EXPECT_EQ(cl.ClientFlag() & CLIENT_PROTOCOL_41, 0u);
    bool done;
    auto r = cl.query("select", true, done);
    ASSERT_NE(r, nullptr) << cl.GetLastError();
    EXPECT_STREQ(r->FieldDef(0)->name, "id");
    EXPECT_STREQ(r->FieldDef(0)->table, "t");
    // Pre-4.1 descriptors carry no original name, so org_name stays null.
    EXPECT_EQ(r->FieldDef(0)->org_name, nullptr);
    // The flags are the 3 sent, plus the NUM_FLAG the client adds for a LONG column.
    EXPECT_EQ(r->FieldDef(0)->flags, 3u | NUM_FLAG);
    EXPECT_EQ(r->FieldDef(0)->length, 11u);
    EXPECT_EQ(r->FieldDef(1)->type, FIELD_TYPE_VAR_STRING);
    EXPECT_STREQ(r->FieldValue(0), "1");
    // A NULL value must come back as a null pointer, not as an empty string.
    EXPECT_EQ(r->FieldValue(1), nullptr);
}

TEST(ClientFake, RogueFileRequestIsRefused) {
    struct Case {
        const char* what;
        std::string statement;
        std::string requested;
        std::string expectError;
    } cases[] = {
        {"request after a select", "select 1", "/etc/passwd",
         "File '/etc/passwd' was not requested by this statement"},
        {"another file than the statement's", "LOAD DATA LOCAL INFILE '/tmp/mine.txt' INTO TABLE t",
         "/etc/shadow", "File '/etc/shadow' was not requested by this statement"},
        {"long name cut to 64", "select 2", "/" + std::string(100, 'p'),
         "File '/" + std::string(63, 'p') + "' was not requested by this statement"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string upload = "unset";
        std::string next;
        FakeServer srv([&](FakeConn& conn) {
            acceptLogin(conn);
            // A reply of 0xFB followed by a file name is a LOCAL INFILE request. Here it either
            // follows a statement that asked for no file or names a file other than the one the
            // statement asked for.
            reply(conn, {"\xFB" + c.requested});
            // Even while refusing, the client must send an empty packet to end the upload and then
            // read the server's answer at sequence 3. Otherwise the next command would meet a
            // stale reply.
            conn.readPacket(upload);
            conn.sendPacket(3, okPacket());
            // The next command is captured. Its first byte 0x03 is COM_QUERY, so the test sees
            // "\x03next".
            reply(conn, {okPacket(7)}, &next);
            conn.waitClosed();
        });
        TMysqlClient cl;
        ASSERT_TRUE(connectTo(cl, srv));
        cl.SetReconnect(false);
        EXPECT_NE(cl.realquery(c.statement), 0);
        // The refusal is reported as text only, with error number 0, and the connection stays up.
        EXPECT_EQ(cl.GetLastErrorNo(), 0);
        // The quoted name is cut to 64 characters, that is "/" plus 63 'p' in the third case.
        EXPECT_EQ(cl.GetLastError(), c.expectError);
        EXPECT_TRUE(cl.GetConnected());
        // The server's answer to the empty upload was read: the next command is in step.
        ASSERT_EQ(cl.realquery("next"), 0) << cl.GetLastError();
        EXPECT_EQ(cl.AffectedRows(), 7u);
        cl.close();
        srv.join();
        EXPECT_EQ(upload, "");
        EXPECT_EQ(next, "\x03next");
    }
}

TEST(ClientFake, LocalInfileNames) {
    // A name is expected only from a real LOAD DATA LOCAL INFILE statement. Leading comments and
    // LOW_PRIORITY or CONCURRENT are skipped, a backslash escape and a doubled quote are undone,
    // and a plain INFILE, quoted text or an unterminated name give no name.
    struct Case {
        std::string statement;
        std::optional<std::string> name;
    } cases[] = {
        {"LOAD DATA LOCAL INFILE 'a.txt' INTO TABLE t", "a.txt"},
        {"  /* c */ load data low_priority local infile \"b\\\\c.txt\" into table t", "b\\c.txt"},
        {"load data concurrent local infile 'it''s' into table t", "it's"},
        {"load data infile 'server.txt' into table t", std::nullopt},
        {"select 'load data local infile'", std::nullopt},
        {"load data local infile 'unterminated", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(LocalInfileName(c.statement), c.name) << c.statement;
}

TEST(ClientFake, ChangeUserTokenFollowsTheAuthentication) {
    struct Case {
        const char* what;
        bool secondPart;
        std::string expectArg;
    } cases[] = {
        {"4.1 authentication", true,
         std::string("someone\0\x14", 9) + *mysql_scramble411("pw", kScramble) + std::string("db\0", 3)},
        {"pre-4.1 authentication", false,
         std::string("someone\0", 8) + *mysql_scramble("pw", kScramble.substr(0, 8)) + std::string("\0db\0", 4)},
    };
    // The COM_CHANGE_USER argument follows the authentication the greeting allowed. Under 4.1 it
    // is user, NUL, length 20 and the 4.1 token, then the database. Under the old form it is user,
    // NUL, the 8-byte old token and a NUL, then the database.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string cmd;
        FakeServer srv([&](FakeConn& conn) {
            conn.sendPacket(0, greeting(kCaps41, c.secondPart, 10, kScramble));
            std::string l;
            conn.readPacket(l);
            conn.sendPacket(2, okPacket());
            // reply() keeps the change-user command packet so its bytes can be checked after the
            // session closes.
            reply(conn, {okPacket()}, &cmd);
            conn.waitClosed();
        });
        TMysqlClient cl;
        ASSERT_TRUE(connectTo(cl, srv, "u", ""));
        ASSERT_TRUE(cl.change_user("someone", "pw", "db")) << cl.GetLastError();
        EXPECT_EQ(cl.User(), "someone");
        cl.close();
        srv.join();
        ASSERT_FALSE(cmd.empty());
        EXPECT_EQ(cmd[0], COM_CHANGE_USER);
        EXPECT_EQ(cmd.substr(1), c.expectArg);
    }
}

TEST(ClientFake, StatWithEmptyReply) {
    FakeServer srv([&](FakeConn& conn) {
        acceptLogin(conn);
        // The answer to the status command is a single zero byte.
        reply(conn, {std::string("\0", 1)});
        conn.waitClosed();
    });
    TMysqlClient cl;
    ASSERT_TRUE(connectTo(cl, srv));
    EXPECT_EQ(cl.stat(), "");
    // A stat() reply like this yields an empty string together with error 2009.
    EXPECT_EQ(cl.GetLastErrorNo(), 2009);
    EXPECT_EQ(cl.GetLastError(), "Wrong host info");
}

TEST(ClientFake, CompressedSession) {
    // After a login with compression every exchange is in frames; a reply of several
    // packets arrives in one frame.
    std::string q;
    FakeServer srv([&](FakeConn& conn) {
        acceptLogin(conn);
        std::uint8_t seq = 9;
        // readFrame yields the uncompressed frame payload. The command inside it is a whole
        // packet: length 9 ("\x03" and "select a"), sequence 0, then the query.
        conn.readFrame(q, &seq);
        std::string inner;
        std::vector<std::string> packets = {std::string("\x01", 1), field41("a", FIELD_TYPE_LONG), eofPacket(),
                                            row({"1"}), row({"2"}), eofPacket()};
        std::uint8_t n = 1;
        // Each inner packet gets its own 3-byte length and a sequence running 1 to 6, and all six
        // are packed into the one frame.
        for (auto& p : packets) inner += le(p.size(), 3) + std::string(1, static_cast<char>(n++)) + p;
        conn.sendFrame(1, inner, true);
        conn.waitClosed();
    });
    TMysqlClient cl;
    cl.SetConnectTimeout(5);
    cl.SetReconnect(false);
    cl.setfcompress(true);
    ASSERT_TRUE(cl.connect("127.0.0.1", "u", "", "", srv.port(), "", false, 0));
    bool done;
    auto r = cl.query("select a", true, done);
    ASSERT_NE(r, nullptr) << cl.GetLastError();
    // Both rows must come out of that single frame.
    EXPECT_EQ(r->RowCount(), 2u);
    r->Next();
    EXPECT_STREQ(r->FieldValue(0), "2");
    cl.close();
    srv.join();
    EXPECT_EQ(q, le(9, 3) + std::string("\0\x03select a", 10));
}

// After the authentication exchange only an OK packet means success: a third switch
// request or a packet of more authentication data is a protocol error and the login
// fails with the connection closed.
TEST(ClientFake, UnexpectedRepliesAfterAuthenticationFailTheLogin) {
    // This is a switch request: 0xFE, the plugin name with its NUL, 20 bytes of data and a closing
    // NUL. A reply starting 0x01 carries more authentication data.
    const std::string switchToNative = std::string("\xFE") + "mysql_native_password" + std::string(1, '\0') +
                                       "ABCDEFGHIJKLMNOPQRST" + std::string(1, '\0');
    struct Case {
        const char* what;
        std::vector<std::string> replies;  // answers to the login and to each token
        bool ok;
    } cases[] = {
        {"OK", {okPacket()}, true},
        {"one switch, then OK", {switchToNative, okPacket()}, true},
        {"two switches, then OK", {switchToNative, switchToNative, okPacket()}, true},
        {"a third switch", {switchToNative, switchToNative, switchToNative}, false},
        {"more authentication data", {std::string("\x01\x03", 2)}, false},
        {"more data after a switch", {switchToNative, std::string("\x01\x04", 2)}, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        FakeServer srv([&](FakeConn& c) {
            c.sendPacket(0, greeting(kCaps41));
            std::uint8_t seq = 1;
            // Each client packet is answered with the sequence number after the one it came with,
            // so the exchange stays in step however many switches a case scripts.
            for (const std::string& r : k.replies) {
                std::string in;
                // In a failing case the client hangs up before the script ends, so the server
                // stops at the first read that fails.
                if (!c.readPacket(in, &seq)) return;
                c.sendPacket(static_cast<std::uint8_t>(seq + 1), r);
            }
            c.waitClosed();
        });
        TMysqlClient cl;
        EXPECT_EQ(connectTo(cl, srv), k.ok);
        EXPECT_EQ(cl.GetConnected(), k.ok);
        if (!k.ok) {
            // Every refused login reports 2012, whether the cause is a third switch or extra
            // authentication data.
            EXPECT_EQ(cl.GetLastErrorNo(), 2012);
        }
        cl.close();
        srv.join();
    }
}

// A write to a server that stops reading ends within the connection's timeout instead
// of waiting forever.
TEST(ClientFake, WriteToAServerThatStopsReadingTimesOut) {
    // clientDone lets the server thread stop waiting once the client has its answer, instead of
    // sleeping the full 20 s.
    std::atomic<bool> clientDone{false};
    FakeServer srv([&](FakeConn& c) {
        acceptLogin(c);
        // Read nothing more; give up after 20 s so a client that hangs cannot hang the test.
        for (int i = 0; i < 200 && !clientDone; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    });
    TMysqlClient cl;
    cl.setfcompress(false);
    cl.SetReconnect(false);
    // Without a write time-out the client waits as long as the server keeps the
    // connection; with one it gives up.
    cl.SetWriteTimeout(1);
    // connect() runs with its default connect timeout. Only the 1 s write timeout set above
    // governs the large write.
    ASSERT_TRUE(cl.connect("127.0.0.1", "u", "pw", "", srv.port(), "", false, 0));
    const auto start = std::chrono::steady_clock::now();
    // Below one packet's 16 MB, far above what the socket buffers take.
    const std::string q = "select '" + std::string(15u << 20, 'w') + "'";
    EXPECT_NE(cl.realquery(q), 0);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
    clientDone = true;
    // A write that times out is reported as 2006.
    EXPECT_EQ(cl.GetLastErrorNo(), 2006);
    // With a 1 s write timeout, 15 s leaves a wide margin below the server's 20 s give-up.
    EXPECT_LT(seconds, 15);
    srv.join();
}

// A used result whose next row does not parse is emptied: no value of the row points
// into the copy of the previous (large) row, which the read has let go.
TEST(ClientFake, MalformedUsedRowLeavesNoStaleValues) {
    FakeServer srv([](FakeConn& c) {
        acceptLogin(c);
        // The first row carries a 2 MB (2u << 20) value, larger than the socket buffers take in
        // one read.
        std::string big(2u << 20, 'b');
        std::string bad = lenencStr("x") + std::string("\xFC\x64\x00", 3) + "short";  // announces 100 bytes
        reply(c, {std::string("\x02", 1), field41("a", FIELD_TYPE_BLOB), field41("b", FIELD_TYPE_BLOB), eofPacket(),
                  lenencStr(big) + lenencStr("tail"), bad});
        c.waitClosed();
    });
    TMysqlClient cl;
    ASSERT_TRUE(connectTo(cl, srv));
    bool done;
    auto r = cl.query("select a, b", false, done);
    ASSERT_NE(r, nullptr) << cl.GetLastError();
    // The first row is already current after query(), before any Next().
    EXPECT_EQ(r->FieldLenght(0), 2u << 20);
    r->Next();
    EXPECT_TRUE(r->GetHadErrors());
    EXPECT_EQ(cl.GetLastErrorNo(), 2013);
    for (int i = 0; i < 2; ++i) {
        // After the failed read, every column's value is null and its length is 0.
        EXPECT_EQ(r->FieldValue(i), nullptr);
        EXPECT_EQ(r->FieldLenght(i), 0u);
    }
    // The result is released before join() so its hold on the client ends while the server thread
    // finishes.
    r.reset();
    srv.join();
}

// The login announces the character set asked for, or the nearest one a server of that
// version knows; escaping follows what was announced.
TEST(ClientFake, LoginAnnouncesTheCharacterSet) {
    const struct {
        const char* what;
        std::string asked, version;
        std::uint32_t caps;
        // The announced byte is the character-set number the login carries at offset 8.
        int announced;  // -1: a login without the byte (pre-4.1)
        const char* speaks;
    } cases[] = {
        {"utf8mb4 by default", "", "5.5.5-10.11.6-MariaDB", kCaps41, 45, "utf8mb4"},
        {"utf8mb4 on 5.1: utf8mb3", "utf8mb4", "5.1.73-log", kCaps41, 33, "utf8mb3"},
        {"gbk", "GBK", "5.0.95", kCaps41, 28, "gbk"},
        {"gb18030 before 5.7.4: latin1", "gb18030", "5.6.51", kCaps41, 8, "latin1"},
        {"pre-4.1 server: its own latin1", "utf8mb4", "4.0.30", kCaps41 & ~CLIENT_PROTOCOL_41, -1, "latin1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string login;
        FakeServer srv([&](FakeConn& conn) {
            // The fifth argument sets the version text, which decides the nearest character set
            // the client falls back to.
            conn.sendPacket(0, greeting(c.caps, true, 10, kScramble, c.version));
            conn.readPacket(login);
            conn.sendPacket(2, okPacket());
            conn.waitClosed();
        });
        TMysqlClient cl;
        cl.SetConnectTimeout(5);
        // An empty name leaves the client's default, which the first case expects to be utf8mb4.
        if (!c.asked.empty()) cl.SetCharacterSetName(c.asked);
        ASSERT_TRUE(cl.connect("127.0.0.1", "u", "", "", srv.port(), "", false, 0)) << cl.GetLastError();
        EXPECT_STREQ(cl.Charset().name, c.speaks);
        cl.close();
        srv.join();
        if (c.announced >= 0) {
            ASSERT_GE(login.size(), 32u);
            // Offset 8 follows the 4 flag bytes and 4 max-packet bytes of the 4.1 login.
            EXPECT_EQ(static_cast<unsigned char>(login[8]), c.announced);
        }
    }
    // A name the client cannot escape for: refused before anything is sent (no server
    // listens on port 1).
    for (const char* name : {"utf8mb5", "utf16"}) {
        TMysqlClient cl;
        cl.SetCharacterSetName(name);
        // The name is rejected before any connection attempt, so the error is CR_CANT_READ_CHARSET
        // and names the set.
        EXPECT_FALSE(cl.connect("127.0.0.1", "u", "", "", 1, "", false, 0));
        EXPECT_EQ(cl.GetLastErrorNo(), CR_CANT_READ_CHARSET) << name;
        EXPECT_NE(cl.GetLastError().find(name), std::string::npos) << cl.GetLastError();
    }
}

// With session tracking the server reports SET NAMES in its OK packet; the client escapes
// for the new set from then on. Other state entries pass; a state block that runs past
// its packet is a broken reply.
TEST(ClientFake, SessionTrackingFollowsTheCharacterSet) {
    // CLIENT_SESSION_TRACK is offered, so the client can ask for session state in OK packets.
    constexpr std::uint32_t kTracking = CLIENT_PROTOCOL_41 | CLIENT_TRANSACTIONS | CLIENT_SECURE_CONNECTION |
                                        CLIENT_LONG_FLAG | CLIENT_SESSION_TRACK;
    // A variable entry is type byte 0 followed by a length-coded block holding the length-coded
    // name and value.
    auto variable = [](const std::string& name, const std::string& value) {
        return std::string(1, '\0') + lenencStr(lenencStr(name) + lenencStr(value));
    };
    auto tracked = [](const std::string& state) {
        // This builds an OK with zero affected rows and insert id, status 2 |
        // SERVER_SESSION_STATE_CHANGED, zero warnings and an empty info text, followed by the
        // state block given.
        return std::string(1, '\0') + lenenc(0) + lenenc(0) + le(2 | SERVER_SESSION_STATE_CHANGED, 2) + le(0, 2) +
               lenencStr("") + state;
    };
    std::string login;
    FakeServer srv([&](FakeConn& conn) {
        conn.sendPacket(0, greeting41(kTracking, ""));
        conn.readPacket(login);
        conn.sendPacket(2, okPacket());
        std::string q;
        conn.readPacket(q);  // a schema entry (type 1) before the variable
        // The first state block holds a type-1 schema entry for "db2" ahead of the character-set
        // variable. The client must step over it to reach the variable.
        conn.sendPacket(1, tracked(lenencStr(std::string(1, '\1') + lenencStr(lenencStr("db2")) +
                                             variable("character_set_client", "sjis"))));
        conn.readPacket(q);
        conn.sendPacket(1, tracked(lenencStr(variable("time_zone", "+01:00"))));
        conn.readPacket(q);
        conn.sendPacket(1, tracked(lenencStr(variable("character_set_client", "koi9"))));
        conn.readPacket(q);
        // This block announces 40 bytes of state but only one follows, so it runs past its packet.
        conn.sendPacket(1, tracked(lenenc(40) + std::string(1, '\0')));
        conn.waitClosed();
    });
    TMysqlClient cl;
    cl.SetConnectTimeout(5);
    cl.SetReconnect(false);
    ASSERT_TRUE(cl.connect("127.0.0.1", "u", "", "", srv.port(), "", false, 0)) << cl.GetLastError();
    EXPECT_NE(flagsOf(login) & CLIENT_SESSION_TRACK, 0u);
    EXPECT_TRUE(cl.TracksSession());
    EXPECT_EQ(cl.realquery("set names sjis"), 0) << cl.GetLastError();
    EXPECT_STREQ(cl.Charset().name, "sjis");
    EXPECT_EQ(cl.realquery("set time_zone = '+01:00'"), 0) << cl.GetLastError();
    EXPECT_STREQ(cl.Charset().name, "sjis");
    // A set this client does not know: escaping assumes the worst.
    EXPECT_EQ(cl.realquery("set names koi9"), 0) << cl.GetLastError();
    // An unknown set leaves the kind ckUnknown, so escaping falls back to its most cautious form.
    EXPECT_EQ(cl.Charset().kind, ckUnknown);
    EXPECT_NE(cl.realquery("set names broken"), 0);
    // The overrunning state block is a broken reply and counts as a lost connection.
    EXPECT_EQ(cl.GetLastErrorNo(), CR_SERVER_LOST);
    cl.close();
    srv.join();
}
