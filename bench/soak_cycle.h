#pragma once

// One soak cycle, as the window would run it: read the gateway's block into the form, change
// the form, write it back, and compare what the gateway stored with what was sent.

#include <cstddef>
#include <cstdint>
#include <string>

#include "link/serial_link.h"
#include "model/config_form.h"
#include "model/hex_text.h"
#include "tools/virtual_gateway/in_process_gateway.h"

namespace oskaren::bench {

// The form already holds what is to be written; the soak has no controls to pull from.
struct SoakHooks : HexConversionHooks {
    void PullControls() override {}
    void ShowFormatError(FormText, int) override { ++formatErrors; }
    void ShowNoSelection(FormIndex) override { ++formatErrors; }
    int formatErrors = 0;
};

struct SoakCycleResult {
    enum class Lost {
        None,
        Read,                 // no whole block came back
        WriteRefused,         // the form gave no block to send
        WriteUnacknowledged,  // the gateway did not acknowledge the block
        StoredOtherwise,      // acknowledged, but it keeps other bytes than were sent
    };
    Lost lost = Lost::None;
    std::size_t byte = 0;  // StoredOtherwise: the first byte that differs, and its two values
    std::uint8_t sent = 0;
    std::uint8_t stored = 0;
};

// Cycle number cycle, which picks the values written.
SoakCycleResult RunSoakCycle(SerialLink& link, tools::InProcessGateway& gateway, ConfigForm& form,
                             SoakHooks& hooks, int cycle);

// "cycle 12: the read got no whole block back", and so on; empty for a cycle not lost.
std::string DescribeLostCycle(int cycle, const SoakCycleResult& result);

}  // namespace oskaren::bench
