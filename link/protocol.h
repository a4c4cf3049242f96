#pragma once

// The gateway's wire protocol, stated once: the line speed, command and reply bytes, request and
// reply sizes, the fixed waits of the four exchanges, and where each field sits in the 40-byte
// parameter block.

#include <array>
#include <cstddef>
#include <cstdint>

namespace oskaren {

// The gateway's line speed: it knows no other, so every program opens its port at this rate.
inline constexpr std::uint32_t GATEWAY_BAUD_RATE = 9600;

inline constexpr std::uint8_t CMD_PROBE = 0xF1;
inline constexpr std::uint8_t CMD_SELF_TEST = 0xF2;
inline constexpr std::uint8_t CMD_READ_PARAMS = 0xA1;
inline constexpr std::uint8_t CMD_WRITE_PARAMS = 0xA0;
inline constexpr std::uint8_t ACK_OK = 0xAA;

// The read request is its command byte and two zero bytes; probe and self-test are one byte, and
// a write request is the block itself, whose byte 0 is CMD_WRITE_PARAMS.
inline constexpr std::array<std::uint8_t, 3> READ_REQUEST = {CMD_READ_PARAMS, 0x00, 0x00};
inline constexpr std::size_t READ_REQUEST_SIZE = READ_REQUEST.size();

// Replies a gateway gives: one acknowledgement byte for probe and write, one status byte per
// channel for the self-test (ACK_OK: normal), the block for a read.
inline constexpr std::size_t ACK_REPLY_SIZE = 1;
inline constexpr std::size_t SELF_TEST_REPLY_SIZE = 2;

// Ten bits a byte on the wire: start bit, eight data bits, stop bit.
inline constexpr std::uint32_t BITS_PER_BYTE = 10;

// How long bytes take on the line at GATEWAY_BAUD_RATE, in whole milliseconds rounded up.
constexpr std::uint32_t LineTimeMs(std::size_t bytes) {
    return static_cast<std::uint32_t>((bytes * BITS_PER_BYTE * 1000 + GATEWAY_BAUD_RATE - 1) /
                                      GATEWAY_BAUD_RATE);
}

// Fixed waits (ms) between sending and the one read of the reply, and after a read's reply.
inline constexpr std::uint32_t PROBE_WAIT_MS = 50;
inline constexpr std::uint32_t SELF_TEST_WAIT_MS = 500;
inline constexpr std::uint32_t READ_WAIT_MS = 100;
inline constexpr std::uint32_t READ_AFTER_WAIT_MS = 300;
inline constexpr std::uint32_t WRITE_WAIT_MS = 200;

// The read point (the take) is followed by a look this long for bytes behind what was taken:
// three byte times, so that the gap between two bytes of one reply never passes for its end.
inline constexpr std::uint32_t FURTHER_LOOK_MS = LineTimeMs(3);

// How long an open may wait for its search for other holders of the device, counted from the
// search's start: the search runs beside the open's first exchange, the probe, up to its take
// and the look behind it. One not finished by then (a machine with many busy processes) is
// given up and the device taken as held by nobody, so a busy machine costs an open at most a
// few milliseconds more.
inline constexpr std::uint32_t HOLDER_SEARCH_LIMIT_MS = PROBE_WAIT_MS + FURTHER_LOOK_MS;

// A reply that starts arriving up to this long after the take of its exchange is never credited
// to any later exchange: after a failure the link settles before it reports, and the reply dies
// in that settle's purge. A reply later still lands in whatever exchange is then under way; the
// judging rules fail that exchange unless the stale bytes alone have exactly the form it expects
// (one ACK_OK for a probe or a write, two bytes for a self-test, 40 for a read) and its own reply
// stays away, and they are discarded by the next settle or purge. Time is the only test there
// is: a reply carries no sequence number or echo of its request (an acknowledgement is one
// ACK_OK, whatever it answers), and the limit stands where LONGEST_EXCHANGE_MS puts it, the
// settle below being within 50 ms of the longest that bound allows.
inline constexpr std::uint32_t LATE_REPLY_LIMIT_MS = 1000;
// After a failed exchange, the link purges this long after the take, the sleeps since the take
// (the look, a read's after-wait) included: a reply starting LATE_REPLY_LIMIT_MS after the take
// is caught whole with the longest reply's line time (40 bytes) and room for a busy machine's
// scheduling.
inline constexpr std::uint32_t SETTLE_MS = 1100;
// A write waits this long in all for room in a stalled output queue (flow control holding the
// line) before it gives up. A 40-byte block leaves in 42 ms at 9600 baud, so this is a stall.
inline constexpr std::uint32_t WRITE_STALL_LIMIT_MS = 200;

// The longest any exchange may hold its caller, stalled output and settle included, with at
// least EXCHANGE_HEADROOM_MS to spare for sending, scheduling and the sleeps' own lateness.
inline constexpr std::uint32_t LONGEST_EXCHANGE_MS = 2000;
inline constexpr std::uint32_t EXCHANGE_HEADROOM_MS = 150;

// The parameter block: one layout for the write request and the read reply.
inline constexpr std::size_t PARAM_BLOCK_SIZE = 40;

// The most reply bytes each exchange takes.
inline constexpr std::size_t PROBE_REPLY_MAX = 20;
inline constexpr std::size_t SELF_TEST_REPLY_MAX = 20;
inline constexpr std::size_t READ_REPLY_MAX = PARAM_BLOCK_SIZE;
inline constexpr std::size_t WRITE_REPLY_MAX = 20;

inline constexpr std::size_t BLOCK_COMMAND_OFFSET = 0;
inline constexpr std::size_t BLOCK_DIRECTION_OFFSET = 2;
inline constexpr std::size_t PORT_A_OFFSET = 3;
inline constexpr std::size_t PORT_B_OFFSET = 17;
// Bytes 31 to 35 are reserved; a sent block carries zeros there and in the version bytes.
inline constexpr std::size_t BLOCK_RESERVED_OFFSET = 31;
inline constexpr std::size_t FW_VERSION_OFFSET = 36;
inline constexpr std::size_t HW_VERSION_OFFSET = 38;
inline constexpr std::size_t VERSION_SIZE = 2;

// Offsets inside a port's record, which starts at PORT_A_OFFSET or PORT_B_OFFSET.
inline constexpr std::size_t RECORD_BAUD_INDEX = 0;
inline constexpr std::size_t RECORD_BTR0 = 1;
inline constexpr std::size_t RECORD_BTR1 = 2;
inline constexpr std::size_t RECORD_FRAME_FORMAT = 3;
inline constexpr std::size_t RECORD_FILTER_MODE = 4;
inline constexpr std::size_t RECORD_CODE = 5;  // four bytes
inline constexpr std::size_t RECORD_MASK = 9;  // four bytes
inline constexpr std::size_t RECORD_NO_FILTER = 13;
inline constexpr std::size_t PORT_RECORD_SIZE = 14;

// Values of the direction, frame-format and filter-mode bytes as the window's lists give them.
inline constexpr std::uint8_t DIR_BOTH = 0;
inline constexpr std::uint8_t DIR_A_TO_B = 1;
inline constexpr std::uint8_t DIR_B_TO_A = 2;
inline constexpr std::uint8_t FRAME_STANDARD = 0;
inline constexpr std::uint8_t FRAME_EXTENDED = 1;
inline constexpr std::uint8_t FILTER_SINGLE = 0;
inline constexpr std::uint8_t FILTER_DUAL = 1;

static_assert(PORT_B_OFFSET == PORT_A_OFFSET + PORT_RECORD_SIZE);
static_assert(BLOCK_RESERVED_OFFSET == PORT_B_OFFSET + PORT_RECORD_SIZE);
static_assert(HW_VERSION_OFFSET + VERSION_SIZE == PARAM_BLOCK_SIZE);

static_assert(LATE_REPLY_LIMIT_MS + LineTimeMs(PARAM_BLOCK_SIZE) < SETTLE_MS);
static_assert(READ_AFTER_WAIT_MS + FURTHER_LOOK_MS < SETTLE_MS);
// The self-test has the longest wait; the settle counts from the take.
static_assert(WRITE_STALL_LIMIT_MS + SELF_TEST_WAIT_MS + SETTLE_MS + EXCHANGE_HEADROOM_MS <=
              LONGEST_EXCHANGE_MS);

}  // namespace oskaren
