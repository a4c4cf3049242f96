#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "link/exchange_record.h"

#include "platform/serial/holder_search.h"
#include "platform/serial/serial_device.h"

namespace oskaren {

// A serial link to one gateway. It keeps only its handle and whether it is open: no port number,
// baud rate or buffers. The window uses the one process-wide link, TheSerialLink(); a tool that
// drives many gateways holds one link per port.
class SerialLink {
public:
    SerialLink() = default;
    // A link that goes away releases its port.
    ~SerialLink();
    SerialLink(const SerialLink&) = delete;
    SerialLink& operator=(const SerialLink&) = delete;

    // 1 when the link is open afterwards (an open link is reused as it is, whatever is asked),
    // -1 when the device "COM<portNumber>" could not be opened. When failure is given, a failed
    // open fills it with the device tried and why it failed. A new open starts looking for
    // other programs that hold the device, for ConfirmOpen to judge.
    int OpenPort(int portNumber, std::uint32_t baudRate,
                 platform::SerialOpenResult* failure = nullptr);
    // As OpenPort, for a device named by its path (a /dev/serial/by-id/ link will do). Given a
    // search, the link takes the device's holders from it instead of starting its own, so that
    // a tool opening many ports looks through the processes once.
    int OpenDevice(const std::string& device, std::uint32_t baudRate,
                   platform::SerialOpenResult* failure = nullptr,
                   std::shared_ptr<const platform::HolderSearch> search = nullptr);
    // Ends the open with the verdict of its search, waiting for it no later than its limit, so
    // that the search can run beside the first exchange. -1 when another program was found
    // holding the device in time: the link is then closed and failure (when given) filled as
    // for an open that holder refused. Otherwise 1, the link as it was.
    int ConfirmOpen(platform::SerialOpenResult* failure = nullptr);
    void ClosePort();
    // 1 only if every byte was handed to the driver; else 0.
    int WriteBytes(const std::uint8_t* data, std::size_t count);
    // Takes at most maxCount bytes that have already arrived; never waits.
    std::size_t ReadBytes(std::uint8_t* buffer, std::size_t maxCount);
    // Bytes that have arrived and wait to be read; 0 on a closed link.
    std::size_t QueuedBytes() const;
    // Discards what waits in both directions. While observed, the input it discards is kept
    // (up to DISCARD_KEPT_MAX bytes) for TakeDiscarded.
    void PurgeAll();

    bool IsOpen() const { return m_isOpen == 1; }
    // The device has hung up (a USB adapter pulled, a pseudo-terminal's other side closed); true
    // on a closed link too.
    bool HungUp() const;

    // Every exchange run on this link goes to observer once it has ended; an empty function
    // ends the observation. Unobserved, the link keeps nothing of what it discards.
    void SetExchangeObserver(ExchangeObserver observer);
    bool IsObserved() const { return static_cast<bool>(m_observer); }
    // The input the last purge discarded, taken out of the link; empty when unobserved.
    std::vector<std::uint8_t> TakeDiscarded();
    // Hands an exchange's record to the observer, if there is one.
    void Report(const ExchangeRecord& record) const;

private:
    int Adopt(const platform::SerialOpenResult& opened, std::uint32_t baudRate,
              platform::SerialOpenResult* failure,
              std::shared_ptr<const platform::HolderSearch> search);

    platform::SerialHandle m_portHandle = platform::INVALID_SERIAL_HANDLE;
    int m_isOpen = 0;
    ExchangeObserver m_observer;
    std::vector<std::uint8_t> m_discarded;
    // From an open until ConfirmOpen or ClosePort: the search for other holders of the device.
    std::shared_ptr<const platform::HolderSearch> m_holderSearch;
    std::string m_searchedDevice;
};

// A tty's input queue holds at most 4 KiB, so this keeps all a purge can meet.
inline constexpr std::size_t DISCARD_KEPT_MAX = 4096;

// The window's one link, alive for the whole process.
SerialLink& TheSerialLink();

}  // namespace oskaren
