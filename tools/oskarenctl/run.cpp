/*
 * Carries one command from its options to its exit status and keeps the log and the trace in step
 * with what happens on the ports. The log and trace are opened first, a settings file is loaded
 * and hashed into the record's context, names are resolved, and jobs then run and are logged.
 * Resolve writes the run-start lines from that context, so whatever they are to show must be in it
 * by then. Failed log writes gather in m_logFailed, and Finish turns them, or a trace that was not
 * fully written, into the exit status.
 */
#include "tools/oskarenctl/run.h"

#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <span>
#include <utility>

#include "line/record/record_line.h"
#include "line/record/sha256.h"
#include "line/settings/settings_input.h"
#include "link/protocol.h"
#include "tools/oskarenctl/commands.h"
#include "tools/oskarenctl/exit_codes.h"
#include "tools/oskarenctl/output_file.h"
#include "tools/oskarenctl/progress.h"

namespace oskaren::ctl {

using namespace oskaren::line;

namespace {

// 128 random bits: one invocation's lines share it, no two invocations do.
std::string NewRunId() {
    std::uint8_t bytes[16] = {};
    // A short read counts as a failure too, since the id needs all 16 bytes.
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        // Without randomness, the time and the process tell runs apart well enough.
        const auto now = std::chrono::system_clock::now().time_since_epoch().count();
        std::memcpy(bytes, &now, sizeof now);
        const pid_t pid = ::getpid();
        // The process id goes right behind the time, so both must fit into the 16 bytes together;
        // bytes that neither covers keep what they held.
        std::memcpy(bytes + sizeof now, &pid, sizeof pid);
    }
    std::string text;
    for (std::uint8_t byte : bytes) {
        // Two hex digits and the terminating null. The zero padding keeps the id at 32 characters:
        // a byte of 10 gives "0a", not "a".
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", byte);
        text += digits;
    }
    return text;
}

std::string HostName() {
    // The call below is given one byte less than the buffer holds, so the last zero stays and ends
    // the name even if it was cut off.
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) {
        return {};
    }
    return name;
}

}  // namespace

// Keeps references to globals and command, so both must outlive the run. The complaint callbacks
// hold this, so a Run must stay where it was built; m_report is declared before the log and the
// trace and is therefore still there when they are destroyed.
Run::Run(const GlobalOptions& globals, const CommandRow& command)
    : m_globals(globals),
      m_command(command),
      m_report(command.name, globals.json, globals.quiet),
      m_record([this](const std::string& text) { m_report.Complain(text); }),
      m_trace([this](const std::string& text) { m_report.Complain(text); }) {
    m_roots.runtime = globals.runtimeDir;
    RecordContext record;
    record.command = command.name;
    record.runId = NewRunId();
    record.host = HostName();
    for (const std::string& tag : globals.tags) {
        // Splits at the first equals sign, so a value may contain more of them: "a=b=c" gives "a"
        // and "b=c".
        const std::size_t equals = tag.find('=');
        record.tags.emplace_back(tag.substr(0, equals), tag.substr(equals + 1));
    }
    m_record.SetContext(std::move(record));
}

bool Run::OpenLog() {
    const std::string& path = m_globals.logFile;
    std::string why;
    // An empty path means no log was asked for, which counts as success.
    if (path.empty() || m_record.Open(path, &why)) {
        return true;
    }
    m_report.Stopped("log", "cannot open the log " + path + ": " + why, EXIT_OUTPUT_FAILED);
    return false;
}

bool Run::OpenTrace() {
    const std::string& path = m_globals.traceFile;
    if (path == "-") {
        m_trace.UseDescriptor(STDERR_FILENO, path);
        return true;
    }
    std::string why;
    if (path.empty() || m_trace.Open(path, &why)) {
        return true;
    }
    m_report.Stopped("trace", "cannot open the trace " + path + ": " + why, EXIT_OUTPUT_FAILED);
    return false;
}

std::optional<std::vector<NamedPort>> Run::Resolve(const std::vector<std::string>& names) {
    // Set ahead of the loop, so both refusals of a name below leave the usage status; a log or
    // trace that fails replaces it further down.
    m_refusedCode = EXIT_USAGE;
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
            // Names without a device are not compared, as two absent ports would otherwise look
            // like the same one. Giving a connected port twice is refused here as well.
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
    // Shared ownership lets the search live on in the returned ports after this function ends.
    const auto search = std::make_shared<const platform::HolderSearch>(
        devices, platform::HolderScope::Every, std::chrono::milliseconds(HOLDER_SEARCH_LIMIT_MS));
    for (NamedPort& port : ports) {
        port.holderSearch = search;
    }
    // A log or a trace that takes no line stops the run before a gateway is changed.
    const bool logStarted = m_record.LogRunStart(ports);
    // The trace's line is tried after the log has taken its own, so a failed log leaves the trace
    // without a run start.
    if (!logStarted || !m_trace.LogRunStart(RunStartLine(m_record.Context(), ports,
                                                         std::chrono::system_clock::now()))) {
        // A trace failure is not noted here, because Finish asks the trace itself.
        m_logFailed = !logStarted;
        m_refusedCode = EXIT_OUTPUT_FAILED;
        m_report.Stopped(logStarted ? "trace" : "log",
                         logStarted ? "the trace cannot be written; nothing was sent"
                                    : "the log cannot be written; nothing was sent",
                         EXIT_OUTPUT_FAILED);
        return std::nullopt;
    }
    return ports;
}

int Run::EndRecords(int code) {
    // The exchange sets the flag before the write, so a later call skips the line, even after a
    // failed write, and still gets its status from Finish.
    if (!std::exchange(m_endLogged, true)) {
        m_logFailed |= !m_record.LogRunEnd(m_end);
    }
    return Finish(code);
}

// Counts before writing, so the totals include results the log did not take. Three results of
// which one is not Ok add 3 units, 2 passed and 1 failed. An earlier failure stays in m_logFailed
// whatever later writes do.
bool Run::LogResults(const std::vector<PortResult>& results, const char* operation) {
    for (const PortResult& result : results) {
        ++m_end.units;
        (result.outcome == Outcome::Ok ? m_end.passed : m_end.failed) += 1;
    }
    const bool written = m_record.Log(operation, results);
    m_logFailed |= !written;
    return written;
}

ReasonedExchangeObserver Run::TraceFor(const NamedPort& port) {
    return m_trace.IsOpen() ? m_trace.For(port) : ReasonedExchangeObserver();
}

ExchangeObserverFor Run::TraceForEach() {
    if (!m_trace.IsOpen()) {
        return {};
    }
    // The returned function holds this, so it must not be used after the run is gone.
    return [this](const NamedPort& port) { return TraceFor(port); };
}

std::vector<PortResult> Run::RunJob(const std::vector<NamedPort>& ports, const PortJob& job,
                                    const char* operation) {
    // A trace on standard error would have its lines broken by the progress lines.
    std::FILE* out =
        ::isatty(STDERR_FILENO) == 1 && m_trace.Descriptor() != STDERR_FILENO ? stderr : nullptr;
    Progress progress(out, ChooseProgressStyle(out, ports.size()), ports);
    std::vector<PortResult> results = RunOnPorts(ports, job, &progress, TraceForEach());
    // The return value can be dropped, since LogResults has already kept a failure for Finish.
    // Logging starts once RunOnPorts has returned the results of the whole job.
    LogResults(results, operation != nullptr ? operation : m_command.operation);
    return results;
}

int Run::Finish(int code) const {
    const bool recordsLost = m_logFailed || !m_trace.Written();
    // Lost records replace success alone; a failure code from the ports is kept, as it tells more.
    return code == EXIT_ALL_OK && recordsLost ? EXIT_OUTPUT_FAILED : code;
}

int Run::Print(const std::vector<PortResult>& results, const nlohmann::ordered_json& extra,
               bool outputFailed) {
    // A failed output file outranks even a failed port. The code is settled before the report is
    // printed, so the document and the process can give the same status.
    const int code = outputFailed ? EXIT_OUTPUT_FAILED : Finish(ExitCodeOf(results));
    m_report.Results(results, code, extra);
    return code;
}

int Run::Print(const std::vector<PortResult>& results) {
    return Print(results, nlohmann::ordered_json::object());
}

std::optional<SettingsFile> Run::LoadFile(const std::string& inputFile) {
    // A reference, so the fields set below land in the record's own context and are there when
    // Refuse logs.
    RecordContext& context = m_record.Context();
    context.settingsFile = inputFile;
    if (inputFile != STANDARD_INPUT_NAME) {
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(inputFile, error);
        // Normalising works on the text and does not follow links: "../a.json" from /srv/x becomes
        // /srv/a.json. If no absolute path can be had, the name is recorded as given.
        context.settingsPath = error ? inputFile : absolute.lexically_normal().string();
    }
    FileProblem unread;
    std::vector<FileProblem> problems;
    std::optional<SettingsFile> file;
    // "-" is whatever the shell connected to standard input.
    const std::optional<std::string> text = inputFile == STANDARD_INPUT_NAME
                                                ? ReadSettingsStream(STDIN_FILENO, unread)
                                                : ReadSettingsInput(inputFile, unread);
    if (text) {
        // Hashed before parsing, so a file that fails the check is still identified by its content
        // in the record.
        context.settingsSha256 =
            Sha256Hex(std::span(reinterpret_cast<const std::uint8_t*>(text->data()), text->size()));
        file = ParseSettingsFile(*text, problems);
    } else {
        problems.push_back(unread);
    }
    if (!file) {
        Refuse(inputFile, problems);
    }
    return file;
}

std::optional<SettingsFile> Run::LoadFileToSend(const std::string& inputFile, bool strict) {
    std::optional<SettingsFile> file = LoadFile(inputFile);
    // LoadFile has already reported and recorded the reason, so nothing is added here.
    if (!file) {
        return file;
    }
    const std::vector<FileProblem> mismatches = BaudMismatches(file->settings);
    // With strict, all mismatches are reported as problems in one refusal, and none of them
    // becomes a warning.
    if (strict && !mismatches.empty()) {
        Refuse(inputFile, mismatches);
        return std::nullopt;
    }
    for (const FileProblem& mismatch : mismatches) {
        const std::string text =
            InputName(inputFile) + ": " + mismatch.where + ": " + mismatch.what;
        m_report.Warn(text);
        m_record.Context().warnings.push_back(text);
    }
    return file;
}

void Run::Refuse(const std::string& inputFile, const std::vector<FileProblem>& problems) {
    m_report.FileRefused(InputName(inputFile), problems, EXIT_BAD_FILE);
    // The log gets the first problem alone while the report gets the whole list; front() on an
    // empty list would be undefined.
    if (!problems.empty()) {
        m_record.LogRefusedFile(m_command.operation, problems.front());
    }
}

bool Run::ToFile(const std::string& outputFile) {
    return !outputFile.empty() && outputFile != STANDARD_OUTPUT_NAME;
}

bool Run::Output(const GatewaySettings& settings, bool withVersions, const std::string& outputFile,
                 bool force) {
    if (!ToFile(outputFile)) {
        // On this path force has no effect, and SettingsText makes its own complaint when the
        // write fails.
        return m_report.SettingsText(SettingsToJson(settings, withVersions));
    }
    std::string why;
    if (!ReplaceFile(outputFile, FormatSettingsFile(settings, withVersions), force, why)) {
        m_report.Complain("cannot write " + outputFile + ": " + why);
        return false;
    }
    return true;
}

}  // namespace oskaren::ctl
