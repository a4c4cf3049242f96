/*
 * Tests how COM numbers map to serial devices: which /dev nodes and /sys entries count as physical
 * ports, in what order, and how ports published by running programs claim their numbers first. A
 * test builds a private folder tree, passes its roots to ListComPorts and ResolveComName, and
 * compares the results. OpenComPort takes no roots, so its tests first point the process-wide
 * lookup at the tree. The publishing tests work on a real pseudo terminal, because a plain file is
 * refused as a device, and publishers and readers meet through locked entry files in the runtime
 * folder.
 */
#include "platform/serial/com_ports.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <cstring>

#include "platform/serial/pseudo_terminal.h"
#include "platform/serial/serial_device.h"
#include "platform/serial/small_files.h"
#include "tests/support/child_process.h"
#include "tests/support/pty_fixture.h"

namespace oskaren::platform {
namespace {

namespace fs = std::filesystem;

// The temporary stream closes at the end of the statement, so the text is on disk before the
// caller's next step. A failed open is not reported, so the parent folder has to exist for the
// file to appear.
void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Replaces each occurrence of from, left to right. from must not be empty: an empty search string
// matches at every position and the loop would not end.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
        text.replace(at, from.size(), to);
        // Steps over the inserted text, so a replacement that itself contains from is not replaced
        // again.
        at += to.size();
    }
    return text;
}

// A private /dev, /sys and runtime folder. /dev nodes are plain files: listing only looks for
// their presence.
class FakeTree {
public:
    // The paths are assigned in the body, when both members are already constructed, so MakeDir
    // runs on a finished m_dir. The runtime folder gets mode 0700 because publishers and readers
    // turn down one that group or others can write to.
    FakeTree() {
        roots.dev = m_dir.MakeDir("dev", 0755);
        roots.sys = m_dir.MakeDir("sys", 0755);
        roots.runtime = m_dir.MakeDir("run", 0700);
        fs::create_directories(roots.sys / "class/tty");
    }

    const fs::path& Path() const { return m_dir.Path(); }
    std::string Dev(const std::string& name) const { return (roots.dev / name).string(); }

    // An empty regular file is enough to be listed, but not to be opened as a terminal.
    void AddNode(const std::string& name) const { WriteFile(roots.dev / name, ""); }
    // A tty class entry; type is the serial core's "type" attribute, none for other ttys.
    void AddTty(const std::string& name, const std::optional<std::string>& type) const {
        // Makes the class entry without a /dev node, so a test can have either one without the
        // other.
        fs::create_directories(roots.sys / "class/tty" / name);
        if (type) {
            WriteFile(roots.sys / "class/tty" / name / "type", *type);
        }
    }
    // active holds kernel names separated by blanks with a newline at the end, such as "tty0
    // ttyS0\n".
    void SetConsole(const std::string& active) const {
        fs::create_directories(roots.sys / "class/tty/console");
        WriteFile(roots.sys / "class/tty/console/active", active);
    }
    // A tty laid out as sysfs does: the class entry links to the tty's own folder under the
    // device that owns it, and that folder's "device" link points at the owning device.
    void AddLinkedTty(const std::string& name, const fs::path& owner) const {
        // The class entry must not exist yet, because creating a link over it throws. A test that
        // needs a type file therefore writes it through the finished link afterwards instead of
        // calling AddTty first.
        const fs::path ttyDir = owner / "tty" / name;
        fs::create_directories(ttyDir);
        // Both links are relative. For ttyS0 owned by devices/platform/serial8250 this one reads
        // ../../devices/platform/serial8250/tty/ttyS0.
        fs::create_directory_symlink(fs::relative(ttyDir, roots.sys / "class/tty"),
                                     roots.sys / "class/tty" / name);
        // The tty's folder is two levels below its owner, so this link reads "../..".
        fs::create_directory_symlink(fs::relative(owner, ttyDir), ttyDir / "device");
        AddNode(name);
    }

    // Public so that a test can pass it on as it is, or copy it and swap just the runtime folder.
    PortRoots roots;

private:
    test::TempDir m_dir;  // first, so that it is made before the roots above
};

// The process-wide lookup pointed at a fake tree for the life of the object.
class ScopedPortRoots {
public:
    // The old roots are copied in the initializer list, before SetPortRoots replaces them. Declare
    // the object after its tree, so that the old roots are back before the tree's folders are
    // removed.
    explicit ScopedPortRoots(const PortRoots& roots) : m_previous(CurrentPortRoots()) {
        SetPortRoots(roots);
    }
    ~ScopedPortRoots() { SetPortRoots(m_previous); }

private:
    PortRoots m_previous;
};

// Keeps the order of the list, so comparing the result checks the numbering order as well as the
// set of devices.
std::vector<std::string> Devices(const std::vector<ComPortEntry>& ports) {
    std::vector<std::string> devices;
    for (const ComPortEntry& port : ports) {
        devices.push_back(port.device);
    }
    return devices;
}

// One row describes a whole tree: nodes go into dev, ttys into the tty class with their type text,
// and an empty console leaves out the console entry altogether.
struct OrderCase {
    const char* name;
    std::vector<std::string> nodes;
    std::vector<std::pair<std::string, std::optional<std::string>>> ttys;
    std::string console;
    std::vector<std::string> expected;  // kernel names, COM1 first
};

// Each row is checked in both directions: the list must give the expected devices, and each COM
// name must resolve to the device at its place in that list.
TEST(ComPortsTest, PhysicalPortsAreNumberedInTheirFixedOrder) {
    const std::optional<std::string> none;
    // Numbers compare as numbers: ttyUSB2 comes before ttyUSB10, which a plain text sort would
    // reverse. COM numbers follow the position and not the kernel number, so with ttyUSB0 and
    // ttyUSB3 the latter is COM2. A type of 0 drops a UART with or without the newline. In
    // UsbCountedOnce the type would also qualify the port as a UART, yet it must appear once.
    const std::vector<OrderCase> cases = {
        {"UsbBeforeAcmBeforeUart",
         {"ttyS0", "ttyACM0", "ttyUSB0"},
         {{"ttyS0", "4\n"}},
         "",
         {"ttyUSB0", "ttyACM0", "ttyS0"}},
        {"NumbersInNumericOrder",
         {"ttyUSB10", "ttyUSB2", "ttyUSB1", "ttyACM11", "ttyACM3", "ttyS10", "ttyS2"},
         {{"ttyS10", "4\n"}, {"ttyS2", "4\n"}},
         "",
         {"ttyUSB1", "ttyUSB2", "ttyUSB10", "ttyACM3", "ttyACM11", "ttyS2", "ttyS10"}},
        {"GapsCloseUp", {"ttyUSB0", "ttyUSB3"}, {}, "", {"ttyUSB0", "ttyUSB3"}},
        {"UartPlaceholdersSkipped",
         {"ttyS0", "ttyS1", "ttyS2"},
         {{"ttyS0", "0\n"}, {"ttyS1", "4\n"}, {"ttyS2", "0"}},
         "",
         {"ttyS1"}},
        {"TtyWithoutTypeSkipped",
         {"tty0", "ttyS5", "ttyS6"},
         {{"tty0", none}, {"ttyS5", none}, {"ttyS6", "4\n"}},
         "",
         {"ttyS6"}},
        {"UartWithoutNodeSkipped", {"ttyS1"}, {{"ttyS0", "4\n"}, {"ttyS1", "4\n"}}, "", {"ttyS1"}},
        {"UsbWithoutNodeSkipped", {}, {{"ttyUSB5", none}, {"ttyACM2", "4\n"}}, "", {}},
        {"UsbCountedOnce", {"ttyUSB0"}, {{"ttyUSB0", "4\n"}}, "", {"ttyUSB0"}},
        {"TtySFirstThenPrefixes",
         {"ttymxc0", "ttyAMA0", "ttyS1", "ttyS0"},
         {{"ttymxc0", "1\n"}, {"ttyAMA0", "1\n"}, {"ttyS1", "4\n"}, {"ttyS0", "4\n"}},
         "",
         {"ttyS0", "ttyS1", "ttyAMA0", "ttymxc0"}},
        {"UartConsoleSkipped",
         {"ttyS0", "ttyS1"},
         {{"ttyS0", "4\n"}, {"ttyS1", "4\n"}},
         "tty0 ttyS0\n",
         {"ttyS1"}},
        {"UsbConsoleSkipped", {"ttyUSB0", "ttyUSB1"}, {}, "ttyUSB0\n", {"ttyUSB1"}},
        {"OtherNodesIgnored", {"ttyUSB", "ttyUSBx", "null", "ttyACM0.lock", "tty1"}, {}, "", {}},
        {"Nothing", {}, {}, "", {}},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new tree for each row, so that nodes of an earlier row cannot shift the numbers of
        // this one.
        const FakeTree tree;
        for (const std::string& node : c.nodes) {
            tree.AddNode(node);
        }
        for (const auto& [name, type] : c.ttys) {
            tree.AddTty(name, type);
        }
        if (!c.console.empty()) {
            tree.SetConsole(c.console);
        }
        // Full paths contain the temporary folder's name, so they can be built only once the row's
        // tree exists.
        std::vector<std::string> expected;
        for (const std::string& name : c.expected) {
            expected.push_back(tree.Dev(name));
        }

        const std::vector<ComPortEntry> ports = ListComPorts(tree.roots);
        EXPECT_EQ(Devices(ports), expected);
        // Physical numbers run from 1 without gaps here, since nothing is published in the runtime
        // folder.
        for (std::size_t i = 0; i < ports.size(); ++i) {
            EXPECT_EQ(ports[i].number, static_cast<int>(i + 1));
            EXPECT_FALSE(ports[i].isVirtual);
        }
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(ResolveComName("COM" + std::to_string(i + 1), tree.roots), expected[i]);
        }
        // The first number past the end must be free. With three expected ports this asks for
        // COM4, and in the row with none it asks for COM1.
        EXPECT_EQ(ResolveComName("COM" + std::to_string(expected.size() + 1), tree.roots),
                  std::nullopt);
    }
}

// The virtual consoles are most of /sys/class/tty; the scan runs on every Connect and every
// look at the port list's tooltip, so it must not open a file of theirs, whatever they hold.
TEST(ComPortsTest, VirtualConsolesAreSkippedByNameWithoutReadingTheirAttributes) {
    const FakeTree tree;
    // Non-blocking, so that reading an empty event queue fails at once instead of hanging the
    // test.
    const Fd watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    ASSERT_TRUE(watch);
    for (int n = 0; n < 64; ++n) {
        const std::string name = "tty" + std::to_string(n);
        // A type that would count as a UART and a node: only the name keeps them out.
        tree.AddTty(name, "4\n");
        tree.AddNode(name);
        // The watch is set after the type file is written, or the test's own open would be
        // reported. It covers the entry's folder and the files in it, but not class/tty itself,
        // which the scan may list.
        ASSERT_GE(::inotify_add_watch(watch.Get(), (tree.roots.sys / "class/tty" / name).c_str(),
                                      IN_OPEN | IN_ACCESS),
                  0);
    }
    // A real UART without a watch. Finding it in the list shows that the scan ran, so the silence
    // of the watches means something.
    tree.AddTty("ttyS1", "4\n");
    tree.AddNode("ttyS1");

    EXPECT_EQ(Devices(ListComPorts(tree.roots)), (std::vector<std::string>{tree.Dev("ttyS1")}));
    char events[4096];
    EXPECT_EQ(::read(watch.Get(), events, sizeof events), -1) << "a console's file was opened";
    // EAGAIN means that no event was queued. Another error, such as one for a bad descriptor,
    // would also return -1 but prove nothing.
    EXPECT_EQ(errno, EAGAIN);
}

TEST(ComPortsTest, OnlyExactComNamesOfListedPortsNameADevice) {
    const FakeTree tree;
    tree.AddNode("ttyUSB0");
    tree.AddNode("ttyUSB1");
    const ScopedPortRoots scoped(tree.roots);
    // Shows that the tree does hold COM1 and COM2, so the failures below come from the spelling or
    // the number and not from an empty list.
    ASSERT_EQ(ResolveComName("COM2", tree.roots), tree.Dev("ttyUSB1"));

    // COM3 is well formed but one past the two listed ports. COM2147483648 is one more than a
    // signed 32-bit integer holds, and the twenty nines do not fit in 64 bits either, so neither
    // may wrap round to a listed number. Signs, blanks, leading zeros, lower case and trailing
    // text must not be tolerated, and a kernel name or path is not a COM name.
    for (const char* name : {"COM0", "COM3", "COM-1", "COM01", "COM+1", "com1", "Com1", "COM",
                             "COM 1", "COM1 ", " COM1", "COM1x", "COM0x1", "COM2147483648",
                             "COM99999999999999999999", "", "ttyUSB0", "/dev/ttyUSB0"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ResolveComName(name, tree.roots), std::nullopt);
        const SerialOpenResult opened = OpenComPort(name);
        EXPECT_EQ(opened.handle, INVALID_SERIAL_HANDLE);
        EXPECT_EQ(opened.failure, OpenFailure::NoSuchDevice);
        // No node was chosen, so the device stays empty. A mapped node that fails to open is
        // reported by its path instead.
        EXPECT_EQ(opened.device, "");
    }
}

// The product text sits at a different height above the tty for the two USB kinds, so the lookup
// has to climb from the device link until it finds one. Its trailing newline is not part of the
// description.
TEST(ComPortsTest, DescriptionIsTheUsbProductAboveTheTty) {
    const FakeTree tree;
    const fs::path devices = tree.roots.sys / "devices/pci0000:00/usb1";
    // usb-serial: tty under the port device, under the interface, under the USB device.
    fs::create_directories(devices / "1-1");
    WriteFile(devices / "1-1/product", "USB-Serial Controller\n");
    WriteFile(devices / "1-1/1-1:1.0/interface", "not the product\n");
    tree.AddLinkedTty("ttyUSB0", devices / "1-1/1-1:1.0/ttyUSB0");
    // CDC-ACM: tty under the interface.
    fs::create_directories(devices / "1-2");
    WriteFile(devices / "1-2/product", "CAN Gateway\n");
    tree.AddLinkedTty("ttyACM0", devices / "1-2/1-2:1.0");
    // A UART with nothing above it but the tree, which must not be searched past sys.
    WriteFile(tree.Path() / "product", "outside sys\n");
    // The climb must end before sys itself, so this text must not become the description of ttyS0.
    WriteFile(tree.roots.sys / "product", "sys itself\n");
    tree.AddLinkedTty("ttyS0", tree.roots.sys / "devices/platform/serial8250");
    WriteFile(tree.roots.sys / "class/tty/ttyS0/type", "4\n");
    // A device link that leads out of the tree is not followed.
    fs::create_directories(tree.Path() / "elsewhere/tty/ttyS1");
    WriteFile(tree.Path() / "elsewhere/product", "escaped\n");
    tree.AddLinkedTty("ttyS1", tree.Path() / "elsewhere");
    WriteFile(tree.roots.sys / "class/tty/ttyS1/type", "4\n");

    const std::vector<ComPortEntry> ports = ListComPorts(tree.roots);
    // Fatal on a mismatch, because the checks below index the list by position.
    ASSERT_EQ(Devices(ports), (std::vector<std::string>{tree.Dev("ttyUSB0"), tree.Dev("ttyACM0"),
                                                        tree.Dev("ttyS0"), tree.Dev("ttyS1")}));
    EXPECT_EQ(ports[0].description, "USB-Serial Controller");
    EXPECT_EQ(ports[1].description, "CAN Gateway");
    EXPECT_EQ(ports[2].description, "");
    // The port whose device link leaves the tree is still listed and numbered; it just has no
    // description.
    EXPECT_EQ(ports[3].description, "");
}

// Gives each test an empty tree and an open pseudo terminal whose slave side is the device to
// publish. The fixture keeps the terminal open for the whole test, so the slave path stays valid.
class VirtualPortsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        m_pty = PseudoTerminal::Open(&error);
        // A fatal failure here makes the framework skip the test body, so tests can rely on Pty().
        ASSERT_TRUE(m_pty.IsOpen()) << error;
    }

    // This path lies outside the fake dev folder, so tests compare with it directly and not
    // through tree.Dev.
    const std::string& Pty() const { return m_pty.SlavePath(); }
    int Master() const { return m_pty.Master(); }
    const fs::path& Runtime() const { return tree.roots.runtime; }

    FakeTree tree;

private:
    PseudoTerminal m_pty;
};

TEST_F(VirtualPortsTest, PublishedNumberTakesPrecedenceAndPhysicalPortsFillTheRest) {
    struct Case {
        int published;
        std::map<int, std::string> expected;  // "pty" stands for the published device
    };
    // Physical ports take the lowest numbers left free. With 2 published, ttyUSB0 gets 1 and
    // ttyUSB1 steps over to 3. With 5 published they get 1 and 2, and 3 and 4 stay empty.
    const std::vector<Case> cases = {
        {1, {{1, "pty"}, {2, "ttyUSB0"}, {3, "ttyUSB1"}}},
        {2, {{1, "ttyUSB0"}, {2, "pty"}, {3, "ttyUSB1"}}},
        {5, {{1, "ttyUSB0"}, {2, "ttyUSB1"}, {5, "pty"}}},
    };
    tree.AddNode("ttyUSB0");
    tree.AddNode("ttyUSB1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.published);
        // Lives for one round: its destructor withdraws the number before the next row publishes
        // another.
        const VirtualPortPublication publication(c.published, Pty(), "test pty", Runtime());
        ASSERT_TRUE(publication.IsPublished()) << publication.Error();

        std::map<int, std::string> listed;
        for (const ComPortEntry& port : ListComPorts(tree.roots)) {
            EXPECT_EQ(port.isVirtual, port.device == Pty());
            EXPECT_EQ(port.description, port.isVirtual ? "test pty" : "");
            listed[port.number] = port.isVirtual ? "pty" : fs::path(port.device).filename();
        }
        EXPECT_EQ(listed, c.expected);
        // Runs from below the first valid number to one past the highest published one, so the gap
        // at 3 and 4 in the last row is checked too.
        for (int number = 0; number <= 6; ++number) {
            const auto expected = c.expected.find(number);
            const std::optional<std::string> resolved =
                ResolveComName("COM" + std::to_string(number), tree.roots);
            if (expected == c.expected.end()) {
                EXPECT_EQ(resolved, std::nullopt) << number;
            } else {
                EXPECT_EQ(resolved, expected->second == "pty" ? Pty() : tree.Dev(expected->second))
                    << number;
            }
        }
    }
}

// Connect names a published port without the scan that numbers the physical ports: it reads
// /dev and much of /sys, and could not change the answer.
TEST_F(VirtualPortsTest, PublishedNumberResolvesWithoutScanningThePhysicalPorts) {
    tree.AddTty("ttyS1", "4\n");
    tree.AddNode("ttyS1");
    // Published before the watches are set, so that nothing done while publishing can be counted
    // as a scan.
    const VirtualPortPublication publication(1, Pty(), "test pty", Runtime());
    ASSERT_TRUE(publication.IsPublished()) << publication.Error();
    const Fd watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    ASSERT_TRUE(watch);
    for (const fs::path& watched : {tree.roots.sys / "class/tty", tree.roots.dev}) {
        ASSERT_GE(::inotify_add_watch(watch.Get(), watched.c_str(), IN_OPEN | IN_ACCESS), 0);
    }

    // This has to be the one lookup before the event queue is read, since resolving COM2 does scan
    // the physical ports and would queue events.
    EXPECT_EQ(ResolveComName("COM1", tree.roots), Pty());
    char events[4096];
    EXPECT_EQ(::read(watch.Get(), events, sizeof events), -1) << "the physical ports were scanned";
    EXPECT_EQ(errno, EAGAIN);
    // The other numbers still go to the physical ports, after the published one.
    EXPECT_EQ(ResolveComName("COM2", tree.roots), tree.Dev("ttyS1"));
}

// Another program publishing a port. It ends when told to, without withdrawing, as a killed
// publisher would.
class ChildPublisher : public test::HoldingChild {
public:
    ChildPublisher(int number, const std::string& device, const fs::path& runtime)
        : HoldingChild([&](const Hold& hold) {
              const VirtualPortPublication publication(number, device, "child", runtime);
              // Passes the outcome to the parent, which checks it with Holds(). The process then
              // exits inside the publication's scope, which skips the destructor that would have
              // removed the entry file.
              hold(publication.IsPublished());
              ::_exit(0);
          }) {}
};

// An entry is live while its publisher holds the lock on the file, and the kernel drops that lock
// when the process ends. The file's presence alone therefore decides nothing.
TEST_F(VirtualPortsTest, EntryCountsOnlyWhileItsPublisherRuns) {
    ChildPublisher child(2, Pty(), Runtime());
    ASSERT_TRUE(child.Holds());
    EXPECT_EQ(ResolveComName("COM2", tree.roots), Pty());
    // The number is taken by a different process, so the refusal has to come from the shared file
    // and not from memory.
    const VirtualPortPublication refused(2, Pty(), "second", Runtime());
    EXPECT_FALSE(refused.IsPublished());
    EXPECT_NE(refused.Error().find("already published"), std::string::npos) << refused.Error();

    child.Release();
    ASSERT_TRUE(fs::exists(Runtime() / "COM2"));  // stale, not gone
    EXPECT_EQ(ResolveComName("COM2", tree.roots), std::nullopt);
    EXPECT_TRUE(ListComPorts(tree.roots).empty());

    // The leftover file must not block the number. The description checked below shows that its
    // old text was replaced.
    const VirtualPortPublication takeover(2, Pty(), "takeover", Runtime());
    ASSERT_TRUE(takeover.IsPublished()) << takeover.Error();
    const std::vector<ComPortEntry> ports = ListComPorts(tree.roots);
    ASSERT_EQ(ports.size(), 1u);
    EXPECT_EQ(ports[0].number, 2);
    EXPECT_EQ(ports[0].description, "takeover");
}

// An flock lock belongs to the open file, so a second open conflicts even within one process. A
// lock owned by the process, as fcntl gives, would let the second publisher in and overwrite the
// first description.
TEST_F(VirtualPortsTest, SecondPublisherInTheSameProcessIsRefused) {
    const VirtualPortPublication first(1, Pty(), "first", Runtime());
    ASSERT_TRUE(first.IsPublished()) << first.Error();
    const VirtualPortPublication second(1, Pty(), "second", Runtime());
    EXPECT_FALSE(second.IsPublished());
    const std::vector<ComPortEntry> ports = ListComPorts(tree.roots);
    ASSERT_EQ(ports.size(), 1u);
    EXPECT_EQ(ports[0].description, "first");
}

TEST_F(VirtualPortsTest, WithdrawRemovesTheEntry) {
    tree.AddNode("ttyUSB0");
    {
        VirtualPortPublication publication(1, Pty(), "test pty", Runtime());
        ASSERT_TRUE(publication.IsPublished()) << publication.Error();
        ASSERT_EQ(ResolveComName("COM1", tree.roots), Pty());

        publication.Withdraw();
        EXPECT_FALSE(publication.IsPublished());
        EXPECT_FALSE(fs::exists(Runtime() / "COM1"));
        // With the entry gone, the physical port moves back from COM2 to COM1.
        EXPECT_EQ(ResolveComName("COM1", tree.roots), tree.Dev("ttyUSB0"));
        // A repeated withdrawal must do no harm, and the destructor follows as a further one.
        publication.Withdraw();
    }
    {
        // The same removal, this time by the destructor alone.
        const VirtualPortPublication publication(1, Pty(), "test pty", Runtime());
        ASSERT_TRUE(publication.IsPublished()) << publication.Error();
    }
    EXPECT_FALSE(fs::exists(Runtime() / "COM1"));
    EXPECT_EQ(ResolveComName("COM1", tree.roots), tree.Dev("ttyUSB0"));
}

TEST_F(VirtualPortsTest, WithdrawLeavesANewerPublisherAlone) {
    VirtualPortPublication older(1, Pty(), "older", Runtime());
    ASSERT_TRUE(older.IsPublished()) << older.Error();
    fs::remove(Runtime() / "COM1");  // a clean-up behind the publisher's back
    // The path is free again, so this makes a new file with its own lock, while older still holds
    // the lock on the deleted one.
    const VirtualPortPublication newer(1, Pty(), "newer", Runtime());
    ASSERT_TRUE(newer.IsPublished()) << newer.Error();

    // Must notice that COM1 is no longer the file it made. Deleting by name would remove the newer
    // entry, and COM1 would then resolve to nothing because the tree has no physical port.
    older.Withdraw();
    EXPECT_EQ(ResolveComName("COM1", tree.roots), Pty());
}

TEST_F(VirtualPortsTest, PublisherCreatesAMissingFolderPrivate) {
    // The parent folder exists already, so just the last part of the path has to be created.
    const fs::path runtime = tree.Path() / "run/oskaren";
    const VirtualPortPublication publication(1, Pty(), "test pty", runtime);
    ASSERT_TRUE(publication.IsPublished()) << publication.Error();
    struct stat info {};
    // lstat does not follow links, so a symbolic link to a folder would fail the check below.
    ASSERT_EQ(::lstat(runtime.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, ::geteuid());
    PortRoots roots = tree.roots;
    roots.runtime = runtime;
    EXPECT_EQ(ResolveComName("COM1", roots), Pty());
}

TEST_F(VirtualPortsTest, PublisherRefusesWhatReadersWouldIgnore) {
    WriteFile(tree.Path() / "plain", "");
    struct Case {
        const char* name;
        int number;
        std::string device;
    };
    // The rows cover numbers below 1 and devices that are not an absolute path to a terminal.
    // RelativeDevice is the real pty path without its leading slash, so the missing slash is its
    // sole defect.
    const std::vector<Case> cases = {
        {"NumberZero", 0, Pty()},
        {"NegativeNumber", -1, Pty()},
        {"RelativeDevice", 1, fs::path(Pty()).relative_path().string()},
        {"RegularFile", 1, (tree.Path() / "plain").string()},
        {"Folder", 1, tree.Path().string()},
        {"Missing", 1, (tree.Path() / "missing").string()},
        {"Empty", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VirtualPortPublication publication(c.number, c.device, "test pty", Runtime());
        EXPECT_FALSE(publication.IsPublished());
        EXPECT_FALSE(publication.Error().empty());
        // A refusal must not leave a partly made entry behind, which would also disturb the next
        // row.
        EXPECT_FALSE(fs::exists(Runtime() / "COM1"));
    }
}

// Each row starts with a valid live COM1 in a good folder and then changes one property of the
// folder or of the path to it. Since the entry itself stays valid, a missing COM1 can be put down
// to the folder check.
TEST_F(VirtualPortsTest, UnsafeFolderIsIgnoredAndRefused) {
    struct Case {
        const char* name;
        bool needsRoot;
        // Spoils a folder that holds a live COM1; returns the runtime path to use then.
        std::function<fs::path(const fs::path& folder)> spoil;
        const char* reason;
    };
    const fs::path scratch = tree.Path();
    const std::vector<Case> cases = {
        {"WritableByOthers", false,
         [](const fs::path& folder) {
             ::chmod(folder.c_str(), 0777);
             return folder;
         },
         "writable by other users"},
        {"WritableByGroup", false,
         [](const fs::path& folder) {
             ::chmod(folder.c_str(), 0720);
             // 0720 adds write access for the group and nothing for others, so the group bit has
             // to be tested on its own.
             return folder;
         },
         "writable by other users"},
        {"OwnedByAnotherUser", true,
         [](const fs::path& folder) {
             // EXPECT and not ASSERT, because a fatal assertion returns without a value and does
             // not compile in a function that returns a path.
             EXPECT_EQ(::chown(folder.c_str(), test::NOBODY_ID, test::NOBODY_ID), 0);
             return folder;
         },
         "another user"},
        {"SymbolicLink", false,
         [&](const fs::path& folder) {
             const fs::path link = scratch / "link-to-run";
             fs::create_directory_symlink(folder, link);
             // Returns the link and not its target: the folder behind it is still good, so the
             // refusal must come from the link.
             return link;
         },
         "symbolic link"},
        {"NotAFolder", false,
         [&](const fs::path&) {
             WriteFile(scratch / "run-file", "");
             return scratch / "run-file";
         },
         "not a folder"},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && !test::IsRoot()) {
            std::cout << "skipped " << c.name << ": needs root to chown\n";
            continue;
        }
        // A new name for each round, because the previous folder remains and mkdir would fail on
        // it.
        const fs::path folder = tree.Path() / ("safe" + std::to_string(round++));
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        const VirtualPortPublication live(1, Pty(), "test pty", folder);
        ASSERT_TRUE(live.IsPublished()) << live.Error();

        PortRoots roots = tree.roots;
        roots.runtime = c.spoil(folder);
        EXPECT_EQ(ResolveComName("COM1", roots), std::nullopt);
        EXPECT_TRUE(ListComPorts(roots).empty());
        // Publishes 2 and not 1, so that the refusal cannot be due to COM1 being taken already.
        // The reason text confirms which check stepped in.
        const VirtualPortPublication refused(2, Pty(), "test pty", roots.runtime);
        EXPECT_FALSE(refused.IsPublished());
        EXPECT_NE(refused.Error().find(c.reason), std::string::npos) << refused.Error();
        EXPECT_FALSE(fs::exists(folder / "COM2"));
    }
}

// Entries written by hand, in the format publishers use, each locked as a live publisher would
// hold it unless the row says otherwise.
TEST_F(VirtualPortsTest, OnlyWellFormedLiveEntriesOfTheUserCount) {
    WriteFile(tree.Path() / "plain", "");
    // The defaults describe a locked, regular entry of the current user named COM1, so a row names
    // just what departs from that. resolves is false by default because most rows are refused.
    struct Case {
        const char* name;
        std::string text;  // {pty} and {tree} are filled in
        bool locked = true;
        bool symlinked = false;
        bool foreign = false;
        const char* fileName = "COM1";
        bool resolves = false;
    };
    // WithoutDescription has a single line without a newline and must still count, with an empty
    // description. NonCanonicalName must not be read as COM1 although its number is 1.
    const std::vector<Case> cases = {
        {.name = "WellFormed", .text = "{pty}\nhand-made\n", .resolves = true},
        {.name = "WithoutDescription", .text = "{pty}", .resolves = true},
        {.name = "NotLocked", .text = "{pty}\nhand-made\n", .locked = false},
        {.name = "RelativeDevice", .text = "pts/0\nhand-made\n"},
        {.name = "RegularFileDevice", .text = "{tree}/plain\nhand-made\n"},
        {.name = "FolderDevice", .text = "{tree}\nhand-made\n"},
        {.name = "MissingDevice", .text = "{tree}/missing\nhand-made\n"},
        {.name = "Empty", .text = ""},
        {.name = "SymlinkedEntry", .text = "{pty}\nhand-made\n", .symlinked = true},
        {.name = "ForeignEntry", .text = "{pty}\nhand-made\n", .foreign = true},
        {.name = "NonCanonicalName", .text = "{pty}\nhand-made\n", .fileName = "COM01"},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.foreign && !test::IsRoot()) {
            std::cout << "skipped " << c.name << ": needs root to chown\n";
            continue;
        }
        const fs::path folder = tree.Path() / ("entries" + std::to_string(round));
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        const std::string text = Replace(Replace(c.text, "{pty}", Pty()), "{tree}", tree.Path());
        fs::path file = folder / c.fileName;
        if (c.symlinked) {
            // The real file sits outside the folder, so writing, chown and locking below all act
            // on the target. The entry then differs from a good one just in being reached through
            // a link.
            file = tree.Path() / ("target" + std::to_string(round));
            fs::create_symlink(file, folder / c.fileName);
        }
        // Advanced after both names are built, so the folder and target of one round share a
        // number.
        ++round;
        WriteFile(file, text);
        if (c.foreign) {
            ASSERT_EQ(::chown(file.c_str(), test::NOBODY_ID, test::NOBODY_ID), 0);
        }
        // A descriptor of our own, as a publisher holds it: its lock is seen by every other open.
        const int holder = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(holder, 0);
        // An unlocked row still keeps the descriptor open, which shows that an open file without a
        // lock does not count as a live publisher.
        if (c.locked) {
            ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
        }

        PortRoots roots = tree.roots;
        roots.runtime = folder;
        const std::vector<ComPortEntry> ports = ListComPorts(roots);
        if (c.resolves) {
            EXPECT_EQ(ResolveComName("COM1", roots), Pty());
            ASSERT_EQ(ports.size(), 1u);
            EXPECT_TRUE(ports[0].isVirtual);
            EXPECT_EQ(ports[0].description,
                      c.text.find("hand-made") != std::string::npos ? "hand-made" : "");
        } else {
            // Resolving and listing must agree: an entry that is ignored by name must not turn up
            // in the list either.
            EXPECT_EQ(ResolveComName("COM1", roots), std::nullopt);
            EXPECT_TRUE(ports.empty());
        }
        ::close(holder);
    }
}

TEST_F(VirtualPortsTest, OpenComPortOpensThePublishedDevice) {
    const ScopedPortRoots scoped(tree.roots);
    const VirtualPortPublication publication(3, Pty(), "test pty", Runtime());
    ASSERT_TRUE(publication.IsPublished()) << publication.Error();

    const SerialOpenResult opened = OpenComPort("COM3");
    // Fatal, because the write and the close below need a valid handle.
    ASSERT_NE(opened.handle, INVALID_SERIAL_HANDLE) << std::strerror(opened.error);
    EXPECT_EQ(opened.failure, OpenFailure::None);
    EXPECT_EQ(opened.device, Pty());
    const std::uint8_t byte = 0xF1;
    // A byte written to the handle must come out at the master side, which proves that the handle
    // leads to the published terminal and not just that some open succeeded.
    EXPECT_EQ(WriteSerial(opened.handle, &byte, 1, 1000), 1u);
    EXPECT_EQ(test::ReadUpTo(Master(), 1), test::Bytes{byte});
    CloseSerialDevice(opened.handle);
}

TEST(ComPortsTest, OpenComPortTriesTheMappedNode) {
    const FakeTree tree;
    tree.AddNode("ttyUSB0");
    const ScopedPortRoots scoped(tree.roots);

    const SerialOpenResult opened = OpenComPort("COM1");
    EXPECT_EQ(opened.handle, INVALID_SERIAL_HANDLE);
    // The node is a plain file, so the open gets as far as the mapped path and then fails. The
    // path is still reported, unlike for a name that maps to no port.
    EXPECT_EQ(opened.device, tree.Dev("ttyUSB0"));
    EXPECT_EQ(opened.failure, OpenFailure::NotATerminal);
}

}  // namespace
}  // namespace oskaren::platform
