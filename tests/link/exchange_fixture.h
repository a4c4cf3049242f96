#pragma once

// What the exchange tests share: the window's link on an in-process virtual gateway, every
// wait recorded through the sleep seam, and the four exchanges as rows of a table.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "link/exchanges.h"
#include "link/param_block.h"
#include "link/serial_link.h"
#include "platform/serial/sleep.h"
#include "tests/support/edited_settings.h"
#include "tests/support/expected_waits.h"
#include "tools/virtual_gateway/in_process_gateway.h"

namespace oskaren::test {

template <typename Row>
std::string RowName(const ::testing::TestParamInfo<Row>& info) {
    return info.param.name;
}

class ExchangeTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_previousSleep = platform::SetSleepFunction([this](std::uint32_t ms) {
            m_waits.push_back(ms);
            if (m_beforeSleep) {
                m_beforeSleep(ms);
            }
            // The gateway needs the time for real to answer within the wait.
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            if (m_afterSleep) {
                m_afterSleep(ms);
            }
        });
    }
    void TearDown() override {
        TheSerialLink().SetExchangeObserver({});
        TheSerialLink().ClosePort();
        platform::SetSleepFunction(m_previousSleep);
    }

    static void Connect(const tools::InProcessGateway& gateway) {
        ASSERT_TRUE(gateway.IsServing()) << gateway.Error();
        platform::SerialOpenResult failure;
        ASSERT_EQ(TheSerialLink().OpenPort(gateway.Number(), GATEWAY_BAUD_RATE, &failure), 1)
            << "COM" << gateway.Number() << " (" << failure.device << ") failure "
            << static_cast<int>(failure.failure) << ", errno " << failure.error << ", holder "
            << failure.holder.pid << " " << failure.holder.program << ", lock " << failure.lockFile;
    }
    Waits TakeWaits() { return std::exchange(m_waits, {}); }
    // Runs at the start of every sleep of the exchanges, on their thread.
    void BeforeEachSleep(std::function<void(std::uint32_t ms)> hook) {
        m_beforeSleep = std::move(hook);
    }
    // Runs at the end of every sleep of the exchanges, on their thread.
    void AfterEachSleep(std::function<void(std::uint32_t ms)> hook) {
        m_afterSleep = std::move(hook);
    }

private:
    Waits m_waits;
    std::function<void(std::uint32_t)> m_beforeSleep;
    std::function<void(std::uint32_t)> m_afterSleep;
    platform::SleepFunction m_previousSleep;
};

// One exchange as a row of a table: its name, its waits up to the take and after it, and a run
// of it on the window's link.
struct ExchangeRun {
    const char* name;
    std::function<bool()> run;  // true when the exchange succeeded
    Waits beforeTake;
    Waits afterTake;
};
inline void PrintTo(const ExchangeRun& row, std::ostream* os) {
    *os << row.name;
}

inline ExchangeRun ProbeRun() {
    return {"Probe", [] { return ProbeGateway(TheSerialLink()); }, {50}, {}};
}
inline ExchangeRun SelfTestRun() {
    return {"SelfTest", [] { return RunSelfTest(TheSerialLink()).replied; }, {500}, {}};
}
inline ExchangeRun ReadRun() {
    return {"Read",
            [] {
                ParamBlock block{};
                return ReadParamBlock(TheSerialLink(), block);
            },
            {100},
            {300}};
}
// With the purge that the window's write handler does before it builds the block.
inline ExchangeRun WriteRun() {
    return {"Write",
            [] {
                TheSerialLink().PurgeAll();
                return WriteParamBlock(TheSerialLink(), PackParamBlock(EditedSettings()));
            },
            {200},
            {}};
}
inline std::vector<ExchangeRun> AllRuns() {
    return {ProbeRun(), SelfTestRun(), ReadRun(), WriteRun()};
}

}  // namespace oskaren::test
