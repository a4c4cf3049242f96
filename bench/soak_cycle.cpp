/*
 * Runs one round of read, change, write and compare, and words the outcome for the log. The first
 * step that fails ends the round with its own Lost value, so later steps never hide an earlier
 * failure. The last check looks at the block held by the gateway object itself, not at a second
 * read over the link, so an acknowledged write that was stored differently still shows.
 */
#include "bench/soak_cycle.h"

#include <cstdio>

#include "link/exchanges.h"

namespace oskaren::bench {
namespace {

std::string Hex(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    char text[16];
    std::snprintf(text, sizeof text, "%02X %02X %02X %02X", a, b, c, d);
    return text;
}

std::string HexByte(std::uint8_t value) {
    char text[4];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

}  // namespace

SoakCycleResult RunSoakCycle(SerialLink& link, tools::InProcessGateway& gateway, ConfigForm& form,
                             SoakHooks& hooks, int cycle) {
    using Lost = SoakCycleResult::Lost;
    gateway.ForgetExchanges();
    ParamBlock read{};
    if (!ReadParamBlock(link, read)) {
        return {Lost::Read};
    }
    // Fields not overwritten below go back as they were read.
    form.FillFromBlock(read);
    // A different value in every cycle, so a stale or lost write shows in the next read.
    const auto n = static_cast<std::uint8_t>(cycle);
    // Cycle 5 writes "05 FA 5A 05", mask "0D 11 13 05", "05" and direction 2. The byte n repeats
    // after 256 cycles, but neighbouring cycles always differ.
    form.m_codeA = Hex(n, n ^ 0xFF, 0x5A, n);
    form.m_maskB = Hex(0x0D, 0x11, 0x13, n);
    form.m_btr1A = HexByte(n);
    form.m_direction = cycle % 3;
    link.PurgeAll();
    const WriteBlock write = BuildWriteBlock(form, hooks);
    if (!write.block) {
        return {Lost::WriteRefused};
    }
    if (!WriteParamBlock(link, *write.block)) {
        return {Lost::WriteUnacknowledged};
    }
    const ParamBlock stored = gateway.Gateway().Block();
    // Byte 0 is the command and the gateway keeps its own versions in bytes 36 to 39.
    for (std::size_t i = 1; i < FW_VERSION_OFFSET; ++i) {
        // Stops at the first differing byte and keeps its index with the sent and stored values
        // for DescribeLostCycle.
        if (stored[i] != (*write.block)[i]) {
            return {Lost::StoredOtherwise, i, (*write.block)[i], stored[i]};
        }
    }
    return {};
}

std::string DescribeLostCycle(int cycle, const SoakCycleResult& result) {
    const std::string start = "cycle " + std::to_string(cycle) + ": ";
    switch (result.lost) {
        case SoakCycleResult::Lost::None:
            return {};
        case SoakCycleResult::Lost::Read:
            return start + "the read got no whole block back";
        case SoakCycleResult::Lost::WriteRefused:
            return start + "the form gave no block to write";
        case SoakCycleResult::Lost::WriteUnacknowledged:
            return start + "the write was not acknowledged";
        case SoakCycleResult::Lost::StoredOtherwise:
            return start + "the write was acknowledged, but the gateway keeps byte " +
                   std::to_string(result.byte) + " as " + HexByte(result.stored) + ", not " +
                   HexByte(result.sent);
    }
    return {};
}

}  // namespace oskaren::bench
