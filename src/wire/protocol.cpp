/*
 * Decodes the MySQL packets a client receives: the server greeting, error, OK and
 * authentication-switch packets, and the seven-byte header of compressed frames. Each parser walks
 * the payload with a PacketReader, and optional trailing fields are read only when the payload is
 * long enough, so shorter packets from older servers still parse. A missing required field yields
 * std::nullopt, while ParseErrorPacket returns a ServerError for any payload.
 */
#include "velmysql/wire/protocol.h"

#include "velmysql/wire/mysql_ct.h"
#include "velmysql/wire/packet_reader.h"

namespace velmysql {

// Reads only the first byte, the protocol version, so a caller can check it before a full parse;
// an empty payload gives nullopt.
std::optional<int> GreetingProtocol(std::string_view payload) {
    if (payload.empty()) return std::nullopt;
    return static_cast<unsigned char>(payload[0]);
}

// Layout: version byte, zero-terminated server version, 4-byte thread id, 8 scramble bytes, then
// the optional fields.
std::optional<Greeting> ParseGreeting(std::string_view payload) {
    PacketReader r(payload);
    Greeting g;
    std::uint8_t proto;
    std::string_view version;
    const unsigned char* scramble1;
    if (!r.u8(proto) || !r.nulTerminated(version) || !r.u32(g.threadId) || !r.bytes(8, scramble1))
        return std::nullopt;
    g.protocolVersion = proto;
    g.serverVersion.assign(version);
    // The first scramble part stops at its first zero byte.
    for (int i = 0; i < 8 && scramble1[i] != 0; ++i) g.scramble.push_back(static_cast<char>(scramble1[i]));
    // Filler, then the optional fields, each only when the packet is long enough.
    const std::size_t v = version.size();
    // The capability word ends at V + 17; a packet of V + 16 bytes holds only its
    // first byte, which is not read as a word.
    std::uint16_t caps = 0;
    // Offsets for a version of V characters: 1 protocol byte, V+1 for the version and its zero, 4
    // for the thread id and 8 for the scramble end at V+14, the filler at V+15, the capabilities
    // at V+17.
    if (payload.size() >= v + 17 && r.skip(1) && r.u16(caps)) {
        g.hasCapabilities = true;
        g.serverCapabilities = caps;
    }
    // The next 16 bytes, language 1, status 2, upper capabilities 2 and 11 reserved, end at V+33.
    if (payload.size() >= v + 33) {
        std::uint8_t lang = 0;
        std::uint16_t status = 0, upper = 0;
        r.u8(lang);
        r.u16(status);
        // Older servers leave these bytes zero: no upper capabilities.
        r.u16(upper);
        r.skip(11);
        g.serverCapabilities |= std::uint32_t(upper) << 16;
        g.hasStatus = true;
        g.serverLanguage = lang;
        g.serverStatus = status;
    }
    // A separate reader starts at V+33 for the second scramble part, of which at most 12 bytes are
    // kept.
    if (payload.size() > v + 33) {
        PacketReader second(payload.substr(v + 33));
        std::string_view rest = second.restUpToNul();
        if (rest.size() > 12) rest = rest.substr(0, 12);
        g.scramble.append(rest);
        g.hasSecondScramble = true;
        // The method's name follows the second part and its 0.
        if (g.serverCapabilities & (1u << 19)) {
            std::string_view name = second.restUpToNul();
            g.authPlugin.assign(name.substr(0, 64));
        }
    }
    return g;
}

// Example: "5.5.5-10.6.12-x" returns "10.6.12-x"; "5.5.5-" alone or "5.5.5-a" come back unchanged.
std::string_view RealServerVersion(std::string_view version) {
    constexpr std::string_view prefix = "5.5.5-";
    if (version.size() > prefix.size() && version.substr(0, prefix.size()) == prefix &&
        version[prefix.size()] >= '0' && version[prefix.size()] <= '9')
        return version.substr(prefix.size());
    return version;
}

ServerError ParseErrorPacket(std::string_view payload, int protocolVersion) {
    ServerError e;
    // Payloads of 3 bytes or fewer cannot hold a marker and a 2-byte number, so they get number
    // 2000 with a generic message.
    if (payload.size() <= 3) {
        e.number = 2000;
        e.message = "Unknown MySQL error";
        return e;
    }
    PacketReader r(payload);
    r.skip(1);
    if (protocolVersion > 9) {
        std::uint16_t n = 0;
        r.u16(n);
        e.number = n;
    } else {
        e.number = 2000;
    }
    // The message is whatever the reader has not consumed, taken from the payload's end.
    std::string_view msg = payload.substr(payload.size() - r.left());
    // The message may begin with '#' and a 5-character SQLSTATE: "#42S02Table..." gives sqlstate
    // "42S02" and message "Table...".
    if (protocolVersion > 9 && msg.size() >= 6 && msg[0] == '#') {
        e.sqlstate.assign(msg.substr(1, 5));
        msg.remove_prefix(6);
    }
    e.message.assign(msg);
    return e;
}

namespace {

// The session state block of an OK packet: entries of a type byte and a length-coded
// body. Only changed system variables (type 0: name and value, both length-coded) are
// kept; entries of other types are skipped whole.
bool ParseSessionState(PacketReader& r, std::vector<std::pair<std::string, std::string>>& variables) {
    // A failed read or a NULL body rejects the whole block.
    while (r.left() > 0) {
        std::uint8_t type = 0;
        const unsigned char* body = nullptr;
        std::size_t length = 0;
        bool isNull = false;
        if (!r.u8(type) || !r.value(body, length, isNull) || isNull) return false;
        if (type != 0) continue;
        PacketReader v(body, length);
        const unsigned char *name = nullptr, *value = nullptr;
        std::size_t nameLength = 0, valueLength = 0;
        if (!v.value(name, nameLength, isNull) || isNull || !v.value(value, valueLength, isNull) || isNull)
            return false;
        variables.emplace_back(std::string(reinterpret_cast<const char*>(name), nameLength),
                               std::string(reinterpret_cast<const char*>(value), valueLength));
    }
    return true;
}

}  // namespace

// The marker and the affected rows and insert id are length-coded integers; the marker value is
// discarded. The three flags state which optional fields this connection's packets carry.
std::optional<OkPacket> ParseOkPacket(std::string_view payload, bool withStatus, bool protocol41, bool sessionTrack) {
    PacketReader r(payload);
    OkPacket ok;
    bool isNull;
    std::uint64_t fieldCount;
    if (!r.lengthCoded64(fieldCount, isNull) || !r.lengthCoded64(ok.affectedRows, isNull) ||
        !r.lengthCoded64(ok.insertId, isNull))
        return std::nullopt;
    if (withStatus) {
        std::uint16_t status;
        if (!r.u16(status)) return std::nullopt;
        ok.hasStatus = true;
        ok.serverStatus = status;
    }
    if (protocol41) {
        // The warning count precedes the message; an OK packet without it has no message.
        std::uint16_t warnings = 0;
        if (!r.u16(warnings)) return ok;
        ok.warnings = warnings;
    }
    if (sessionTrack && protocol41 && withStatus) {
        // The message is exactly its length-coded text here: the state changes follow it.
        const unsigned char* text = nullptr;
        std::size_t length = 0;
        if (r.left() > 0) {
            if (!r.value(text, length, isNull)) return std::nullopt;
            if (!isNull) ok.info.assign(reinterpret_cast<const char*>(text), length);
        }
        // The state block is parsed only when the status flag says it changed; a NULL block parses
        // as empty.
        if ((ok.serverStatus & SERVER_SESSION_STATE_CHANGED) && r.left() > 0) {
            const unsigned char* state = nullptr;
            if (!r.value(state, length, isNull)) return std::nullopt;
            PacketReader entries(state, isNull ? 0 : length);
            if (!ParseSessionState(entries, ok.changedVariables)) return std::nullopt;
        }
        return ok;
    }
    // Without session tracking the message is a length-coded count followed by text up to a zero;
    // only protocol 4.1 trims the text to that count.
    if (r.left() > 0) {
        std::uint64_t n = 0;
        if (!r.lengthCoded64(n, isNull)) return std::nullopt;
        if (n != 0 && !isNull) {
            std::string_view text = r.restUpToNul();
            if (protocol41 && text.size() > n) text = text.substr(0, static_cast<std::size_t>(n));
            ok.info.assign(text);
        }
    }
    return ok;
}

// Layout: marker byte, zero-terminated method name, then method data; salt is that data without
// one trailing zero byte.
std::optional<AuthSwitch> ParseAuthSwitch(std::string_view payload) {
    PacketReader r(payload);
    std::string_view method;
    if (!r.skip(1) || !r.nulTerminated(method)) return std::nullopt;
    AuthSwitch a;
    a.method.assign(method);
    a.data.assign(payload.substr(payload.size() - r.left()));
    a.salt = a.data;
    if (!a.salt.empty() && a.salt.back() == '\0') a.salt.pop_back();
    return a;
}

FrameHeader ParseFrameHeader(const unsigned char h[7]) {
    FrameHeader f;
    // Lengths are 3-byte little-endian: bytes 0x10 0x01 0x00 give 16 + 256 = 272.
    f.length = h[0] | (std::uint32_t(h[1]) << 8) | (std::uint32_t(h[2]) << 16);
    f.sequence = h[3];
    f.uncompressedLength = h[4] | (std::uint32_t(h[5]) << 8) | (std::uint32_t(h[6]) << 16);
    return f;
}

}  // namespace velmysql
