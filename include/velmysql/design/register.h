#pragma once
// What a design tool calls when it loads the library: the classes for streaming, the four
// components on the palette page "MySQL" with their bitmaps, and the property editors.

#include <string>
#include <vector>

#include "velmysql/rtl/palette.h"

namespace velmysql {

// The palette page of the components.
inline constexpr const char* kMySQLPalettePage = "MySQL";

// Registers, in this order: the classes TMySQLStringField, TMySQLBase, TMySQLDirect,
// TMySQLLibrary and TMySQLEmbedded for streaming; TMySQLServer, TMySQLDataset,
// TMySQLTable and TMySQLQuery on the page "MySQL"; the property editors. Calling it
// again registers the same things again (nothing doubles).
void Register();

// The palette bitmaps the library carries, by resource name (TMYSQLSERVER,
// TMYSQLDATASET, TMYSQLTABLE, TMYSQLQUERY), in that order.
const std::vector<std::pair<std::string, TPaletteBitmap>>& PaletteResources();

}  // namespace velmysql
