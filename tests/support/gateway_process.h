#pragma once

// The real oskaren-virtual-gateway as a child process, its output captured in files, and a
// bounded wait for its port to appear. Nothing here judges how fast the program is: the limits
// only turn a program that never starts or never ends into a failure instead of a hang.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/serial/com_ports.h"

extern char** environ;

namespace oskaren::test {

inline constexpr std::chrono::seconds PROCESS_START_LIMIT{20};
inline constexpr std::chrono::seconds PROCESS_END_LIMIT{20};

class GatewayProcess {
public:
    // Runs program with args; its standard output and error go to files in outputDir.
    GatewayProcess(const std::string& program, const std::vector<std::string>& args,
                   const std::filesystem::path& outputDir)
        : m_stdout(outputDir / "gateway.stdout"), m_stderr(outputDir / "gateway.stderr") {
        std::vector<std::string> words{program};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, m_stdout.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, m_stderr.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (::posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
            m_pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    ~GatewayProcess() {
        if (m_pid > 0 && !m_status) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    GatewayProcess(const GatewayProcess&) = delete;
    GatewayProcess& operator=(const GatewayProcess&) = delete;

    bool IsStarted() const { return m_pid > 0; }
    bool Signal(int signal) const { return m_pid > 0 && !m_status && ::kill(m_pid, signal) == 0; }

    // Waits until comName resolves under roots; false when it has not after PROCESS_START_LIMIT
    // or the program ended first.
    bool WaitForPort(const std::string& comName, const platform::PortRoots& roots) {
        const auto deadline = std::chrono::steady_clock::now() + PROCESS_START_LIMIT;
        while (!platform::ResolveComName(comName, roots)) {
            if (HasEnded() || std::chrono::steady_clock::now() >= deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    // The exit code; -1 when it died of a signal or had to be killed after PROCESS_END_LIMIT.
    int WaitForExit() {
        if (m_pid <= 0) {
            return -1;
        }
        const auto deadline = std::chrono::steady_clock::now() + PROCESS_END_LIMIT;
        while (!HasEnded() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!HasEnded()) {
            ::kill(m_pid, SIGKILL);
            Reap(0);
            return -1;
        }
        return *m_status >= 0 && WIFEXITED(*m_status) ? WEXITSTATUS(*m_status) : -1;
    }

    // The signal that ended it; 0 while it runs or when it exited.
    int EndSignal() const {
        return m_status && *m_status >= 0 && WIFSIGNALED(*m_status) ? WTERMSIG(*m_status) : 0;
    }

    std::string Stdout() const { return ReadText(m_stdout); }
    std::string Stderr() const { return ReadText(m_stderr); }

private:
    bool HasEnded() {
        if (!m_status && m_pid > 0) {
            Reap(WNOHANG);
        }
        return m_status.has_value() || m_pid <= 0;
    }
    void Reap(int options) {
        int status = 0;
        const pid_t ended = ::waitpid(m_pid, &status, options);
        if (ended == m_pid) {
            m_status = status;
        } else if (ended < 0) {
            m_status = -1;
        }
    }
    static std::string ReadText(const std::filesystem::path& path) {
        std::ifstream file(path);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

    pid_t m_pid = -1;
    std::optional<int> m_status;  // from waitpid once reaped; -1 when that failed
    std::filesystem::path m_stdout;
    std::filesystem::path m_stderr;
};

}  // namespace oskaren::test
