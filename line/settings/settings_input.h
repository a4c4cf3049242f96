#pragma once

// Where a settings file's text comes from: a regular file, or standard input for "-". Anything
// else a path can name (a folder, a FIFO, a device) is refused before a byte is read, and no
// more than SETTINGS_FILE_MAX_BYTES is ever read, so that a wrong path costs bounded time and
// memory.

#include <optional>
#include <string>

#include "line/settings/settings_file.h"

namespace oskaren::line {

// The name that stands for standard input.
inline constexpr const char* STANDARD_INPUT_NAME = "-";

// The text at path; nothing, and problem filled, when path names no regular file (refused
// without opening it: a device may act on an open), cannot be read or holds more than
// SETTINGS_FILE_MAX_BYTES (found before or while reading).
std::optional<std::string> ReadSettingsInput(const std::string& path, FileProblem& problem);

// The text read from fd to its end, as from a pipe; nothing, and problem filled, when it cannot
// be read or holds more than SETTINGS_FILE_MAX_BYTES.
std::optional<std::string> ReadSettingsStream(int fd, FileProblem& problem);

// How a complaint names path: "standard input" for "-", else the path.
std::string InputName(const std::string& path);

}  // namespace oskaren::line
