#pragma once

// Writing a file so that it is replaced whole or not at all.

#include <string>

namespace oskaren::ctl {

// Replaces path with text: writes a temporary file in the same folder, flushes it to the disk
// and renames it over path. A failed write (a full disk, a quota) leaves path as it was, and a
// link at path is replaced, never followed; anything else that is not a regular file (a FIFO, a
// device node, a folder) is refused. False, with why set to the reason, on failure.
bool ReplaceFile(const std::string& path, const std::string& text, std::string& why);

}  // namespace oskaren::ctl
