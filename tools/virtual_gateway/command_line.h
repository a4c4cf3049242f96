#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tools/virtual_gateway/fixture.h"
#include "tools/virtual_gateway/virtual_gateway.h"

namespace oskaren::tools {

inline constexpr int PORT_NUMBER_MAX = 99;
inline constexpr std::uint32_t DELAY_MS_MAX = 60000;
inline constexpr std::uint32_t RESTART_MS_MAX = 60000;

struct GatewayCommandLine {
    GatewayOptions options;
    FixtureOptions fixture;
    int port = 1;
    std::filesystem::path runtimeDir;  // empty: the user's default runtime folder
    std::filesystem::path logFile;     // empty: standard output only
    std::filesystem::path eventsFile;  // empty: no event log
    bool help = false;
    bool version = false;

    friend bool operator==(const GatewayCommandLine&, const GatewayCommandLine&) = default;
};

// args without the program name. On a bad command line: nothing, and error says what is wrong.
std::optional<GatewayCommandLine> ParseCommandLine(const std::vector<std::string>& args,
                                                   std::string* error);

std::string UsageText();

// The program's name and version, one line, as --version prints it.
std::string VersionText();

}  // namespace oskaren::tools
