#pragma once

#include <string>
#include <vector>

#include "platform/serial/com_ports.h"
#include "platform/serial/serial_device.h"

namespace oskaren {

// What each "COMn" of the serial-port list names right now, one line per port, for the list's
// tooltip. The names are Windows-style; on Linux the user needs to see the device behind them.
std::string DescribeComPorts(const std::vector<platform::ComPortEntry>& ports);

// The line added under "串口打开失败！": which port, which device and why it would not open.
std::string DescribePortOpenFailure(int portNumber, const platform::SerialOpenResult& failure);

}  // namespace oskaren
