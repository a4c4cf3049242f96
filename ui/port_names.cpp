/*
 * Words the serial ports found, and a failed opening of one, as plain text for the user.
 */
#include "ui/port_names.h"

namespace oskaren {

std::string DescribeComPorts(const std::vector<platform::ComPortEntry>& ports) {
    if (ports.empty()) {
        return "No serial port found: COM1 to COM8 name no device now.";
    }
    std::string text;
    for (const platform::ComPortEntry& port : ports) {
        // The break goes before each entry but the first, so the text does not end in an empty
        // line. An entry without a description stops after its device, as in "COM1: /dev/ttyS0".
        if (!text.empty()) {
            text += '\n';
        }
        text += "COM" + std::to_string(port.number) + ": " + port.device;
        if (!port.description.empty()) {
            text += " (" + port.description + ")";
        }
    }
    return text;
}

std::string DescribePortOpenFailure(int portNumber, const platform::SerialOpenResult& failure) {
    return "COM" + std::to_string(portNumber) + ": " + platform::DescribeOpenFailure(failure);
}

}  // namespace oskaren
