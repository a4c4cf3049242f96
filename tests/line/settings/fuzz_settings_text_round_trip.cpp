// Arbitrary texts given as a settings file: a refused one names a place and a reason that can go
// into JSON output; an accepted one, written out, reads back as the same settings and writes the
// same text again.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "line/settings/settings_file.h"
#include "tests/model/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace oskaren;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    line::FileProblem problem;
    const std::optional<line::SettingsFile> file = line::ParseSettingsFile(text, &problem);
    if (!file) {
        Require(!problem.where.empty() && !problem.what.empty(), "a refusal says where and what");
        try {
            const std::string record = nlohmann::json{{problem.where, problem.what}}.dump();
            Require(!record.empty(), "the refusal can be recorded");
        } catch (const nlohmann::json::exception&) {
            Require(false, "the refusal is valid UTF-8");
        }
        return 0;
    }

    const std::string written = line::FormatSettingsFile(file->settings, file->hasVersions);
    const std::optional<line::SettingsFile> again = line::ParseSettingsFile(written, &problem);
    Require(again.has_value(), "the written file reads back");
    Require(again->hasVersions == file->hasVersions, "versions kept or left out");
    Require(again->settings == file->settings, "the same settings");
    Require(line::FormatSettingsFile(again->settings, again->hasVersions) == written,
            "the same file");
    return 0;
}
