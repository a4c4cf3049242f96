#include "tools/oskarenctl/run.h"

#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>

#include "link/protocol.h"

#include "tools/oskarenctl/commands.h"
#include "tools/oskarenctl/exit_codes.h"
#include "tools/oskarenctl/output_file.h"
#include "tools/oskarenctl/settings_input.h"

namespace oskaren::ctl {

namespace {

// 128 random bits: one invocation's lines share it, no two invocations do.
std::string NewRunId() {
    std::uint8_t bytes[16] = {};
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        // Without randomness, the time and the process tell runs apart well enough.
        const auto now = std::chrono::system_clock::now().time_since_epoch().count();
        std::memcpy(bytes, &now, sizeof now);
        const pid_t pid = ::getpid();
        std::memcpy(bytes + sizeof now, &pid, sizeof pid);
    }
    std::string text;
    for (std::uint8_t byte : bytes) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", byte);
        text += digits;
    }
    return text;
}

std::string HostName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) {
        return {};
    }
    return name;
}

}  // namespace

Run::Run(const CtlOptions& options)
    : m_options(options), m_report(options.command->name, options.json, options.quiet) {
    m_roots.runtime = options.runtimeDir;
    RecordContext record;
    record.command = options.command->name;
    record.runId = NewRunId();
    record.host = HostName();
    for (const std::string& tag : options.tags) {
        const std::size_t equals = tag.find('=');
        record.tags.emplace_back(tag.substr(0, equals), tag.substr(equals + 1));
    }
    record.settingsFile = options.inputFile;
    m_report.SetRecord(std::move(record));
}

bool Run::OpenLog() {
    return m_options.logFile.empty() || m_report.OpenLog(m_options.logFile);
}

bool Run::OpenTrace() {
    return m_options.traceFile.empty() || m_trace.Open(m_options.traceFile);
}

std::optional<std::vector<NamedPort>> Run::Resolve(const std::vector<std::string>& names) {
    std::vector<NamedPort> ports;
    for (const std::string& name : names) {
        NamedPort port = ResolvePortName(name, m_roots);
        if (!port.isPortName) {
            m_report.UsageError(name +
                                " is neither a COM name (COM1, COM2, ...) nor a device path; " +
                                KnownPortsText(port));
            return std::nullopt;
        }
        for (const NamedPort& earlier : ports) {
            if (!port.device.empty() && port.device == earlier.device) {
                m_report.UsageError(earlier.name + " and " + name + " are the same device, " +
                                    port.device);
                return std::nullopt;
            }
        }
        ports.push_back(std::move(port));
    }
    // One look through the processes for every port of the run, beside their opens and probes.
    std::vector<std::string> devices;
    for (const NamedPort& port : ports) {
        devices.push_back(port.device);
    }
    const auto search = std::make_shared<const platform::HolderSearch>(
        devices, platform::HolderScope::Every, std::chrono::milliseconds(HOLDER_SEARCH_LIMIT_MS));
    for (NamedPort& port : ports) {
        port.holderSearch = search;
    }
    return ports;
}

ReasonedExchangeObserver Run::TraceFor(const NamedPort& port) {
    return m_trace.IsOpen() ? m_trace.For(port) : ReasonedExchangeObserver();
}

std::vector<PortResult> Run::RunJob(const std::vector<NamedPort>& ports, const PortJob& job,
                                    const char* operation) {
    // A trace on standard error would have its lines broken by the progress lines.
    std::FILE* progress =
        ::isatty(STDERR_FILENO) == 1 && !m_trace.OnStandardError() ? stderr : nullptr;
    ExchangeObserverFor traceFor;
    if (m_trace.IsOpen()) {
        traceFor = [this](const NamedPort& port) { return TraceFor(port); };
    }
    std::vector<PortResult> results = RunOnPorts(ports, job, progress, traceFor);
    m_logFailed |=
        !m_report.Log(operation != nullptr ? operation : m_options.command->operation, results);
    return results;
}

int Run::Finish(int code) const {
    const bool recordsLost = m_logFailed || !m_trace.Written();
    return code == EXIT_ALL_OK && recordsLost ? EXIT_OUTPUT_FAILED : code;
}

int Run::Print(const std::vector<PortResult>& results, const nlohmann::ordered_json& extra,
               bool outputFailed) {
    const int code = outputFailed ? EXIT_OUTPUT_FAILED : Finish(ExitCodeOf(results));
    m_report.Results(results, code, extra);
    return code;
}

int Run::Print(const std::vector<PortResult>& results) {
    return Print(results, nlohmann::ordered_json::object());
}

std::optional<SettingsFile> Run::LoadFile() {
    FileProblem unread;
    std::vector<FileProblem> problems;
    std::optional<SettingsFile> file;
    if (const std::optional<std::string> text = ReadSettingsInput(m_options.inputFile, unread)) {
        file = ParseSettingsFile(*text, problems);
    } else {
        problems.push_back(unread);
    }
    if (!file) {
        m_report.FileRefused(m_options.command->operation, InputName(m_options.inputFile), problems,
                             EXIT_BAD_FILE);
    }
    return file;
}

std::optional<SettingsFile> Run::LoadFileToSend() {
    std::optional<SettingsFile> file = LoadFile();
    if (!file) {
        return file;
    }
    const std::vector<FileProblem> mismatches = BaudMismatches(file->settings);
    if (m_options.strict && !mismatches.empty()) {
        m_report.FileRefused(m_options.command->operation, InputName(m_options.inputFile),
                             mismatches, EXIT_BAD_FILE);
        return std::nullopt;
    }
    for (const FileProblem& mismatch : mismatches) {
        m_report.Warn(InputName(m_options.inputFile) + ": " + mismatch.where + ": " +
                      mismatch.what);
    }
    return file;
}

bool Run::ToFile() const {
    return !m_options.outputFile.empty() && m_options.outputFile != STANDARD_OUTPUT_NAME;
}

bool Run::Output(const GatewaySettings& settings, bool withVersions) {
    if (!ToFile()) {
        return m_report.SettingsText(SettingsToJson(settings, withVersions));
    }
    std::string why;
    if (!ReplaceFile(m_options.outputFile, FormatSettingsFile(settings, withVersions), why)) {
        m_report.Complain("cannot write " + m_options.outputFile + ": " + why);
        return false;
    }
    return true;
}

}  // namespace oskaren::ctl
