#pragma once

// The version block: fixed part and the string table of language 0x0804, code page 0x04B0.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace oskaren::res {

inline constexpr std::uint32_t VS_FFI_FILEFLAGSMASK = 0x3F;
inline constexpr std::uint32_t VOS__WINDOWS32 = 0x00000004;
inline constexpr std::uint32_t VFT_APP = 0x00000001;

struct VersionString {
    const char* key;
    const char* value;
};

struct VersionInfo {
    std::array<int, 4> fileVersion;
    std::array<int, 4> productVersion;
    std::uint32_t fileFlagsMask;
    std::uint32_t fileFlags;
    std::uint32_t fileOS;
    std::uint32_t fileType;
    std::uint32_t fileSubtype;
    std::uint16_t language;
    std::uint16_t codePage;
    std::array<VersionString, 12> strings;
};

const VersionInfo& GetVersionInfo();

// The value of one string entry, or nullptr when there is no such key.
const char* FindVersionString(const char* key);

// The project's version alone, e.g. "1.0.0.1", as records state it.
const char* ProjectVersion();

// What a program's --version prints, e.g. "oskarenctl 1.0.0.1": the project's version, which
// every program and the version block take from the one project version of the build.
std::string ProgramVersion(std::string_view program);

}  // namespace oskaren::res
