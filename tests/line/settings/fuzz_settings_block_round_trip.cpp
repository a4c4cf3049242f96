// Arbitrary blocks read from a gateway, saved as a settings file and read back. Input: the block
// (cut or padded with zeros to 40 bytes).
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "line/settings/settings_file.h"
#include "tests/model/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace oskaren;
    ParamBlock block{};
    // The smaller of the two sizes keeps the copy inside both the input and the block.
    std::copy_n(data, std::min(size, block.size()), block.begin());
    const GatewaySettings read = UnpackParamBlock(block);

    for (const bool withVersions : {true, false}) {
        const std::string text = line::FormatSettingsFile(read, withVersions);
        line::FileProblem problem;
        const std::optional<line::SettingsFile> file = line::ParseSettingsFile(text, &problem);
        Require(file.has_value(), "a written file reads back");
        // This must hold without versions too, where the parsed settings have zero versions, so
        // the packed block cannot depend on them.
        Require(PackParamBlock(file->settings) == PackParamBlock(read), "the same block to send");
        Require(file->hasVersions == withVersions, "versions recorded as written");
        // Full equality is asked only with versions; without them the parsed settings hold zeros
        // there, whatever the block had.
        Require(!withVersions || file->settings == read, "versions read back");
        Require(line::FormatSettingsFile(file->settings, withVersions) == text, "the same file");
        // ordered_json compares members in sequence, so a different key order fails as well.
        Require(line::SettingsToJson(read, withVersions) == nlohmann::ordered_json::parse(text),
                "the JSON value is the file's document");
    }
    return 0;
}
