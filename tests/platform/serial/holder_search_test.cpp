#include "platform/serial/holder_search.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "platform/serial/pseudo_terminal.h"
#include "tests/support/child_process.h"
#include "tests/support/patient_searches.h"
#include "tests/support/stalled_searches.h"

namespace oskaren::platform {
namespace {

using std::chrono_literals::operator""ms;
using std::chrono_literals::operator""s;

// As an open's, beside a probe.
constexpr std::chrono::milliseconds LIMIT = 53ms;

class HolderSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        for (PseudoTerminal& pty : m_ptys) {
            pty = PseudoTerminal::Open(&error);
            ASSERT_TRUE(pty.IsOpen()) << error;
        }
    }
    // A terminal program that opened path without any lock.
    static test::HoldingChild PlainOpener(const std::string& path) {
        return test::HoldingChild([&path](const test::HoldingChild::Hold& hold) {
            hold(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK) >= 0);
        });
    }

    PseudoTerminal m_ptys[3];
};

// One look through the processes answers for every device asked about, each with its own.
TEST_F(HolderSearchTest, OneSearchNamesTheHoldersOfEachDevice) {
    const std::string first = m_ptys[0].SlavePath();
    const std::string second = m_ptys[1].SlavePath();
    const std::string free = m_ptys[2].SlavePath();
    const test::HoldingChild holdsFirst = PlainOpener(first);
    const test::HoldingChild holdsSecond = PlainOpener(second);
    ASSERT_TRUE(holdsFirst.Holds());
    ASSERT_TRUE(holdsSecond.Holds());
    // A search ends at its limit, which a loaded machine could reach before the holders.
    const test::PatientSearches patient;

    for (const HolderScope scope : {HolderScope::Every, HolderScope::FirstOfEach}) {
        const HolderSearch search({first, second, free, "/dev/oskaren-no-such-device"}, scope,
                                  LIMIT);
        const std::vector<PortHolder> ofFirst = search.Holders(first);
        ASSERT_EQ(ofFirst.size(), 1u);
        EXPECT_EQ(ofFirst[0].pid, holdsFirst.Pid());
        EXPECT_EQ(ofFirst[0].program, ProgramName(::getpid()));
        const std::vector<PortHolder> ofSecond = search.Holders(second);
        ASSERT_EQ(ofSecond.size(), 1u);
        EXPECT_EQ(ofSecond[0].pid, holdsSecond.Pid());
        EXPECT_TRUE(search.Holders(free).empty());
        EXPECT_TRUE(search.Holders("/dev/oskaren-no-such-device").empty());
        EXPECT_TRUE(search.Holders("/dev/not-asked-about").empty());
    }
}

// A search past its limit answers nothing, and going away stops it instead of waiting for it.
TEST_F(HolderSearchTest, ASearchPastItsLimitAnswersNothingAndStops) {
    const test::HoldingChild holder = PlainOpener(m_ptys[0].SlavePath());
    ASSERT_TRUE(holder.Holds());
    const test::StalledSearches stalled;
    const HolderSearch search({m_ptys[0].SlavePath()}, HolderScope::FirstOfEach, LIMIT);
    EXPECT_EQ(search.HoldersBy(m_ptys[0].SlavePath()), std::nullopt);
    EXPECT_GE(HolderSearch::Clock::now(), search.Deadline());
}

// A search that has not looked through every process by its deadline ends there, whether or
// not anyone still waits for it, so that it costs no more than its limit on one core.
TEST_F(HolderSearchTest, ASearchEndsAtItsDeadline) {
    const test::WaitingChildren children(40,
                                         {::getuid(), ::geteuid(), ::geteuid(), ::getegid(), {}});
    ASSERT_TRUE(children.AllWaiting());
    std::mutex mutex;
    std::set<pid_t> looked;
    // Each process takes long enough that all of them would take far longer than the limit.
    const LookedThroughHook previous = SetLookedThroughHook([&](pid_t pid) {
        std::this_thread::sleep_for(5ms);
        const std::lock_guard<std::mutex> lock(mutex);
        looked.insert(pid);
    });
    {
        const HolderSearch search({m_ptys[0].SlavePath()}, HolderScope::Every, 20ms);
        search.Holders(m_ptys[0].SlavePath());
    }
    SetLookedThroughHook(previous);
    std::size_t childrenLooked = 0;
    for (const pid_t pid : children.Pids()) {
        childrenLooked += looked.count(pid);
    }
    EXPECT_LT(childrenLooked, children.Pids().size());
}

// A search that nobody will ask any more stops, however far its deadline: once every device it
// looks for is released, not before.
TEST_F(HolderSearchTest, ASearchStopsOnceEveryDeviceIsReleased) {
    const test::StalledSearches stalled;  // until stopped
    const std::string first = m_ptys[0].SlavePath();
    const std::string second = m_ptys[1].SlavePath();
    const HolderSearch search({first, "", second}, HolderScope::Every, 60s);
    std::future<std::vector<PortHolder>> answer =
        std::async(std::launch::async, [&] { return search.Holders(first); });
    search.Release(first);
    search.Release("/dev/not-asked-about");
    EXPECT_EQ(answer.wait_for(50ms), std::future_status::timeout) << "stopped too early";
    search.Release(second);
    // Only a guard against a hang: a search never stopped would wait for its 60 s.
    EXPECT_EQ(answer.wait_for(10s), std::future_status::ready);
}

// The limit is the caller's, counted from the search's start; the tests' seam widens it and
// never narrows it.
TEST_F(HolderSearchTest, TheDeadlineIsTheGivenLimitAfterTheStartOrTheWidenedOne) {
    const struct {
        const char* name;
        std::chrono::milliseconds given;
        std::chrono::milliseconds widened;
        std::chrono::milliseconds limit;
    } cases[] = {
        {"as given", 7ms, 0ms, 7ms},
        {"widened", 7ms, 30s, 30s},
        {"given more than the widening", 60s, 30s, 60s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::chrono::milliseconds previous = SetHolderSearchLimit(c.widened);
        const HolderSearch::Clock::time_point before = HolderSearch::Clock::now();
        const HolderSearch search({m_ptys[0].SlavePath()}, HolderScope::FirstOfEach, c.given);
        const HolderSearch::Clock::time_point after = HolderSearch::Clock::now();
        SetHolderSearchLimit(previous);
        EXPECT_GE(search.Deadline(), before + c.limit);
        EXPECT_LE(search.Deadline(), after + c.limit);
    }
}

// A search stuck where it does not see its stop, as in a look at a file whose network file
// system hangs: going away lets it go instead of waiting for it (were it waited for, this case
// would hang, since the search is released only after), and it ends on its own later.
TEST_F(HolderSearchTest, ASearchThatDoesNotStopIsLetGoAndEndsOnItsOwn) {
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool entered = false;
        bool released = false;
        bool left = false;
    };
    const auto gate = std::make_shared<Gate>();
    const auto wait = [&gate](bool Gate::*flag) {
        std::unique_lock<std::mutex> lock(gate->mutex);
        gate->changed.wait(lock, [&] { return (*gate).*flag; });
    };
    const auto set = [&gate](bool Gate::*flag) {
        const std::lock_guard<std::mutex> lock(gate->mutex);
        (*gate).*flag = true;
        gate->changed.notify_all();
    };
    const HolderSearchHook previous = SetHolderSearchHook([gate](std::stop_token) {
        std::unique_lock<std::mutex> lock(gate->mutex);
        gate->entered = true;
        gate->changed.notify_all();
        gate->changed.wait(lock, [&] { return gate->released; });
        gate->left = true;
        gate->changed.notify_all();
    });
    {
        const HolderSearch search({m_ptys[0].SlavePath()}, HolderScope::FirstOfEach, LIMIT);
        wait(&Gate::entered);
    }
    SetHolderSearchHook(previous);
    set(&Gate::released);
    wait(&Gate::left);
}

}  // namespace
}  // namespace oskaren::platform
