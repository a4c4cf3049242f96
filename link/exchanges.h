#pragma once

#include <cstdint>

#include "link/param_block.h"
#include "link/serial_link.h"

namespace oskaren {

inline constexpr std::uint8_t CMD_PROBE = 0xF1;
inline constexpr std::uint8_t CMD_SELF_TEST = 0xF2;
inline constexpr std::uint8_t CMD_READ_PARAMS = 0xA1;
inline constexpr std::uint8_t CMD_WRITE_PARAMS = 0xA0;
inline constexpr std::uint8_t ACK_OK = 0xAA;

// Fixed waits (ms) and the most reply bytes each exchange takes.
inline constexpr std::uint32_t PROBE_WAIT_MS = 50;
inline constexpr std::uint32_t SELF_TEST_WAIT_MS = 500;
inline constexpr std::uint32_t READ_WAIT_MS = 100;
inline constexpr std::uint32_t READ_AFTER_WAIT_MS = 300;
inline constexpr std::uint32_t WRITE_WAIT_MS = 200;
inline constexpr std::size_t PROBE_REPLY_MAX = 20;
inline constexpr std::size_t SELF_TEST_REPLY_MAX = 20;
inline constexpr std::size_t READ_REPLY_MAX = PARAM_BLOCK_SIZE;
inline constexpr std::size_t WRITE_REPLY_MAX = 20;

struct SelfTestStatus {
    bool replied = false;  // exactly two status bytes came back
    bool channelAOk = false;
    bool channelBOk = false;
};

// Each runs once on the link given: purge, send, sleep, one read, judge. Nothing is retried.
// Links are independent, so exchanges on different links may run on different threads.
bool ProbeGateway(SerialLink& link);
SelfTestStatus RunSelfTest(SerialLink& link);
// True when 40 bytes came back; block then holds them in wire order.
bool ReadParamBlock(SerialLink& link, ParamBlock& block);
// Does not purge: the caller purges before it builds the block.
bool WriteParamBlock(SerialLink& link, const ParamBlock& block);

}  // namespace oskaren
