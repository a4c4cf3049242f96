/*
 * Holds the version block as one constant table and answers questions about it. The numbers and
 * the texts come from the OSKAREN_VERSION macros, and everything returned by pointer or reference
 * lives as long as the program.
 */
#include "res/version.h"

#include <cstring>

#include "res/texts.h"
#include "res/version_numbers.h"

namespace oskaren::res {

namespace {

// Used for both the file and the product version, so the two cannot differ.
constexpr std::array<int, 4> kVersion = {OSKAREN_VERSION_MAJOR, OSKAREN_VERSION_MINOR,
                                         OSKAREN_VERSION_PATCH, OSKAREN_VERSION_TWEAK};

constexpr VersionInfo kVersionInfo = {
    kVersion,
    kVersion,
    VS_FFI_FILEFLAGSMASK,
    0,
    VOS__WINDOWS32,
    VFT_APP,
    0,
    0x0804,
    0x04B0,
    {{
        {"Comments", ""},
        {"CompanyName", ""},
        {"FileDescription", "Oskaren Microsoft 基础类应用程序"},
        {"FileVersion", OSKAREN_VERSION_COMMAS},
        {"InternalName", "Oskaren"},
        {"LegalCopyright", kRightsNotice},
        {"LegalTrademarks", ""},
        {"OriginalFilename", "Oskaren.EXE"},
        {"PrivateBuild", ""},
        {"ProductName", "Oskaren 应用程序"},
        {"ProductVersion", OSKAREN_VERSION_COMMAS},
        {"SpecialBuild", ""},
    }},
};

}  // namespace

const VersionInfo& GetVersionInfo() {
    return kVersionInfo;
}

// key must not be null and must match exactly, capitals included: "FileVersion" is found,
// "fileversion" gives nullptr.
const char* FindVersionString(const char* key) {
    for (const auto& entry : kVersionInfo.strings) {
        if (std::strcmp(entry.key, key) == 0) {
            return entry.value;
        }
    }
    return nullptr;
}

const char* ProjectVersion() {
    return OSKAREN_VERSION_TEXT;
}

std::string ProgramVersion(std::string_view program) {
    return std::string(program) + " " + ProjectVersion();
}

}  // namespace oskaren::res
