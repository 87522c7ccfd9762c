#pragma once
// TMySQLDirect: the driver that needs no outside library; its operation table holds the
// functions of the wire client's C-API facade.

#include <string_view>

#include "velmysql/drivers/mysql_base.h"

namespace velmysql {

class TMySQLDirect : public TMySQLBase {
public:
    using TMySQLBase::TMySQLBase;
    ~TMySQLDirect() override { Shutdown(); }
    // Binds the 29 facade functions; the client version number keeps its value.
    void Bind() override;

protected:
    // A connection whose server has session tracking reports every change of its
    // character set to the wire client itself.
    bool ReportsCharacterSetChanges(MySQLConnectionHandle* handle) override;
    bool KnowsLoginCharacterSet() const override { return true; }
    // The facade hands out descriptors in the record's own layout, whatever this
    // library's version number reads as.
    int FieldLayoutVersion() override;
};

}  // namespace velmysql
