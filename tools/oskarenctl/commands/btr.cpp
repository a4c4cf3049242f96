#include "tools/oskarenctl/commands/btr.h"

#include <CLI/CLI.hpp>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/bit_timing_search.h"
#include "tools/oskarenctl/can_input.h"
#include "tools/oskarenctl/can_report.h"
#include "tools/oskarenctl/exit_codes.h"
#include "tools/oskarenctl/run.h"

namespace oskaren::ctl {
namespace {

struct BtrOptions {
    std::string rate;                   // RATE as typed, e.g. "83.333k"
    std::optional<double> samplePoint;  // --sample-point PCT
    int sjw = 1;
    bool tripleSampling = false;
};

int RunBtr(Run& run, const BtrOptions& options) {
    const std::optional<double> rate = ParseBitRate(options.rate);
    if (!rate) {
        run.Reporter().Stopped("usage",
                               "RATE \"" + options.rate +
                                   "\": expected a bit rate in bit/s such as 500000, 83.333k or 1M",
                               EXIT_USAGE);
        return EXIT_USAGE;
    }
    BtrRequest request;
    request.bitRate = *rate;
    if (options.samplePoint) {
        request.samplePoint = *options.samplePoint / 100;
    }
    request.sjw = options.sjw;
    request.tripleSampling = options.tripleSampling;
    const std::vector<BtrCandidate> candidates = FindBitTimings(request);
    if (candidates.empty()) {
        run.Reporter().Stopped("usage",
                               "no BTR0/BTR1 pair of the 16 MHz controller gives " + options.rate +
                                   " within 1 % with SJW " + std::to_string(options.sjw),
                               EXIT_USAGE);
        return EXIT_USAGE;
    }
    const Answer answer = BtrAnswer(request, candidates);
    run.Reporter().Answer(EXIT_ALL_OK, answer.text, answer.fields);
    return EXIT_ALL_OK;
}

}  // namespace

Runner SetupBtr(CLI::App& command) {
    const auto options = std::make_shared<BtrOptions>();
    command
        .add_option("RATE", options->rate,
                    "the bit rate in bit/s, with k or M for thousands or millions: 83.333k")
        ->required();
    command
        .add_option("--sample-point", options->samplePoint,
                    "the wanted sample point in percent (default 87.5 up to 800k, 75 above)")
        ->type_name("PCT")
        ->check(CLI::Range(1.0, 99.0));
    command.add_option("--sjw", options->sjw, "the synchronisation jump width, 1 to 4 quanta")
        ->type_name("N")
        ->check(CLI::Range(1, 4));
    command.add_flag("--triple-sampling", options->tripleSampling,
                     "sample each bit three times (BTR1 bit 7), as some presets do");
    return [options](Run& run) { return RunBtr(run, *options); };
}

}  // namespace oskaren::ctl
