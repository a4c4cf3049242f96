#include "platform/serial/usb_facts.h"

#include <algorithm>
#include <optional>
#include <system_error>

#include "platform/serial/small_files.h"

namespace oskaren::platform {

namespace {

namespace fs = std::filesystem;

// From a tty's device up to the USB device that carries the attributes: ttyUSB sits two levels
// below it (port, interface), ttyACM one (interface).
constexpr int USB_DEVICE_SEARCH_DEPTH = 4;

// udev makes one link per adapter; a folder with more entries than that is not udev's.
constexpr int BY_ID_LINKS_LIMIT = 1024;

bool IsInside(const fs::path& path, const fs::path& top) {
    const auto [topEnd, pathAt] = std::mismatch(top.begin(), top.end(), path.begin(), path.end());
    return topEnd == top.end();
}

}  // namespace

std::string UsbAttribute(const fs::path& sys, const std::string& kernelName,
                         std::string_view attribute) {
    std::error_code error;
    const fs::path top = fs::canonical(sys, error);
    if (error) {
        return {};
    }
    fs::path dir = fs::canonical(sys / "class/tty" / kernelName / "device", error);
    for (int depth = 0;
         !error && depth < USB_DEVICE_SEARCH_DEPTH && dir != top && IsInside(dir, top); ++depth) {
        if (const std::optional<std::string> text = ReadText(dir / attribute)) {
            return Trim(*text);
        }
        dir = dir.parent_path();
    }
    return {};
}

std::string ByIdLink(const fs::path& dev, const std::string& device) {
    std::error_code error;
    int seen = 0;
    for (fs::directory_iterator it(dev / "serial/by-id", error), end;
         !error && it != end && seen < BY_ID_LINKS_LIMIT; it.increment(error), ++seen) {
        std::error_code unresolved;
        const fs::path target = fs::canonical(it->path(), unresolved);
        if (!unresolved && target == device) {
            return it->path().string();
        }
    }
    return {};
}

}  // namespace oskaren::platform
