#pragma once

// What the production log and the trace share: how their files are opened and written, and how
// their lines give the time.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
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

// The longest line a record file may hold. A record line is a kilobyte or two; the bound keeps
// what a reader holds fixed whatever a file holds.
inline constexpr std::size_t MOST_RECORD_LINE_BYTES = 1 << 20;

// Appends text to a file opened O_APPEND; when only part of it goes out (a full disk, a size
// limit), the part is cut off again so that the file ends with the last whole line before it.
// The writers of one file take turns through its flock, so that no one cuts back while another
// appends. False (errno set) when the text is not in the file.
bool AppendWhole(int fd, const std::string& text);

// What a file held after its last line break: a line a writer began and never ended (a power
// cut, a kill mid-write).
struct TornEnd {
    std::uintmax_t bytes = 0;
    // The bytes themselves; none when they are more than a line can be, and so no torn line of
    // ours: then they stay in the file, ended by a line break.
    std::optional<std::string> text;
};
// The line (without its break) that tells of a torn end in the file.
using TornEndLine = std::function<std::string(const TornEnd&)>;

// AppendWhole, that first mends a torn end: cut off (or, when longer than a line, ended) and
// told by tornEndLine's line before text, so that text is not glued to it and the file stays
// whole lines. A failed append puts the torn bytes back as they were.
bool AppendWholeMendingEnd(int fd, const std::string& text, const TornEndLine& tornEndLine);

// "2026-12-24T15:31:23.950Z": UTC with milliseconds.
std::string UtcTime(std::chrono::system_clock::time_point when);

}  // namespace oskaren::line
