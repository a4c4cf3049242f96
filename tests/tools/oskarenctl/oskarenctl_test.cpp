// The real oskarenctl against real virtual gateways: every command, many ports at once, a write
// that does not take, ports that cannot be opened and files that must not be sent.

#include <sys/ioctl.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "line/record/sha256.h"
#include "line/settings/settings_file.h"
#include "link/param_block.h"
#include "platform/serial/pseudo_terminal.h"
#include "tests/support/edited_settings.h"
#include "tests/support/expected_waits.h"
#include "tests/tools/oskarenctl/ctl_fixture.h"
#include "tools/oskarenctl/exit_codes.h"
#include "tools/virtual_gateway/virtual_gateway.h"

namespace oskaren::ctl {
namespace {

using namespace oskaren::line;

using nlohmann::json;
using test::CtlRun;
using test::CtlTest;
using test::RunCtl;

using test::EditedSettings;
using test::StoredAfterWrite;

// Turns the tool's text into settings with the project's own parser. The check is an EXPECT, as an
// ASSERT cannot stand in a function that returns a value; when the parse fails, its place and
// reason are printed and default settings come back, so the caller goes on to its own comparison.
GatewaySettings ParsedSettings(const std::string& text) {
    FileProblem problem;
    const std::optional<SettingsFile> file = ParseSettingsFile(text, &problem);
    EXPECT_TRUE(file) << problem.where << ": " << problem.what << "\n" << text;
    return file ? file->settings : GatewaySettings{};
}

// Gives the "ports" array of a --json run. Output that is no JSON parses to a discarded value,
// which is no object, so an empty array comes back; a test that asserts the size before it indexes
// then stops there instead of reading past the end. An object is taken to have the "ports" key,
// the shape that DocumentTest checks.
json PortsOf(const CtlRun& run) {
    const json document = run.Json();
    EXPECT_TRUE(document.is_object()) << run.out << run.err;
    return document.is_object() ? document["ports"] : json::array();
}

// Probe and self-test -------------------------------------------------------------------------

TEST_F(CtlTest, ProbeReportsEachPortAndAMissingOneFailsTheRun) {
    ASSERT_NO_FATAL_FAILURE(StartGateway(11));
    // The fault is tied to the probe, so the gateway starts and publishes its port as usual and
    // goes wrong at the first exchange the tool tries.
    ASSERT_NO_FATAL_FAILURE(StartGateway(12, {"--wrong-ack", "--faults-on", "probe"}));

    // COM11 and its device path are two spellings of one device. The duplicate is found once the
    // names are resolved and ends the run as a usage error, ahead of COM13, which is missing as
    // well. COM11 must have seen no exchange.
    const CtlRun run = Ctl({"--json", "probe", "COM11", "COM12", "COM13", Device(11)});
    EXPECT_EQ(run.exitCode, EXIT_USAGE) << "COM11 named twice: " << run.err;
    EXPECT_NE(run.err.find("are the same device"), std::string::npos) << run.err;
    EXPECT_TRUE(Exchanges(11).empty());

    const CtlRun probed = Ctl({"probe", "--json", "COM11", "COM12", "COM13"});
    // Two kinds of failure meet here, a gateway that fails and a port that is missing; the exit
    // status tells of the port that could not be opened. The run without COM13 further down gets
    // the gateway's status.
    EXPECT_EQ(probed.exitCode, EXIT_NOT_OPENED) << probed.err;
    const json ports = PortsOf(probed);
    ASSERT_EQ(ports.size(), 3u);
    EXPECT_EQ(ports[0]["port"], "COM11");
    EXPECT_EQ(ports[0]["device"], Device(11));
    EXPECT_EQ(ports[0]["result"], "ok");
    // A wrong byte in reply to the probe is reported as no answer. In reply to a write it has a
    // reason of its own, write-refused.
    EXPECT_EQ(ports[1]["result"], "gateway-failed");
    EXPECT_EQ(ports[1]["reason"], "no-answer");
    EXPECT_EQ(ports[2]["result"], "not-opened");
    EXPECT_EQ(ports[2]["reason"], "missing");
    // A name that resolves to nothing has no device, and the document says null rather than
    // dropping the key.
    EXPECT_EQ(ports[2]["device"], nullptr);
    // The whole log is compared, so this also shows that the refused run above sent nothing to
    // COM11. The kind is padded to ten characters, "probe" and five blanks here.
    EXPECT_EQ(Exchanges(11), (std::vector<std::string>{"probe     F1 -> AA"}));

    // Without the missing port, a gateway failure is what the status tells.
    const CtlRun text = Ctl({"probe", "COM11", "COM12"});
    EXPECT_EQ(text.exitCode, EXIT_GATEWAY_FAILED);
    // The newline in the searched text pins the end of the message, so words added behind it would
    // fail the test.
    EXPECT_NE(text.out.find("COM11 (" + Device(11) + "): the gateway answered\n"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("COM12 (" + Device(12) + "): no answer to the probe\n"),
              std::string::npos)
        << text.out;
    EXPECT_TRUE(text.err.empty()) << "not a terminal, so no progress: " << text.err;
}

TEST_F(CtlTest, SelfTestShowsEachChannel) {
    ASSERT_NO_FATAL_FAILURE(StartGateway(11));
    // The self-test reply has one byte for each channel: AA,00 is read as channel A normal and
    // channel B faulty.
    ASSERT_NO_FATAL_FAILURE(StartGateway(12, {"--self-test", "AA,00", "--faults-on", "self-test"}));
    // One byte instead of two is no usable status, so the result is "no-status" and the document
    // says replied false, with no channel named.
    ASSERT_NO_FATAL_FAILURE(StartGateway(13, {"--self-test", "AA", "--faults-on", "self-test"}));

    const CtlRun run = Ctl({"--json", "self-test", "COM11", "COM12", "COM13"});
    EXPECT_EQ(run.exitCode, EXIT_GATEWAY_FAILED);
    const json ports = PortsOf(run);
    ASSERT_EQ(ports.size(), 3u);
    EXPECT_EQ(ports[0]["result"], "ok");
    // The object is compared as a whole, so an extra or a missing key fails as well as a wrong
    // value.
    EXPECT_EQ(ports[0]["selfTest"],
              (json{{"replied", true}, {"channelA", "normal"}, {"channelB", "normal"}}));
    EXPECT_EQ(ports[1]["reason"], "channel-fault");
    EXPECT_EQ(ports[1]["message"], "channel A normal, channel B faulty");
    EXPECT_EQ(ports[1]["selfTest"]["channelB"], "faulty");
    EXPECT_EQ(ports[2]["reason"], "no-status");
    EXPECT_EQ(ports[2]["selfTest"], (json{{"replied", false}}));
    EXPECT_EQ(CountExchanges(11, "self-test"), 1u);
}

// The spelling without the hyphen that people type is the same command, under its own name.
TEST_F(CtlTest, SelfTestAnswersToSelftestToo) {
    ASSERT_NO_FATAL_FAILURE(StartGateway(11));
    const CtlRun run = Ctl({"--json", "selftest", "COM11"});
    EXPECT_EQ(run.exitCode, EXIT_ALL_OK) << run.err;
    // The document gives the command's own name, "self-test", whichever spelling was typed, so a
    // script has one name to look for.
    EXPECT_EQ(run.Json()["command"], "self-test");
    const json ports = PortsOf(run);
    ASSERT_EQ(ports.size(), 1u);
    EXPECT_EQ(ports[0]["selfTest"]["channelA"], "normal");
    EXPECT_EQ(CountExchanges(11, "self-test"), 1u);

    // The help command must know the other spelling too; it finds its topic by a name given as an
    // operand, not as the command itself.
    const CtlRun help = Ctl({"help", "selftest"});
    EXPECT_EQ(help.exitCode, EXIT_ALL_OK) << help.err;
    EXPECT_NE(help.out.find("channel self-test"), std::string::npos) << help.out;
}

// Read, defaults, diff ------------------------------------------------------------------------

TEST_F(CtlTest, ReadGivesTheGatewaysSettingsWithItsVersions) {
    ASSERT_NO_FATAL_FAILURE(StartGateway(11));
    // The expected settings are unpacked from the virtual gateway's own default block, so a change
    // of that block moves the expectation along with it.
    const GatewaySettings factory = UnpackParamBlock(tools::DefaultGatewayBlock());

    const CtlRun toStdout = Ctl({"read", "COM11"});
    ASSERT_EQ(toStdout.exitCode, EXIT_ALL_OK) << toStdout.err;
    EXPECT_EQ(ParsedSettings(toStdout.out), factory);
    // Equal settings are not enough: the output must be the very text that the formatter gives, as
    // people save it and hand it back to write and diff. The second argument, true, puts the
    // versions in.
    EXPECT_EQ(toStdout.out, FormatSettingsFile(factory, true));

    const std::filesystem::path saved = File("backup.json");
    // With -o the settings go to the file and standard output is left for the report. The port was
    // named by its device path, so the report names it that way, with no COM name beside it.
    const CtlRun toFile = Ctl({"read", Device(11), "-o", saved.string()});
    ASSERT_EQ(toFile.exitCode, EXIT_ALL_OK) << toFile.err;
    EXPECT_EQ(test::ReadFile(saved), FormatSettingsFile(factory, true));
    EXPECT_EQ(toFile.out, Device(11) + ": read\n");

    const CtlRun asJson = Ctl({"read", "COM11", "--json"});
    ASSERT_EQ(asJson.exitCode, EXIT_ALL_OK) << asJson.err;
    // The document carries the settings as a JSON object, not as a quoted string, so both sides
    // are compared as parsed values and layout does not matter.
    EXPECT_EQ(asJson.Json()["settings"], json::parse(FormatSettingsFile(factory, true)));
    EXPECT_EQ(PortsOf(asJson)[0]["firmwareVersion"], "0102");
    EXPECT_EQ(PortsOf(asJson)[0]["hardwareVersion"], "0A0B");

    // Standard output holds only a file, so a failed read says so on the error stream. The tool
    // numbers the machine's own ports too, so the name is one no machine reaches.
    const CtlRun missing = Ctl({"read", "COM99"});
    EXPECT_EQ(missing.exitCode, EXIT_NOT_OPENED);
    EXPECT_TRUE(missing.out.empty()) << missing.out;
    EXPECT_EQ(missing.err,
              "COM99: COM99 names no serial device now; the ports now are COM11 (oskarenctl "
              "ports shows what each is)\n");
}

// A runtime folder that is not the user's own and closed to others is not looked at, which the
// user learns beside the missing port: a planted one, or one left by "sudo", would otherwise
// hide every virtual port without a word.
TEST_F(CtlTest, AMissingPortTellsWhyTheRuntimeFolderWasRefused) {
    struct Case {
        const char* name;
        // Returns false when the folder cannot be made as the row needs it; the loop then passes
        // over the row instead of failing.
        std::function<bool(const std::filesystem::path&)> plant;  // makes the folder
        const char* why;
    };
    const Case cases[] = {
        {"open to all",
         [](const std::filesystem::path& dir) {
             // The umask can take bits away from the mode given to mkdir, so chmod sets 0777
             // afterwards.
             return ::mkdir(dir.c_str(), 0700) == 0 && ::chmod(dir.c_str(), 0777) == 0;
         },
         "the folder is writable by other users"},
        {"a link",
         [this](const std::filesystem::path& dir) {
             // The link leads to a folder that exists, so the refusal is about the link and not
             // about a target that is missing.
             std::filesystem::create_directory_symlink(m_dir.MakeDir("elsewhere"), dir);
             return true;
         },
         "the folder is a symbolic link"},
        {"another user's",
         [](const std::filesystem::path& dir) {
             // IsRoot comes first, so without root nothing is created. Giving a folder to another
             // user needs that right, and 65534 in the expected words is the uid behind NOBODY_ID.
             return test::IsRoot() && ::mkdir(dir.c_str(), 0700) == 0 &&
                    ::chown(dir.c_str(), test::NOBODY_ID, test::NOBODY_ID) == 0;
         },
         "the folder belongs to another user (uid 65534)"},
    };
    int planted = 0;
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Each row gets a folder of its own, runtime1, runtime2 and so on, because the folders of
        // earlier rows stay in place until the fixture's temporary folder goes. The number moves
        // on for a row that is passed over too.
        const std::filesystem::path dir = File("runtime" + std::to_string(++planted));
        if (!row.plant(dir)) {
            continue;  // another user's folder needs root
        }
        // Calls RunCtl directly because Ctl would put the fixture's own --runtime-dir in front of
        // this one.
        const CtlRun run =
            test::RunCtl({"--runtime-dir", dir.string(), "probe", "COM5"}, m_dir.Path());
        EXPECT_EQ(run.exitCode, EXIT_NOT_OPENED) << run.err;
        // The missing port and the refused folder share one line: the port comes first, then the
        // folder with its reason at the very end, which the newline in the next check pins down. A
        // probe reports its ports on standard output, unlike read, whose output is a file.
        EXPECT_NE(run.out.find("COM5: COM5 names no serial device now; "), std::string::npos)
            << run.out;
        EXPECT_NE(run.out.find("; the runtime folder " + dir.string() + " was refused: " + row.why +
                               "\n"),
                  std::string::npos)
            << run.out;
    }
    const CtlRun fresh =
        test::RunCtl({"--runtime-dir", File("not-yet").string(), "probe", "COM5"}, m_dir.Path());
    EXPECT_EQ(fresh.err.find("runtime folder"), std::string::npos)
        << "none to refuse: " << fresh.err;
}

TEST_F(CtlTest, DefaultsAreTheWindowsDefaultsAsItsWriteWouldSendThem) {
    GatewaySettings expected;
    expected.direction = DIR_BOTH;
    // The pair 0x00 and 0x14 is the one that gives 1000 kbit/s in the test of the odd baud item
    // below. Both ports take the same values, so a default that differed between A and B would
    // show.
    const PortSettings port{15,
                            {0x00, 0x14, {0x00, 0x00, 0x00, 0x01}, {0xFF, 0xFF, 0xFF, 0xFF}},
                            FRAME_STANDARD,
                            FILTER_SINGLE,
                            1};
    expected.portA = port;
    expected.portB = port;

    // No runtime folder is passed, as defaults works on no port and needs no gateway.
    const CtlRun run = RunCtl({"defaults"}, m_dir.Path());
    ASSERT_EQ(run.exitCode, EXIT_ALL_OK) << run.err;
    // The text is compared byte for byte with the formatter's, here without versions, since no
    // gateway was read that could have given any.
    EXPECT_EQ(run.out, FormatSettingsFile(expected, false));
    EXPECT_EQ(run.out.find("firmwareVersion"), std::string::npos) << "no versions: " << run.out;

    const std::filesystem::path saved = File("defaults.json");
    // The same content must come out by all three ways: standard output, the file named with -o,
    // and the "settings" object of the document.
    ASSERT_EQ(RunCtl({"defaults", "-o", saved.string()}, m_dir.Path()).exitCode, EXIT_ALL_OK);
    EXPECT_EQ(test::ReadFile(saved), run.out);
    const CtlRun asJson = RunCtl({"--json", "defaults"}, m_dir.Path());
    EXPECT_EQ(asJson.Json()["settings"], json::parse(run.out));
}

TEST_F(CtlTest, DiffListsEachFieldThatDiffers) {
    ASSERT_NO_FATAL_FAILURE(StartGateway(11));
    // Starts from what the gateway holds, so the two edits below are the sole differences. The
    // first file is written with the versions and the second without them; the count of two shows
    // that versions left out are no difference.
    GatewaySettings file = UnpackParamBlock(tools::DefaultGatewayBlock());
    const std::filesystem::path same = File("same.json");
    test::WriteFile(same, FormatSettingsFile(file, true));
    // Index 12 is the item "500Kbps", while the gateway holds "250Kbps"; the difference is told in
    // those words and not as numbers.
    file.portB.baudIndex = 12;
    // Changes the last of the four mask bytes. The report compares fields and not bytes, so it
    // shows the whole group: FF FF FF 7F against FF FF FF FF.
    file.portA.bytes.mask[3] = 0x7F;
    const std::filesystem::path other = File("other.json");
    test::WriteFile(other, FormatSettingsFile(file, false));

    const CtlRun equal = Ctl({"diff", same.string(), "COM11"});
    EXPECT_EQ(equal.exitCode, EXIT_ALL_OK) << equal.out << equal.err;
    EXPECT_NE(equal.out.find("the gateway holds the file's settings"), std::string::npos);

    const CtlRun differs = Ctl({"diff", other.string(), "COM11"});
    EXPECT_EQ(differs.exitCode, EXIT_DIFFERENT) << differs.err;
    // Port A comes before port B whatever the order of the edits above. The lines are checked as
    // one block, which fixes the count, the order and the quoting together.
    EXPECT_NE(differs.out.find(": 2 fields differ\n"
                               "  portA.mask: wanted \"FF FF FF 7F\", gateway holds \"FF FF FF "
                               "FF\"\n"
                               "  portB.baud: wanted \"500Kbps\", gateway holds \"250Kbps\"\n"),
              std::string::npos)
        << differs.out;
    const json ports = PortsOf(Ctl({"--json", "diff", other.string(), "COM11"}));
    // The second entry is the baud of port B, as the mask of port A takes the first place.
    EXPECT_EQ(ports[0]["differences"][1],
              (json{{"field", "portB.baud"}, {"wanted", "500Kbps"}, {"gateway", "250Kbps"}}));
    // A diff reads the gateway and must leave it as it was, even when it finds differences.
    EXPECT_EQ(CountExchanges(11, "write"), 0u);
}

// Write ---------------------------------------------------------------------------------------

// A baud item that names another rate than the BTR pair: warned of in the text, the document and
// the record, and with --strict refused before any port is opened.
TEST_F(CtlTest, ABaudItemAtOddsWithItsBtrPairIsWarnedOfOrWithStrictRefused) {
    ASSERT_NO_FATAL_FAILURE(StartGateway(11));
    GatewaySettings settings = EditedSettings();
    settings.portA.baudIndex = 12;  // 500Kbps
    settings.portA.bytes.btr0 = 0x00;
    settings.portA.bytes.btr1 = 0x14;  // 1000 kbit/s
    const std::filesystem::path file = File("odd-baud.json");
    test::WriteFile(file, FormatSettingsFile(settings, false));
    // The same sentence is expected in three places, so it is built once. It starts with the
    // file's path because the fault lies in the file and not in any port.
    const std::string warning =
        file.string() + ": portA: baud 500Kbps, but BTR0 00 BTR1 14 give 1000 kbit/s";

    // Without --strict a warning changes nothing else: the write goes out and the run passes.
    const CtlRun written = Ctl({"write", "-i", file.string(), "COM11"});
    EXPECT_EQ(written.exitCode, EXIT_ALL_OK) << written.err;
    EXPECT_NE(written.err.find("oskarenctl: warning: " + warning + "\n"), std::string::npos)
        << written.err;
    EXPECT_EQ(CountExchanges(11, "write"), 1u);

    const std::filesystem::path log = File("record.jsonl");
    const CtlRun diffed = Ctl({"--json", "--log", log.string(), "diff", file.string(), "COM11"});
    // The gateway now holds what the file says, so diff passes. The warning is still there because
    // it is about two values inside the file that disagree, which no gateway can settle.
    EXPECT_EQ(diffed.exitCode, EXIT_ALL_OK) << diffed.err;
    EXPECT_EQ(diffed.Json()["warnings"], json::array({warning}));
    const std::vector<json> lines = test::PortLinesOf(test::ReadFile(log));
    ASSERT_EQ(lines.size(), 1u);
    // The record line of the port carries the warning too, so someone who has only the log learns
    // of it.
    EXPECT_EQ(lines[0]["warnings"], json::array({warning}));

    // The write's read-back and the diff have already read this gateway, so the reads up to here
    // are taken as the mark to compare with after the refused runs.
    const std::size_t reads = CountExchanges(11, "read");
    // These three commands take a settings file and know --strict. The first list spells out its
    // type, which the loop needs to deduce the type of the others.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"write", "--strict", "-i", file.string(), "COM11"},
          {"diff", "--strict", file.string(), "COM11"},
          {"station", "--strict", "-i", file.string(), "COM11"}}) {
        SCOPED_TRACE(args[0]);
        const CtlRun refused = Ctl(args);
        EXPECT_EQ(refused.exitCode, EXIT_BAD_FILE);
        // With --strict the same sentence comes as an error, without the word "warning:" in front,
        // and the exit status blames the file.
        EXPECT_NE(refused.err.find("oskarenctl: " + warning + "\n"), std::string::npos)
            << refused.err;
    }
    EXPECT_EQ(CountExchanges(11, "write"), 1u) << "nothing sent with --strict";
    EXPECT_EQ(CountExchanges(11, "read"), reads);
}

// Runs one write over COM21 to COM36 in a single process and checks each port by itself, so that
// replies or results mixed up between ports would show.
TEST_F(CtlTest, SixteenGatewaysAreWrittenAndVerifiedInOneRun) {
    constexpr int FIRST = 21;
    constexpr int COUNT = 16;
    // The file's path goes in ahead of the port names; the file itself is written after the
    // gateways have started, in time for the run.
    std::vector<std::string> args{"--json", "write", "-i", File("edited.json").string()};
    for (int number = FIRST; number < FIRST + COUNT; ++number) {
        ASSERT_NO_FATAL_FAILURE(StartGateway(number));
        args.push_back(Com(number));
    }
    test::WriteFile(File("edited.json"), FormatSettingsFile(EditedSettings(), false));

    const CtlRun run = Ctl(args);
    ASSERT_EQ(run.exitCode, EXIT_ALL_OK) << run.out << run.err;
    const json ports = PortsOf(run);
    ASSERT_EQ(ports.size(), static_cast<std::size_t>(COUNT));
    for (int i = 0; i < COUNT; ++i) {
        SCOPED_TRACE(Com(FIRST + i));
        // The results stand in the order of the command line, so the index alone leads to the
        // port, whichever gateway finished first.
        EXPECT_EQ(ports[i]["port"], Com(FIRST + i));
        EXPECT_EQ(ports[i]["result"], "ok");
        EXPECT_EQ(ports[i]["written"], true);
        EXPECT_EQ(ports[i]["verified"], true);
        // Adds up the waits of one port: 50 + 200 + 100 + 300 is 650 ms, with a look for stray
        // bytes for each of the three exchanges on top. The 50 belongs to the probe and the 200 to
        // the write's reply. The sum is counted and not measured, so it can be compared exactly on
        // any machine.
        EXPECT_EQ(ports[i]["waitsMs"], 50 + 200 + 100 + 300 + 3 * test::LOOK_BEHIND_TAKE_MS)
            << "probe, write and read, each with its look for bytes behind the reply";
        // The time measured can be longer than the waits but not shorter than their 650 ms. No
        // upper bound is set, as a loaded machine may take any time.
        EXPECT_GE(ports[i]["elapsedMs"].get<double>(), 650.0);
        // Probe, write, read back: each once, on this gateway only.
        const std::vector<std::string> exchanges = Exchanges(FIRST + i);
        // Exactly three exchanges: a retry, a second probe or a command meant for another port
        // would add to them.
        ASSERT_EQ(exchanges.size(), 3u);
        EXPECT_TRUE(exchanges[0].starts_with("probe "));
        // The start of the block as it went over the line. The bytes 18 1C in it are port A's BTR
        // pair from the edited settings, so a shifted or reordered block fails here.
        EXPECT_TRUE(exchanges[1].starts_with("write     A0 00 02 03 18 1C 01 01 12 34 56 78"))
            << exchanges[1];
        EXPECT_TRUE(exchanges[2].starts_with("read "));
    }
    // Reads the last gateway, COM36, in a run of its own, so the proof does not rest on the
    // writing run's word. StoredAfterWrite gives what a gateway holds after the write, which is
    // what a read must be compared with.
    const CtlRun check = Ctl({"read", Com(FIRST + COUNT - 1)});
    EXPECT_EQ(ParsedSettings(check.out), StoredAfterWrite(EditedSettings()));
}

TEST_F(CtlTest, VerifyCatchesAGatewayThatStoresSomethingElse) {
    ASSERT_NO_FATAL_FAILURE(StartGateway(11));
    // This gateway acknowledges the write and then holds something else, so the acknowledgement
    // alone looks like success.
    ASSERT_NO_FATAL_FAILURE(StartGateway(12, {"--store-altered"}));
    // The fault is tied to the write, so the probe before it passes and the run gets as far as the
    // refusal.
    ASSERT_NO_FATAL_FAILURE(StartGateway(13, {"--wrong-ack", "--faults-on", "write"}));
    test::WriteFile(File("edited.json"), FormatSettingsFile(EditedSettings(), false));

    const CtlRun run = Ctl({"--log", File("refused.jsonl").string(), "--json", "write", "-i",
                            File("edited.json").string(), "COM11", "COM12", "COM13"});
    EXPECT_EQ(run.exitCode, EXIT_GATEWAY_FAILED);
    const json ports = PortsOf(run);
    ASSERT_EQ(ports.size(), 3u);
    EXPECT_EQ(ports[0]["result"], "ok");
    EXPECT_EQ(ports[1]["result"], "gateway-failed");
    EXPECT_EQ(ports[1]["reason"], "verify-mismatch");
    // Written and verified answer two questions: the gateway acknowledged the block, and what it
    // gave back did not match. Both must be told, since the gateway has been changed by then.
    EXPECT_EQ(ports[1]["written"], true);
    EXPECT_EQ(ports[1]["verified"], false);
    // The stored byte E7 is the wanted 18 with every bit turned over (0001 1000 against 1110
    // 0111). One field differs, so the rest of the block came back as it was sent.
    EXPECT_EQ(ports[1]["differences"],
              (json::array({{{"field", "portA.btr0"}, {"wanted", "18"}, {"gateway", "E7"}}})));
    EXPECT_EQ(ports[2]["reason"], "write-refused");
    EXPECT_EQ(ports[2]["message"], "the gateway refused the write: it replied 55");
    // After the refused write there is no read, so its waits are missing from the sum. The probe's
    // look for stray bytes is counted as usual, and the longer settling time stands in the place
    // of the write's look.
    EXPECT_EQ(ports[2]["waitsMs"],
              50 + test::LOOK_BEHIND_TAKE_MS + 200 + test::SETTLE_AFTER_TAKE_MS)
        << "the refused write settles, counted from its take, before it reports";
    EXPECT_EQ(CountExchanges(13, "read"), 0u) << "nothing to verify after a refused write";
    // The record keeps the byte that came back instead of AA.
    const std::vector<json> records = test::PortLinesOf(test::ReadFile(File("refused.jsonl")));
    ASSERT_EQ(records.size(), 3u);
    // The byte is recorded for a refused reply. COM12 acknowledged its write, so its line has null
    // here even though its verification failed.
    EXPECT_EQ(records[1]["received"], nullptr);
    EXPECT_EQ(records[2]["received"], "55");
    EXPECT_EQ(records[2]["written"], false);

    // Without the read-back, the same gateway passes: only verify catches it.
    const CtlRun unverified = Ctl({"--log", File("record.jsonl").string(), "write", "--no-verify",
                                   "-i", File("edited.json").string(), "COM12"});
    // COM12 is the gateway that failed with verify-mismatch above. With --no-verify its
    // acknowledgement is the last word, and so the run passes.
    EXPECT_EQ(unverified.exitCode, EXIT_ALL_OK) << unverified.out;
    EXPECT_NE(unverified.out.find("written, not verified"), std::string::npos);
    // The record says so too: not a plain success.
    const json record = test::PortLinesOf(test::ReadFile(File("record.jsonl"))).at(0);
    EXPECT_EQ(record["written"], true);
    EXPECT_EQ(record["verified"], false);
    EXPECT_EQ(record["verifySkipped"], true);
    // The hash is that of the block which was sent, not of what the gateway holds. Here the two
    // differ, so with verifySkipped set it must not be taken as proof of the gateway's content.
    EXPECT_EQ(record["blockSha256"], Sha256Hex(PackParamBlock(EditedSettings())));
}

// A gateway that stays silent and one that answers wrongly fail the write for different reasons,
// in the text, the document and the log alike.
struct RefusedWriteCase {
    const char* name;
    std::vector<std::string> gateway;
    // The short code for programs and, below it, the sentence for people. Both are checked in the
    // document and in the log, the sentence in the text as well.
    const char* reason;
    const char* message;
};

// GoogleTest finds this by its name and uses it to show the parameter; without it, a failure would
// print the raw bytes of the struct. The other tables of this kind do the same.
void PrintTo(const RefusedWriteCase& row, std::ostream* os) {
    *os << row.name;
}

// CtlTest is already a ::testing::Test, so the parameter is added through WithParamInterface;
// TestWithParam would bring in a second Test base.
class RefusedWriteTest : public CtlTest, public ::testing::WithParamInterface<RefusedWriteCase> {};

TEST_P(RefusedWriteTest, SaysWhatCameBack) {
    std::vector<std::string> options = GetParam().gateway;
    // Holds the fault back until the write, so the probe in front of it gets its proper answer and
    // the row tests the write alone.
    options.insert(options.end(), {"--faults-on", "write"});
    // One gateway per run: a late one is still busy with the first run's reply.
    ASSERT_NO_FATAL_FAILURE(StartGateway(11, options));
    ASSERT_NO_FATAL_FAILURE(StartGateway(12, options));
    test::WriteFile(File("edited.json"), FormatSettingsFile(EditedSettings(), false));
    const std::filesystem::path log = File("production.log");

    const CtlRun text = Ctl({"write", "-i", File("edited.json").string(), "COM11"});
    EXPECT_EQ(text.exitCode, EXIT_GATEWAY_FAILED);
    // The leading colon and the newline enclose the sentence, so it has to be the whole of what
    // the text says about the port.
    EXPECT_NE(text.out.find(std::string(": ") + GetParam().message + "\n"), std::string::npos)
        << text.out;
    const CtlRun run = Ctl(
        {"--json", "--log", log.string(), "write", "-i", File("edited.json").string(), "COM12"});
    const json port = PortsOf(run)[0];
    EXPECT_EQ(port["reason"], GetParam().reason);
    EXPECT_EQ(port["message"], GetParam().message);
    // Uses at() so that a log without any port line throws and fails the test, where an index
    // would read past the end.
    const json line = test::PortLinesOf(test::ReadFile(log)).at(0);
    EXPECT_EQ(line["reason"], GetParam().reason);
    EXPECT_EQ(line["message"], GetParam().message);
}

// The late gateway answers after 3000 ms, far beyond the 200 ms a write waits, so it must read
// just like the silent one. "Twice" sends the right byte two times and is refused all the same:
// the reply has to be exactly one AA, and a right first byte is not enough.
INSTANTIATE_TEST_SUITE_P(
    Replies, RefusedWriteTest,
    ::testing::Values(
        RefusedWriteCase{"Late",
                         {"--delay", "3000"},
                         "no-answer",
                         "the gateway did not acknowledge the write: no reply within 200 ms"},
        RefusedWriteCase{"Silent",
                         {"--silent"},
                         "no-answer",
                         "the gateway did not acknowledge the write: no reply within 200 ms"},
        RefusedWriteCase{"Wrong",
                         {"--wrong-ack"},
                         "write-refused",
                         "the gateway refused the write: it replied 55"},
        RefusedWriteCase{"Twice",
                         {"--ack", "AA,AA"},
                         "write-refused",
                         "the gateway refused the write: it replied AA AA"}),
    [](const ::testing::TestParamInfo<RefusedWriteCase>& info) {
        return std::string(info.param.name);
    });

TEST_F(CtlTest, IfDifferentWritesOnlyWhereTheGatewayDiffers) {
    ASSERT_NO_FATAL_FAILURE(StartGateway(11));
    ASSERT_NO_FATAL_FAILURE(StartGateway(12));
    const std::filesystem::path edited = File("edited.json");
    test::WriteFile(edited, FormatSettingsFile(EditedSettings(), false));
    // Gives COM11 the edited settings first, so that in the run under test one gateway matches the
    // file and the other does not.
    ASSERT_EQ(Ctl({"write", "-i", edited.string(), "COM11"}).exitCode, EXIT_ALL_OK);

    const CtlRun run = Ctl({"--log", File("record.jsonl").string(), "--json", "write",
                            "--if-different", "-i", edited.string(), "COM11", "COM12"});
    ASSERT_EQ(run.exitCode, EXIT_ALL_OK) << run.out << run.err;
    const json ports = PortsOf(run);
    EXPECT_EQ(ports[0]["written"], false);
    EXPECT_EQ(ports[0]["message"], "already holds these settings; not written");
    EXPECT_EQ(ports[1]["written"], true);
    EXPECT_EQ(ports[1]["verified"], true);
    const std::vector<json> records = test::PortLinesOf(test::ReadFile(File("record.jsonl")));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0]["writeSkipped"], true);
    EXPECT_EQ(records[0]["written"], false);
    // No block went out, so there is no hash of one; null keeps a reader of the log from taking
    // the port for a written one.
    EXPECT_EQ(records[0]["blockSha256"], nullptr);
    // What the skipped gateway holds is proven all the same: what it gave back when compared.
    EXPECT_TRUE(records[0]["foundSha256"].is_string()) << records[0].dump();
    // A SHA-256 in hex has 64 digits. For COM12 it stands for what the gateway held before the
    // write, so the log shows what was replaced as well as what was sent.
    EXPECT_EQ(records[1]["foundSha256"].get<std::string>().size(), 64u);
    EXPECT_EQ(records[1]["writeSkipped"], false);
    EXPECT_EQ(records[1]["blockSha256"], Sha256Hex(PackParamBlock(EditedSettings())));
    // The lines of one run share its runId, which is what ties them together in a log that later
    // runs add to.
    EXPECT_EQ(records[0]["runId"], records[1]["runId"]);
    // This one write is the preparing run's; the run under test added none. COM12 below got its
    // single write from the run under test.
    EXPECT_EQ(CountExchanges(11, "write"), 1u);
    EXPECT_EQ(CountExchanges(12, "write"), 1u);
}

// Clone ---------------------------------------------------------------------------------------

TEST_F(CtlTest, CloneCopiesOneGatewayToTheOthers) {
    for (int number : {11, 12, 13}) {
        ASSERT_NO_FATAL_FAILURE(StartGateway(number));
    }
    test::WriteFile(File("edited.json"), FormatSettingsFile(EditedSettings(), false));
    // Moves the source away from the factory settings. Otherwise the targets would match it
    // without any copy having been made.
    ASSERT_EQ(Ctl({"write", "-i", File("edited.json").string(), "COM11"}).exitCode, EXIT_ALL_OK);
    const std::filesystem::path log = File("production.log");

    const CtlRun run = Ctl({"--log", log.string(), "--json", "clone", "COM11", "COM12", "COM13"});
    ASSERT_EQ(run.exitCode, EXIT_ALL_OK) << run.out << run.err;
    const json ports = PortsOf(run);
    ASSERT_EQ(ports.size(), 3u);
    EXPECT_EQ(ports[0]["port"], "COM11");
    // The source stands in the results as the first port, read and not written.
    EXPECT_EQ(ports[0]["written"], false);
    for (int i : {1, 2}) {
        EXPECT_EQ(ports[i]["verified"], true);
        // Reads each target back in a run of its own instead of trusting the clone run's
        // "verified".
        EXPECT_EQ(ParsedSettings(Ctl({"read", ports[i]["port"]}).out),
                  StoredAfterWrite(EditedSettings()));
    }
    EXPECT_EQ(CountExchanges(11, "write"), 1u) << "the source is only read";

    // One line per port and operation: the source's read, then each target's write.
    const std::vector<json> entries = test::PortLinesOf(test::ReadFile(log));
    ASSERT_EQ(entries.size(), 3u);
    // Matches UTC times with milliseconds. The eight characters after the T are hours, minutes and
    // seconds with their colons, such as 06:07:08; the Z is required, so a local time would fail.
    const std::regex utc("^20[0-9][0-9]-[01][0-9]-[0-3][0-9]T[0-9:]{8}\\.[0-9]{3}Z$");
    // The expected operation for each log line by its index. The source comes first, as no target
    // can be written before its block is known.
    const char* operations[] = {"read", "write", "write"};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(std::regex_match(entries[i]["start"].get<std::string>(), utc));
        EXPECT_TRUE(std::regex_match(entries[i]["end"].get<std::string>(), utc));
        EXPECT_EQ(entries[i]["operation"], operations[i]);
        EXPECT_EQ(entries[i]["port"], Com(11 + static_cast<int>(i)));
        EXPECT_EQ(entries[i]["device"], Device(11 + static_cast<int>(i)));
        // A virtual gateway has no USB serial number. The key is there with null, so each line has
        // the same keys whatever the port is.
        EXPECT_EQ(entries[i]["usbSerial"], nullptr);
        EXPECT_EQ(entries[i]["firmwareVersion"], "0102");
        EXPECT_EQ(entries[i]["hardwareVersion"], "0A0B");
        EXPECT_EQ(entries[i]["result"], "ok");
    }
    // The targets name their source and the hash of the block it gave.
    EXPECT_EQ(entries[0]["cloneSource"], nullptr);
    for (std::size_t i : {1u, 2u}) {
        EXPECT_EQ(entries[i]["cloneSource"], "COM11");
        // Of the source's hash only the form is checked, 64 lower-case hex digits. The hash of the
        // block sent must match exactly, and is worked out from the settings that were first
        // written to COM11.
        EXPECT_TRUE(std::regex_match(entries[i]["cloneSourceSha256"].get<std::string>(),
                                     std::regex("^[0-9a-f]{64}$")));
        EXPECT_EQ(entries[i]["blockSha256"], Sha256Hex(PackParamBlock(EditedSettings())));
    }
}

TEST_F(CtlTest, CloneFromAGatewayThatCannotBeReadTouchesNoTargetAndListsEach) {
    // The source opens and answers, but a read reply of this length is not accepted, so the clone
    // fails at its first step with nothing to copy.
    ASSERT_NO_FATAL_FAILURE(StartGateway(11, {"--read-length", "39"}));
    ASSERT_NO_FATAL_FAILURE(StartGateway(12));
    ASSERT_NO_FATAL_FAILURE(StartGateway(13));
    const CtlRun run = Ctl({"--json", "clone", "COM11", "COM12", "COM13"});
    // The source's failure sets the status; the skipped targets were not tried and do not turn it
    // into a port problem.
    EXPECT_EQ(run.exitCode, EXIT_GATEWAY_FAILED);
    const json ports = PortsOf(run);
    ASSERT_EQ(ports.size(), 3u);
    // The results keep the order of the command line, so index 1 is COM12 and index 2 is COM13.
    for (int i : {1, 2}) {
        EXPECT_EQ(ports[i]["port"], Com(11 + i));
        EXPECT_EQ(ports[i]["result"], "skipped");
        EXPECT_EQ(ports[i]["written"], false);
        EXPECT_EQ(ports[i]["message"], "not written: the source COM11 was not read");
    }
    // Skipped targets count as failed: one source that was not read and two targets without their
    // settings make three. A summary that left them out would hide gateways that still need the
    // write.
    EXPECT_EQ(run.Json()["summary"], (json{{"passed", 0}, {"failed", 3}}));
    // Not even a probe was sent to the targets.
    EXPECT_TRUE(Exchanges(12).empty());
    EXPECT_TRUE(Exchanges(13).empty());

    const CtlRun text = Ctl({"clone", "COM11", "COM12", "COM13"});
    EXPECT_NE(text.out.find("COM13 (" + Device(13) +
                            "): not written: the source COM11 was not "
                            "read\n0 passed, 3 failed\n"),
              std::string::npos)
        << text.out;
}

// Ports that cannot be opened -----------------------------------------------------------------

// A missing, a busy and a refused port among good ones: the good ones are written all the same.
TEST_F(CtlTest, PortsThatCannotBeOpenedLeaveTheOthersWritten) {
    for (int number : {11, 12, 13, 14}) {
        ASSERT_NO_FATAL_FAILURE(StartGateway(number));
    }
    test::WriteFile(File("edited.json"), FormatSettingsFile(EditedSettings(), false));
    ::chmod(File("edited.json").c_str(), 0644);
    // Holds COM13's device from another process for as long as this object lives, so it has to
    // stay in scope until the run is over.
    const test::ChildHoldingDevice holder(Device(13));
    ASSERT_TRUE(holder.Holds());
    // Root opens anything, so the run goes on as a user whom only the refused node keeps out.
    const bool root = test::IsRoot();
    // The ports that are to work, and the busy one, must not fail on their rights. For a run as
    // the unprivileged user they are opened to all; otherwise the test's user owns them and 0600
    // is enough.
    for (int number : {11, 12, 13}) {
        ASSERT_EQ(::chmod(Device(number).c_str(), root ? 0666 : 0600), 0);
    }
    // This node must shut out the very user the tool runs as. With root it stays root's with 0600,
    // which keeps the unprivileged user out; without root that user is the owner, so even the
    // owner's bits are taken away.
    ASSERT_EQ(::chmod(Device(14).c_str(), root ? 0600 : 0000), 0);
    if (root) {
        ::chmod(m_dir.Path().c_str(), 0755);
    }

    // A path inside the private dev folder where nothing was ever made, so it is missing on every
    // machine.
    const std::string missing = (m_dir.Path() / "dev" / "ttyUSB7").string();
    // Names the ports by device path and passes no runtime folder, as the unprivileged user would
    // not trust one made by root. COM12 comes last, behind the three failing ports, to show that
    // they do not stop the run.
    const CtlRun run = RunCtl(
        {"--json", "write", "-i", File("edited.json").string(), Device(11), missing, Device(13),
         Device(14), Device(12)},
        m_dir.Path(),
        {.asNobody = root, .stderrPath = "", .openFiles = std::nullopt, .term = std::nullopt});
    // This status comes from the child's own preparation before the tool starts. Checking it first
    // keeps a failed setup from being read as a result of the tool.
    ASSERT_NE(run.exitCode, test::CHILD_CANNOT_DROP);
    EXPECT_EQ(run.exitCode, EXIT_NOT_OPENED) << run.out << run.err;
    const json ports = PortsOf(run);
    ASSERT_EQ(ports.size(), 5u);
    // The expected reasons in the order of the command line; a null pointer marks a port that must
    // be written and verified.
    const char* reasons[] = {nullptr, "missing", "busy", "no-permission", nullptr};
    for (std::size_t i = 0; i < ports.size(); ++i) {
        SCOPED_TRACE(ports[i]["port"].dump());
        if (reasons[i] == nullptr) {
            EXPECT_EQ(ports[i]["result"], "ok");
            EXPECT_EQ(ports[i]["verified"], true);
        } else {
            EXPECT_EQ(ports[i]["result"], "not-opened");
            EXPECT_EQ(ports[i]["reason"], reasons[i]);
        }
    }
    // The refused node lets its owner alone in: no group would help.
    EXPECT_NE(ports[3]["message"].get<std::string>().find("only its owner may open it"),
              std::string::npos)
        << ports[3]["message"];
    EXPECT_EQ(CountExchanges(11, "write"), 1u);
    EXPECT_EQ(CountExchanges(12, "write"), 1u);
    // The gateways behind the busy and the refused port saw nothing at all, not even a probe.
    EXPECT_TRUE(Exchanges(13).empty());
    EXPECT_TRUE(Exchanges(14).empty());
}

// A low limit of open files never makes a port look busy: the soft limit is raised to the hard
// one, ports beyond what the hard one allows wait their turn, and a port that still finds no
// descriptor says so.
struct OpenFilesCase {
    const char* name;
    // The soft limit first, then the hard one. A program may raise the first up to the second, so
    // {16, 4096} can be lifted and {18, 18} cannot.
    rlimit limit;
    int ports;
    // Name the ports by device path, which needs no folder read, and keep a log open: it takes
    // the last descriptor of the NoneLeft row.
    bool byDeviceWithLog;
    const char* reason;  // nullptr: every port answers
};

void PrintTo(const OpenFilesCase& row, std::ostream* os) {
    *os << row.name;
}

class OpenFilesTest : public CtlTest, public ::testing::WithParamInterface<OpenFilesCase> {};

#if defined(__SANITIZE_ADDRESS__)
// The sanitizers' own checks open files (the type check reads the process's maps), so a program
// left without a spare descriptor is stopped by them before it gets to a port.
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif

TEST_P(OpenFilesTest, NoPortIsReportedBusy) {
    const OpenFilesCase& row = GetParam();
    // Only rows that expect a failure are left out of a build with sanitizers; the others leave
    // descriptors enough and run there too.
    if (SANITIZED && row.reason != nullptr) {
        GTEST_SKIP() << "no descriptor is left for the sanitizers";
    }
    std::vector<std::string> args{"--json", "probe"};
    if (row.byDeviceWithLog) {
        // The log is a global option, so it goes in front of everything else.
        args.insert(args.begin(), {"--log", File("production.log").string()});
    }
    for (int number = 11; number < 11 + row.ports; ++number) {
        ASSERT_NO_FATAL_FAILURE(StartGateway(number));
        args.push_back(row.byDeviceWithLog ? Device(number) : Com(number));
    }
    // The limit is set in the forked child after it has closed everything above standard error, so
    // the tool starts with just its three standard streams and the count does not depend on what
    // the test has open.
    const CtlRun run = Ctl(
        args, {.asNobody = false, .stderrPath = "", .openFiles = row.limit, .term = std::nullopt});
    ASSERT_NE(run.exitCode, test::CHILD_CANNOT_DROP);
    const json ports = PortsOf(run);
    // Each port must have a result, so a run that died for want of descriptors, or dropped the
    // ports it had no room for, fails here.
    ASSERT_EQ(ports.size(), static_cast<std::size_t>(row.ports)) << run.out << run.err;
    for (const json& port : ports) {
        SCOPED_TRACE(port["port"].dump());
        if (row.reason == nullptr) {
            EXPECT_EQ(port["result"], "ok") << port["message"];
        } else {
            // The reason must be the lack of descriptors and not "busy", which would send the user
            // looking for a program that does not exist.
            EXPECT_EQ(port["reason"], row.reason);
            EXPECT_NE(port["message"].get<std::string>().find("too many open files"),
                      std::string::npos)
                << port["message"];
        }
    }
}

// Sixteen ports and three standard streams need at least 19 descriptors at once. A soft limit of
// 16 therefore has to be raised, and with a hard limit of 18 some ports must wait for others to
// close. In the last row 4 allows the numbers 0 to 3: the streams take three, the log takes the
// fourth, and opening a port fails.
INSTANTIATE_TEST_SUITE_P(
    Limits, OpenFilesTest,
    ::testing::Values(OpenFilesCase{"LowSoftLimit", {16, 4096}, 16, false, nullptr},
                      OpenFilesCase{"LowHardLimit", {18, 18}, 16, false, nullptr},
                      // Room for every port at once by what a port holds at its peak.
                      OpenFilesCase{"RoomForAllAtOnce", {32, 32}, 16, false, nullptr},
                      OpenFilesCase{"NoneLeft", {4, 4}, 2, true, "no-descriptors"}),
    [](const ::testing::TestParamInfo<OpenFilesCase>& info) {
        return std::string(info.param.name);
    });

TEST_F(CtlTest, ABusyPortNamesTheProgramThatHoldsIt) {
    ASSERT_NO_FATAL_FAILURE(StartGateway(11));
    const test::ChildHoldingDevice holder(Device(11));
    ASSERT_TRUE(holder.Holds());
    const CtlRun run = Ctl({"probe", "COM11"});
    EXPECT_EQ(run.exitCode, EXIT_NOT_OPENED);
    // The holder took the UUCP lock, which is looked at before any search for holders.
    EXPECT_NE(run.out.find("is locked by /"), std::string::npos) << run.out;
    // The words and the process number are looked for apart, because the name between them is that
    // of the running test program.
    EXPECT_NE(run.out.find("(held by "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("[" + std::to_string(holder.Pid()) + "]"), std::string::npos) << run.out;
}

// A terminal program that took no lock is found by the run's one search while the ports are
// probed: its port is not written, the others are. Run as root, the search would look through
// every process of the machine; so, as the program is most often run, the run and the terminal
// program are of a user, whose search looks through its own processes only. Even that search may
// not finish in the few milliseconds an open allows on a loaded machine (the whole suite in
// parallel, under sanitizers), so the run's searches are patient.
TEST_F(CtlTest, APortHeldWithoutALockIsNamedAndNotWritten) {
    for (int number : {11, 12, 13}) {
        ASSERT_NO_FATAL_FAILURE(StartGateway(number));
    }
    test::WriteFile(File("edited.json"), FormatSettingsFile(EditedSettings(), false));
    const bool root = test::IsRoot();
    if (root) {
        // The user reads the file and opens the gateways' devices, all of root, and names the
        // ports by device: a user trusts no runtime folder of root's.
        ::chmod(m_dir.Path().c_str(), 0755);
        ::chmod(File("edited.json").c_str(), 0644);
        for (int number : {11, 12, 13}) {
            ASSERT_EQ(::chmod(Device(number).c_str(), 0666), 0);
        }
    }
    const auto port = [this, root](int number) { return root ? Device(number) : Com(number); };
    // Started as root, the holder must belong to the unprivileged user too: that user's search
    // goes through its own processes, so a holder of root's would not be found.
    const test::ProgramHoldingDevice holder(Device(12), root);
    ASSERT_TRUE(holder.Holds());

    const CtlRun run =
        Ctl({"--json", "write", "-i", File("edited.json").string(), port(11), port(12), port(13)},
            {.asNobody = root,
             .stderrPath = "",
             .openFiles = std::nullopt,
             .term = std::nullopt,
             .patientSearches = true});
    ASSERT_NE(run.exitCode, test::CHILD_CANNOT_DROP);
    EXPECT_EQ(run.exitCode, EXIT_NOT_OPENED) << run.out << run.err;
    const json ports = PortsOf(run);
    ASSERT_EQ(ports.size(), 3u);
    EXPECT_EQ(ports[0]["result"], "ok");
    EXPECT_EQ(ports[1]["result"], "not-opened");
    EXPECT_EQ(ports[1]["reason"], "busy");
    // The holder is found by name and number, here a sleep process that keeps the device open
    // without any lock file.
    EXPECT_NE(ports[1]["message"].get<std::string>().find("(held by sleep [" +
                                                          std::to_string(holder.Pid()) + "])"),
              std::string::npos)
        << ports[1]["message"];
    EXPECT_EQ(ports[2]["result"], "ok");
    EXPECT_EQ(CountExchanges(11, "write"), 1u);
    // Counts the writes instead of asking for an empty log: the search goes on while the ports are
    // probed, so a probe may have reached this gateway before the holder was known. What must not
    // happen is the write.
    EXPECT_EQ(CountExchanges(12, "write"), 0u);
    EXPECT_EQ(CountExchanges(13, "write"), 1u);
}

// Files that must not be sent -----------------------------------------------------------------

struct BadFileCase {
    const char* name;
    // An edit of the well-formed file, written as "old => new": the old text is looked up and
    // replaced by the new one.
    const char* text;  // nullptr: no file at all
    const char* mentions;
};

void PrintTo(const BadFileCase& row, std::ostream* os) {
    *os << row.name;
}

class BadFileTest : public CtlTest, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(BadFileTest, IsRefusedBeforeAnyPortIsOpened) {
    ASSERT_NO_FATAL_FAILURE(StartGateway(11));
    ASSERT_NO_FATAL_FAILURE(StartGateway(12));
    const std::filesystem::path file = File("bad.json");
    // A null edit leaves the file unmade, which is the row for a missing file.
    if (GetParam().text != nullptr) {
        std::string text = FormatSettingsFile(EditedSettings(), false);
        const std::string edit = GetParam().text;
        // Splits the edit at " => ", four characters long. In the row for the unknown field the
        // arrow stands at 11, so the first 11 characters are the old text and the new text starts
        // at 15.
        const std::size_t arrow = edit.find(" => ");
        // Replaces the first place where the old text stands, so a field that both ports have is
        // changed in port A. The old text must occur in the formatted file: if it does not, find
        // gives npos and replace throws, so a row cannot pass on a file that was left unbroken.
        text.replace(text.find(edit.substr(0, arrow)), arrow, edit.substr(arrow + 4));
        test::WriteFile(file, text);
    }
    // Both commands read the file by the same rules, though one takes it as an option and the
    // other as an operand.
    for (const char* command : {"write", "diff"}) {
        SCOPED_TRACE(command);
        const std::vector<std::string> args =
            std::string(command) == "write"
                ? std::vector<std::string>{"write", "-i", file.string(), "COM11", "COM12"}
                : std::vector<std::string>{"diff", file.string(), "COM11"};
        const CtlRun run = Ctl(args);
        EXPECT_EQ(run.exitCode, EXIT_BAD_FILE) << run.out << run.err;
        // The message starts with the program and the path, so that the user knows which file to
        // mend.
        EXPECT_TRUE(run.err.starts_with("oskarenctl: " + file.string() + ": ")) << run.err;
        EXPECT_NE(run.err.find(GetParam().mentions), std::string::npos) << run.err;
    }
    EXPECT_TRUE(Exchanges(11).empty());
    EXPECT_TRUE(Exchanges(12).empty());
}

// Each row breaks one thing. "Syntax" drops the comma behind the direction, "OutOfRange" puts 256,
// one more than a byte can hold, and "MalformedHex" has a G among the digits. The mentions are
// what a user needs to find the place: the field with its port, or the word "line" where the text
// is no JSON.
INSTANTIATE_TEST_SUITE_P(
    Files, BadFileTest,
    ::testing::Values(
        BadFileCase{"Missing", nullptr, "cannot be read"},
        BadFileCase{"Syntax", "\"direction\": \"b-to-a\", => \"direction\": \"b-to-a\" ", "line"},
        BadFileCase{"UnknownField", "\"direction\" => \"directions\"", "directions"},
        BadFileCase{"WrongType", "\"receiveAll\": false => \"receiveAll\": \"no\"", "receiveAll"},
        BadFileCase{"OutOfRange", "\"direction\": \"b-to-a\" => \"direction\": 256", "direction"},
        BadFileCase{"MalformedHex", "\"btr0\": \"18\" => \"btr0\": \"1G\"", "portA.btr0"},
        // A no-break space is no JSON blank; the parser's words quote its first byte, which must
        // show as something other than a blank.
        BadFileCase{"NoBreakSpaceAsABlank", "\"btr0\": \"18\" => \"btr0\":\u00A0\"18\"",
                    ":\\uFFFD'"},
        BadFileCase{"NoBreakSpaceInAText", "\"btr0\": \"18\" => \"btr0\": \"18\u00A0\"",
                    "not \"18\\u00A0\""}),
    [](const ::testing::TestParamInfo<BadFileCase>& info) { return std::string(info.param.name); });

// Every problem of a file at once, in the order of the file, with what cannot be seen escaped and
// the nearest name for an unknown one.
TEST_F(CtlTest, EveryProblemOfAFileIsReportedAtOnceInFileOrder) {
    ASSERT_NO_FATAL_FAILURE(StartGateway(11));
    std::string text = FormatSettingsFile(EditedSettings(), false);
    // Changes the first match of a piece of text. The three edits touch different places and so do
    // not depend on their order, which is on purpose not the order of the file.
    const auto edit = [&text](const std::string& from, const std::string& to) {
        text.replace(text.find(from), from.size(), to);
    };
    edit("\"btr1\": \"1C\"", "\"btr1\": \"1C\u00A0\"");  // a no-break space behind the digits
    edit("\"baud\"", "\"buad\"");                        // port A's, the first
    edit("\"direction\": \"b-to-a\"", "\"direction\": 300");
    test::WriteFile(File("bad.json"), text);

    const CtlRun run = Ctl({"write", "-i", File("bad.json").string(), "COM11"});
    EXPECT_EQ(run.exitCode, EXIT_BAD_FILE);
    const std::string start = "oskarenctl: " + File("bad.json").string() + ": ";
    std::istringstream lines(run.err);
    std::vector<std::string> got;
    for (std::string line; std::getline(lines, line);) {
        got.push_back(line);
    }
    // Three edits give four problems: the misspelt "buad" is an unknown field and also leaves
    // "baud" missing.
    ASSERT_EQ(got.size(), 4u) << run.err;
    // Direction was edited last but stands first in the file, so it is reported first. The missing
    // field has no place of its own in the text and comes after the problems found in port A.
    EXPECT_TRUE(got[0].starts_with(start + "direction: 300 is out of range")) << got[0];
    EXPECT_TRUE(got[1].starts_with(start + "portA.buad: unknown field; did you mean \"baud\"?"))
        << got[1];
    EXPECT_TRUE(got[2].starts_with(start + "portA.btr1: expected one group")) << got[2];
    EXPECT_TRUE(got[2].ends_with("not \"1C\\u00A0\"")) << got[2];
    EXPECT_TRUE(got[3].starts_with(start + "portA.baud: missing")) << got[3];
    EXPECT_TRUE(Exchanges(11).empty());

    // The document must list the same four problems in the same order, each with its place as a
    // value of its own, so that a program need not take the sentences apart.
    const json problems = Ctl({"--json", "write", "-i", File("bad.json").string(), "COM11"})
                              .Json()["error"]["problems"];
    ASSERT_EQ(problems.size(), 4u);
    EXPECT_EQ(problems[2]["where"], "portA.btr1");
}

// The command line ----------------------------------------------------------------------------

TEST_F(CtlTest, PortsListsVirtualGatewaysWithTheirDevices) {
    ASSERT_NO_FATAL_FAILURE(StartGateway(11));
    const CtlRun run = Ctl({"--json", "ports"});
    ASSERT_EQ(run.exitCode, EXIT_ALL_OK) << run.err;
    bool found = false;
    // Searches for COM11 instead of indexing, as the machine's own ports can be in the list as
    // well.
    for (const json& port : PortsOf(run)) {
        if (port["port"] == "COM11") {
            found = true;
            EXPECT_EQ(port["device"], Device(11));
            EXPECT_EQ(port["virtual"], true);
            EXPECT_EQ(port["product"], "virtual gateway");
        }
    }
    EXPECT_TRUE(found) << run.out;
    const CtlRun text = Ctl({"ports"});
    // The text form puts tabs between its fields, so a script can cut it; the check fixes the
    // order of name, device and kind.
    EXPECT_NE(text.out.find("COM11\t" + Device(11) + "\tvirtual"), std::string::npos) << text.out;
}

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    const char* outMentions;
    const char* errMentions;
};

void PrintTo(const UsageCase& row, std::ostream* os) {
    *os << row.name;
}

// Needs no gateways and so does without the CtlTest fixture.
class UsageTest : public ::testing::TestWithParam<UsageCase> {};

TEST_P(UsageTest, ExitsAsDocumented) {
    const test::TempDir dir;
    // No private runtime folder is passed, so the tool looks at the real machine. The rows that
    // name a COM port end at the command line with a usage error, before a port of the machine
    // could be opened.
    const CtlRun run = test::RunCtl(GetParam().args, dir.Path());
    EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.out << run.err;
    EXPECT_NE(run.out.find(GetParam().outMentions), std::string::npos) << run.out;
    EXPECT_NE(run.err.find(GetParam().errMentions), std::string::npos) << run.err;
}

// "wirte" is close enough to "write" for a hint, while "flash" is close to nothing; the newline
// right behind that name shows that no hint follows. In the row with a global value, the path
// behind --trace must not be taken for the command, and the misspelt command is reported before
// the trace file, which could not be made, is tried.
INSTANTIATE_TEST_SUITE_P(
    Args, UsageTest,
    ::testing::Values(
        UsageCase{"Help", {"--help"}, EXIT_ALL_OK, "clone", ""},
        UsageCase{
            "HelpNamesExitCodes", {"--help"}, EXIT_ALL_OK, "4  a port could not be opened", ""},
        UsageCase{"WriteHelp", {"write", "--help"}, EXIT_ALL_OK, "--if-different", ""},
        UsageCase{"Version", {"--version"}, EXIT_ALL_OK, "oskarenctl " OSKAREN_PROJECT_VERSION, ""},
        UsageCase{"NoCommand", {}, EXIT_USAGE, "", "Try 'oskarenctl --help'"},
        UsageCase{"UnknownCommand",
                  {"wirte", "COM1"},
                  EXIT_USAGE,
                  "",
                  "oskarenctl: unknown command \"wirte\"; did you mean \"write\"?\n"},
        UsageCase{"UnknownCommandBehindAGlobalValue",
                  {"--trace", "/nonexistent/trace.jsonl", "--json", "wirte"},
                  EXIT_USAGE,
                  "",
                  "unknown command \"wirte\"; did you mean \"write\"?"},
        UsageCase{"UnknownCommandFarOff",
                  {"flash", "COM1"},
                  EXIT_USAGE,
                  "",
                  "unknown command \"flash\"\n"},
        UsageCase{"UnknownCommandAsJson",
                  {"--json", "wirte", "COM1"},
                  EXIT_USAGE,
                  "\"kind\": \"usage\"",
                  "did you mean"},
        UsageCase{"HelpCommand", {"help", "write"}, EXIT_ALL_OK, "-i,--input FILE", ""},
        UsageCase{"HelpCommandShowsGlobals",
                  {"help", "probe"},
                  EXIT_ALL_OK,
                  "Global options (before or after the command):\n",
                  ""},
        UsageCase{"HelpCommandShowsExits",
                  {"diff", "--help"},
                  EXIT_ALL_OK,
                  "4  a port could not be opened",
                  ""},
        UsageCase{"HelpUnknownCommand", {"help", "wirte"}, EXIT_USAGE, "", "did you mean"},
        UsageCase{"ShortVersion", {"-V"}, EXIT_ALL_OK, "oskarenctl " OSKAREN_PROJECT_VERSION, ""},
        UsageCase{"NotAPortName",
                  {"probe", "ttyUSB0"},
                  EXIT_USAGE,
                  "",
                  "ttyUSB0 is neither a COM name (COM1, COM2, ...) nor a device path"},
        UsageCase{"COM0", {"probe", "COM0"}, EXIT_USAGE, "", "COM0 is neither a COM name"},
        UsageCase{"ProbeWithoutPort", {"probe"}, EXIT_USAGE, "", "PORT"},
        UsageCase{"WriteWithoutFile", {"write", "COM1"}, EXIT_USAGE, "", "--input"},
        UsageCase{"ReadTwoPorts",
                  {"read", "COM1", "COM2", "COM3"},
                  EXIT_USAGE,
                  "",
                  "oskarenctl: read takes one port, not also COM2 COM3\n"},
        UsageCase{"UnknownOption", {"probe", "--fast", "COM1"}, EXIT_USAGE, "", "--fast"},
        UsageCase{"DefaultsToAFolderThatIsNot",
                  {"defaults", "-o", "/nonexistent/defaults.json"},
                  EXIT_OUTPUT_FAILED,
                  "",
                  "cannot write /nonexistent/defaults.json"}),
    [](const ::testing::TestParamInfo<UsageCase>& info) { return std::string(info.param.name); });

// Help reads as text for people: none of the parser's raw markers.
TEST(CtlHelpTest, ShowsNoParserMarkers) {
    const test::TempDir dir;
    for (const char* command : {"ports", "probe", "self-test", "read", "write", "diff", "clone",
                                "defaults", "btr", "filter"}) {
        SCOPED_TRACE(command);
        const CtlRun run = RunCtl({"help", command}, dir.Path());
        EXPECT_EQ(run.exitCode, EXIT_ALL_OK);
        // The search minds upper and lower case, so the word "text" in a sentence does not count
        // as the marker.
        for (const char* marker : {"REQUIRED", "TEXT", "{false}", "{true}"}) {
            EXPECT_EQ(run.out.find(marker), std::string::npos) << marker << " in " << run.out;
        }
    }
}

// A COM name is taken in any case; one that names nothing says which names there are.
TEST_F(CtlTest, PortNamesAreTakenAsTheUserWritesThem) {
    ASSERT_NO_FATAL_FAILURE(StartGateway(11));
    ASSERT_NO_FATAL_FAILURE(StartGateway(12));
    const CtlRun run = Ctl({"--json", "probe", "com11", "Com12", "COM100"});
    EXPECT_EQ(run.exitCode, EXIT_NOT_OPENED) << run.err;
    const json ports = PortsOf(run);
    ASSERT_EQ(ports.size(), 3u);
    // The result gives the name in its usual capitals, not as it was typed, so reports and logs
    // use one spelling for a port.
    EXPECT_EQ(ports[0]["port"], "COM11");
    EXPECT_EQ(ports[0]["result"], "ok");
    EXPECT_EQ(ports[1]["port"], "COM12");
    EXPECT_EQ(ports[1]["result"], "ok");
    EXPECT_EQ(ports[2]["reason"], "missing");
    EXPECT_NE(ports[2]["message"].get<std::string>().find("the ports now are COM11, COM12"),
              std::string::npos)
        << ports[2]["message"];
    // A word that is neither a COM name nor a path is a usage error and stops the whole run, COM11
    // included. COM100 above is a proper name that leads nowhere, so it fails alone and the others
    // are still probed.
    const CtlRun unknown = Ctl({"probe", "COM11", "gateway"});
    EXPECT_EQ(unknown.exitCode, EXIT_USAGE);
    EXPECT_NE(unknown.err.find("the ports now are COM11, COM12"), std::string::npos) << unknown.err;
    // The one probe is from the first run.
    EXPECT_EQ(CountExchanges(11, "probe"), 1u) << "a usage error opens nothing";
}

// diff takes many ports at once, and every command on ports ends with its summary; -q leaves out
// the ports that passed and nothing else.
TEST_F(CtlTest, DiffChecksManyPortsAndEachRunEndsWithItsSummary) {
    for (int number : {11, 12, 13}) {
        ASSERT_NO_FATAL_FAILURE(StartGateway(number));
    }
    test::WriteFile(File("edited.json"), FormatSettingsFile(EditedSettings(), false));
    // Lets the port in the middle match the file, so that a passing port stands between two that
    // differ.
    ASSERT_EQ(Ctl({"write", "-i", File("edited.json").string(), "COM12"}).exitCode, EXIT_ALL_OK);

    const CtlRun diff = Ctl({"diff", File("edited.json").string(), "COM11", "COM12", "COM13"});
    EXPECT_EQ(diff.exitCode, EXIT_DIFFERENT) << diff.err;
    // Compares the places of the ports in the text: they are told in the order of the command
    // line, not as they finish.
    const std::size_t first = diff.out.find("COM11 (");
    const std::size_t second =
        diff.out.find("COM12 (" + Device(12) + "): the gateway holds the file's settings\n");
    const std::size_t third = diff.out.find("COM13 (");
    EXPECT_TRUE(first < second && second < third) << diff.out;
    // The summary is the last line, with the two ports that differ counted as failed.
    EXPECT_TRUE(diff.out.ends_with("\n1 passed, 2 failed\n")) << diff.out;
    EXPECT_EQ(CountExchanges(13, "read"), 1u);

    // With -q the line of COM12 is gone, but the summary still counts it as passed, so the numbers
    // keep adding up to the ports that were named.
    const CtlRun quiet = Ctl({"-q", "diff", File("edited.json").string(), "COM11", "COM12"});
    EXPECT_EQ(quiet.exitCode, EXIT_DIFFERENT);
    EXPECT_EQ(quiet.out.find("COM12"), std::string::npos) << quiet.out;
    EXPECT_NE(quiet.out.find("COM11 (" + Device(11) + "): "), std::string::npos) << quiet.out;
    EXPECT_TRUE(quiet.out.ends_with("1 passed, 1 failed\n")) << quiet.out;

    const CtlRun probed = Ctl({"probe", "COM11"});
    EXPECT_TRUE(probed.out.ends_with("): the gateway answered\n1 passed, 0 failed\n"))
        << probed.out;
}

// Every --json run prints one document of one shape, whether it worked on ports or stopped at
// the command line, the settings file or the log.
struct DocumentCase {
    const char* name;
    // "FILE" stands for a settings file, "BAD" for a broken one, "NOLOG" for a file in no folder
    std::vector<std::string> args;
    int exitCode;
    const char* errorKind;  // nullptr: no error object
    std::size_t ports;      // ANY_PORTS: the machine's own ports are listed too
};

// A value no real count can reach, so it cannot be mistaken for an expected number of ports.
constexpr std::size_t ANY_PORTS = SIZE_MAX;

void PrintTo(const DocumentCase& row, std::ostream* os) {
    *os << row.name;
}

class DocumentTest : public CtlTest, public ::testing::WithParamInterface<DocumentCase> {};

TEST_P(DocumentTest, HasOneShape) {
    ASSERT_NO_FATAL_FAILURE(StartGateway(11));
    test::WriteFile(File("good.json"), FormatSettingsFile(EditedSettings(), false));
    // An object that is opened and not closed, so the parser fails at the end of the text.
    test::WriteFile(File("bad.json"), "{");
    std::vector<std::string> args{"--json"};
    for (const std::string& word : GetParam().args) {
        // The table is built before any test has its temporary folder, so its rows hold
        // placeholder words, which are turned into real paths here.
        args.push_back(word == "FILE"    ? File("good.json").string()
                       : word == "BAD"   ? File("bad.json").string()
                       : word == "NOLOG" ? (File("no") / "such.log").string()
                                         : word);
    }
    const CtlRun run = Ctl(args);
    EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.out << run.err;
    // In the order printed.
    const nlohmann::ordered_json document = nlohmann::ordered_json::parse(run.out, nullptr, false);
    ASSERT_TRUE(document.is_object()) << run.out;
    // Collects the keys as they were printed. That is why the text is parsed as ordered_json; the
    // plain json type would sort them by name.
    std::vector<std::string> keys;
    for (const auto& [key, value] : document.items()) {
        keys.push_back(key);
    }
    // Guards the slice of the first six keys below, which would run past the end of a shorter
    // list.
    ASSERT_GE(keys.size(), 6u) << run.out;
    // The first six keys and their order are the same for every outcome. What follows depends on
    // the command and the result, so it is not fixed here.
    EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 6),
              (std::vector<std::string>{"formatVersion", "tool", "version", "command", "exitCode",
                                        "ports"}));
    EXPECT_EQ(document["formatVersion"], 1);
    EXPECT_EQ(document["version"], OSKAREN_PROJECT_VERSION);
    // The document repeats the exit status of the process, so a program that keeps just the output
    // still knows how the run ended.
    EXPECT_EQ(document["exitCode"], GetParam().exitCode);
    if (GetParam().ports == ANY_PORTS) {
        EXPECT_GE(document["ports"].size(), 1u);
    } else {
        EXPECT_EQ(document["ports"].size(), GetParam().ports);
    }
    // A run that stopped early has an error object, and one that did its work must not have the
    // key at all, so its mere presence tells the two apart.
    if (GetParam().errorKind == nullptr) {
        EXPECT_FALSE(document.contains("error")) << run.out;
    } else {
        EXPECT_EQ(document["error"]["kind"], GetParam().errorKind) << run.out;
        EXPECT_FALSE(document["error"]["message"].get<std::string>().empty());
    }
}

// The rows with an error expect no ports: each of these runs stops at the command line, the file
// or the log before it works on any. Defaults and filter make succeed with none, as they use no
// port. In the row that names a device twice, the two spellings differ in case only.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, DocumentTest,
    ::testing::Values(
        DocumentCase{"Probe", {"probe", "COM11"}, EXIT_ALL_OK, nullptr, 1},
        DocumentCase{"Write", {"write", "-i", "FILE", "COM11"}, EXIT_ALL_OK, nullptr, 1},
        DocumentCase{"Ports", {"ports"}, EXIT_ALL_OK, nullptr, ANY_PORTS},
        DocumentCase{"Defaults", {"defaults"}, EXIT_ALL_OK, nullptr, 0},
        DocumentCase{"FilterMake", {"filter", "make", "--ids", "0x123"}, EXIT_ALL_OK, nullptr, 0},
        DocumentCase{"UnknownCommand", {"wirte"}, EXIT_USAGE, "usage", 0},
        DocumentCase{"BtrWithoutPair", {"btr", "3"}, EXIT_USAGE, "usage", 0},
        DocumentCase{"MissingOperand", {"probe"}, EXIT_USAGE, "usage", 0},
        DocumentCase{"SameDeviceTwice", {"probe", "COM11", "com11"}, EXIT_USAGE, "usage", 0},
        DocumentCase{"StationInTwoForms",
                     {"station", "-i", "FILE", "--json-lines", "COM11"},
                     EXIT_USAGE,
                     "usage",
                     0},
        DocumentCase{"BrokenFile", {"write", "-i", "BAD", "COM11"}, EXIT_BAD_FILE, "file", 0},
        DocumentCase{
            "LogNotOpened", {"--log", "NOLOG", "probe", "COM11"}, EXIT_OUTPUT_FAILED, "log", 0},
        DocumentCase{"TraceNotOpened",
                     {"--trace", "NOLOG", "probe", "COM11"},
                     EXIT_OUTPUT_FAILED,
                     "trace",
                     0}),
    [](const ::testing::TestParamInfo<DocumentCase>& info) {
        return std::string(info.param.name);
    });

TEST_F(CtlTest, ALogThatCannotBeOpenedStopsTheRunBeforeAnyPort) {
    ASSERT_NO_FATAL_FAILURE(StartGateway(11));
    // The folders above the log do not exist and are not made by the tool, so opening the log
    // fails. An unrecorded run is refused rather than carried out.
    const CtlRun run =
        Ctl({"--log", (m_dir.Path() / "no" / "such" / "log").string(), "probe", "COM11"});
    EXPECT_EQ(run.exitCode, EXIT_OUTPUT_FAILED);
    EXPECT_NE(run.err.find("cannot open the log"), std::string::npos) << run.err;
    EXPECT_TRUE(Exchanges(11).empty());
}

// On a terminal, each port keeps a progress line on standard error, as long as every port's line
// fits and the terminal takes cursor codes; else one line counts the ports. A port that failed
// never reads "done".
struct ProgressCase {
    const char* name;
    // The height given to the terminal, which is what decides between a line for each port and a
    // single counting line.
    unsigned short rows;
    const char* term;
    int ports;  // the last one never answers
    // Pieces of text that must appear somewhere in everything the terminal was sent. They are
    // looked for one by one, so their order is not checked.
    std::vector<std::string> shows;
    bool cursorCodes;
};

void PrintTo(const ProgressCase& row, std::ostream* os) {
    *os << row.name;
}

class ProgressTest : public CtlTest, public ::testing::WithParamInterface<ProgressCase> {};

TEST_P(ProgressTest, FitsTheTerminal) {
    const ProgressCase& row = GetParam();
    std::vector<std::string> args{"probe"};
    for (int number = 11; number < 11 + row.ports; ++number) {
        // The ports are numbered from 11, so with 4 ports the last is 14, which is 10 + 4. That
        // one gets --silent and is the one that must be shown as failed.
        const bool last = number == 10 + row.ports;
        ASSERT_NO_FATAL_FAILURE(StartGateway(
            number, last ? std::vector<std::string>{"--silent"} : std::vector<std::string>{}));
        args.push_back(Com(number));
    }
    std::string error;
    platform::PseudoTerminal terminal = platform::PseudoTerminal::Open(&error);
    ASSERT_TRUE(terminal.IsOpen()) << error;
    // Rows first, then columns. The size is set before the tool starts, so it is in place when the
    // tool asks the terminal for it.
    const winsize size{row.rows, 80, 0, 0};
    ASSERT_EQ(::ioctl(terminal.Master(), TIOCSWINSZ, &size), 0);
    test::CtlRunOptions how;
    how.stderrPath = terminal.SlavePath();
    how.term = row.term;
    const CtlRun run = Ctl(args, how);
    // The silent port makes the run fail, which is expected; any other status would mean that the
    // output below is not that of this case.
    ASSERT_EQ(run.exitCode, EXIT_GATEWAY_FAILED) << run.out;
    // Reads from the master side what the tool wrote while it ran. Nothing reads before the run is
    // over, so the output of a case has to fit into the terminal's buffer.
    const test::Bytes shown = test::ReadStray(terminal.Master());
    const std::string text(shown.begin(), shown.end());
    for (const std::string& line : row.shows) {
        EXPECT_NE(text.find(line), std::string::npos) << line << " in " << text;
    }
    const std::string failed = Com(10 + row.ports);
    EXPECT_EQ(text.find(failed + ": done"), std::string::npos) << text;
    // ESC and a bracket begin a cursor code. Comparing the two truth values checks both ways:
    // codes must be there for the case that wants them and must be absent for the others.
    EXPECT_EQ(text.find("\033[") != std::string::npos, row.cursorCodes) << text;
    // Standard output goes to a file here, so whatever the terminal on standard error can do must
    // not put codes into it.
    EXPECT_EQ(run.out.find("\033["), std::string::npos) << "standard output stays clean";
}

// A trace on standard error takes the terminal: progress lines would break its JSON lines.
TEST_F(CtlTest, ATraceOnStandardErrorLeavesOutTheProgress) {
    ASSERT_NO_FATAL_FAILURE(StartGateway(11));
    std::string error;
    platform::PseudoTerminal terminal = platform::PseudoTerminal::Open(&error);
    ASSERT_TRUE(terminal.IsOpen()) << error;
    const winsize size{24, 80, 0, 0};
    ASSERT_EQ(::ioctl(terminal.Master(), TIOCSWINSZ, &size), 0);
    test::CtlRunOptions how;
    // Gives the trace a real terminal that takes cursor codes and has rows to spare, the very
    // conditions under which progress would be shown.
    how.stderrPath = terminal.SlavePath();
    how.term = "xterm";
    const CtlRun run = Ctl({"--trace", "-", "probe", "COM11"}, how);
    ASSERT_EQ(run.exitCode, EXIT_ALL_OK) << run.out;
    const test::Bytes shown = test::ReadStray(terminal.Master());
    std::istringstream lines(std::string(shown.begin(), shown.end()));
    std::size_t count = 0;
    // Counts in the loop's own step, so each line is numbered from 0 while it is checked and the
    // total is left over for the check at the end.
    for (std::string line; std::getline(lines, line); ++count) {
        // The terminal ends its lines in CR LF.
        if (line.ends_with("\r")) {
            line.pop_back();
        }
        // Parses without exceptions: a line broken by progress text gives a discarded value, which
        // is no object, and the check below then fails before it looks up a key.
        const json parsed = json::parse(line, nullptr, false);
        // The trace's run-start line, then the probe.
        EXPECT_TRUE(parsed.is_object() &&
                    (count == 0 ? parsed["kind"] == "run-start" : parsed["exchange"] == "probe"))
            << line;
    }
    // Exactly two lines, the start of the run and the one probe. A progress line would raise the
    // count even if it happened to stand apart from the JSON.
    EXPECT_EQ(count, 2u) << std::string(shown.begin(), shown.end());
}

// Two ports fit into 24 rows and get a line each, while four ports do not fit into 3 and share one
// counting line. That line begins with a carriage return, so each update overwrites the one
// before, and the last ends with a newline. The "dumb" terminal has rows enough but takes no
// cursor codes, so it gets the counting line too.
INSTANTIATE_TEST_SUITE_P(
    Terminals, ProgressTest,
    ::testing::Values(
        ProgressCase{"LinesThatFit",
                     24,
                     "xterm",
                     2,
                     {"COM11: waiting", "COM12: waiting", "COM11: probing", "COM12: probing",
                      "COM11: done", "COM12: failed (no-answer)"},
                     true},
        ProgressCase{"MorePortsThanRows",
                     3,
                     "xterm",
                     4,
                     {"\r0 of 4 ports finished, 0 failed", "\r4 of 4 ports finished, 1 failed\n"},
                     false},
        ProgressCase{"DumbTerminal", 24, "dumb", 2, {"\r2 of 2 ports finished, 1 failed\n"}, false},
        ProgressCase{"NoTerm", 24, "", 2, {"2 of 2 ports finished"}, false}),
    [](const ::testing::TestParamInfo<ProgressCase>& info) {
        return std::string(info.param.name);
    });

}  // namespace
}  // namespace oskaren::ctl
