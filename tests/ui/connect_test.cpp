// Connect and disconnect: the link, the status line, the buttons and the open-failure box.

#include <gtest/gtest.h>

#include <string>

#include "res/texts.h"
#include "tests/support/child_process.h"
#include "tests/support/patient_searches.h"
#include "tests/support/stalled_searches.h"
#include "tests/ui/window_fixture.h"

namespace oskaren::test {
namespace {

using tools::RequestKind;

// Clicks the window's connect and disconnect buttons against served gateways and checks the status
// line, the button states, the serial link and the message boxes after each click. A connect can
// fail in two ways that must stay distinct: a port that cannot be opened shows a box and leaves
// the status alone, while an unanswered probe sets the status. Both leave the link closed.
// Gateways must be added before the click that is to reach them, and their recorded probes show
// which port was really used.
struct ButtonStates {
    bool connect, disconnect, read, write, defaults;
    friend bool operator==(const ButtonStates&, const ButtonStates&) = default;
};

// Lets a failed comparison name the buttons instead of printing raw bytes.
std::ostream& operator<<(std::ostream& out, const ButtonStates& s) {
    return out << "connect " << s.connect << ", disconnect " << s.disconnect << ", read " << s.read
               << ", write " << s.write << ", defaults " << s.defaults;
}

// The state before the first click, which a failed connect must also leave in place.
constexpr ButtonStates kAllEnabled{true, true, true, true, true};
constexpr ButtonStates kConnected{false, true, true, true, true};
// Read, write and defaults stay enabled without a link; Disconnect alone is greyed.
constexpr ButtonStates kDisconnected{true, false, true, true, true};

class ConnectTest : public WindowTest {
protected:
    // The order must match the fields of ButtonStates: they are all bool, so a swap would compile
    // unnoticed.
    ButtonStates Buttons() const {
        return {Enabled(res::IDC_CONNECT), Enabled(res::IDC_DISCONNECT), Enabled(res::IDC_READ),
                Enabled(res::IDC_WRITE), Enabled(res::IDC_DEFAULTS)};
    }
};

TEST_F(ConnectTest, AcknowledgedProbeConnectsAndSwitchesTheButtons) {
    ServedGateway* com1 = AddGateway(1);
    ASSERT_NE(com1, nullptr);
    ASSERT_EQ(Buttons(), kAllEnabled);

    // No port is chosen first, so this relies on COM1 being the initial selection.
    Click(res::IDC_CONNECT);

    EXPECT_EQ(Status(), res::kStatusConnectOk);
    EXPECT_EQ(Buttons(), kConnected);
    EXPECT_TRUE(TheSerialLink().IsOpen());
    // Compares the whole list, so a repeated probe would fail as well as a missing one.
    EXPECT_EQ(com1->Requests(RequestKind::Probe), std::vector<Bytes>{{CMD_PROBE}});
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(ConnectTest, UnacknowledgedProbeReportsFailureAndLeavesTheLinkClosed) {
    tools::GatewayOptions silent;
    silent.silent = true;
    ServedGateway* com1 = AddGateway(1, silent);
    ASSERT_NE(com1, nullptr);

    Click(res::IDC_CONNECT);

    EXPECT_EQ(Status(), res::kStatusConnectFailed);
    EXPECT_EQ(Buttons(), kAllEnabled);
    // The port did open for the probe, so the failure path has to close it again.
    EXPECT_FALSE(TheSerialLink().IsOpen());
    EXPECT_EQ(com1->Requests(RequestKind::Probe).size(), 1u);
}

TEST_F(ConnectTest, AfterAFailedProbeTheNextConnectOpensThePortThenSelected) {
    tools::GatewayOptions silent;
    silent.silent = true;
    ServedGateway* com1 = AddGateway(1, silent);
    ServedGateway* com2 = AddGateway(2);
    ASSERT_NE(com1, nullptr);
    ASSERT_NE(com2, nullptr);

    Click(res::IDC_CONNECT);
    ASSERT_EQ(Status(), res::kStatusConnectFailed);

    Choose(res::IDC_COM_PORT, 2);
    Click(res::IDC_CONNECT);

    EXPECT_EQ(Status(), res::kStatusConnectOk);
    EXPECT_EQ(Buttons(), kConnected);
    // Still the one probe from the first click. A link left open on COM1 would have sent the
    // second probe there.
    EXPECT_EQ(com1->Requests(RequestKind::Probe).size(), 1u);
    EXPECT_EQ(com2->Requests(RequestKind::Probe).size(), 1u);
}

TEST_F(ConnectTest, PortThatCannotBeOpenedShowsOneBoxAndChangesNothing) {
    struct Case {
        const char* name;
        int listIndex;
        std::string secondLine;
    };
    // COM1 is available throughout, so each failure comes from the chosen item and not from a lack
    // of ports.
    ASSERT_NE(AddGateway(1), nullptr);
    const Case cases[] = {
        {"empty item", 0, "COM0：没有与此端口名对应的串口设备。"},
        {"unpublished COM5", 5, "COM5：没有与此端口名对应的串口设备。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Boxes accumulate in m_boxes, so without this the second case would count two.
        m_boxes.clear();
        // A marker text, so that an untouched status can be told from one that was set to empty.
        m_dlg->GetDlgItem(res::IDC_STATUS)->SetWindowText("before");
        // The list index doubles as the port number: index 5 is COM5, and the empty item at 0 is
        // reported as COM0.
        Choose(res::IDC_COM_PORT, c.listIndex);

        Click(res::IDC_CONNECT);

        ASSERT_EQ(m_boxes.size(), 1u);
        EXPECT_EQ(m_boxes[0].text, std::string(res::kBoxPortOpenFailed) + "\n" + c.secondLine);
        EXPECT_EQ(Status(), "before");
        EXPECT_EQ(Buttons(), kAllEnabled);
        EXPECT_FALSE(TheSerialLink().IsOpen());
    }
}

TEST_F(ConnectTest, PortHeldByAnotherProgramNamesTheDeviceAndTheHolder) {
    ServedGateway* com1 = AddGateway(1);
    ASSERT_NE(com1, nullptr);
    ProgramHoldingDevice holder(com1->Device());
    ASSERT_TRUE(holder.Holds());
    // The next test has the same holder but StalledSearches in this place, and there the connect
    // succeeds. The object has to stay in scope during the click.
    const PatientSearches patient;

    Click(res::IDC_CONNECT);

    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, std::string(res::kBoxPortOpenFailed) + "\nCOM1：" + com1->Device() +
                                   " 正被 sleep（pid " + std::to_string(holder.Pid()) + "）占用。");
    EXPECT_EQ(Status(), "");
    EXPECT_EQ(Buttons(), kAllEnabled);
    EXPECT_FALSE(TheSerialLink().IsOpen());
}

// The search for other holders never holds up a connect beyond its limit: one that has not
// finished by then, as on a machine with many busy processes, counts as having found nobody.
TEST_F(ConnectTest, ASearchPastItsLimitLetsTheConnectGoAhead) {
    ServedGateway* com1 = AddGateway(1);
    ASSERT_NE(com1, nullptr);
    ProgramHoldingDevice holder(com1->Device());
    ASSERT_TRUE(holder.Holds());
    const StalledSearches stalled;

    Click(res::IDC_CONNECT);

    // The port is still held by the other program, yet no box appears, because a search cut short
    // must not block the user.
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(Status(), res::kStatusConnectOk);
    EXPECT_EQ(Buttons(), kConnected);
    EXPECT_TRUE(TheSerialLink().IsOpen());
}

// Disconnect is enabled from the start, so it must work with no link to close.
TEST_F(ConnectTest, DisconnectBeforeAnyConnectOnlyReportsAndSwitchesTwoButtons) {
    Click(res::IDC_DISCONNECT);

    EXPECT_EQ(Status(), res::kStatusDisconnected);
    EXPECT_EQ(Buttons(), kDisconnected);
    EXPECT_FALSE(TheSerialLink().IsOpen());
}

TEST_F(ConnectTest, DisconnectAfterConnectClosesTheLinkSoAnotherPortCanBeChosen) {
    ServedGateway* com1 = AddGateway(1);
    ServedGateway* com2 = AddGateway(2);
    ASSERT_NE(com1, nullptr);
    ASSERT_NE(com2, nullptr);
    Click(res::IDC_CONNECT);
    ASSERT_EQ(Status(), res::kStatusConnectOk);

    Click(res::IDC_DISCONNECT);

    EXPECT_EQ(Status(), res::kStatusDisconnected);
    EXPECT_EQ(Buttons(), kDisconnected);
    EXPECT_FALSE(TheSerialLink().IsOpen());

    // The first link has to be gone by now: the probe counted below must arrive at COM2, not at
    // the port opened before.
    Choose(res::IDC_COM_PORT, 2);
    Click(res::IDC_CONNECT);
    EXPECT_EQ(Status(), res::kStatusConnectOk);
    EXPECT_EQ(com2->Requests(RequestKind::Probe).size(), 1u);
}

}  // namespace
}  // namespace oskaren::test
