#include "grid.h"

#include "velmysql/rtl/exception.h"

namespace velmysql::shell {

void RunGrid(TMySQLServer&, const GridSpec&) { throw Exception("the grid is not built yet"); }

}  // namespace velmysql::shell
