// Query replies: OK packets in every form (with session tracking: the state changes),
// end-of-data, result-set headers; and escaping for every character set and mode.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "velmysql/wire/charsets.h"
#include "velmysql/wire/packet_reader.h"
#include "velmysql/wire/protocol.h"

using namespace velmysql;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (bool withStatus : {false, true})
        for (bool p41 : {false, true})
            for (bool track : {false, true})
                if (auto ok = ParseOkPacket(bytes, withStatus, p41, track)) {
                    if (ok->info.size() > size) __builtin_trap();
                    for (const auto& [name, value] : ok->changedVariables)
                        if (name.size() + value.size() > size) __builtin_trap();
                }
    // Escaping takes any bytes in every character set and mode (at most two bytes for one).
    for (const char* name : {"gbk", "sjis", "big5", "gb18030", "utf8mb4", "ujis"})
        for (bool noBackslash : {false, true}) {
            const std::string escaped = EscapeString(bytes, *FindMysqlCharset(name), noBackslash);
            if (escaped.size() > 2 * size) __builtin_trap();
        }
    IsEndOfData(bytes);
    PacketReader r(data, size);
    std::uint64_t count = 0, extra = 0;
    bool isNull = false;
    std::int64_t c32 = 0;
    if (r.lengthCoded64(count, isNull)) r.lengthCoded64(extra, isNull);
    PacketReader r32(data, size);
    while (r32.lengthCoded32(c32)) {
    }
    return 0;
}
