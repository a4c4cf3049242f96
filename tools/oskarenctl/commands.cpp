#include "tools/oskarenctl/commands.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "model/config_form.h"
#include "model/hex_text.h"
#include "platform/serial/small_files.h"
#include "tools/oskarenctl/exit_codes.h"
#include "tools/oskarenctl/port_lookup.h"
#include "tools/oskarenctl/report.h"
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

}  // namespace

// A command's context: its options, where ports are looked up, and its report.
class Run {
public:
    explicit Run(const CtlOptions& options)
        : m_options(options), m_report(options.command->name, options.json) {
        m_roots.runtime = options.runtimeDir;
    }

    // Opens the log before any port is touched; false (and a complaint) when it cannot be.
    bool OpenLog() { return m_options.logFile.empty() || m_report.OpenLog(m_options.logFile); }

    // Resolves every name; false (and a complaint) when two of them are one device, since the
    // second would only find the port busy with the first.
    std::optional<std::vector<NamedPort>> Resolve(const std::vector<std::string>& names) {
        std::vector<NamedPort> ports;
        for (const std::string& name : names) {
            NamedPort port = ResolvePortName(name, m_roots);
            for (const NamedPort& earlier : ports) {
                if (!port.device.empty() && port.device == earlier.device) {
                    m_report.Complain(earlier.name + " and " + name + " are the same device, " +
                                      port.device);
                    return std::nullopt;
                }
            }
            ports.push_back(std::move(port));
        }
        return ports;
    }

    // Runs job on every port and logs each result under operation, by default the command's.
    std::vector<PortResult> RunJob(const std::vector<NamedPort>& ports, const PortJob& job,
                                   const char* operation = nullptr) {
        std::FILE* progress = ::isatty(STDERR_FILENO) == 1 ? stderr : nullptr;
        std::vector<PortResult> results = RunOnPorts(ports, job, progress);
        m_logFailed |=
            !m_report.Log(operation != nullptr ? operation : m_options.command->operation, results);
        return results;
    }

    // The exit status for these results, with a failed log counted in.
    int Finish(int code) const {
        return code == EXIT_ALL_OK && m_logFailed ? EXIT_OUTPUT_FAILED : code;
    }

    // Reports the results as text or as one JSON document with extra's fields.
    int Print(const std::vector<PortResult>& results,
              const nlohmann::ordered_json& extra = nlohmann::ordered_json::object()) {
        const int code = Finish(ExitCodeOf(results));
        m_report.Results(results, code, extra);
        return code;
    }

    // Reads and checks the whole settings file; nothing when it is unfit (and reports why).
    std::optional<SettingsFile> LoadFile() {
        std::ifstream in(m_options.inputFile, std::ios::binary);
        FileProblem problem;
        std::optional<SettingsFile> file;
        if (!in) {
            problem = {"", "cannot be read: " + platform::ErrnoText(errno)};
        } else {
            const std::string text((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
            file = ParseSettingsFile(text, &problem);
        }
        if (!file) {
            m_report.FileRefused(m_options.inputFile, problem, EXIT_BAD_FILE);
        }
        return file;
    }

    // Writes the settings file to the -o file, or to standard output when there is none.
    bool Output(const GatewaySettings& settings, bool withVersions) {
        if (m_options.outputFile.empty()) {
            m_report.SettingsText(SettingsToJson(settings, withVersions));
            return true;
        }
        std::ofstream out(m_options.outputFile, std::ios::binary | std::ios::trunc);
        out << FormatSettingsFile(settings, withVersions);
        out.close();
        if (!out) {
            m_report.Complain("cannot write " + m_options.outputFile);
            return false;
        }
        return true;
    }

    const CtlOptions& Options() const { return m_options; }
    const platform::PortRoots& Roots() const { return m_roots; }
    const Report& Reporter() const { return m_report; }

private:
    const CtlOptions& m_options;
    platform::PortRoots m_roots;
    Report m_report;
    bool m_logFailed = false;
};

namespace {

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
