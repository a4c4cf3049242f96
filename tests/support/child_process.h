#pragma once

// Runs a piece of a test in a forked child: another "program" holding a device, or a user
// without privileges. Children report through their exit code or a pipe and end with _exit so
// that no test machinery of the parent runs twice.

#include <grp.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/serial/port_holders.h"
#include "platform/serial/serial_device.h"

extern char** environ;

namespace oskaren::test {

inline constexpr uid_t NOBODY_ID = 65534;
// Exit code of a child that could not drop its privileges (the case cannot be made).
inline constexpr int CHILD_CANNOT_DROP = 111;

inline bool IsRoot() {
    return ::geteuid() == 0;
}

// Becomes the unprivileged user, supplementary groups included. Only for forked children.
inline bool DropToNobody() {
    return ::setgroups(0, nullptr) == 0 && ::setgid(NOBODY_ID) == 0 && ::setuid(NOBODY_ID) == 0 &&
           ::geteuid() == NOBODY_ID;
}

inline int WaitForChild(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs body in a child and returns its exit code, -1 if it did not exit normally.
inline int RunInChild(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::_exit(body());
    }
    return pid < 0 ? -1 : WaitForChild(pid);
}

struct ChildOpenOutcome {
    bool ran = false;  // false when the child could not be run as asked
    platform::OpenFailure failure = platform::OpenFailure::Other;
    int error = 0;
};

// OpenSerialDevice(path) in a child, optionally as the unprivileged user.
inline ChildOpenOutcome OpenInChild(const std::string& path, bool asNobody) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        return {};
    }
    const int code = RunInChild([&] {
        ::close(pipeFds[0]);
        if (asNobody && !DropToNobody()) {
            return CHILD_CANNOT_DROP;
        }
        const platform::SerialOpenResult opened = platform::OpenSerialDevice(path);
        const int report[2] = {static_cast<int>(opened.failure), opened.error};
        const bool written = ::write(pipeFds[1], report, sizeof report) == sizeof report;
        platform::CloseSerialDevice(opened.handle);
        return written ? 0 : 1;
    });
    ::close(pipeFds[1]);
    int report[2] = {};
    const bool read = ::read(pipeFds[0], report, sizeof report) == sizeof report;
    ::close(pipeFds[0]);
    ChildOpenOutcome outcome;
    outcome.ran = code == 0 && read;
    outcome.failure = static_cast<platform::OpenFailure>(report[0]);
    outcome.error = report[1];
    return outcome;
}

// Closes every descriptor above standard error but the two given.
inline void CloseAllBut(int kept, int alsoKept) {
    for (int fd = 3, last = static_cast<int>(::sysconf(_SC_OPEN_MAX)); fd < last; ++fd) {
        if (fd != kept && fd != alsoKept) {
            ::close(fd);
        }
    }
}

// Another process that gets hold of something (a device, a published port) and keeps it until
// the parent lets go. body runs in the child: it takes the thing, calls hold with whether it got
// it, which tells the parent and returns once released, and then lets the thing go.
class HoldingChild {
public:
    using Hold = std::function<void(bool holding)>;

    explicit HoldingChild(const std::function<void(const Hold& hold)>& body) {
        int ready[2];
        int release[2];
        if (::pipe(ready) != 0) {
            return;
        }
        if (::pipe(release) != 0) {
            ::close(ready[0]);
            ::close(ready[1]);
            return;
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            // Like a program of its own: nothing of the parent's, such as a pty's master that
            // would make the child count as the device's other end.
            CloseAllBut(ready[1], release[0]);
            body([&](bool holding) {
                const char report = holding ? 1 : 0;
                (void)!::write(ready[1], &report, 1);
                char ignored;
                // Until the parent closes its end (or dies).
                while (::read(release[0], &ignored, 1) < 0 && errno == EINTR) {
                }
            });
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        m_release = release[1];
        char report = 0;
        m_holds = m_pid > 0 && ::read(ready[0], &report, 1) == 1 && report == 1;
        ::close(ready[0]);
    }
    ~HoldingChild() { Release(); }
    HoldingChild(const HoldingChild&) = delete;
    HoldingChild& operator=(const HoldingChild&) = delete;

    bool Holds() const { return m_holds; }
    pid_t Pid() const { return m_pid; }
    // Lets the child go on and waits until it has exited.
    void Release() {
        if (m_release >= 0) {
            ::close(m_release);
            m_release = -1;
        }
        if (m_pid > 0) {
            WaitForChild(m_pid);
            m_pid = -1;
        }
        m_holds = false;
    }

private:
    pid_t m_pid = -1;
    int m_release = -1;
    bool m_holds = false;
};

// Another process holding a device open through OpenSerialDevice until this object goes.
class ChildHoldingDevice : public HoldingChild {
public:
    explicit ChildHoldingDevice(const std::string& path)
        : HoldingChild([&path](const Hold& hold) {
              const platform::SerialOpenResult opened = platform::OpenSerialDevice(path);
              hold(opened.handle >= 0);
              platform::CloseSerialDevice(opened.handle);
          }) {}
};

// A terminal program holding path open without any lock: a shell that opens it on descriptor 3
// and becomes "sleep" until this object goes. It is of the same user, or of the unprivileged
// one when asNobody. The child does nothing but system calls between the fork and the exec, so
// that a test with threads of its own can have it too: a forked child that allocates may meet
// a lock another thread held at the fork.
class ProgramHoldingDevice {
public:
    explicit ProgramHoldingDevice(const std::string& path, bool asNobody = false) {
        const char* argv[] = {"/bin/sh", "-c", "exec 3<>\"$0\" && exec sleep 600", path.c_str(),
                              nullptr};
        m_pid = ::fork();
        if (m_pid == 0) {
            if (asNobody && !DropToNobody()) {
                ::_exit(CHILD_CANNOT_DROP);
            }
            ::execve(argv[0], const_cast<char**>(argv), environ);
            ::_exit(127);
        }
        if (m_pid < 0) {
            return;
        }
        const std::string fd3 = "/proc/" + std::to_string(m_pid) + "/fd/3";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!m_holds && std::chrono::steady_clock::now() < deadline) {
            m_holds = platform::ProgramName(m_pid) == "sleep" && ::access(fd3.c_str(), F_OK) == 0;
            if (!m_holds) {
                if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                    m_pid = -1;  // it could not open the device, or not become the user
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
    }
    ~ProgramHoldingDevice() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            WaitForChild(m_pid);
        }
    }
    ProgramHoldingDevice(const ProgramHoldingDevice&) = delete;
    ProgramHoldingDevice& operator=(const ProgramHoldingDevice&) = delete;

    bool Holds() const { return m_holds; }
    pid_t Pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    bool m_holds = false;
};

// Processes that do nothing but wait, each with the ids given (setresuid and setresgid, then
// the supplementary groups), until this object goes. Only system calls run in a child, so a
// test with threads of its own can have them too. Those that could not take their ids end at
// once and are not counted.
class WaitingChildren {
public:
    struct Ids {
        uid_t realUid, effectiveUid, savedUid;
        gid_t gid;
        std::vector<gid_t> groups;
    };

    WaitingChildren(std::size_t count, const Ids& ids) {
        int ready[2];
        if (::pipe(ready) != 0) {
            return;
        }
        for (std::size_t i = 0; i < count; ++i) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::close(ready[0]);
                const bool taken = ::setgroups(ids.groups.size(), ids.groups.data()) == 0 &&
                                   ::setresgid(ids.gid, ids.gid, ids.gid) == 0 &&
                                   ::setresuid(ids.realUid, ids.effectiveUid, ids.savedUid) == 0;
                const char report = taken ? 1 : 0;
                (void)!::write(ready[1], &report, 1);
                if (!taken) {
                    ::_exit(CHILD_CANNOT_DROP);
                }
                for (;;) {
                    ::pause();
                }
            }
            if (pid < 0) {
                break;
            }
            m_pids.push_back(pid);
        }
        ::close(ready[1]);
        for (std::size_t i = 0; i < m_pids.size(); ++i) {
            char report = 0;
            if (::read(ready[0], &report, 1) == 1 && report == 1) {
                ++m_taken;
            }
        }
        ::close(ready[0]);
    }
    ~WaitingChildren() {
        for (const pid_t pid : m_pids) {
            ::kill(pid, SIGKILL);
        }
        for (const pid_t pid : m_pids) {
            WaitForChild(pid);
        }
    }
    WaitingChildren(const WaitingChildren&) = delete;
    WaitingChildren& operator=(const WaitingChildren&) = delete;

    // Whether every child took its ids and waits.
    bool AllWaiting() const { return m_taken == m_pids.size() && !m_pids.empty(); }
    const std::vector<pid_t>& Pids() const { return m_pids; }

private:
    std::vector<pid_t> m_pids;
    std::size_t m_taken = 0;
};

}  // namespace oskaren::test
