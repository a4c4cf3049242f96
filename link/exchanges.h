#pragma once

#include <cstdint>

#include "link/param_block.h"
#include "link/protocol.h"

namespace oskaren {

struct SelfTestStatus {
    bool replied = false;  // exactly two status bytes came back
    bool channelAOk = false;
    bool channelBOk = false;
};

// Each runs once on TheSerialLink(): purge, send, sleep, one read, judge. Nothing is retried.
bool ProbeGateway();
SelfTestStatus RunSelfTest();
// True when 40 bytes came back; block then holds them in wire order.
bool ReadParamBlock(ParamBlock& block);
// Does not purge: the caller purges before it builds the block.
bool WriteParamBlock(const ParamBlock& block);

}  // namespace oskaren
