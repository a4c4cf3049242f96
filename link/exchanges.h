#pragma once

#include "link/param_block.h"
#include "link/protocol.h"
#include "link/serial_link.h"

namespace oskaren {

struct SelfTestStatus {
    bool replied = false;  // exactly two status bytes came back
    bool channelAOk = false;
    bool channelBOk = false;
};

// Each runs once on the link given: purge, send, sleep, take the reply, judge. A reply counts
// only when exactly the expected bytes wait and nothing follows them within FURTHER_LOOK_MS;
// after a failure the link settles (purges SETTLE_MS after the take) before it reports. Each
// ends by handing its record to the link's observer, if it has one. Nothing is retried. Links
// are independent, so exchanges on different links may run on different threads.
bool ProbeGateway(SerialLink& link);
// The probe, then the port closed: a watch for a gateway that comes and goes, as a station's
// for its units. A failure does not settle, since the close drops whatever comes late, so a
// look costs the probe's wait alone.
bool ProbeAndClose(SerialLink& link);
// The probe of a watch that keeps its port open between looks: a failure does not settle, and
// whatever comes late waits for the next look's purge (its record's purgedBefore shows it).
bool LookForGateway(SerialLink& link);
SelfTestStatus RunSelfTest(SerialLink& link);
// True when exactly 40 bytes came back; block then holds them in wire order.
bool ReadParamBlock(SerialLink& link, ParamBlock& block);
// Does not purge: the caller purges before it builds the block. When record is given, it
// learns what the write drew back, whatever the judgement, so that a silent gateway can be
// told from one that answered wrongly.
bool WriteParamBlock(SerialLink& link, const ParamBlock& block, ExchangeRecord* record = nullptr);

}  // namespace oskaren
