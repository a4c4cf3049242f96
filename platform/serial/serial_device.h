#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/serial/device_group.h"
#include "platform/serial/port_holders.h"

namespace oskaren::platform {

// Our stand-in for a Win32 serial handle: a POSIX file descriptor.
using SerialHandle = int;
inline constexpr SerialHandle INVALID_SERIAL_HANDLE = -1;

enum class OpenFailure {
    None,
    NoSuchDevice,   // the name maps to no device, or the node is gone
    Busy,           // held by another copy of the tool or another program
    AccessDenied,   // no permission (typically: not in the dialout group)
    NotATerminal,   // the node exists but is no serial device
    NoDescriptors,  // this process, or the whole system, has no file descriptor left
    LineRefused,    // opened, but the driver did not take the line settings asked for
    Other,
};

// Why a device would not open and the facts to tell the user. ClassifyOpenFailure
// (open_failure_case.h) says what they come to; each program words that itself: the window in
// Chinese from res/, oskarenctl in English (line/ports/open_failure_words).
struct SerialOpenResult {
    SerialHandle handle = INVALID_SERIAL_HANDLE;
    OpenFailure failure = OpenFailure::None;
    std::string device;  // the path that was tried; empty when the name mapped to nothing
    int error = 0;       // errno of the failing call, 0 when none applies
    // Busy: the process that has the device; pid 0 when it is not known, as when it holds only
    // TIOCEXCL or flock, which a HolderSearch may name.
    PortHolder holder;
    std::string lockFile;   // Busy: the UUCP lock file that keeps us out; empty when none does
    std::string lockOwner;  // Busy by lockFile: the user whose file it is ("ann", or "uid 1001")
    DeviceGroup group;      // AccessDenied: the device's group and the user's standing with it
};

// Opens an existing device for exclusive reading and writing: no controlling terminal, no wait
// for carrier, no descriptor leaked into children. Other programs are kept out, and are found
// holding it, by the UUCP lock file, by flock (other copies of the tool, root included) and, on
// real devices, by TIOCEXCL. A plain opener that takes none of these is found only by a
// HolderSearch, which the caller runs beside its first exchange. A pseudo-terminal does not get
// TIOCEXCL: there the flag outlives its setter for as long as the master is open, even a
// hang-up, and would lock out the next program after one that ended without closing.
SerialOpenResult OpenSerialDevice(const std::string& path);

// The failed open of device that holder keeps: Busy, with who it is.
SerialOpenResult HeldOpenResult(const std::string& device, PortHolder holder);

// A raw, byte-transparent 8N1 line at baudRate (a rate with no line speed leaves the speed as
// it is) with reads that never wait. True when the settings took, as read back from the driver;
// else false, with error set to the errno of the refusing call, or 0 when the driver answered
// with other settings than were asked. What the line had before the open comes back at
// CloseSerialDevice either way.
bool ConfigureSerialLine(SerialHandle handle, std::uint32_t baudRate, int* error = nullptr);

// Bytes waiting in the input queue; 0 when the driver cannot tell (a vanished device).
std::size_t QueuedInputBytes(SerialHandle handle);

// One read of at most count bytes that are already there; never waits; 0 on any error.
std::size_t ReadSerial(SerialHandle handle, std::uint8_t* buffer, std::size_t count);

// Hands all bytes to the driver, waiting for room at most stallLimitMs in all so that a stalled
// line cannot hang the caller. Returns how many bytes the driver took.
std::size_t WriteSerial(SerialHandle handle, const std::uint8_t* data, std::size_t count,
                        std::uint32_t stallLimitMs);

// Discards everything queued in both directions.
void PurgeSerial(SerialHandle handle);

// Waits at most DrainLimitMs for the bytes still queued to go out, gives the line back the
// settings it had when OpenSerialDevice opened it, clears TIOCEXCL, releases the locks and closes
// the descriptor.
void CloseSerialDevice(SerialHandle handle);

// How long a close waits for queuedBytes to go out at baudRate (0: not known): the time they take
// and a margin for the driver's own buffer, at most CLOSE_DRAIN_CAP_MS; 0 for nothing queued.
inline constexpr std::uint32_t CLOSE_DRAIN_MARGIN_MS = 20;
inline constexpr std::uint32_t CLOSE_DRAIN_CAP_MS = 500;
std::uint32_t DrainLimitMs(std::size_t queuedBytes, std::uint32_t baudRate);

// Gives every line this process has open the settings it had when it was opened: for a signal
// that ends the process with its devices open. Safe in a signal handler.
void RestoreOpenSerialLines();

}  // namespace oskaren::platform
