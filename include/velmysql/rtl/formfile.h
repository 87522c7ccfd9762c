#pragma once
// Text forms in files. Saving never leaves a half-written form behind: the text goes to a
// new file beside the old one, is flushed to disk and then renamed over it, so the file
// holds either the old form or the new one.

#include <string>

#include "velmysql/rtl/stream.h"

namespace velmysql {

// The whole file; EReadError "Cannot open FILE: reason" when it cannot be read.
std::string ReadTextFile(const std::string& Path);
// Replaces (or creates) Path with Text as described above. On failure EWriteError
// "Cannot save FILE: reason"; the old file is untouched and no temporary file remains.
// A new file gets mode 0644 less the umask; a replaced one keeps its mode.
void SaveTextFile(const std::string& Path, const std::string& Text);

}  // namespace velmysql
