#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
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

// --seed when none is given.
inline constexpr std::uint32_t DROP_SEED_DEFAULT = 1;
inline constexpr std::uint32_t DROP_PERCENT_MAX = 100;

enum class RequestKind { Probe, SelfTest, ReadParams, WriteParams, Ignored };

// As the log lines and --faults-on name it: "probe", "self-test", "read", "write", "ignored".
const char* KindLabel(RequestKind kind);

// Whether a unit is on the line at all. A dead unit sits in the fixture (its device is there)
// but never answers; an empty fixture has no unit to answer.
enum class Presence { Present, Dead, Empty };

// Why a request drew no reply. None: it was answered, or its reply is asked to be empty.
enum class NoReply { None, Silent, Absent, Dead, Dropped, Restarting };

// As the log lines and the event log name it: "silent", "absent", "dead", "dropped",
// "restarting"; empty for None.
const char* NoReplyLabel(NoReply why);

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
    // The share of probe replies lost, in percent. Each probe draws from a stream seeded with
    // seed and the unit, so that the same run loses the same probes of each unit again.
    std::uint32_t dropProbesPercent = 0;
    std::uint32_t seed = DROP_SEED_DEFAULT;
    // After a write that it stores, the gateway is silent this long (0: not at all), as one that
    // restarts to apply new CAN settings does; then it answers again with the block written.
    std::uint32_t restartAfterWriteMs = 0;
    // The unit leaves the line with its reply to the first read after a write that it
    // acknowledged (its read-back), as in a fixture where the next unit follows at once.
    bool leavesAfterReadBack = false;
    Presence presence = Presence::Present;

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
    NoReply noReply = NoReply::None;
    std::uint32_t restartMs = 0;  // a write after which the gateway restarts: its silence
    bool unitLeaves = false;      // the unit leaves the line with this reply (its read-back)

    friend bool operator==(const GatewayExchange&, const GatewayExchange&) = default;
};

// What a gateway fresh from the factory holds: both ports passing everything, A at 500 kbit/s
// with standard frames, B at 250 kbit/s with extended frames, firmware 01 02, hardware 0A 0B.
ParamBlock DefaultGatewayBlock();

// One line a person can read, e.g. "probe     F1 -> AA" or "read      A1 00 00 -> (no reply)";
// a dead, dropped or restarting silence says so: "probe     F1 -> (no reply: dropped)".
std::string FormatExchange(const GatewayExchange& exchange);

class VirtualGateway {
public:
    enum class ServeEnd { Stopped, DeviceLost };
    using Observer = std::function<void(const GatewayExchange&)>;

    explicit VirtualGateway(GatewayOptions options = {});
    ~VirtualGateway();
    VirtualGateway(const VirtualGateway&) = delete;
    VirtualGateway& operator=(const VirtualGateway&) = delete;

    // Options and block may be used from another thread while Serve runs.
    void SetOptions(GatewayOptions options);
    GatewayOptions Options() const;
    ParamBlock Block() const;
    // Holds block for reads as a sound gateway's write would store it (bytes before the versions),
    // whatever faults the options ask for.
    void StoreBlock(const ParamBlock& block);
    // Another unit takes the line: its options and whole block, versions included. A request
    // half received belongs to the unit before and is dropped, and so does a restart under way.
    void Replace(GatewayOptions options, const ParamBlock& block);

    // Readable once Serve has sent the reply with which a unit left the line by itself
    // (GatewayExchange::unitLeaves); the fixture watches it.
    int DepartureFd() const { return m_departures[0]; }
    // Takes the departures announced so far; true when unit's is among them. Those of earlier
    // units, which the fixture took out meanwhile, are dropped.
    bool TakeDeparture(int unit);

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
    void StartProbeDraws();
    void AnnounceDeparture(int unit);

    mutable std::mutex m_mutex;
    GatewayOptions m_options;
    ParamBlock m_block;
    std::vector<std::uint8_t> m_pending;
    std::mt19937 m_probeDraws;
    std::optional<std::chrono::steady_clock::time_point> m_restartEnds;
    bool m_acknowledgedWrite = false;  // since the unit took the line
    int m_departures[2] = {-1, -1};
};

}  // namespace oskaren::tools
