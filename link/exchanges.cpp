#include "link/exchanges.h"

#include <array>
#include <span>

#include "platform/serial/sleep.h"

namespace oskaren {
namespace {

// Purge, send, wait, then the exchange's one read. Returns the reply length.
std::size_t Exchange(SerialLink& link, std::span<const std::uint8_t> request, std::uint32_t waitMs,
                     std::span<std::uint8_t> reply) {
    link.PurgeAll();
    // A request that did not go out simply draws no reply.
    link.WriteBytes(request.data(), request.size());
    platform::Sleep(waitMs);
    return link.ReadBytes(reply.data(), reply.size());
}

bool IsAcknowledgement(std::size_t count, const std::uint8_t* reply) {
    return count == ACK_REPLY_SIZE && reply[0] == ACK_OK;
}

}  // namespace

bool ProbeGateway(SerialLink& link) {
    const std::uint8_t request[] = {CMD_PROBE};
    std::array<std::uint8_t, PROBE_REPLY_MAX> reply{};
    std::size_t count = Exchange(link, request, PROBE_WAIT_MS, reply);
    return IsAcknowledgement(count, reply.data());
}

SelfTestStatus RunSelfTest(SerialLink& link) {
    const std::uint8_t request[] = {CMD_SELF_TEST};
    std::array<std::uint8_t, SELF_TEST_REPLY_MAX> reply{};
    std::size_t count = Exchange(link, request, SELF_TEST_WAIT_MS, reply);
    SelfTestStatus status;
    if (count == SELF_TEST_REPLY_SIZE) {
        status.replied = true;
        status.channelAOk = reply[0] == ACK_OK;
        status.channelBOk = reply[1] == ACK_OK;
    }
    return status;
}

bool ReadParamBlock(SerialLink& link, ParamBlock& block) {
    std::array<std::uint8_t, READ_REPLY_MAX> reply{};
    std::size_t count = Exchange(link, READ_REQUEST, READ_WAIT_MS, reply);
    platform::Sleep(READ_AFTER_WAIT_MS);
    if (count != PARAM_BLOCK_SIZE) {
        return false;
    }
    block = reply;
    return true;
}

bool WriteParamBlock(SerialLink& link, const ParamBlock& block) {
    link.WriteBytes(block.data(), block.size());
    platform::Sleep(WRITE_WAIT_MS);
    std::array<std::uint8_t, WRITE_REPLY_MAX> reply{};
    std::size_t count = link.ReadBytes(reply.data(), reply.size());
    return IsAcknowledgement(count, reply.data());
}

}  // namespace oskaren
