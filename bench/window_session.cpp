// Drives the real main window as a user does, with mouse clicks on its buttons, through
// connect, self-test, read, write and disconnect against a virtual gateway served as COM1, and
// prints each handler's time beyond the fixed waits it slept (counted by the sleep seam) and the
// whole session's: quartiles and 95th percentile. The repaint that follows each click is timed
// apart. With "connect", a session is only connect and disconnect. Usage: window_session [sessions]
// [connect]   (offscreen unless QT_QPA_PLATFORM says otherwise)

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "link/serial_link.h"
#include "platform/serial/sleep.h"
#include "res/resource_ids.h"
#include "res/texts.h"
#include "tools/virtual_gateway/gateway_ports.h"
#include "ui/config_dlg.h"

namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

struct Step {
    const char* name;
    int button;
    // What the window shows when the step went right: the status line, or else the self-test
    // line.
    const char* expectedStatus;
    const char* expectedSelfTest;
    std::vector<double> handlerMs;
    std::vector<double> paintMs;
    std::uint64_t sleptMs = 0;  // the fixed waits of its last run, as the sleep seam counted them
};

double Percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
    return values[index];
}

}  // namespace

int main(int argc, char** argv) {
    using namespace oskaren;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // As oskaren starts; the gateway's thread, started later, inherits it too.
    platform::UseFineTimerSlack();
    QApplication application(argc, argv);
    const int sessions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    const bool connectOnly = argc > 2 && std::string(argv[2]) == "connect";

    tools::GatewayPorts ports;
    std::string error;
    if (ports.Add(1, {}, &error) == nullptr) {
        std::fprintf(stderr, "window_session: cannot serve COM1: %s\n", error.c_str());
        return 1;
    }
    CConfigDlg dlg;
    dlg.Create();
    dlg.activateWindow();
    if (!QTest::qWaitForWindowExposed(&dlg)) {
        std::fprintf(stderr, "window_session: the window did not show\n");
        return 1;
    }

    const std::string selfTestOk = std::string(res::kSelfTestChannelAOk) + res::kSelfTestChannelBOk;
    std::vector<Step> steps = {
        {"connect", res::IDC_CONNECT, res::kStatusConnectOk, nullptr, {}, {}},
        {"self-test", res::IDC_SELF_TEST, nullptr, selfTestOk.c_str(), {}, {}},
        {"read", res::IDC_READ, res::kStatusReadOk, nullptr, {}, {}},
        {"write", res::IDC_WRITE, res::kStatusWriteOk, nullptr, {}, {}},
        {"disconnect", res::IDC_DISCONNECT, res::kStatusDisconnected, nullptr, {}, {}},
    };
    if (connectOnly) {
        steps.erase(steps.begin() + 1, steps.end() - 1);
    }
    std::vector<double> sessionMs;
    std::vector<double> sessionWithPaintMs;
    int failures = 0;
    for (int session = 0; session < sessions; ++session) {
        double beyond = 0;
        double beyondWithPaint = 0;
        for (Step& step : steps) {
            // The previous step's output is cleared first, so each check sees this step's.
            dlg.GetDlgItem(res::IDC_STATUS)->SetWindowText("");
            dlg.GetDlgItem(res::IDC_SELF_TEST_RESULT)->SetWindowText("");
            QApplication::processEvents();

            QWidget* button = dlg.GetDlgItem(step.button)->Widget();
            const std::uint64_t sleptBefore = platform::SleptOnThisThread();
            const auto start = Clock::now();
            QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
            const auto handled = Clock::now();
            step.sleptMs = platform::SleptOnThisThread() - sleptBefore;
            QApplication::processEvents();
            const auto painted = Clock::now();

            const double handler =
                Milliseconds(handled - start).count() - static_cast<double>(step.sleptMs);
            const double paint = Milliseconds(painted - handled).count();
            step.handlerMs.push_back(handler);
            step.paintMs.push_back(paint);
            beyond += handler;
            beyondWithPaint += handler + paint;

            const bool ok =
                step.expectedStatus != nullptr
                    ? dlg.GetDlgItem(res::IDC_STATUS)->GetWindowText() == step.expectedStatus
                    : dlg.GetDlgItem(res::IDC_SELF_TEST_RESULT)->GetWindowText() ==
                          step.expectedSelfTest;
            if (!ok) {
                ++failures;
                std::fprintf(stderr, "window_session: %s went wrong in session %d\n", step.name,
                             session + 1);
            }
        }
        sessionMs.push_back(beyond);
        sessionWithPaintMs.push_back(beyondWithPaint);
    }
    TheSerialLink().ClosePort();

    std::uint64_t waits = 0;
    for (const Step& step : steps) {
        waits += step.sleptMs;
    }
    std::printf(
        "Window session beyond its fixed waits, %d sessions, virtual gateway as COM1 (%s)\n",
        sessions, qPrintable(QGuiApplication::platformName()));
    std::printf("%-11s %8s %9s %9s %9s %9s %12s %11s\n", "handler", "wait ms", "q1 ms", "median ms",
                "q3 ms", "p95 ms", "paint med ms", "paint p95");
    const auto row = [](const char* name, std::uint64_t wait, const std::vector<double>& values) {
        std::printf("%-11s %8llu %9.3f %9.3f %9.3f %9.3f", name,
                    static_cast<unsigned long long>(wait), Percentile(values, 0.25),
                    Percentile(values, 0.5), Percentile(values, 0.75), Percentile(values, 0.95));
    };
    for (const Step& step : steps) {
        row(step.name, step.sleptMs, step.handlerMs);
        std::printf(" %12.3f %11.3f\n", Percentile(step.paintMs, 0.5),
                    Percentile(step.paintMs, 0.95));
    }
    row("session", waits, sessionMs);
    std::printf("\n");
    row("  +paints", waits, sessionWithPaintMs);
    std::printf("\n");
    std::printf("failed steps: %d\n", failures);
    return failures == 0 ? 0 : 1;
}
