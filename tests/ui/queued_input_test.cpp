// Input made while an exchange holds the window is dropped when its handler returns; input
// made afterwards goes through.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QWheelEvent>
#include <QWindow>

#include <chrono>
#include <functional>
#include <ostream>
#include <thread>
#include <tuple>
#include <vector>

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
// A press on one widget and its release over another, the pointer dragged between them. Each
// from a device of its own: events of one device share its point, so the second event posted
// would move the first.
void PostDrag(QWidget* from, QWidget* to) {
    static const QPointingDevice second("second mouse", 2, QInputDevice::DeviceType::Mouse,
                                        QPointingDevice::PointerType::Generic,
                                        QInputDevice::Capability::Position, 1, 3);
    QWindow* window = from->window()->windowHandle();
    for (auto [type, target, device] :
         {std::tuple{QEvent::MouseButtonPress, from, QPointingDevice::primaryPointingDevice()},
          std::tuple{QEvent::MouseButtonRelease, to, &second}}) {
        const QPointF local = target->mapTo(target->window(), target->rect().center());
        const QPointF global = target->mapToGlobal(target->rect().center());
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
        QCoreApplication::postEvent(
            window, new QMouseEvent(type, local, local, global, Qt::LeftButton, held,
                                    Qt::NoModifier, device));
    }
}
// Counts the mouse releases a widget is given.
class ReleaseCounter : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        releases += event->type() == QEvent::MouseButtonRelease ? 1 : 0;
        return false;
    }
    int releases = 0;
};
ReleaseCounter btr0Releases;
// Two clicks in quick succession, as the window system reports a double click.
void PostDoubleClick(QWidget* target) {
    QWindow* window = target->window()->windowHandle();
    const QPointF local = target->mapTo(target->window(), target->rect().center());
    const QPointF global = target->mapToGlobal(target->rect().center());
    for (QEvent::Type type :
         {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonPress,
          QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QCoreApplication::postEvent(
            window, new QMouseEvent(type, local, global, Qt::LeftButton, held, Qt::NoModifier));
    }
}
void PostWheel(QWidget* target) {
    QWindow* window = target->window()->windowHandle();
    const QPointF local = target->mapTo(target->window(), target->rect().center());
    const QPointF global = target->mapToGlobal(target->rect().center());
    QCoreApplication::postEvent(
        window, new QWheelEvent(local, global, {}, QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                                Qt::NoScrollPhase, false));
}
// Keys go where the focus is.
void PostKey(QWidget* anyInWindow, Qt::Key key, const QString& text = {},
             Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWindow* window = anyInWindow->window()->windowHandle();
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QCoreApplication::postEvent(window, new QKeyEvent(type, key, modifiers, text));
    }
}
void PostSpace(QWidget* target) {
    PostKey(target, Qt::Key_Space, " ");
}

using Widgets = std::function<QWidget*(int)>;

struct QueuedCase {
    const char* name;
    int pressed;  // the button whose exchange holds the window
    RequestKind kind;
    // What the user does meanwhile, given the window's widgets by id.
    std::function<void(const Widgets& widget)> meanwhile;
    // What must hold once the queued input has been handled.
    std::function<void(const Widgets& widget)> afterwards = [](const Widgets&) {};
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
    row.afterwards([this](int id) { return Widget(id); });

    // The window still takes what the user does next.
    Click(res::IDC_SELF_TEST);
    EXPECT_EQ(Text(res::IDC_SELF_TEST_RESULT),
              std::string(res::kSelfTestChannelAOk) + res::kSelfTestChannelBOk);
}

INSTANTIATE_TEST_SUITE_P(
    Meanwhile, QueuedInputTest,
    ::testing::Values(
        QueuedCase{"SecondClickOnWrite", res::IDC_WRITE, RequestKind::WriteParams,
                   [](const auto& widget) { PostClick(widget(res::IDC_WRITE)); }},
        QueuedCase{"SpaceOnTheFocusedWrite", res::IDC_WRITE, RequestKind::WriteParams,
                   [](const auto& widget) { PostSpace(widget(res::IDC_WRITE)); }},
        QueuedCase{"ClickOnReadDuringAWrite", res::IDC_WRITE, RequestKind::WriteParams,
                   [](const auto& widget) { PostClick(widget(res::IDC_READ)); }},
        QueuedCase{"SecondClickOnRead", res::IDC_READ, RequestKind::ReadParams,
                   [](const auto& widget) { PostClick(widget(res::IDC_READ)); }},
        QueuedCase{"DoubleClickOnWrite", res::IDC_WRITE, RequestKind::WriteParams,
                   [](const auto& widget) { PostDoubleClick(widget(res::IDC_WRITE)); }},
        QueuedCase{
            "EnterOnTheFocusedWrite", res::IDC_WRITE, RequestKind::WriteParams,
            [](const auto& widget) { PostKey(widget(res::IDC_WRITE), Qt::Key_Return, "\r"); }},
        QueuedCase{"SpaceOnACheckBox", res::IDC_SELF_TEST, RequestKind::SelfTest,
                   [](const auto& widget) {
                       widget(res::IDC_NO_FILTER_A)->setFocus();
                       PostSpace(widget(res::IDC_NO_FILTER_A));
                   },
                   [](const auto& widget) {
                       EXPECT_TRUE(
                           qobject_cast<QCheckBox*>(widget(res::IDC_NO_FILTER_A))->isChecked());
                   }},
        QueuedCase{"ClickOnAList", res::IDC_SELF_TEST, RequestKind::SelfTest,
                   [](const auto& widget) { PostClick(widget(res::IDC_BAUD_A)); },
                   [](const auto& widget) {
                       auto* list = qobject_cast<QComboBox*>(widget(res::IDC_BAUD_A));
                       EXPECT_FALSE(list->view()->isVisible());
                   }},
        QueuedCase{"WheelOnAList", res::IDC_SELF_TEST, RequestKind::SelfTest,
                   [](const auto& widget) { PostWheel(widget(res::IDC_BAUD_A)); },
                   [](const auto& widget) {
                       auto* list = qobject_cast<QComboBox*>(widget(res::IDC_BAUD_A));
                       EXPECT_EQ(list->currentText(), "1000Kbps");
                       EXPECT_EQ(qobject_cast<QLineEdit*>(widget(res::IDC_BTR0_A))->text(), "00");
                   }},
        QueuedCase{"ArrowInAFocusedList", res::IDC_SELF_TEST, RequestKind::SelfTest,
                   [](const auto& widget) {
                       widget(res::IDC_BAUD_A)->setFocus();
                       PostKey(widget(res::IDC_BAUD_A), Qt::Key_Down);
                   },
                   [](const auto& widget) {
                       EXPECT_EQ(qobject_cast<QComboBox*>(widget(res::IDC_BAUD_A))->currentText(),
                                 "1000Kbps");
                   }},
        // What the user types into a field is not an act of the window: it
        // stays, as typed during the exchange.
        QueuedCase{"TypingIntoBtr0DuringASelfTest", res::IDC_SELF_TEST, RequestKind::SelfTest,
                   [](const auto& widget) {
                       PostClick(widget(res::IDC_BTR0_A));
                       PostKey(widget(res::IDC_BTR0_A), Qt::Key_A, "", Qt::ControlModifier);
                       PostKey(widget(res::IDC_BTR0_A), Qt::Key_7, "7");
                       PostKey(widget(res::IDC_BTR0_A), Qt::Key_7, "7");
                   },
                   [](const auto& widget) {
                       EXPECT_EQ(qobject_cast<QLineEdit*>(widget(res::IDC_BTR0_A))->text(), "77");
                       EXPECT_EQ(QApplication::focusWidget(), widget(res::IDC_BTR0_A));
                   }},
        // A press that put the caret in a field holds the pointer: its release is the field's
        // (or the field would go on taking the pointer), and presses no button it ends over.
        QueuedCase{"DragFromBtr0OntoWriteDuringASelfTest", res::IDC_SELF_TEST,
                   RequestKind::SelfTest,
                   [](const auto& widget) {
                       btr0Releases.releases = 0;
                       widget(res::IDC_BTR0_A)->installEventFilter(&btr0Releases);
                       PostDrag(widget(res::IDC_BTR0_A), widget(res::IDC_WRITE));
                   },
                   [](const auto& widget) {
                       widget(res::IDC_BTR0_A)->removeEventFilter(&btr0Releases);
                       EXPECT_EQ(btr0Releases.releases, 1);
                       EXPECT_EQ(QApplication::focusWidget(), widget(res::IDC_BTR0_A));
                   }}),
    [](const ::testing::TestParamInfo<QueuedCase>& info) { return std::string(info.param.name); });

// The shape the pointer has over the program's windows; Qt::ArrowCursor when none is forced.
Qt::CursorShape PointerShape() {
    const QCursor* forced = QGuiApplication::overrideCursor();
    return forced != nullptr ? forced->shape() : Qt::ArrowCursor;
}

TEST_F(WindowTest, ThePointerIsBusyWhileAnExchangeHoldsTheWindowAndReadyAfter) {
    ASSERT_NE(AddGateway(1), nullptr);
    std::vector<Qt::CursorShape> whileWaiting;
    const platform::SleepFunction realSleep = platform::SetSleepFunction([&](std::uint32_t ms) {
        whileWaiting.push_back(PointerShape());
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    });
    for (int button : {res::IDC_CONNECT, res::IDC_READ, res::IDC_WRITE, res::IDC_SELF_TEST}) {
        whileWaiting.clear();
        Click(button);
        ASSERT_FALSE(whileWaiting.empty()) << button;
        for (Qt::CursorShape shape : whileWaiting) {
            EXPECT_EQ(shape, Qt::WaitCursor) << button;
        }
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << button;
    }
    platform::SetSleepFunction(realSleep);
    // Handlers that do not wait leave the pointer alone.
    Click(res::IDC_DEFAULTS);
    Click(res::IDC_DISCONNECT);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(WindowTest, ThePointerIsReadyOverABoxInTheMiddleOfAnExchangeAndBusyAfterIt) {
    ASSERT_NE(AddGateway(1), nullptr);
    Click(res::IDC_CONNECT);
    ASSERT_EQ(Status(), res::kStatusConnectOk);
    std::vector<Qt::CursorShape> overBoxes;
    platform::SetMessageBoxObserver([&](QMessageBox& box) {
        overBoxes.push_back(PointerShape());
        QTest::mouseClick(box.button(QMessageBox::Ok), Qt::LeftButton);
    });
    Type(res::IDC_BTR0_A, "G1");
    Click(res::IDC_WRITE);
    EXPECT_EQ(overBoxes, std::vector<Qt::CursorShape>{Qt::ArrowCursor});
    EXPECT_EQ(Status(), res::kStatusWriteFailed);

    // A connect that fails to open its port: a box, then nothing more.
    Click(res::IDC_DISCONNECT);
    Choose(res::IDC_COM_PORT, 0);
    overBoxes.clear();
    Click(res::IDC_CONNECT);
    EXPECT_EQ(overBoxes, std::vector<Qt::CursorShape>{Qt::ArrowCursor});
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace oskaren::test
