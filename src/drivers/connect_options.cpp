/*
 * Reads connection settings from "key=value" lines and turns them into a MySQLConnectOptions
 * record. It also tells which lines are connect options and spots character-set keys written under
 * a wrong name. Keys match without regard to letter case, and the first matching line wins.
 * Numeric options are parsed with drivers_detail::WholeNumber, and a text that is not a number
 * falls back to the given default.
 */
#include "velmysql/drivers/connect_options.h"

#include "drivers/text_helpers.h"
#include "velmysql/rtl/strings.h"
#include "velmysql/wire/mysql_tls.h"

namespace velmysql {

namespace {

// Every key IsConnectOptionLine accepts, including both spellings of the character-set key.
constexpr std::string_view kConnectKeys[] = {
    "connect_timeout", "read_timeout", "write_timeout", "pipe",        "protocol",          "autoreconnect",
    "max_allowed_packet", "ssl-mode", "ssl-ca",       "ssl-capath", "ssl-cert",          "ssl-key",
    "ssl-cipher",      "tls-version",  "server-public-key", "server-public-key-path", "get-server-public-key",
    "default-character-set", "default_character_set"};

// A missing key gives nullopt; a key whose value is not a number gives the fallback, so
// "connect_timeout=abc" yields 60.
std::optional<std::uint32_t> NumberOption(const std::vector<std::string>& lines, std::string_view key,
                                          std::int32_t fallback) {
    auto value = FindOptionValue(lines, key);
    if (!value) return std::nullopt;
    // The C API reads a 32-bit value; a negative number keeps its bit pattern.
    return static_cast<std::uint32_t>(drivers_detail::WholeNumber(*value).value_or(fallback));
}

// Strips spaces and tabs from both ends and a carriage return from the end only.
std::string_view Blankless(std::string_view v) {
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r')) v.remove_suffix(1);
    return v;
}

}  // namespace

// The key is the text before the first '=', compared as it stands without trimming; the value is
// everything after that '=', also untrimmed, and lines without '=' are skipped.
std::optional<std::string> FindOptionValue(const std::vector<std::string>& lines, std::string_view key) {
    for (const std::string& line : lines) {
        std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        if (SameText(std::string_view(line).substr(0, eq), key)) return line.substr(eq + 1);
    }
    return std::nullopt;
}

MySQLConnectOptions ParseConnectOptions(const std::vector<std::string>& lines) {
    MySQLConnectOptions o;
    o.connectTimeout = NumberOption(lines, "connect_timeout", 60);
    o.readTimeout = NumberOption(lines, "read_timeout", 300);
    o.writeTimeout = NumberOption(lines, "write_timeout", 300);
    auto protocol = FindOptionValue(lines, "protocol");
    // A "pipe" key with any value, or "protocol=pipe" in any letter case, selects a pipe.
    o.pipe = FindOptionValue(lines, "pipe").has_value() || (protocol && SameText(*protocol, "pipe"));
    o.reconnect = NumberOption(lines, "autoreconnect", 1);
    if (auto value = FindOptionValue(lines, "max_allowed_packet")) {
        auto n = drivers_detail::WholeNumber(*value);
        // A value that is not a number, or is zero or less, gives 1 << 30, that is 1073741824
        // bytes.
        o.maxAllowedPacket = n && *n > 0 ? static_cast<std::uint64_t>(*n) : std::uint64_t(1) << 30;
    }
    if (auto value = FindOptionValue(lines, "ssl-mode")) {
        // A text that names no mode is kept as such: the connect refuses it instead of
        // connecting with less protection than was asked for.
        auto mode = SslModeFromText(Blankless(*value));
        // -1 marks a mode text that was not recognised.
        o.sslMode = mode ? static_cast<std::int32_t>(*mode) : -1;
    }
    o.sslCa = FindOptionValue(lines, "ssl-ca");
    o.sslCapath = FindOptionValue(lines, "ssl-capath");
    o.sslCert = FindOptionValue(lines, "ssl-cert");
    o.sslKey = FindOptionValue(lines, "ssl-key");
    o.sslCipher = FindOptionValue(lines, "ssl-cipher");
    o.tlsVersion = FindOptionValue(lines, "tls-version");
    o.serverPublicKey = FindOptionValue(lines, "server-public-key");
    // server-public-key wins when both spellings are present.
    if (!o.serverPublicKey) o.serverPublicKey = FindOptionValue(lines, "server-public-key-path");
    if (auto value = FindOptionValue(lines, "get-server-public-key"))
        o.getServerPublicKey = drivers_detail::WholeNumber(*value).value_or(1) != 0;
    o.characterSet = FindOptionValue(lines, "default-character-set");
    if (!o.characterSet) o.characterSet = FindOptionValue(lines, "default_character_set");
    // Only the character set is trimmed here, apart from ssl-mode.
    if (o.characterSet) o.characterSet = std::string(Blankless(*o.characterSet));
    return o;
}

bool IsConnectOptionLine(std::string_view line) {
    // A line without '=' is taken whole as the name.
    std::string_view name = line.substr(0, line.find('='));
    for (std::string_view key : kConnectKeys)
        if (SameText(name, key)) return true;
    return false;
}

std::optional<std::string> MisnamedCharsetKey(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        const std::size_t eq = line.find('=');
        std::string key(Blankless(std::string_view(line).substr(0, eq)));
        // Lines starting with ';' or '#' are comments.
        if (key.empty() || key[0] == ';' || key[0] == '#') continue;
        std::string folded;
        // Folds '_' to '-' and ASCII capitals to lower case, so "Default_Charset" becomes
        // "default-charset", which the test below matches and returns as written.
        for (char c : key) folded += c == '_' ? '-' : static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        // The correct key and character-sets-dir are not treated as misnamed.
        if (folded == "default-character-set" || folded == "character-sets-dir") continue;
        if (folded.find("charset") != std::string::npos || folded.find("character-set") != std::string::npos ||
            folded.find("collation") != std::string::npos || folded == "names" || folded == "set-names")
            return key;
    }
    return std::nullopt;
}

}  // namespace velmysql
