#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace oskaren::tools {

// A private folder under the system temp directory, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    bool IsMade() const { return !m_path.empty(); }
    const std::filesystem::path& Path() const { return m_path; }
    // Creates a sub-folder with the given mode and returns its path.
    std::filesystem::path MakeDir(const std::string& name, mode_t mode = 0700) const;

private:
    std::filesystem::path m_path;
};

}  // namespace oskaren::tools
