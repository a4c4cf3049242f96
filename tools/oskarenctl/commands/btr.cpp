/*
 * Answers two questions about CAN bus timing: which register pairs give a bit rate, and what a
 * given pair means. SetupBtr binds the options and returns a runner that shares them; after
 * parsing, RunBtr decodes if a second operand was given and otherwise checks the rate, fills a
 * request and searches. Input it cannot use ends in StopForUsage, whose result becomes the exit
 * status, and an answer goes to the run's reporter as text and fields.
 */
#include "tools/oskarenctl/commands/btr.h"

#include <CLI/CLI.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/bit_timing_search.h"
#include "tools/oskarenctl/can_input.h"
#include "tools/oskarenctl/can_report.h"
#include "tools/oskarenctl/commands/operands.h"
#include "tools/oskarenctl/exit_codes.h"
#include "tools/oskarenctl/run.h"

namespace oskaren::ctl {
namespace {

struct BtrOptions {
    std::string rate;                 // RATE as typed, e.g. "83.333k", or BTR0 of a pair
    // Optional rather than an empty string, so that "not given" differs from "given but empty";
    // the latter is decoded and judged as a byte.
    std::optional<std::string> btr1;  // BTR1 of a pair to decode; none: RATE is a rate
    std::string samplePoint;          // --sample-point PCT as typed; empty: the CiA point
    int sjw = 1;
    bool tripleSampling = false;
    bool allPairs = false;  // --all: also the pairs that break a bit-timing rule
};

int RunBtrDecode(Run& run, const std::string& btr0Text, const std::string& btr1Text) {
    const std::optional<std::uint8_t> btr0 = ParseBtrByte(btr0Text);
    const std::optional<std::uint8_t> btr1 = ParseBtrByte(btr1Text);
    // Both bytes are parsed before either is judged, so one message can quote the pair as typed.
    if (!btr0 || !btr1) {
        return StopForUsage(run, "BTR0 BTR1 \"" + btr0Text + " " + btr1Text +
                                     "\": expected two hex bytes such as 00 1C");
    }
    const Answer answer = BtrDecodeAnswer({*btr0, *btr1});
    // The reporter and the caller are each given the status, so the two have to agree.
    run.Reporter().Answer(EXIT_ALL_OK, answer.text, answer.fields);
    return EXIT_ALL_OK;
}

int RunBtr(Run& run, const BtrOptions& options) {
    // The presence of BTR1 alone picks the decoding; the search options play no part in it.
    if (options.btr1) {
        return RunBtrDecode(run, options.rate, *options.btr1);
    }
    // Messages quote the rate as typed, "83.333k" and not 83333.
    const std::string& typed = options.rate;
    const std::optional<double> rate = ParseBitRate(typed);
    if (!rate) {
        return StopForUsage(run,
                            "RATE \"" + typed +
                                "\": expected a bit rate in bit/s such as 500000, 83.333k or 1M, "
                                "a baud item such as 500Kbps, or two bytes BTR0 BTR1 to decode");
    }
    // Tested before the search, so that a rate out of range is told the limit instead of merely
    // that no pair was found.
    switch (RateProblem(*rate)) {
        case BtrRateProblem::AboveMaximum:
            return StopForUsage(run, "RATE \"" + typed +
                                         "\": above 1 Mbit/s, where classical CAN and the "
                                         "SJA1000-type controller stop");
        case BtrRateProblem::BelowMinimum:
            return StopForUsage(run, "no BTR0/BTR1 pair of the 16 MHz controller gives " + typed +
                                         ": it reaches 5 kbit/s to 1 Mbit/s");
        case BtrRateProblem::None:
            break;
    }
    BtrRequest request;
    request.bitRate = *rate;
    // Without the option, the request keeps its own default sample point.
    if (!options.samplePoint.empty()) {
        const std::optional<double> percent = ParseSamplePoint(options.samplePoint);
        if (!percent) {
            return StopForUsage(run, "--sample-point \"" + options.samplePoint +
                                         "\": expected a percentage from 1 to 99 such as 87.5 or "
                                         "87.5%");
        }
        // The option is in percent, the request holds a fraction: 87.5 becomes 0.875.
        request.samplePoint = *percent / 100;
    }
    request.sjw = options.sjw;
    request.tripleSampling = options.tripleSampling;
    const std::vector<BtrCandidate> candidates = FindBitTimings(request);
    // The search is not told about --all, which only goes to BtrAnswer below; this refusal
    // therefore does not depend on that flag.
    if (candidates.empty()) {
        return StopForUsage(run, "no BTR0/BTR1 pair of the 16 MHz controller gives " + typed +
                                     " within 1 % with SJW " + std::to_string(options.sjw));
    }
    const Answer answer = BtrAnswer(request, candidates, options.allPairs);
    run.Reporter().Answer(EXIT_ALL_OK, answer.text, answer.fields);
    return EXIT_ALL_OK;
}

}  // namespace

Runner SetupBtr(CLI::App& command) {
    // The parser holds plain references to these fields, so the struct has to live until parsing
    // is done. The returned runner shares its ownership, and the caller must keep that runner
    // through the parse.
    const auto options = std::make_shared<BtrOptions>();
    command
        .add_option("RATE", options->rate,
                    "the bit rate in bit/s, with k or M for thousands or millions (83.333k), or "
                    "a baud item of the window (500Kbps); or BTR0 of a pair to decode")
        ->required();
    command.add_option("BTR1", options->btr1,
                       "decode the pair RATE BTR1 instead, two hex bytes: btr 00 1C");
    // Read as text, so that "87.5%" is taken and a wrong value is refused in the tool's words.
    command
        .add_option("--sample-point", options->samplePoint,
                    "the wanted sample point in percent, 1 to 99 (default CiA's: 87.5 up to "
                    "500k, 80 at 800k, 75 at 1M, on a line between)")
        ->type_name("PCT");
    // The check runs while parsing, so RunBtr only sees widths from 1 to 4.
    command.add_option("--sjw", options->sjw, "the synchronisation jump width, 1 to 4 quanta")
        ->type_name("N")
        ->check(CLI::Range(1, 4));
    command.add_flag("--triple-sampling", options->tripleSampling,
                     "sample each bit three times (BTR1 bit 7), as some presets do");
    command.add_flag("--all", options->allPairs,
                     "also list the pairs that break a bit-timing rule, each marked with it");
    // Reads the options when it is called, not now, while they still hold their defaults. A shared
    // pointer also keeps the lambda copyable, as std::function requires.
    return [options](Run& run) { return RunBtr(run, *options); };
}

}  // namespace oskaren::ctl
