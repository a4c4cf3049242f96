#pragma once

// Writing a file so that it is replaced whole or not at all.

#include <string>

namespace oskaren::ctl {

// Replaces path with text: writes an unnamed file in the same folder, flushes it to the disk,
// names it and renames it over path. A failed write (a full disk, a quota) or a killed run leaves
// path as it was and nothing beside it. A link at path that leads to a regular file, or to
// nothing, is replaced, never followed. A link that stands for an open descriptor (/dev/stdout,
// /dev/fd/N), or that leads to a character device or a FIFO (a terminal, a pipe), is written
// through, as the shell's ">" would, unless it is another user's in a folder others may write:
// such a link is replaced. Anything else that is not a regular file (a FIFO, a device
// node, a folder, a link to a folder) is refused, and so is a write-protected file unless force
// is set. False, with why set to the reason, on failure.
bool ReplaceFile(const std::string& path, const std::string& text, bool force, std::string& why);

}  // namespace oskaren::ctl
