// Input made while an exchange holds the window is dropped when its handler returns; input
// made afterwards goes through.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>

#include <chrono>
#include <functional>
#include <ostream>
#include <thread>

#include "platform/serial/sleep.h"
#include "res/texts.h"
#include "tests/ui/window_fixture.h"

namespace oskaren::test {
namespace {

using tools::RequestKind;

// Input as the window system hands it to the window: queued, delivered when the thread next
// processes events.
void PostClick(QWidget* target) {
    QWindow* window = target->window()->windowHandle();
    const QPointF local = target->mapTo(target->window(), target->rect().center());
    const QPointF global = target->mapToGlobal(target->rect().center());
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
        QCoreApplication::postEvent(
            window, new QMouseEvent(type, local, global, Qt::LeftButton, held, Qt::NoModifier));
    }
}
void PostSpace(QWidget* target) {
    QWindow* window = target->window()->windowHandle();
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QCoreApplication::postEvent(window,
                                    new QKeyEvent(type, Qt::Key_Space, Qt::NoModifier, " "));
    }
}

struct QueuedCase {
    const char* name;
    int pressed;  // the button whose exchange holds the window
    RequestKind kind;
    // What the user does meanwhile, given the window's widgets by id.
    std::function<void(const std::function<QWidget*(int)>& widget)> meanwhile;
};
void PrintTo(const QueuedCase& row, std::ostream* os) {
    *os << row.name;
}

class QueuedInputTest : public WindowTest, public ::testing::WithParamInterface<QueuedCase> {};

TEST_P(QueuedInputTest, InputMadeDuringAnExchangeIsDropped) {
    const QueuedCase& row = GetParam();
    // Slow to refuse the write, as in the field; the others answer at once.
    ServedGateway* gateway =
        AddGateway(1, {.delayMs = 700, .faultsOn = {RequestKind::WriteParams}});
    ASSERT_NE(gateway, nullptr);
    Click(res::IDC_CONNECT);
    ASSERT_EQ(Status(), res::kStatusConnectOk);
    gateway->ForgetExchanges();

    bool done = false;
    const platform::SleepFunction realSleep = platform::SetSleepFunction([&](std::uint32_t ms) {
        if (!done) {
            done = true;
            row.meanwhile([this](int id) { return Widget(id); });
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    });
    Click(row.pressed);
    platform::SetSleepFunction(realSleep);
    ASSERT_TRUE(done);
    // Whatever was still queued would run now.
    QCoreApplication::processEvents();

    ASSERT_TRUE(gateway->WaitForExchanges(1));
    EXPECT_EQ(gateway->Requests(row.kind).size(), 1u);
    EXPECT_EQ(gateway->Exchanges().size(), 1u);

    // The window still takes what the user does next.
    Click(res::IDC_SELF_TEST);
    EXPECT_EQ(Text(res::IDC_SELF_TEST_RESULT),
              std::string(res::kSelfTestChannelAOk) + res::kSelfTestChannelBOk);
}

INSTANTIATE_TEST_SUITE_P(
    Meanwhile, QueuedInputTest,
    ::testing::Values(QueuedCase{"SecondClickOnWrite", res::IDC_WRITE, RequestKind::WriteParams,
                                 [](const auto& widget) { PostClick(widget(res::IDC_WRITE)); }},
                      QueuedCase{"SpaceOnTheFocusedWrite", res::IDC_WRITE, RequestKind::WriteParams,
                                 [](const auto& widget) { PostSpace(widget(res::IDC_WRITE)); }},
                      QueuedCase{"ClickOnReadDuringAWrite", res::IDC_WRITE,
                                 RequestKind::WriteParams,
                                 [](const auto& widget) { PostClick(widget(res::IDC_READ)); }},
                      QueuedCase{"SecondClickOnRead", res::IDC_READ, RequestKind::ReadParams,
                                 [](const auto& widget) { PostClick(widget(res::IDC_READ)); }}),
    [](const ::testing::TestParamInfo<QueuedCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace oskaren::test
