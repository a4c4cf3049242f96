#include "line/ports/port_lookup.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <utility>

#include "tests/support/pty_fixture.h"

namespace oskaren::line {
namespace {

namespace fs = std::filesystem;

void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A private /dev and /sys laid out as the kernel and udev do for two USB adapters and a UART.
// /dev nodes are plain files: naming and listing only look at paths.
class PortNamesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.IsMade());
        m_roots.dev = m_dir.MakeDir("dev", 0755);
        m_roots.sys = m_dir.MakeDir("sys", 0755);
        m_roots.runtime = m_dir.MakeDir("run", 0700);
        fs::create_directories(m_roots.sys / "class/tty");
        fs::create_directories(m_roots.dev / "serial/by-id");

        const fs::path usb = m_roots.sys / "devices/pci0000:00/usb1";
        // usb-serial: tty under the port device, under the interface, under the USB device.
        fs::create_directories(usb / "1-1");
        WriteFile(usb / "1-1/product", "FT232R USB UART\n");
        WriteFile(usb / "1-1/serial", "A1B2C3\n");
        AddTty("ttyUSB0", usb / "1-1/1-1:1.0/ttyUSB0");
        fs::create_symlink("../../ttyUSB0", m_roots.dev / BY_ID);
        // CDC-ACM: tty under the interface; no by-id link.
        fs::create_directories(usb / "1-2");
        WriteFile(usb / "1-2/serial", "0042\n");
        AddTty("ttyACM0", usb / "1-2/1-2:1.0");
        // A UART whose device link leads out of sys, beside a "serial" that must not be read.
        fs::create_directories(m_dir.Path() / "elsewhere");
        WriteFile(m_dir.Path() / "elsewhere/serial", "escaped\n");
        AddTty("ttyS1", m_dir.Path() / "elsewhere");
        WriteFile(m_roots.sys / "class/tty/ttyS1/type", "4\n");
    }

    void AddTty(const std::string& name, const fs::path& owner) const {
        const fs::path ttyDir = owner / "tty" / name;
        fs::create_directories(ttyDir);
        fs::create_directory_symlink(fs::relative(ttyDir, m_roots.sys / "class/tty"),
                                     m_roots.sys / "class/tty" / name);
        fs::create_directory_symlink(fs::relative(owner, ttyDir), ttyDir / "device");
        WriteFile(m_roots.dev / name, "");
    }
    std::string Dev(const std::string& name) const {
        return fs::canonical(m_roots.dev / name).string();
    }

    static constexpr const char* BY_ID = "serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0";
    test::TempDir m_dir;
    platform::PortRoots m_roots;
};

TEST_F(PortNamesTest, ListsEachComPortWithItsByIdNameAndUsbSerial) {
    const std::vector<PortListing> ports = ListPorts(m_roots);
    ASSERT_EQ(ports.size(), 3u);
    EXPECT_EQ(ports[0].entry.number, 1);
    EXPECT_EQ(ports[0].entry.description, "FT232R USB UART");
    EXPECT_EQ(ports[0].byId, (m_roots.dev / BY_ID).string());
    EXPECT_EQ(ports[0].usbSerial, "A1B2C3");
    EXPECT_EQ(ports[1].entry.number, 2);
    EXPECT_EQ(ports[1].byId, "");
    EXPECT_EQ(ports[1].usbSerial, "0042");
    EXPECT_EQ(ports[2].entry.number, 3);
    EXPECT_EQ(ports[2].usbSerial, "") << "never read outside sys";
    for (const PortListing& port : ports) {
        EXPECT_TRUE(port.holders.empty()) << port.entry.device;
    }
}

TEST_F(PortNamesTest, ANameStandsForTheDeviceBehindIt) {
    struct Case {
        const char* name;
        std::string given;
        std::string device;
        std::string usbSerial;
    };
    const std::string missing = (m_roots.dev / "ttyUSB7").string();
    const Case cases[] = {
        {"ComName", "COM1", Dev("ttyUSB0"), "A1B2C3"},
        {"SecondComName", "COM2", Dev("ttyACM0"), "0042"},
        {"ComNameOfNothing", "COM9", "", ""},
        {"NotAComName", "COM01", "", ""},
        {"DevicePath", (m_roots.dev / "ttyACM0").string(), Dev("ttyACM0"), "0042"},
        {"ByIdLink", (m_roots.dev / BY_ID).string(), Dev("ttyUSB0"), "A1B2C3"},
        {"MissingPath", missing, missing, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const NamedPort port = ResolvePortName(c.given, m_roots);
        EXPECT_EQ(port.name, c.given);
        EXPECT_EQ(port.device, c.device);
        EXPECT_EQ(port.usbSerial, c.usbSerial);
    }
}

// Anyone who can plant a FIFO where an attribute is looked for must not stall the lookup: no
// writer ever comes, and a blocking open would wait for one for good.
TEST_F(PortNamesTest, AFifoInPlaceOfAnAttributeDoesNotStallTheLookup) {
    const fs::path serial = m_roots.sys / "devices/pci0000:00/usb1/1-1/serial";
    fs::remove(serial);
    ASSERT_EQ(::mkfifo(serial.c_str(), 0600), 0);
    std::future<std::pair<NamedPort, std::string>> lookup = std::async(std::launch::async, [this] {
        return std::pair(ResolvePortName("COM1", m_roots), ListPorts(m_roots).at(0).usbSerial);
    });
    // Only a guard against a hang: a stalled lookup is released by writers that come and go.
    if (lookup.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "the lookup waits for a writer of " << serial;
        while (lookup.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
            ::close(::open(serial.c_str(), O_WRONLY | O_NONBLOCK));
        }
    }
    const auto [port, listed] = lookup.get();
    EXPECT_EQ(port.device, Dev("ttyUSB0"));
    EXPECT_EQ(port.usbSerial, "");
    EXPECT_EQ(listed, "");
}

}  // namespace
}  // namespace oskaren::line
