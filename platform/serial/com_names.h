#pragma once

// "COMn": the names the window's serial-port list shows, and what such a name stands for.

#include <optional>
#include <string>
#include <string_view>

namespace oskaren::platform {

struct ComPortEntry {
    int number = 0;           // n of "COMn", from 1
    std::string device;       // e.g. "/dev/ttyUSB0"
    std::string description;  // e.g. the USB product name, or "virtual gateway"; may be empty
    bool isVirtual = false;
};

// Exactly what "COM%1d" makes of a number from 1 up: no sign, no leading zero, no blanks.
std::optional<int> ComNumber(std::string_view name);

std::string ComName(int number);

}  // namespace oskaren::platform
