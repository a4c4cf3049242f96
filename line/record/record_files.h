#pragma once

// What the production log and the trace share: how their files are opened and written, and how
// their lines give the time.

#include <chrono>
#include <string>

#include "platform/serial/small_files.h"

namespace oskaren::line {

// Opens a record file to append to: a regular file, never through a symbolic link, and in a
// folder that others can write only the user's own or root's. Empty (and why set) when it
// cannot be.
platform::Fd OpenRecordFile(const std::string& path, std::string* why);

// Writes all of text; false (errno set) when the file takes no more. done, when given, tells
// how many bytes went out before it stopped.
bool WriteWhole(int fd, const std::string& text, std::size_t* done = nullptr);

// Appends text to a file opened O_APPEND; when only part of it goes out (a full disk, a size
// limit), the part is cut off again so that the file ends with the last whole line before it.
// False (errno set) when the text is not in the file.
bool AppendWhole(int fd, const std::string& text);

// "2026-12-24T15:31:23.950Z": UTC with milliseconds.
std::string UtcTime(std::chrono::system_clock::time_point when);

}  // namespace oskaren::line
