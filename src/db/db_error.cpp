/*
 * Raises database and conversion errors whose messages are built by DbFormat, which fills each
 * "%s" in a format, left to right, from a list of strings.
 */
#include "velmysql/db/db_error.h"

#include <cstring>

#include "velmysql/db/field.h"
#include "velmysql/rtl/component.h"
#include "velmysql/rtl/exception.h"

namespace velmysql {

// When a component with a non-empty name is given, that name and ": " go before the message.
void DatabaseError(const std::string& Message, const TComponent* Component) {
    if (Component != nullptr && !Component->Name().empty())
        throw EDatabaseError(Component->Name() + ": " + Message);
    throw EDatabaseError(Message);
}

void FieldConvertError(const char* Format, const std::string& Value, const TField* Field) {
    throw EConvertError(DbFormat(Format, {Value, Field->DisplayName()}));
}

// A "%s" past the last argument becomes empty, so ("%s or %s", {"a"}) gives "a or "; a '%'
// followed by anything else is copied as it is.
std::string DbFormat(const char* Format, std::initializer_list<std::string> Args) {
    std::string out;
    auto arg = Args.begin();
    for (const char* p = Format; *p != '\0'; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            if (arg != Args.end()) out += *arg++;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

}  // namespace velmysql
