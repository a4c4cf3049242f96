#include "tools/oskarenctl/commands.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "model/config_form.h"
#include "model/hex_text.h"
#include "tools/oskarenctl/exit_codes.h"
#include "tools/oskarenctl/port_lookup.h"
#include "tools/oskarenctl/report.h"
#include "tools/oskarenctl/run.h"
#include "tools/oskarenctl/run_ports.h"
#include "tools/oskarenctl/settings_file.h"

namespace oskaren::ctl {
namespace {

// The form is filled by SetDefaults alone: there are no controls to pull, and its texts are well
// formed, so no byte is ever rejected.
struct NoControls : HexConversionHooks {
    void PullControls() override {}
    void ShowFormatError(FormText, int) override {}
    void ShowNoSelection(FormIndex) override {}
};

int RunPorts(Run& run) {
    run.Reporter().Ports(ListPorts(run.Roots()), EXIT_ALL_OK);
    return EXIT_ALL_OK;
}

int RunOnEach(Run& run, const PortJob& job) {
    const std::optional<std::vector<NamedPort>> ports = run.Resolve(run.Options().ports);
    if (!ports) {
        return EXIT_USAGE;
    }
    return run.Print(run.RunJob(*ports, job));
}

int RunProbe(Run& run) {
    return RunOnEach(run, ProbePort);
}

int RunSelfTest(Run& run) {
    return RunOnEach(run, SelfTestPort);
}

int RunRead(Run& run) {
    const std::optional<std::vector<NamedPort>> ports = run.Resolve({run.Options().source});
    if (!ports) {
        return EXIT_USAGE;
    }
    const std::vector<PortResult> results = run.RunJob(*ports, ReadPort);
    const PortResult& result = results.front();
    const bool toFile = !run.Options().outputFile.empty();
    if (result.outcome == Outcome::Ok && !run.Options().json) {
        if (!run.Output(*result.settings, true)) {
            return EXIT_OUTPUT_FAILED;
        }
        if (toFile) {
            run.Reporter().ResultLine(result, false);
        }
        return run.Finish(EXIT_ALL_OK);
    }
    if (!run.Options().json) {
        // Standard output carries only a settings file, so the failure goes to the error stream.
        run.Reporter().ResultLine(result, true);
        return run.Finish(ExitCodeOf(results));
    }
    nlohmann::ordered_json extra = nlohmann::ordered_json::object();
    if (result.outcome == Outcome::Ok) {
        if (toFile && !run.Output(*result.settings, true)) {
            return EXIT_OUTPUT_FAILED;
        }
        extra["settings"] = SettingsToJson(*result.settings, true);
    }
    return run.Print(results, extra);
}

PortJob WriteJob(const GatewaySettings& settings, const CtlOptions& options) {
    const WritePlan plan{settings, options.verify, options.onlyIfDifferent};
    return [plan](const NamedPort& port, const StepReporter& step) {
        return WritePort(port, plan, step);
    };
}

int RunWrite(Run& run) {
    // Every port waits until the whole file has been checked.
    const std::optional<SettingsFile> file = run.LoadFile();
    if (!file) {
        return EXIT_BAD_FILE;
    }
    return RunOnEach(run, WriteJob(file->settings, run.Options()));
}

int RunDiff(Run& run) {
    const std::optional<SettingsFile> file = run.LoadFile();
    if (!file) {
        return EXIT_BAD_FILE;
    }
    const std::optional<std::vector<NamedPort>> ports = run.Resolve({run.Options().source});
    if (!ports) {
        return EXIT_USAGE;
    }
    const GatewaySettings settings = file->settings;
    return run.Print(
        run.RunJob(*ports, [&settings](const NamedPort& port, const StepReporter& step) {
            return DiffPort(port, settings, step);
        }));
}

int RunClone(Run& run) {
    std::vector<std::string> names{run.Options().source};
    names.insert(names.end(), run.Options().ports.begin(), run.Options().ports.end());
    std::optional<std::vector<NamedPort>> ports = run.Resolve(names);
    if (!ports) {
        return EXIT_USAGE;
    }
    const std::vector<NamedPort> source{ports->front()};
    const std::vector<NamedPort> targets(ports->begin() + 1, ports->end());
    std::vector<PortResult> results = run.RunJob(source, ReadPort, "read");
    if (results.front().outcome == Outcome::Ok) {
        const std::vector<PortResult> written =
            run.RunJob(targets, WriteJob(*results.front().settings, run.Options()));
        results.insert(results.end(), written.begin(), written.end());
    }
    // The first entry is the source, the others the targets in the order given.
    return run.Print(results);
}

int RunDefaults(Run& run) {
    const GatewaySettings defaults = WindowDefaults();
    const bool toFile = !run.Options().outputFile.empty();
    if ((toFile || !run.Options().json) && !run.Output(defaults, false)) {
        return EXIT_OUTPUT_FAILED;
    }
    if (run.Options().json) {
        run.Reporter().Document(EXIT_ALL_OK, {{"settings", SettingsToJson(defaults, false)}});
    }
    return EXIT_ALL_OK;
}

constexpr CommandRow COMMANDS[] = {
    {"ports",
     "list what each COMn stands for: device, by-id name, USB product and serial number, "
     "virtual or not, and who holds it",
     "", [](CLI::App&, CtlOptions&) {}, RunPorts},
    {"probe", "check that a gateway answers on each port", "probe", AddPorts, RunProbe},
    {"self-test", "run each gateway's channel self-test", "self-test", AddPorts, RunSelfTest},
    {"read", "read a gateway's settings into a settings file", "read",
     [](CLI::App& command, CtlOptions& options) {
         AddSource(command, options);
         AddOutput(command, options);
     },
     RunRead},
    {"write", "write a settings file to each gateway, reading it back to verify", "write",
     [](CLI::App& command, CtlOptions& options) {
         AddInputOption(command, options);
         AddPorts(command, options);
         AddWriteFlags(command, options);
     },
     RunWrite},
    {"diff", "show, field by field, what differs between a settings file and a gateway", "diff",
     [](CLI::App& command, CtlOptions& options) {
         AddInputOperand(command, options);
         AddSource(command, options);
     },
     RunDiff},
    // Logs its source as "read" and its targets as "write".
    {"clone", "read one gateway and write its settings to the others, verifying each", "write",
     [](CLI::App& command, CtlOptions& options) {
         AddTargets(command, options);
         AddWriteFlags(command, options);
     },
     RunClone},
    {"defaults", "the window's default configuration as a settings file", "", AddOutput,
     RunDefaults},
};

}  // namespace

std::span<const CommandRow> CommandTable() {
    return COMMANDS;
}

GatewaySettings WindowDefaults() {
    ConfigForm form;
    form.SetDefaults();
    NoControls hooks;
    return UnpackParamBlock(BuildWriteBlock(form, hooks).block.value());
}

int RunCommand(const CtlOptions& options) {
    Run run(options);
    if (!run.OpenLog()) {
        return EXIT_OUTPUT_FAILED;
    }
    return options.command->run(run);
}

}  // namespace oskaren::ctl
