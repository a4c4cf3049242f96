#include "line/station/unit_command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "platform/serial/small_files.h"

extern char** environ;

namespace oskaren::line {
namespace {

using Clock = std::chrono::steady_clock;

// The command's own standard input and output, in its descriptor table; its standard error is
// left as ours.
constexpr int COMMAND_INPUT_FD = 0;
constexpr int COMMAND_OUTPUT_FD = 1;
// The first of the descriptors the command does not get.
constexpr int FIRST_OTHER_FD = 3;
// Where no pidfd can be had, an end is looked for this often.
constexpr int EXIT_LOOK_MS = 10;

constexpr const char* ENVIRONMENT_NAMES[] = {"OSKAREN_PORT=", "OSKAREN_UNIT=", "OSKAREN_VERDICT="};

// Ours, less any of the three names, then the three for this unit.
std::vector<std::string> Environment(const UnitCommandInput& input) {
    std::vector<std::string> variables;
    for (char** variable = environ; variable != nullptr && *variable != nullptr; ++variable) {
        const std::string_view text(*variable);
        const bool ours = std::any_of(std::begin(ENVIRONMENT_NAMES), std::end(ENVIRONMENT_NAMES),
                                      [text](const char* name) { return text.starts_with(name); });
        if (!ours) {
            variables.emplace_back(text);
        }
    }
    variables.push_back(std::string(ENVIRONMENT_NAMES[0]) + input.port);
    variables.push_back(std::string(ENVIRONMENT_NAMES[1]) + std::to_string(input.unitNumber));
    variables.push_back(std::string(ENVIRONMENT_NAMES[2]) + (input.passed ? "pass" : "fail"));
    return variables;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// Whether the process has ended, left unreaped so that its process group stays its own.
bool HasEnded(pid_t pid) {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid;
}

// Waits until the process ends or the deadline passes, writing what is left of input to its
// standard input meanwhile; true when it ended.
bool WaitForEnd(pid_t pid, int pidFd, platform::Fd& inputFd, std::string_view& input,
                Clock::time_point deadline) {
    for (;;) {
        if (HasEnded(pid)) {
            return true;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd fds[2];
        nfds_t count = 0;
        if (pidFd >= 0) {
            fds[count++] = {pidFd, POLLIN, 0};
        }
        const bool writing = static_cast<bool>(inputFd);
        if (writing) {
            fds[count++] = {inputFd.Get(), POLLOUT, 0};
        }
        const int wait = pidFd >= 0 ? static_cast<int>(left.count())
                                    : std::min(static_cast<int>(left.count()), EXIT_LOOK_MS);
        if (::poll(fds, count, wait) <= 0 || !writing || fds[count - 1].revents == 0) {
            continue;
        }
        const ssize_t wrote = ::write(inputFd.Get(), input.data(), input.size());
        if (wrote > 0) {
            input.remove_prefix(static_cast<std::size_t>(wrote));
        }
        // All of it taken, or a command that closed its input (EPIPE: SIGPIPE is ignored): the
        // end of its input.
        if (input.empty() || (wrote < 0 && errno != EAGAIN && errno != EINTR)) {
            inputFd = platform::Fd();
        }
    }
}

// A descriptor readable once the process ends; -1 where the kernel has none. Through syscall():
// the C library's own header for it declares it for C only.
int PidFd(pid_t pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

UnitCommandEnd Reap(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) {
        return {UnitCommandEnd::How::Signalled, WTERMSIG(status)};
    }
    return {UnitCommandEnd::How::Exited, WEXITSTATUS(status)};
}

// Spawns the command in a process group of its own; its pid, or the errno of the failure.
int Spawn(const UnitCommandPlan& plan, const UnitCommandInput& input, int inputFd, pid_t* pid) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inputFd, COMMAND_INPUT_FD);
    posix_spawn_file_actions_adddup2(&actions, plan.outputFd, COMMAND_OUTPUT_FD);
    // Whatever the station holds open (serial lines, their locks, the record) is not the
    // command's, O_CLOEXEC or not.
    posix_spawn_file_actions_addclosefrom_np(&actions, FIRST_OTHER_FD);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    // This program ignores SIGPIPE and SIGXFSZ for itself; the command starts as commands do,
    // and SIGTERM must reach it.
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int signal : {SIGPIPE, SIGXFSZ, SIGTERM}) {
        sigaddset(&defaults, signal);
    }
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> words = plan.words;
    std::vector<std::string> variables = Environment(input);
    const std::vector<char*> argv = Pointers(words);
    const std::vector<char*> envp = Pointers(variables);
    const int error = ::posix_spawnp(pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return error;
}

}  // namespace

std::vector<std::string> CommandWords(const std::string& text) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while ((at = text.find_first_not_of(" \t", at)) != std::string::npos) {
        const std::size_t end = text.find_first_of(" \t", at);
        words.push_back(text.substr(at, end - at));
        at = end;
    }
    return words;
}

std::string UnitCommandEndText(const UnitCommandEnd& end, int timeoutMs) {
    switch (end.how) {
        case UnitCommandEnd::How::Exited:
            return "exited with status " + std::to_string(end.code);
        case UnitCommandEnd::How::Signalled: {
            const char* name = ::sigabbrev_np(end.code);
            return "was killed by signal " + std::to_string(end.code) +
                   (name != nullptr ? std::string(" (SIG") + name + ")" : "");
        }
        case UnitCommandEnd::How::TimedOut:
            return "did not end within " + std::to_string(timeoutMs) + " ms and was stopped";
        case UnitCommandEnd::How::NotStarted:
            break;
    }
    return "could not be started: " + platform::ErrnoText(end.code);
}

UnitCommandEnd RunUnitCommand(const UnitCommandPlan& plan, const UnitCommandInput& input) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(plan.timeoutMs);
    int pipeFds[2];
    if (plan.words.empty() || ::pipe2(pipeFds, O_CLOEXEC) != 0) {
        return {UnitCommandEnd::How::NotStarted, plan.words.empty() ? ENOENT : errno};
    }
    platform::Fd readEnd(pipeFds[0]);
    platform::Fd writeEnd(pipeFds[1]);
    pid_t pid = 0;
    if (const int error = Spawn(plan, input, readEnd.Get(), &pid); error != 0) {
        return {UnitCommandEnd::How::NotStarted, error};
    }
    readEnd = platform::Fd();
    // Its input is written as it takes it, never blocking the wait for its end.
    ::fcntl(writeEnd.Get(), F_SETFL, ::fcntl(writeEnd.Get(), F_GETFL) | O_NONBLOCK);
    const std::string text = input.recordLine + "\n";
    std::string_view left = text;
    const platform::Fd pidFd(PidFd(pid));
    const bool ended = WaitForEnd(pid, pidFd.Get(), writeEnd, left, deadline);
    writeEnd = platform::Fd();
    if (!ended) {
        ::kill(-pid, SIGTERM);
        std::string_view nothing;
        WaitForEnd(pid, pidFd.Get(), writeEnd, nothing,
                   Clock::now() + std::chrono::milliseconds(UNIT_COMMAND_GRACE_MS));
        // A command that left its group is ended all the same.
        ::kill(pid, SIGKILL);
    }
    // While it is unreaped its group cannot be another's: what it left there ends now.
    ::kill(-pid, SIGKILL);
    const UnitCommandEnd end = Reap(pid);
    return ended ? end : UnitCommandEnd{UnitCommandEnd::How::TimedOut, 0};
}

void UnitCommandSlot::Start(UnitCommandInput input, Ended ended) {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_waiting.size() < UNIT_COMMANDS_WAITING_MOST; });
    m_waiting.emplace_back(std::move(input), std::move(ended));
    m_changed.notify_all();
    if (!m_runner.joinable()) {
        m_runner = std::thread([this] { RunQueued(); });
    }
}

void UnitCommandSlot::RunQueued() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return !m_waiting.empty() || m_finishing; });
        if (m_waiting.empty()) {
            return;
        }
        auto [input, ended] = std::move(m_waiting.front());
        m_waiting.pop_front();
        m_changed.notify_all();
        lock.unlock();
        ended(input, RunUnitCommand(m_plan, input));
        lock.lock();
    }
}

void UnitCommandSlot::Finish() {
    {
        std::lock_guard lock(m_mutex);
        m_finishing = true;
    }
    m_changed.notify_all();
    if (m_runner.joinable()) {
        m_runner.join();
    }
}

}  // namespace oskaren::line
