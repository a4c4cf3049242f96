#include "tools/oskarenctl/commands.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>

#include "model/config_form.h"
#include "model/hex_text.h"
#include "tools/oskarenctl/exit_codes.h"
#include "tools/oskarenctl/port_names.h"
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

// The settings as the file lays them out, field order kept.
nlohmann::ordered_json OrderedSettings(const GatewaySettings& settings, bool withVersions) {
    return nlohmann::ordered_json::parse(FormatSettingsFile(settings, withVersions));
}

void Complain(const std::string& text) {
    std::cerr << "oskarenctl: " << text << "\n";
}

// A command's context: where ports are looked up, the log, and how results are printed.
class Run {
public:
    explicit Run(const CtlOptions& options) : m_options(options) {
        m_roots.runtime = options.runtimeDir;
    }

    // Opens the log before any port is touched; false (and a complaint) when it cannot be.
    bool OpenLog() {
        if (m_options.logFile.empty()) {
            return true;
        }
        m_log.open(m_options.logFile, std::ios::app);
        if (!m_log) {
            Complain("cannot open the log " + m_options.logFile + ": " + std::strerror(errno));
            return false;
        }
        return true;
    }

    // Resolves every name; false (and a complaint) when two of them are one device, since the
    // second would only find the port busy with the first.
    std::optional<std::vector<NamedPort>> Resolve(const std::vector<std::string>& names) {
        std::vector<NamedPort> ports;
        for (const std::string& name : names) {
            NamedPort port = ResolvePortName(name, m_roots);
            for (const NamedPort& earlier : ports) {
                if (!port.device.empty() && port.device == earlier.device) {
                    Complain(earlier.name + " and " + name + " are the same device, " +
                             port.device);
                    return std::nullopt;
                }
            }
            ports.push_back(std::move(port));
        }
        return ports;
    }

    std::vector<PortResult> RunJob(const std::vector<NamedPort>& ports, const PortJob& job,
                                   const char* operation) {
        std::FILE* progress = ::isatty(STDERR_FILENO) == 1 ? stderr : nullptr;
        std::vector<PortResult> results = RunOnPorts(ports, job, progress);
        const auto now = std::chrono::system_clock::now();
        for (const PortResult& result : results) {
            if (m_log.is_open()) {
                m_log << LogLine(operation, result, now) << "\n";
            }
        }
        m_log.flush();
        if (m_log.is_open() && !m_log) {
            Complain("cannot write the log " + m_options.logFile);
            m_logFailed = true;
        }
        return results;
    }

    // The exit status for these results, with a failed log counted in.
    int Finish(int code) const {
        return code == EXIT_ALL_OK && m_logFailed ? EXIT_OUTPUT_FAILED : code;
    }

    // Prints results as text or as one JSON document; extra goes into the document.
    int Print(const std::vector<PortResult>& results, nlohmann::ordered_json extra = {}) {
        const int code = Finish(ExitCodeOf(results));
        if (m_options.json) {
            nlohmann::ordered_json document = Document(code);
            if (extra.is_object()) {
                document.update(extra);
            }
            nlohmann::ordered_json ports = nlohmann::ordered_json::array();
            for (const PortResult& result : results) {
                ports.push_back(PortJson(result));
            }
            document["ports"] = ports;
            std::cout << document.dump(2) << "\n";
        } else {
            for (const PortResult& result : results) {
                std::cout << PortText(result);
            }
        }
        return code;
    }

    nlohmann::ordered_json Document(int code) const {
        return {{"command", CommandName(m_options.command)}, {"exitCode", code}};
    }

    // Reads and checks the whole settings file; nothing when it is unfit (and complains).
    std::optional<SettingsFile> LoadFile() {
        std::ifstream in(m_options.inputFile, std::ios::binary);
        FileProblem problem;
        std::optional<SettingsFile> file;
        if (!in) {
            problem = {"", std::string("cannot be read: ") + std::strerror(errno)};
        } else {
            const std::string text((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
            file = ParseSettingsFile(text, &problem);
        }
        if (file) {
            return file;
        }
        const std::string where = problem.where.empty() ? "" : problem.where + ": ";
        Complain(m_options.inputFile + ": " + where + problem.what);
        if (m_options.json) {
            nlohmann::ordered_json document = Document(EXIT_BAD_FILE);
            document["file"] = m_options.inputFile;
            document["problem"] = {{"where", problem.where}, {"what", problem.what}};
            std::cout << document.dump(2) << "\n";
        }
        return std::nullopt;
    }

    // Writes text to the -o file, or to standard output when there is none.
    bool Output(const std::string& text) {
        if (m_options.outputFile.empty()) {
            std::cout << text;
            return true;
        }
        std::ofstream out(m_options.outputFile, std::ios::binary | std::ios::trunc);
        out << text;
        out.close();
        if (!out) {
            Complain("cannot write " + m_options.outputFile);
            return false;
        }
        return true;
    }

    const CtlOptions& Options() const { return m_options; }
    const platform::PortRoots& Roots() const { return m_roots; }

private:
    const CtlOptions& m_options;
    platform::PortRoots m_roots;
    std::ofstream m_log;
    bool m_logFailed = false;
};

nlohmann::ordered_json HolderJson(const platform::PortHolder& holder) {
    return {{"pid", holder.pid}, {"program", holder.program}};
}

int RunPorts(Run& run) {
    const std::vector<PortListing> listings = ListPorts(run.Roots());
    if (run.Options().json) {
        nlohmann::ordered_json ports = nlohmann::ordered_json::array();
        for (const PortListing& listing : listings) {
            nlohmann::ordered_json holders = nlohmann::ordered_json::array();
            for (const platform::PortHolder& holder : listing.holders) {
                holders.push_back(HolderJson(holder));
            }
            const auto textOrNull = [](const std::string& text) {
                return text.empty() ? nlohmann::ordered_json(nullptr)
                                    : nlohmann::ordered_json(text);
            };
            ports.push_back({{"port", "COM" + std::to_string(listing.entry.number)},
                             {"device", listing.entry.device},
                             {"byId", textOrNull(listing.byId)},
                             {"product", textOrNull(listing.entry.description)},
                             {"usbSerial", textOrNull(listing.usbSerial)},
                             {"virtual", listing.entry.isVirtual},
                             {"heldBy", holders}});
        }
        nlohmann::ordered_json document = run.Document(EXIT_ALL_OK);
        document["ports"] = ports;
        std::cout << document.dump(2) << "\n";
        return EXIT_ALL_OK;
    }
    for (const PortListing& listing : listings) {
        std::string line =
            "COM" + std::to_string(listing.entry.number) + "\t" + listing.entry.device;
        if (listing.entry.isVirtual) {
            line += "\tvirtual";
        }
        if (!listing.entry.description.empty() && !listing.entry.isVirtual) {
            line += "\t" + listing.entry.description;
        }
        if (!listing.usbSerial.empty()) {
            line += "\tserial " + listing.usbSerial;
        }
        if (!listing.byId.empty()) {
            line += "\t" + listing.byId;
        }
        for (const platform::PortHolder& holder : listing.holders) {
            line += "\theld by " + holder.program + " [" + std::to_string(holder.pid) + "]";
        }
        std::cout << line << "\n";
    }
    return EXIT_ALL_OK;
}

int RunOnEach(Run& run, const PortJob& job, const char* operation) {
    const std::optional<std::vector<NamedPort>> ports = run.Resolve(run.Options().ports);
    if (!ports) {
        return EXIT_USAGE;
    }
    return run.Print(run.RunJob(*ports, job, operation));
}

int RunRead(Run& run) {
    const std::optional<std::vector<NamedPort>> ports = run.Resolve({run.Options().source});
    if (!ports) {
        return EXIT_USAGE;
    }
    const std::vector<PortResult> results = run.RunJob(*ports, ReadPort, "read");
    const PortResult& result = results.front();
    const bool toFile = !run.Options().outputFile.empty();
    if (result.outcome == Outcome::Ok && !run.Options().json) {
        if (!run.Output(FormatSettingsFile(*result.settings, true))) {
            return EXIT_OUTPUT_FAILED;
        }
        if (toFile) {
            std::cout << PortText(result);
        }
        return run.Finish(EXIT_ALL_OK);
    }
    if (!run.Options().json) {
        // Standard output carries only a settings file, so the failure goes to the error stream.
        std::cerr << PortText(result);
        return run.Finish(ExitCodeOf(results));
    }
    nlohmann::ordered_json extra = nlohmann::ordered_json::object();
    if (result.outcome == Outcome::Ok) {
        if (toFile && !run.Output(FormatSettingsFile(*result.settings, true))) {
            return EXIT_OUTPUT_FAILED;
        }
        extra["settings"] = OrderedSettings(*result.settings, true);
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
    return RunOnEach(run, WriteJob(file->settings, run.Options()), "write");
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
    return run.Print(run.RunJob(
        *ports,
        [&settings](const NamedPort& port, const StepReporter& step) {
            return DiffPort(port, settings, step);
        },
        "diff"));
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
            run.RunJob(targets, WriteJob(*results.front().settings, run.Options()), "write");
        results.insert(results.end(), written.begin(), written.end());
    }
    // The first entry is the source, the others the targets in the order given.
    return run.Print(results);
}

int RunDefaults(Run& run) {
    const GatewaySettings defaults = WindowDefaults();
    const bool toFile = !run.Options().outputFile.empty();
    if ((toFile || !run.Options().json) && !run.Output(FormatSettingsFile(defaults, false))) {
        return EXIT_OUTPUT_FAILED;
    }
    if (run.Options().json) {
        nlohmann::ordered_json document = run.Document(EXIT_ALL_OK);
        document["settings"] = OrderedSettings(defaults, false);
        std::cout << document.dump(2) << "\n";
    }
    return EXIT_ALL_OK;
}

}  // namespace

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
    switch (options.command) {
        case Command::Ports:
            return RunPorts(run);
        case Command::Probe:
            return RunOnEach(run, ProbePort, "probe");
        case Command::SelfTest:
            return RunOnEach(run, SelfTestPort, "self-test");
        case Command::Read:
            return RunRead(run);
        case Command::Write:
            return RunWrite(run);
        case Command::Diff:
            return RunDiff(run);
        case Command::Clone:
            return RunClone(run);
        case Command::Defaults:
            break;
    }
    return RunDefaults(run);
}

}  // namespace oskaren::ctl
