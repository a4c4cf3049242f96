/*
 * Makes a uniquely named temp folder that lives as long as its object.
 */
#include "tools/virtual_gateway/temp_dir.h"

#include <sys/stat.h>

#include <cstdlib>
#include <system_error>

namespace oskaren::tools {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "oskaren-test-XXXXXX");
    // mkdtemp fills in the X's in place, so pattern then holds the real path.
    if (::mkdtemp(pattern.data()) != nullptr) {
        m_path = pattern;
    }
}

TempDir::~TempDir() {
    if (!m_path.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
}

std::filesystem::path TempDir::MakeDir(const std::string& name, mode_t mode) const {
    // mkdir's mode is cut by the umask; chmod then sets it exactly.
    std::filesystem::path dir = m_path / name;
    ::mkdir(dir.c_str(), mode);
    ::chmod(dir.c_str(), mode);
    return dir;
}

}  // namespace oskaren::tools
