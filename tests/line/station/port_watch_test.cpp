// The station's eye on a fixture port against a real pty gateway published by number.

#include "line/station/port_watch.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/serial/com_ports.h"
#include "tools/virtual_gateway/served_gateway.h"
#include "tools/virtual_gateway/virtual_com_ports.h"

namespace oskaren::line {
namespace {

// Closed for a job, the port is opened again by what its name stands for then: the node it
// stood for before may have been handed to another port's device meanwhile, whose unit this
// station must neither count nor write.
TEST(PortWatchTest, ReopensOnlyWhatTheNameStandsForNow) {
    tools::VirtualComPorts ports;
    ASSERT_TRUE(ports.IsReady());
    std::string error;
    tools::VirtualComPort* port = ports.Publish(40, &error);
    ASSERT_NE(port, nullptr) << error;
    tools::ServedGateway gateway(*port, {});
    PortWatch watch("COM40", platform::CurrentPortRoots(), nullptr);

    const Look first = watch.LookOnce();
    EXPECT_TRUE(first.device);
    EXPECT_TRUE(first.answered);
    watch.Release();
    const Look same = watch.LookOnce();
    EXPECT_TRUE(same.device);
    EXPECT_TRUE(same.answered);
    EXPECT_FALSE(same.changed) << "the same node is the same device";
    watch.Release();

    port->publication.reset();
    const platform::VirtualPortPublication other(41, port->pty.SlavePath(), "test pty",
                                                 platform::CurrentPortRoots().runtime);
    ASSERT_TRUE(other.IsPublished()) << other.Error();
    const Look after = watch.LookOnce();
    EXPECT_FALSE(after.device);
    EXPECT_FALSE(after.answered);
    EXPECT_TRUE(after.changed);
    EXPECT_TRUE(gateway.IsServing());
}

}  // namespace
}  // namespace oskaren::line
