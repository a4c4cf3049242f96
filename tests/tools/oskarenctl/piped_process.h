#pragma once

// A program that a test talks to while it runs: lines to its standard input, lines from its
// standard output as they come; standard error goes to a file. The limits only turn a hang into
// a failure.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/gateway_process.h"

extern char** environ;

namespace oskaren::test {

// A line that does not come within this is a hang.
inline constexpr std::chrono::seconds LINE_LIMIT{30};

class PipedProcess {
public:
    // stdoutPath empty: standard output is read with ReadLine.
    PipedProcess(const std::vector<std::string>& words, const std::filesystem::path& stderrPath,
                 const std::filesystem::path& stdoutPath = {}) {
        int in[2];
        int out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
            return;
        }
        std::vector<std::string> copy = words;
        std::vector<char*> argv;
        for (std::string& word : copy) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        if (stdoutPath.empty()) {
            posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        } else {
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdoutPath.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0600);
        }
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // As a shell starts it: whatever this process ignores, the program has SIGPIPE and
        // SIGXFSZ at their defaults, which end it unless it sees to them itself.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        sigaddset(&defaults, SIGXFSZ);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
        if (::posix_spawn(&m_pid, argv[0], &actions, &attributes, argv.data(), environ) != 0) {
            m_pid = -1;
        }
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        m_in = in[1];
        m_out = out[0];
        ::signal(SIGPIPE, SIG_IGN);
    }
    ~PipedProcess() {
        CloseInput();
        if (m_out >= 0) {
            ::close(m_out);
        }
        if (m_pid > 0 && !m_status) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    PipedProcess(const PipedProcess&) = delete;
    PipedProcess& operator=(const PipedProcess&) = delete;

    bool IsStarted() const { return m_pid > 0; }
    bool Signal(int signal) const { return m_pid > 0 && !m_status && ::kill(m_pid, signal) == 0; }

    bool WriteLine(const std::string& line) const {
        const std::string whole = line + "\n";
        return ::write(m_in, whole.data(), whole.size()) == static_cast<ssize_t>(whole.size());
    }
    void CloseInput() {
        if (m_in >= 0) {
            ::close(m_in);
            m_in = -1;
        }
    }

    // Stops reading standard output, as `| head -1` does once it has its line.
    void CloseOutput() {
        if (m_out >= 0) {
            ::close(m_out);
            m_out = -1;
        }
    }

    // The next line of standard output; nothing at its end or after LINE_LIMIT.
    std::optional<std::string> ReadLine() {
        const auto deadline = std::chrono::steady_clock::now() + LINE_LIMIT;
        for (;;) {
            const std::size_t newline = m_buffer.find('\n');
            if (newline != std::string::npos) {
                std::string line = m_buffer.substr(0, newline);
                m_buffer.erase(0, newline + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd ready{m_out, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
                return std::nullopt;
            }
            char chunk[4096];
            const ssize_t got = ::read(m_out, chunk, sizeof chunk);
            if (got <= 0) {
                return std::nullopt;
            }
            m_buffer.append(chunk, static_cast<std::size_t>(got));
        }
    }

    // The exit code; -1 when it died of a signal or had to be killed after PROCESS_END_LIMIT.
    int WaitForExit() {
        const auto deadline = std::chrono::steady_clock::now() + PROCESS_END_LIMIT;
        int status = 0;
        pid_t ended = 0;
        while (m_pid > 0 && (ended = ::waitpid(m_pid, &status, WNOHANG)) == 0 &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (ended == 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
        }
        m_status = status;
        return ended == m_pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    std::string m_buffer;
    std::optional<int> m_status;
};

}  // namespace oskaren::test
