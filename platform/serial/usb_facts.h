#pragma once

// What sysfs and udev tell about the USB adapter behind a tty: product, serial number and the
// stable /dev/serial/by-id/ name. Every attribute is read without blocking and within sys, so a
// FIFO or a link planted in a tree can neither stall the lookup nor lead it elsewhere.

#include <filesystem>
#include <string>
#include <string_view>

namespace oskaren::platform {

// The attribute (e.g. "product", "serial") of the USB device above the tty kernelName
// ("ttyUSB0"), trimmed; empty when there is none within sys.
std::string UsbAttribute(const std::filesystem::path& sys, const std::string& kernelName,
                         std::string_view attribute);

// The link in dev/serial/by-id that leads to device (a device node, links followed); empty
// when none does.
std::string ByIdLink(const std::filesystem::path& dev, const std::string& device);

}  // namespace oskaren::platform
