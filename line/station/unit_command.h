#pragma once

// The command the station runs for each unit once its record line is on the disk (to print a
// label, to drive a light): no shell, its input the line, its time bounded, one at a time per
// fixture, and never in the way of the fixture's loop.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace oskaren::line {

// How long a unit's command may run by default before it is stopped.
inline constexpr int UNIT_COMMAND_TIMEOUT_MS = 10000;
// After SIGTERM, how long its process group has to end before SIGKILL.
inline constexpr int UNIT_COMMAND_GRACE_MS = 500;
// Units whose commands wait for the one running: past this, the fixture's loop waits for room,
// so that a command slower than the units holds no more than this many lines.
inline constexpr std::size_t UNIT_COMMANDS_WAITING_MOST = 16;

// The command as given, split into words at blanks (spaces and tabs) and nothing else: no
// quotes, no variables, no patterns. Empty for a text of blanks only.
std::vector<std::string> CommandWords(const std::string& text);

struct UnitCommandPlan {
    std::vector<std::string> words;  // the program (looked up in PATH) and its arguments
    int timeoutMs = UNIT_COMMAND_TIMEOUT_MS;
    int outputFd = -1;  // where the command's standard output goes; its standard error is ours
};

// What a unit's command is told besides its input.
struct UnitCommandInput {
    std::string port;
    int unitNumber = 0;
    bool passed = false;
    std::string recordLine;  // the unit's record line, without its line break
};

struct UnitCommandEnd {
    enum class How { Exited, Signalled, TimedOut, NotStarted };
    How how = How::Exited;
    int code = 0;  // the exit status, the signal, or the errno of the failed start
    bool Failed() const { return how != How::Exited || code != 0; }
};

// "exited with status 2", "was killed by signal 9 (Killed)", "did not end within 10000 ms and
// was stopped", "could not be started: No such file or directory".
std::string UnitCommandEndText(const UnitCommandEnd& end, int timeoutMs);

// Runs the command to its end: its input the record line and a line break, its environment ours
// with OSKAREN_PORT, OSKAREN_UNIT and OSKAREN_VERDICT (pass or fail). It runs in a process group
// of its own with every other descriptor closed; past the timeout the group is sent SIGTERM,
// then SIGKILL after UNIT_COMMAND_GRACE_MS, and whatever the command leaves in its group ends
// with it. It is always reaped.
UnitCommandEnd RunUnitCommand(const UnitCommandPlan& plan, const UnitCommandInput& input);

// One fixture's commands, each on a thread of its own so that the fixture keeps being watched;
// a command waits for the one before it, which its timeout bounds.
class UnitCommandSlot {
public:
    using Ended = std::function<void(const UnitCommandInput&, const UnitCommandEnd&)>;

    explicit UnitCommandSlot(UnitCommandPlan plan) : m_plan(std::move(plan)) {}
    ~UnitCommandSlot() { Finish(); }
    UnitCommandSlot(const UnitCommandSlot&) = delete;
    UnitCommandSlot& operator=(const UnitCommandSlot&) = delete;

    // Queues the unit's command and returns: the commands run one at a time, in the order
    // given, on the slot's thread, and ended is called there once each is reaped. Waits only
    // while UNIT_COMMANDS_WAITING_MOST commands wait already.
    void Start(UnitCommandInput input, Ended ended);
    // Waits until every queued command has run: each unit recorded gets its command.
    void Finish();

private:
    void RunQueued();

    const UnitCommandPlan m_plan;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::pair<UnitCommandInput, Ended>> m_waiting;
    bool m_finishing = false;
    std::thread m_runner;  // started with the first command
};

}  // namespace oskaren::line
