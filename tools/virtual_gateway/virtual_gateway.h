#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "link/param_block.h"
#include "link/protocol.h"

namespace oskaren::tools {

// The wrong acknowledgement of --wrong-ack.
inline constexpr std::uint8_t WRONG_ACK = 0x55;
// Pads a read reply that is asked to be longer than the block.
inline constexpr std::uint8_t READ_FILLER = 0xEE;
inline constexpr std::size_t READ_LENGTH_MAX = 80;
// An incomplete request left this long without its remaining bytes is given up, so that one
// stray 0xA0 cannot swallow the next 39 bytes of real requests as a block.
inline constexpr int PARTIAL_REQUEST_TIMEOUT_MS = 100;
// --store-altered keeps a written block with this byte (port A's BTR0) inverted.
inline constexpr std::size_t ALTERED_OFFSET = PORT_A_OFFSET + RECORD_BTR0;

enum class RequestKind { Probe, SelfTest, ReadParams, WriteParams, Ignored };

// As the log lines and --faults-on name it: "probe", "self-test", "read", "write", "ignored".
const char* KindLabel(RequestKind kind);

struct GatewayOptions {
    bool silent = false;        // parses and logs requests, never answers or stores
    std::uint32_t delayMs = 0;  // before each reply
    // Answer to probe and write. A write is stored only when this is ACK_OK alone.
    std::vector<std::uint8_t> ackReply{ACK_OK};
    std::optional<std::size_t> readLength{};  // read reply length; unset: the 40-byte block
    std::vector<std::uint8_t> selfTestReply{ACK_OK, ACK_OK};
    // The commands that the faults above apply to; the others are answered as by a sound
    // gateway, so that a test can connect first and then meet one fault.
    std::set<RequestKind> faultsOn{RequestKind::Probe, RequestKind::SelfTest,
                                   RequestKind::ReadParams, RequestKind::WriteParams};
    // Acknowledges a write as usual but stores it with one byte changed, like a unit whose
    // memory does not keep what it was sent; only a read-back shows it.
    bool storeAltered = false;
    // The unit of a fixture that answers with these options; 0 outside a fixture or when none.
    int unit = 0;

    friend bool operator==(const GatewayOptions&, const GatewayOptions&) = default;
};

// One request as received with the reply due to it; an empty reply means none is sent.
// Ignored carries bytes that belong to no request.
struct GatewayExchange {
    RequestKind kind = RequestKind::Ignored;
    std::vector<std::uint8_t> request;
    std::vector<std::uint8_t> reply;
    std::uint32_t delayMs = 0;  // before the reply is sent
    int unit = 0;               // the options' unit at the time of the request

    friend bool operator==(const GatewayExchange&, const GatewayExchange&) = default;
};

// What a gateway fresh from the factory holds: both ports passing everything, A at 500 kbit/s
// with standard frames, B at 250 kbit/s with extended frames, firmware 01 02, hardware 0A 0B.
ParamBlock DefaultGatewayBlock();

// One line a person can read, e.g. "probe     F1 -> AA" or "read      A1 00 00 -> (no reply)".
std::string FormatExchange(const GatewayExchange& exchange);

class VirtualGateway {
public:
    enum class ServeEnd { Stopped, DeviceLost };
    using Observer = std::function<void(const GatewayExchange&)>;

    explicit VirtualGateway(GatewayOptions options = {});

    // Options and block may be used from another thread while Serve runs.
    void SetOptions(GatewayOptions options);
    GatewayOptions Options() const;
    ParamBlock Block() const;
    // Holds block for reads as a sound gateway's write would store it (bytes before the versions),
    // whatever faults the options ask for.
    void StoreBlock(const ParamBlock& block);
    // Another unit takes the line: its options and whole block, versions included. A request
    // half received belongs to the unit before and is dropped.
    void Replace(GatewayOptions options, const ParamBlock& block);

    // Takes bytes as they arrive, in pieces of any size, and returns the requests they complete
    // with their replies, in order. Bytes that start no request are skipped up to the next
    // command byte.
    std::vector<GatewayExchange> Feed(std::span<const std::uint8_t> bytes);
    bool HasPartialRequest() const;
    // Gives up the incomplete request held back, returned as ignored bytes.
    std::optional<GatewayExchange> DropPartialRequest();

    // Answers on fd (made non-blocking) until stopFd becomes readable or fd fails. Each exchange
    // goes to observer once its reply has been written.
    ServeEnd Serve(int fd, int stopFd, const Observer& observer);

private:
    GatewayExchange Answer(RequestKind kind, std::vector<std::uint8_t> request);

    mutable std::mutex m_mutex;
    GatewayOptions m_options;
    ParamBlock m_block;
    std::vector<std::uint8_t> m_pending;
};

}  // namespace oskaren::tools
