/*
 * Emulates a gateway on a byte stream: Serve polls the device, Feed cuts the received bytes into
 * requests, and Answer decides each reply from the options and the stored block. One mutex guards
 * options, block, held-back bytes and restart state; Serve sends with it released, so other
 * threads can change the unit while a reply is delayed. A unit that leaves by itself is announced
 * through a pipe, which TakeDeparture drains.
 */
#include "tools/virtual_gateway/virtual_gateway.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <utility>

#include "link/exchange_record.h"
#include "link/hex_bytes.h"

namespace oskaren::tools {
namespace {

using Clock = std::chrono::steady_clock;

// Incomplete means that the bytes so far fit a request but its end has not arrived; Feed then
// holds them back.
enum class Match { Complete, Incomplete, NotARequest };

// The defaults describe a single byte that starts no request, which is what MatchRequest returns
// with {}.
struct Found {
    Match match = Match::NotARequest;
    RequestKind kind = RequestKind::Ignored;
    std::size_t length = 1;
};

// Looks for a request at the start of rest (not empty).
Found MatchRequest(std::span<const std::uint8_t> rest) {
    switch (rest[0]) {
        case CMD_PROBE:
            return {Match::Complete, RequestKind::Probe, 1};
        case CMD_SELF_TEST:
            return {Match::Complete, RequestKind::SelfTest, 1};
        case CMD_READ_PARAMS: {
            const std::size_t seen = std::min(rest.size(), READ_REQUEST_SIZE);
            // Only the bytes already here are compared, so a wrong one is noticed without waiting
            // for the full length. A1 00 F1 fails at the third byte; Feed then skips A1 and 00 one
            // at a time and still finds the probe F1.
            for (std::size_t i = 1; i < seen; ++i) {
                if (rest[i] != READ_REQUEST[i]) {
                    return {};
                }
            }
            const Match match = seen < READ_REQUEST_SIZE ? Match::Incomplete : Match::Complete;
            return {match, RequestKind::ReadParams, READ_REQUEST_SIZE};
        }
        // Length is the only test: whatever follows the command byte counts as block content, even
        // values that are commands elsewhere.
        case CMD_WRITE_PARAMS: {
            const Match match =
                rest.size() < PARAM_BLOCK_SIZE ? Match::Incomplete : Match::Complete;
            return {match, RequestKind::WriteParams, PARAM_BLOCK_SIZE};
        }
        default:
            return {};
    }
}

std::string Hex(const std::vector<std::uint8_t>& bytes) {
    std::string text = HexBytesText(bytes);
    // Counting 40 pairs by eye is no fun.
    if (bytes.size() > READ_REQUEST_SIZE) {
        text += " (" + std::to_string(bytes.size()) + " bytes)";
    }
    return text;
}

// Waits up to ms for stopFd; true when it became readable (or broke).
bool WaitForStop(int stopFd, std::uint32_t ms) {
    // The deadline is fixed once, so a poll interrupted by a signal resumes with the time left
    // instead of starting over.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        // Rounding up keeps the wait from ending early: with 0.4 ms left, truncation would give 0
        // and return at once, while this polls for 1 ms more.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd stop{stopFd, POLLIN, 0};
        const int ready = ::poll(&stop, 1, static_cast<int>(left.count()));
        if (ready > 0) {
            return true;
        }
        // A poll that cannot work counts as a stop, so that the caller ends rather than carrying
        // on without a way to be stopped.
        if (ready < 0 && errno != EINTR) {
            return true;
        }
    }
}

// After Stopped or Failed, part of the reply may already have been written.
enum class Sent { All, Stopped, Failed };

// The client may not read for a while; waiting for room must not keep a stop waiting.
Sent SendReply(int fd, int stopFd, const std::vector<std::uint8_t>& reply) {
    std::size_t sent = 0;
    while (sent < reply.size()) {
        const ssize_t n = ::write(fd, reply.data() + sent, reply.size() - sent);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        // A full buffer or a signal is no failure: both fall through to the poll, which returns at
        // once if there is room already.
        if (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
            return Sent::Failed;
        }
        pollfd fds[2] = {{fd, POLLOUT, 0}, {stopFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) {
            return Sent::Failed;
        }
        // Only the stop descriptor is examined. Trouble on fd also wakes the poll, and the next
        // write then reports it.
        if (fds[1].revents != 0) {
            return Sent::Stopped;
        }
    }
    return Sent::All;
}

}  // namespace

const char* KindLabel(RequestKind kind) {
    switch (kind) {
        case RequestKind::Probe:
            return ExchangeName(ExchangeKind::Probe);
        case RequestKind::SelfTest:
            return ExchangeName(ExchangeKind::SelfTest);
        case RequestKind::ReadParams:
            return ExchangeName(ExchangeKind::ReadParams);
        case RequestKind::WriteParams:
            return ExchangeName(ExchangeKind::WriteParams);
        case RequestKind::Ignored:
            break;
    }
    return "ignored";
}

const char* NoReplyLabel(NoReply why) {
    switch (why) {
        case NoReply::Silent:
            return "silent";
        case NoReply::Absent:
            return "absent";
        case NoReply::Dead:
            return "dead";
        case NoReply::Dropped:
            return "dropped";
        case NoReply::Restarting:
            return "restarting";
        case NoReply::None:
            break;
    }
    return "";
}

ParamBlock DefaultGatewayBlock() {
    GatewaySettings settings;
    settings.direction = DIR_BOTH;
    const std::array<std::uint8_t, 4> code{0x00, 0x00, 0x00, 0x01};
    const std::array<std::uint8_t, 4> mask{0xFF, 0xFF, 0xFF, 0xFF};
    // Baud list indexes 12 "500Kbps" and 10 "250Kbps" with their preset registers.
    settings.portA = {12, {0x00, 0x1C, code, mask}, FRAME_STANDARD, FILTER_SINGLE, 1};
    settings.portB = {10, {0x01, 0x1C, code, mask}, FRAME_EXTENDED, FILTER_SINGLE, 1};
    ParamBlock block = PackParamBlock(settings);
    // Packing never carries versions; a real unit reports its own.
    const std::uint8_t versions[] = {0x01, 0x02, 0x0A, 0x0B};
    std::copy(std::begin(versions), std::end(versions), block.begin() + FW_VERSION_OFFSET);
    return block;
}

std::string FormatExchange(const GatewayExchange& exchange) {
    char label[16];
    // The label is padded to ten columns so that the bytes line up: "probe" gets five spaces,
    // "self-test" one.
    std::snprintf(label, sizeof label, "%-10s", KindLabel(exchange.kind));
    std::string line = label + Hex(exchange.request);
    if (exchange.kind == RequestKind::Ignored) {
        return line;
    }
    if (!exchange.reply.empty()) {
        return line + " -> " + Hex(exchange.reply);
    }
    switch (exchange.noReply) {
        case NoReply::Dead:
        case NoReply::Dropped:
        case NoReply::Restarting:
            return line + " -> (no reply: " + NoReplyLabel(exchange.noReply) + ")";
        // Silent and absent units read the same here, as does a reply configured to be empty;
        // exchange.noReply still tells them apart.
        default:
            return line + " -> (no reply)";
    }
}

VirtualGateway::VirtualGateway(GatewayOptions options)
    : m_options(std::move(options)), m_block(DefaultGatewayBlock()) {
    StartProbeDraws();
    // Without it no unit can leave by itself; everything else still works.
    if (::pipe2(m_departures, O_CLOEXEC | O_NONBLOCK) != 0) {
        // With -1 the destructor skips both ends, and the read in TakeDeparture fails at once and
        // finds nothing.
        m_departures[0] = m_departures[1] = -1;
    }
}

VirtualGateway::~VirtualGateway() {
    for (int fd : m_departures) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

// Block, held-back bytes and a restart under way survive, unlike in Replace. The probe draws begin
// again even when seed and unit are unchanged.
void VirtualGateway::SetOptions(GatewayOptions options) {
    std::lock_guard lock(m_mutex);
    m_options = std::move(options);
    StartProbeDraws();
}

GatewayOptions VirtualGateway::Options() const {
    std::lock_guard lock(m_mutex);
    return m_options;
}

ParamBlock VirtualGateway::Block() const {
    std::lock_guard lock(m_mutex);
    return m_block;
}

// This does not count as an acknowledged write, so a read that follows it does not by itself make
// the unit leave.
void VirtualGateway::StoreBlock(const ParamBlock& block) {
    std::lock_guard lock(m_mutex);
    std::copy_n(block.begin(), FW_VERSION_OFFSET, m_block.begin());
}

void VirtualGateway::Replace(GatewayOptions options, const ParamBlock& block) {
    std::lock_guard lock(m_mutex);
    m_options = std::move(options);
    m_block = block;
    m_pending.clear();
    m_restartEnds.reset();
    // Left set, this would make a new unit with leavesAfterReadBack go at its first read, before
    // anything was written to it.
    m_acknowledgedWrite = false;
    StartProbeDraws();
}

bool VirtualGateway::TakeDeparture(int unit) {
    bool found = false;
    int announced = 0;
    // The pipe is non-blocking, so the loop ends when it is empty. It reads on after a match: with
    // 3 and 4 waiting, asking for 4 returns true and removes both, and asking again returns false.
    while (::read(m_departures[0], &announced, sizeof announced) ==
           static_cast<ssize_t>(sizeof announced)) {
        found = found || announced == unit;
    }
    return found;
}

// Called with m_mutex held. The stream depends only on the seed and the unit, so that unit n's
// k-th probe meets the same fate in every run, however many probes other units drew.
void VirtualGateway::StartProbeDraws() {
    std::seed_seq seeds{m_options.seed, static_cast<std::uint32_t>(m_options.unit)};
    m_probeDraws.seed(seeds);
}

// One int is below PIPE_BUF, so each announcement arrives whole.
void VirtualGateway::AnnounceDeparture(int unit) {
    (void)!::write(m_departures[1], &unit, sizeof unit);
}

// The lock is held for the whole batch, so a change of options or unit falls between two calls,
// not between two requests of one call.
std::vector<GatewayExchange> VirtualGateway::Feed(std::span<const std::uint8_t> bytes) {
    std::lock_guard lock(m_mutex);
    m_pending.insert(m_pending.end(), bytes.begin(), bytes.end());
    std::vector<GatewayExchange> exchanges;
    GatewayExchange ignored;
    // Gathers neighbouring stray bytes into one exchange; std::exchange leaves an empty one for
    // the next run.
    auto flushIgnored = [&] {
        if (!ignored.request.empty()) {
            exchanges.push_back(std::exchange(ignored, GatewayExchange{}));
        }
    };
    std::size_t pos = 0;
    while (pos < m_pending.size()) {
        const std::span<const std::uint8_t> rest(m_pending.data() + pos, m_pending.size() - pos);
        const Found found = MatchRequest(rest);
        // pos stays at the command byte, so the erase below keeps the unfinished request for the
        // next call to extend.
        if (found.match == Match::Incomplete) {
            break;
        }
        if (found.match == Match::NotARequest) {
            ignored.request.push_back(rest[0]);
            // One byte at a time, since the very next one may be a real command.
            ++pos;
            continue;
        }
        // Stray bytes are reported before the request they preceded. Feeding 00 F1 A1 00 gives
        // ignored 00, then the probe F1, and leaves A1 00 pending.
        flushIgnored();
        exchanges.push_back(Answer(
            found.kind, std::vector<std::uint8_t>(rest.begin(), rest.begin() + found.length)));
        pos += found.length;
    }
    flushIgnored();
    // The rest spans point into m_pending, so it may only be altered once the loop is done.
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(pos));
    return exchanges;
}

bool VirtualGateway::HasPartialRequest() const {
    std::lock_guard lock(m_mutex);
    return !m_pending.empty();
}

std::optional<GatewayExchange> VirtualGateway::DropPartialRequest() {
    std::lock_guard lock(m_mutex);
    if (m_pending.empty()) {
        return std::nullopt;
    }
    GatewayExchange dropped;
    // Everything held back goes at once and is not searched again: after a stray A0, an F1
    // received within the same wait is dropped with it, unanswered.
    dropped.request = std::exchange(m_pending, {});
    return dropped;
}

// Called with m_mutex held.
GatewayExchange VirtualGateway::Answer(RequestKind kind, std::vector<std::uint8_t> request) {
    static const GatewayOptions SOUND;
    // A command outside faultsOn follows default options. Presence, a restart under way and
    // leavesAfterReadBack are taken from elsewhere, so they apply whatever faultsOn holds.
    const GatewayOptions& rules = m_options.faultsOn.contains(kind) ? m_options : SOUND;
    GatewayExchange exchange{kind, std::move(request), {}};
    // Recorded before the read-back below can replace m_options and with it the unit number, which
    // Serve needs for the announcement.
    exchange.unit = m_options.unit;
    if (m_options.presence != Presence::Present) {
        exchange.noReply = m_options.presence == Presence::Dead ? NoReply::Dead : NoReply::Absent;
        return exchange;
    }
    // An end already past is left in place; it simply no longer matches.
    if (m_restartEnds && Clock::now() < *m_restartEnds) {
        exchange.noReply = NoReply::Restarting;
        return exchange;
    }
    // Returning here also keeps a silent gateway from storing a write.
    if (rules.silent) {
        exchange.noReply = NoReply::Silent;
        return exchange;
    }
    exchange.delayMs = rules.delayMs;
    switch (kind) {
        case RequestKind::Probe:
            // The remainder is 0 to 99, so 30 percent loses the draws 0 to 29 and 100 percent
            // loses each probe. At 0 percent no number is drawn at all, leaving the stream where
            // it was.
            if (rules.dropProbesPercent > 0 && m_probeDraws() % 100 < rules.dropProbesPercent) {
                exchange.noReply = NoReply::Dropped;
                exchange.delayMs = 0;
                break;
            }
            exchange.reply = rules.ackReply;
            break;
        case RequestKind::SelfTest:
            exchange.reply = rules.selfTestReply;
            break;
        case RequestKind::ReadParams: {
            const std::size_t length = rules.readLength.value_or(PARAM_BLOCK_SIZE);
            // Filler first, then as much of the block as fits: length 44 gives the 40 block bytes
            // and four fillers, length 2 just the first two block bytes.
            exchange.reply.assign(length, READ_FILLER);
            std::copy_n(m_block.begin(), std::min(length, PARAM_BLOCK_SIZE),
                        exchange.reply.begin());
            if (m_options.leavesAfterReadBack && m_acknowledgedWrite && !exchange.reply.empty()) {
                // Whatever comes after this reply finds the line empty.
                exchange.unitLeaves = true;
                // When faults apply to reads, rules refers to m_options itself, so nothing after
                // this assignment may rely on it for the unit that left.
                m_options = GatewayOptions{.presence = Presence::Empty};
            }
            break;
        }
        case RequestKind::WriteParams:
            // The gateway keeps its own version bytes; a written block does not overwrite them.
            if (rules.ackReply == std::vector<std::uint8_t>{ACK_OK}) {
                std::copy_n(exchange.request.begin(), FW_VERSION_OFFSET, m_block.begin());
                if (rules.storeAltered) {
                    // Inverting all bits makes the byte differ whatever was written: 0x1C is kept
                    // as 0xE3.
                    m_block[ALTERED_OFFSET] ^= 0xFF;
                }
                m_acknowledgedWrite = true;
                if (rules.restartAfterWriteMs > 0) {
                    // The silence starts once the acknowledgement is out.
                    exchange.restartMs = rules.restartAfterWriteMs;
                    // The reply is still to be delayed, so its delay is added: 50 ms of delay and
                    // 200 ms of restart end 250 ms from now.
                    m_restartEnds = Clock::now() + std::chrono::milliseconds(rules.delayMs) +
                                    std::chrono::milliseconds(rules.restartAfterWriteMs);
                }
            }
            exchange.reply = rules.ackReply;
            break;
        case RequestKind::Ignored:
            break;
    }
    return exchange;
}

VirtualGateway::ServeEnd VirtualGateway::Serve(int fd, int stopFd, const Observer& observer) {
    const int flags = ::fcntl(fd, F_GETFL);
    // SendReply depends on this: a blocking write to a full buffer would not notice a stop.
    if (flags >= 0) {
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    }
    std::uint8_t chunk[512];
    for (;;) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        // The limit counts from the latest arrival, as each pass polls anew. With nothing held
        // back the wait has no end but data, a stop or a failure.
        const int timeout = HasPartialRequest() ? PARTIAL_REQUEST_TIMEOUT_MS : -1;
        const int ready = ::poll(fds, 2, timeout);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            return ServeEnd::DeviceLost;
        }
        // A stop comes before waiting input, which is left unread.
        if (fds[1].revents != 0) {
            return ServeEnd::Stopped;
        }
        if (ready == 0) {
            if (std::optional<GatewayExchange> dropped = DropPartialRequest()) {
                observer(*dropped);
            }
            continue;
        }
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        // A wake-up without data is not a lost device, so poll again.
        if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
            continue;
        }
        if (got <= 0) {
            return ServeEnd::DeviceLost;
        }
        // Feed has decided all these exchanges and released the mutex. Options changed during a
        // delay below therefore affect later input only.
        for (const GatewayExchange& exchange :
             Feed(std::span<const std::uint8_t>(chunk, static_cast<std::size_t>(got)))) {
            if (!exchange.reply.empty()) {
                // A stop during the delay abandons this exchange and the rest of the batch,
                // without telling the observer.
                if (exchange.delayMs > 0 && WaitForStop(stopFd, exchange.delayMs)) {
                    return ServeEnd::Stopped;
                }
                const Sent sent = SendReply(fd, stopFd, exchange.reply);
                if (sent == Sent::Stopped) {
                    return ServeEnd::Stopped;
                }
                if (sent == Sent::Failed) {
                    return ServeEnd::DeviceLost;
                }
            }
            // Unanswered and ignored exchanges are reported too. The mutex is free here, so the
            // observer may call back into the gateway.
            observer(exchange);
            if (exchange.unitLeaves) {
                // Announced last, so that the observer has seen the read-back before the fixture
                // learns that the unit is gone.
                AnnounceDeparture(exchange.unit);
            }
        }
    }
}

}  // namespace oskaren::tools
