// The program as a whole: the message boxes' caption follows the executable's name, and
// command-line arguments change nothing.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QMessageBox>
#include <QTest>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "link/serial_link.h"
#include "platform/dialog/message_box.h"
#include "res/resource_ids.h"
#include "res/texts.h"
#include "tests/support/child_process.h"
#include "tests/support/pty_fixture.h"
#include "tools/virtual_gateway/virtual_com_ports.h"
#include "ui/config_dlg.h"

namespace oskaren::test {
namespace {

TEST(MessageBoxCaption, IsTheApplicationsNameWhateverTheFileIsCalled) {
    tools::VirtualComPorts noPorts;
    ASSERT_TRUE(noPorts.IsReady());
    const QString ownName = QCoreApplication::applicationName();
    std::vector<std::string> captions;
    platform::SetMessageBoxObserver([&captions](QMessageBox& box) {
        captions.push_back(box.windowTitle().toStdString());
        QTest::keyClick(&box, Qt::Key_Return);
    });
    CConfigDlg dlg;
    ASSERT_TRUE(dlg.Create());

    for (const char* name : {"oskaren", "网关配置"}) {
        QCoreApplication::setApplicationName(QString::fromUtf8(name));
        QWidget* connect = dlg.GetDlgItem(res::IDC_CONNECT)->Widget();
        QTest::mouseClick(connect, Qt::LeftButton, {}, connect->rect().center());
    }

    QCoreApplication::setApplicationName(ownName);
    platform::SetMessageBoxObserver({});
    TheSerialLink().ClosePort();
    EXPECT_EQ(captions, (std::vector<std::string>{"oskaren", "网关配置"}));
}

// Starts the real program with arguments and its output in a pipe.
struct RunningProgram {
    pid_t pid = -1;
    int output = -1;
};

RunningProgram Start(const std::vector<std::string>& arguments) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        return {};
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        std::vector<char*> argv;
        std::string program = OSKAREN_EXECUTABLE;
        argv.push_back(program.data());
        std::vector<std::string> copies = arguments;
        for (std::string& argument : copies) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    return {pid, pipeFds[0]};
}

TEST(Program, ArgumentsChangeNothing) {
    const RunningProgram program =
        Start({"--help", "--version", "--port", "3", "COM5", "/dev/ttyS0", "-h"});
    ASSERT_GT(program.pid, 0);

    // A program that took any of these as an option would have printed and ended by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    int status = 0;
    const pid_t ended = ::waitpid(program.pid, &status, WNOHANG);
    ::kill(program.pid, SIGTERM);
    if (ended == 0) {
        WaitForChild(program.pid);
    }
    const Bytes printed = ReadUpTo(program.output, 4096, std::chrono::milliseconds(200));
    ::close(program.output);

    EXPECT_EQ(ended, 0) << "the window closed by itself";
    EXPECT_TRUE(printed.empty()) << std::string(printed.begin(), printed.end());
}

// The fixed waits end on time only with the finest timer slack; the main thread's value is
// what every thread the program starts inherits.
TEST(Program, SleepsWithTheFinestTimerSlack) {
    const RunningProgram program = Start({});
    ASSERT_GT(program.pid, 0);
    const std::string slackFile = "/proc/" + std::to_string(program.pid) + "/timerslack_ns";
    // Another process's slack is for those who may change it (CAP_SYS_NICE, root here in CI);
    // the platform test checks the call itself for everyone.
    if (!std::ifstream(slackFile).good() || std::ifstream(slackFile).peek() == EOF) {
        ::kill(program.pid, SIGTERM);
        WaitForChild(program.pid);
        ::close(program.output);
        GTEST_SKIP() << slackFile << " is not readable by this user";
    }
    std::string slack;
    // Generous: only a program that never sets it takes this long.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < giveUp) {
        std::ifstream(slackFile) >> slack;
        if (slack == "1") {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(program.pid, SIGTERM);
    WaitForChild(program.pid);
    ::close(program.output);
    EXPECT_EQ(slack, "1");
}

}  // namespace
}  // namespace oskaren::test
