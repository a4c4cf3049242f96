#pragma once

// The tool's English words for each way a port would not open, by the serial layer's case.

#include <string>

#include "platform/serial/serial_device.h"

namespace oskaren::line {

// One sentence on why the device of failure would not open, e.g. "/dev/ttyUSB0 is in use by
// another program."
std::string DescribeOpenFailure(const platform::SerialOpenResult& failure);

}  // namespace oskaren::line
