#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/serial/serial_device.h"

namespace oskaren {

// The one process-wide serial link to the gateway. It keeps only its handle and whether it is
// open: no port number, baud rate or buffers.
class SerialLink {
public:
    SerialLink(const SerialLink&) = delete;
    SerialLink& operator=(const SerialLink&) = delete;

    // 1 when the link is open afterwards (an open link is reused as it is, whatever is asked),
    // -1 when the device "COM<portNumber>" could not be opened. When failure is given, a failed
    // open fills it with the device tried and why it failed.
    int OpenPort(int portNumber, std::uint32_t baudRate,
                 platform::SerialOpenResult* failure = nullptr);
    void ClosePort();
    // 1 only if every byte was handed to the driver; else 0.
    int WriteBytes(const std::uint8_t* data, std::size_t count);
    // Takes at most maxCount bytes that have already arrived; never waits.
    std::size_t ReadBytes(std::uint8_t* buffer, std::size_t maxCount);
    void PurgeAll();

    bool IsOpen() const { return m_isOpen == 1; }

    friend SerialLink& TheSerialLink();

private:
    SerialLink() = default;

    platform::SerialHandle m_portHandle = platform::INVALID_SERIAL_HANDLE;
    int m_isOpen = 0;
};

SerialLink& TheSerialLink();

}  // namespace oskaren
