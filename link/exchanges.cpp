#include "link/exchanges.h"

#include <array>
#include <span>

#include "link/serial_link.h"
#include "platform/serial/sleep.h"

namespace oskaren {
namespace {

// Purge, send, wait, then the exchange's one read. Returns the reply length.
std::size_t Exchange(std::span<const std::uint8_t> request, std::uint32_t waitMs,
                     std::span<std::uint8_t> reply) {
    SerialLink& link = TheSerialLink();
    link.PurgeAll();
    // A request that did not go out simply draws no reply.
    link.WriteBytes(request.data(), request.size());
    platform::Sleep(waitMs);
    return link.ReadBytes(reply.data(), reply.size());
}

// True when nothing waits behind what was taken. More bytes mean an over-long reply, or a late
// reply of an earlier exchange in front of this one's; neither may count as this reply.
bool NothingFurther() {
    std::uint8_t extra = 0;
    return TheSerialLink().ReadBytes(&extra, 1) == 0;
}

// The purge at the start of an exchange can run before a late reply arrives, so after a failure
// the link waits for the stragglers and drops them before it reports. Nothing arrives on a
// closed link.
void Settle() {
    SerialLink& link = TheSerialLink();
    if (link.IsOpen()) {
        platform::Sleep(SETTLE_MS);
        link.PurgeAll();
    }
}

// Settles after a failure; returns succeeded.
bool Judged(bool succeeded) {
    if (!succeeded) {
        Settle();
    }
    return succeeded;
}

bool IsAcknowledgement(std::size_t count, const std::uint8_t* reply) {
    return count == ACK_REPLY_SIZE && reply[0] == ACK_OK && NothingFurther();
}

}  // namespace

bool ProbeGateway() {
    const std::uint8_t request[] = {CMD_PROBE};
    std::array<std::uint8_t, PROBE_REPLY_MAX> reply{};
    std::size_t count = Exchange(request, PROBE_WAIT_MS, reply);
    return Judged(IsAcknowledgement(count, reply.data()));
}

SelfTestStatus RunSelfTest() {
    const std::uint8_t request[] = {CMD_SELF_TEST};
    std::array<std::uint8_t, SELF_TEST_REPLY_MAX> reply{};
    std::size_t count = Exchange(request, SELF_TEST_WAIT_MS, reply);
    SelfTestStatus status;
    if (Judged(count == SELF_TEST_REPLY_SIZE && NothingFurther())) {
        status.replied = true;
        status.channelAOk = reply[0] == ACK_OK;
        status.channelBOk = reply[1] == ACK_OK;
    }
    return status;
}

bool ReadParamBlock(ParamBlock& block) {
    std::array<std::uint8_t, READ_REPLY_MAX> reply{};
    std::size_t count = Exchange(READ_REQUEST, READ_WAIT_MS, reply);
    const bool whole = count == PARAM_BLOCK_SIZE && NothingFurther();
    platform::Sleep(READ_AFTER_WAIT_MS);
    if (!Judged(whole)) {
        return false;
    }
    block = reply;
    return true;
}

bool WriteParamBlock(const ParamBlock& block) {
    SerialLink& link = TheSerialLink();
    link.WriteBytes(block.data(), block.size());
    platform::Sleep(WRITE_WAIT_MS);
    std::array<std::uint8_t, WRITE_REPLY_MAX> reply{};
    std::size_t count = link.ReadBytes(reply.data(), reply.size());
    return Judged(IsAcknowledgement(count, reply.data()));
}

}  // namespace oskaren
