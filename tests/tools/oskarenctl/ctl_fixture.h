#pragma once

// Runs the real oskarenctl against real oskaren-virtual-gateway processes that publish their
// ports in a private runtime folder. The limits on waiting only turn a hang into a failure;
// nothing here judges speed.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/serial/com_names.h"
#include "platform/serial/com_ports.h"
#include "tests/support/child_process.h"
#include "tests/support/gateway_process.h"
#include "tests/support/pty_fixture.h"

namespace oskaren::test {

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

inline void WriteFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
}

// Every line of a JSON-lines file, parsed; a line that is no JSON is a discarded value.
inline std::vector<nlohmann::json> JsonLinesOf(const std::string& text) {
    std::vector<nlohmann::json> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(nlohmann::json::parse(line, nullptr, false));
    }
    return lines;
}

// A run's own lines in a record or a trace: its start and its end.
inline bool IsRunLine(const nlohmann::json& line) {
    return line.is_object() && line.contains("kind");
}

// The lines of a production record or a trace about the ports, without the run's own lines.
inline std::vector<nlohmann::json> PortLinesOf(const std::string& text) {
    std::vector<nlohmann::json> lines;
    for (nlohmann::json& line : JsonLinesOf(text)) {
        if (!IsRunLine(line)) {
            lines.push_back(std::move(line));
        }
    }
    return lines;
}

struct CtlRun {
    int exitCode = -1;  // -1: killed, or did not exit normally
    std::string out;
    std::string err;

    // The --json document on standard output; null when there is none.
    nlohmann::json Json() const { return nlohmann::json::parse(out, nullptr, false); }
};

struct CtlRunOptions {
    bool asNobody = false;                // drop to the unprivileged user before the program starts
    std::string stderrPath;               // standard error goes here instead of a file (e.g. a pty)
    std::string stdinPath = "/dev/null";  // what standard input reads
    std::string stdoutPath{};             // standard output goes here instead of a file
    std::optional<rlimit> openFiles;      // the program starts with this limit of open files
    std::optional<std::string> term;      // the program's TERM; empty: none at all
    // When not 0, the most bytes the program may write into any file, as a full disk or a quota
    // would have it: writes past it fail with EFBIG instead of ending the program.
    rlim_t fileSizeLimit = 0;
    // With fileSizeLimit: SIGXFSZ is left at its default for the program, which would end it at
    // the write past the limit unless the program itself takes the signal as a failed write.
    bool keepFileSizeSignal = false;
    // When set, the program sees this folder as /dev, in a mount namespace of its own (root only).
    std::filesystem::path devRoot{};
    // The program waits for its search for holders as long as it takes (patient_ctl_main.cpp):
    // for a run that must name a holder without a lock on a loaded machine.
    bool patientSearches = false;
};

// Mounts folder over /dev for this process alone. Only for forked children.
inline bool SeeAsDev(const std::filesystem::path& folder) {
    return ::unshare(CLONE_NEWNS) == 0 &&
           ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount(folder.c_str(), "/dev", nullptr, MS_BIND, nullptr) == 0;
}

// Runs the tool with args; standard input is how.stdinPath.
inline CtlRun RunCtl(const std::vector<std::string>& args, const std::filesystem::path& dir,
                     const CtlRunOptions& how = {}) {
    static int runs = 0;
    const std::string stem = "ctl-" + std::to_string(++runs);
    const std::filesystem::path outPath =
        how.stdoutPath.empty() ? dir / (stem + ".stdout") : std::filesystem::path(how.stdoutPath);
    const std::filesystem::path errPath =
        how.stderrPath.empty() ? dir / (stem + ".stderr") : std::filesystem::path(how.stderrPath);
    std::vector<std::string> words{how.patientSearches ? OSKARENCTL_PATIENT_PATH : OSKARENCTL_PATH};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int in = ::open(how.stdinPath.c_str(), O_RDONLY);
        const int out = how.stdoutPath.empty()
                            ? ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)
                            : ::open(outPath.c_str(), O_WRONLY | O_NOCTTY);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY, 0600);
        if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
            ::dup2(err, 2) < 0 || (!how.devRoot.empty() && !SeeAsDev(how.devRoot)) ||
            (how.asNobody && !DropToNobody())) {
            ::_exit(CHILD_CANNOT_DROP);
        }
        if (how.term && (how.term->empty() ? ::unsetenv("TERM") != 0
                                           : ::setenv("TERM", how.term->c_str(), 1) != 0)) {
            ::_exit(CHILD_CANNOT_DROP);
        }
        if (how.openFiles) {
            // The limit counts descriptor numbers, so the test's own may not take any of them.
            ::close_range(3, ~0U, 0);
            if (::setrlimit(RLIMIT_NOFILE, &*how.openFiles) != 0) {
                ::_exit(CHILD_CANNOT_DROP);
            }
        }
        if (how.fileSizeLimit != 0) {
            const struct rlimit limit { how.fileSizeLimit, how.fileSizeLimit };
            ::signal(SIGXFSZ, how.keepFileSizeSignal ? SIG_DFL : SIG_IGN);
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    CtlRun run;
    if (pid < 0) {
        return run;
    }
    const auto deadline = std::chrono::steady_clock::now() + PROCESS_END_LIMIT;
    int status = 0;
    pid_t ended = 0;
    while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (ended == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    } else if (ended == pid && WIFEXITED(status)) {
        run.exitCode = WEXITSTATUS(status);
    }
    if (how.stdoutPath.empty()) {
        run.out = ReadFile(outPath);
    }
    if (how.stderrPath.empty()) {
        run.err = ReadFile(errPath);
    }
    return run;
}

// Virtual gateways published as COM<first>, COM<first+1>, ... in a private runtime folder.
class CtlTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.IsMade());
        m_roots.dev = m_dir.MakeDir("dev", 0755);
        m_roots.sys = m_dir.MakeDir("sys", 0755);
        m_roots.runtime = m_dir.Path() / "run";
    }

    // Starts a gateway as COM<number> with extra options; its log is Log(number).
    void StartGateway(int number, const std::vector<std::string>& options = {}) {
        const std::filesystem::path dir = m_dir.MakeDir("gateway" + std::to_string(number));
        std::vector<std::string> args{"--runtime-dir", m_roots.runtime.string(),
                                      "--port",        std::to_string(number),
                                      "--log",         (dir / "exchanges.log").string()};
        args.insert(args.end(), options.begin(), options.end());
        m_gateways.push_back(
            std::make_unique<GatewayProcess>(OSKAREN_VIRTUAL_GATEWAY_PATH, args, dir));
        ASSERT_TRUE(m_gateways.back()->WaitForPort(Com(number), m_roots))
            << "COM" << number << " did not start: " << m_gateways.back()->Stderr();
    }

    // Every exchange line the gateway has logged, after its "Serving" line.
    std::vector<std::string> Exchanges(int number) const {
        std::istringstream log(
            ReadFile(m_dir.Path() / ("gateway" + std::to_string(number)) / "exchanges.log"));
        std::vector<std::string> lines;
        for (std::string line; std::getline(log, line);) {
            if (!line.starts_with("Serving ")) {
                lines.push_back(line);
            }
        }
        return lines;
    }
    std::size_t CountExchanges(int number, const std::string& kind) const {
        std::size_t count = 0;
        for (const std::string& line : Exchanges(number)) {
            count += line.starts_with(kind + " ") ? 1 : 0;
        }
        return count;
    }

    std::string Device(int number) const {
        return platform::ResolveComName(Com(number), m_roots).value_or("");
    }
    static std::string Com(int number) { return platform::ComName(number); }

    // The tool's arguments with the private runtime folder in front.
    std::vector<std::string> Args(std::vector<std::string> args) const {
        args.insert(args.begin(), {"--runtime-dir", m_roots.runtime.string()});
        return args;
    }
    CtlRun Ctl(const std::vector<std::string>& args, const CtlRunOptions& how = {}) const {
        return RunCtl(Args(args), m_dir.Path(), how);
    }

    std::filesystem::path File(const std::string& name) const { return m_dir.Path() / name; }

    TempDir m_dir;
    platform::PortRoots m_roots;
    std::vector<std::unique_ptr<GatewayProcess>> m_gateways;
};

}  // namespace oskaren::test
