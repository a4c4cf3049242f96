#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace oskaren {

enum class ExchangeKind { Probe, SelfTest, ReadParams, WriteParams };

// The exchange's one word, wherever a program names it: "probe", "self-test", "read", "write"
// (the trace, the production record's operations, the virtual gateway's log and --faults-on).
constexpr const char* ExchangeName(ExchangeKind kind) {
    switch (kind) {
        case ExchangeKind::Probe:
            return "probe";
        case ExchangeKind::SelfTest:
            return "self-test";
        case ExchangeKind::ReadParams:
            return "read";
        case ExchangeKind::WriteParams:
            break;
    }
    return "write";
}

// Why a reply did not count; None when it did (a self-test reply with faulty channels counts).
enum class ReplyFault {
    None,
    NoReply,     // nothing at the read point
    ShortReply,  // fewer bytes than the exchange expects
    LongReply,   // more, or bytes behind the expected ones (at the read point or in the look)
    WrongValue,  // the expected length, but not ACK_OK
};

// What one exchange did on the line, for a caller that asks for it (a trace of the line); the
// window never does. Every byte is as it went over the line, in order.
struct ExchangeRecord {
    ExchangeKind kind = ExchangeKind::Probe;
    // What the purge before the request threw away; for a write, the caller's purge.
    std::vector<std::uint8_t> purgedBefore;
    std::vector<std::uint8_t> request;
    bool sent = false;  // every request byte was handed to the driver
    std::uint32_t waitMs = 0;
    // The bytes taken at the read point, at most the exchange's most reply bytes.
    std::vector<std::uint8_t> taken;
    // Bytes found waiting at the read point beyond the expected length (taken or not).
    std::size_t extraBytes = 0;
    // Bytes that arrived after the read point, during the look for further bytes.
    std::size_t lateBytes = 0;
    // Bytes that waited behind those taken, at the read point or in the look after it.
    std::size_t behindTaken = 0;
    bool succeeded = false;
    ReplyFault fault = ReplyFault::None;
    // After a failure: slept in the settle, and what its purge threw away.
    std::uint32_t settleMs = 0;
    std::vector<std::uint8_t> discarded;
};

using ExchangeObserver = std::function<void(const ExchangeRecord&)>;

}  // namespace oskaren
