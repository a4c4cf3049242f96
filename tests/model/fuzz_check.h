#pragma once

#include <cstdio>
#include <cstdlib>

namespace oskaren {

// Fuzz builds define NDEBUG, so assert() would check nothing.
inline void Require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "violated: %s\n", what);
        std::abort();
    }
}

}  // namespace oskaren
