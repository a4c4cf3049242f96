#pragma once

// The text of a UUCP lock file as other serial programs write it: the pid in ten columns and a
// newline. Tests plant locks with it and check the ones the serial layer writes against it.

#include <sys/types.h>

#include <cstdio>
#include <string>

namespace oskaren::test {

inline std::string LockText(pid_t pid) {
    char text[16];
    std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(pid));
    return text;
}

}  // namespace oskaren::test
