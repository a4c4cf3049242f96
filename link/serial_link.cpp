#include "link/serial_link.h"

#include <poll.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "link/protocol.h"

#include "platform/serial/com_ports.h"

namespace oskaren {
namespace {

// Its limit is the probe's 50 ms plus the 4 ms look, 54 ms in all.
std::shared_ptr<const platform::HolderSearch> SearchFor(const std::string& device) {
    return std::make_shared<const platform::HolderSearch>(
        std::vector<std::string>{device}, platform::HolderScope::FirstOfEach,
        std::chrono::milliseconds(HOLDER_SEARCH_LIMIT_MS));
}

}  // namespace

SerialLink& TheSerialLink() {
    static SerialLink link;
    return link;
}

SerialLink::~SerialLink() {
    ClosePort();
}

int SerialLink::OpenPort(int portNumber, std::uint32_t baudRate,
                         platform::SerialOpenResult* failure) {
    // An open link keeps its device and speed; the ones asked for here are ignored.
    if (m_isOpen == 1) {
        return 1;
    }
    // Room for any int: three letters, up to eleven characters and the terminator make 15.
    char name[16];
    std::snprintf(name, sizeof name, "COM%1d", portNumber);
    return Adopt(platform::OpenComPort(name), baudRate, failure, nullptr);
}

int SerialLink::OpenDevice(const std::string& device, std::uint32_t baudRate,
                           platform::SerialOpenResult* failure,
                           std::shared_ptr<const platform::HolderSearch> search) {
    if (m_isOpen == 1) {
        return 1;
    }
    return Adopt(platform::OpenSerialDevice(device), baudRate, failure, std::move(search));
}

int SerialLink::Adopt(const platform::SerialOpenResult& opened, std::uint32_t baudRate,
                      platform::SerialOpenResult* failure,
                      std::shared_ptr<const platform::HolderSearch> search) {
    if (opened.handle == platform::INVALID_SERIAL_HANDLE) {
        if (failure != nullptr) {
            *failure = opened;
            if (failure->failure == platform::OpenFailure::Busy && failure->holder.pid == 0) {
                // Kept out by TIOCEXCL or flock alone: who it is, if the search finds it in time.
                if (search == nullptr) {
                    search = SearchFor(opened.device);
                }
                const std::optional<std::vector<platform::PortHolder>> holders =
                    search->HoldersBy(opened.device);
                if (holders && !holders->empty()) {
                    failure->holder = holders->front();
                }
            }
        }
        // Refused, or named by its lock: the search need look no further for this device.
        if (search != nullptr) {
            search->Release(opened.device);
        }
        return -1;
    }
    // A device that keeps other settings than 9600 8N1 raw would garble every exchange; it is
    // given back as it was found and reported as an open that failed.
    int refusal = 0;
    if (!platform::ConfigureSerialLine(opened.handle, baudRate, &refusal)) {
        platform::CloseSerialDevice(opened.handle);
        if (failure != nullptr) {
            *failure = opened;
            failure->handle = platform::INVALID_SERIAL_HANDLE;
            failure->failure = platform::OpenFailure::LineRefused;
            failure->error = refusal;
        }
        return -1;
    }
    // Started once the device is ours, so that it runs while the first exchange waits.
    m_holderSearch = search != nullptr ? std::move(search) : SearchFor(opened.device);
    m_searchedDevice = opened.device;
    m_portHandle = opened.handle;
    m_isOpen = 1;
    return 1;
}

int SerialLink::ConfirmOpen(platform::SerialOpenResult* failure) {
    const std::shared_ptr<const platform::HolderSearch> search = std::move(m_holderSearch);
    if (search == nullptr) {
        return 1;
    }
    const std::optional<std::vector<platform::PortHolder>> holders =
        search->HoldersBy(m_searchedDevice);
    search->Release(m_searchedDevice);
    if (!holders || holders->empty()) {
        return 1;
    }
    if (failure != nullptr) {
        *failure = platform::HeldOpenResult(m_searchedDevice, holders->front());
    }
    ClosePort();
    return -1;
}

void SerialLink::ClosePort() {
    if (m_holderSearch != nullptr) {
        m_holderSearch->Release(m_searchedDevice);
        m_holderSearch.reset();
    }
    if (m_isOpen == 0) {
        return;
    }
    m_isOpen = 0;
    platform::PurgeSerial(m_portHandle);
    platform::CloseSerialDevice(m_portHandle);
    m_portHandle = platform::INVALID_SERIAL_HANDLE;
}

int SerialLink::WriteBytes(const std::uint8_t* data, std::size_t count) {
    if (m_isOpen == 0) {
        return 0;
    }
    // A partial write counts as failed, though some of its bytes may have gone out.
    return platform::WriteSerial(m_portHandle, data, count, WRITE_STALL_LIMIT_MS) == count ? 1 : 0;
}

std::size_t SerialLink::ReadBytes(std::uint8_t* buffer, std::size_t maxCount) {
    if (m_isOpen == 0) {
        return 0;
    }
    std::size_t queued = platform::QueuedInputBytes(m_portHandle);
    // Asks only for what already waits: with 3 bytes queued and room for 20, it reads 3.
    std::size_t wanted = queued < maxCount ? queued : maxCount;
    if (wanted == 0) {
        return 0;
    }
    return platform::ReadSerial(m_portHandle, buffer, wanted);
}

bool SerialLink::HungUp() const {
    if (m_isOpen != 1) {
        return true;
    }
    pollfd device{m_portHandle, POLLIN, 0};
    return ::poll(&device, 1, 0) > 0 && (device.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

std::size_t SerialLink::QueuedBytes() const {
    return m_isOpen == 1 ? platform::QueuedInputBytes(m_portHandle) : 0;
}

void SerialLink::PurgeAll() {
    if (m_isOpen == 0) {
        return;
    }
    if (IsObserved()) {
        // Read out first, so that the record shows what the purge below throws away.
        m_discarded.resize(DISCARD_KEPT_MAX);
        // Cut to the count really read; bytes past DISCARD_KEPT_MAX are purged without being
        // recorded.
        m_discarded.resize(ReadBytes(m_discarded.data(), m_discarded.size()));
    }
    platform::PurgeSerial(m_portHandle);
}

void SerialLink::SetExchangeObserver(ExchangeObserver observer) {
    m_observer = std::move(observer);
    // Bytes kept for the previous observer must not show up in the next one's record.
    m_discarded.clear();
}

std::vector<std::uint8_t> SerialLink::TakeDiscarded() {
    // Leaves the member empty, so no purged byte is reported twice.
    return std::exchange(m_discarded, {});
}

void SerialLink::Report(const ExchangeRecord& record) const {
    if (m_observer) {
        m_observer(record);
    }
}

}  // namespace oskaren
