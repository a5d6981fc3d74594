// The simulated starter's fault history and status words, given on the command line or in its
// control file, seen from an independent libmodbus master.

#include "starter_sim_clients.h"

#include <QProcess>

#include <gtest/gtest.h>


using kln2::test::LibmodbusClient;
using kln2::test::StarterSim;

namespace {

// Nine words from here hold the fault history as three records of three words each, which is why
// every history read below asks for 9.
constexpr int kFirstFaultRegister = 1085;
constexpr int kFaultCodeRegister = 2014;  // then relays, LED status, key value, starter state, jog, ramp, system state

// Reads the eight status words in one request. A failed read is recorded as a non-fatal failure
// with its error text, and whatever words came back are returned, so callers check the size before
// indexing.
std::vector<uint16_t> statusWords(LibmodbusClient &client) {
    const auto r = client.read(kFaultCodeRegister, 8);
    EXPECT_TRUE(r.ok) << r.error;
    return r.words;
}

// Records in --fault-history are separated by ';' and their three numbers by ','. The all-zero
// third record fills the last three history registers.
TEST(StarterSimStatus, CommandLineGivesTheFaultHistoryAndStatusWords) {
    StarterSim::Setup setup;
    setup.nodes = {1, 2};
    setup.options = {"--fault-history", "5,1515,229;15,1111,431;0,0,0", "--fault-code", "7", "--relays", "5",
                     "--led-status", "170", "--starter-state", "2", "--system-state", "65"};
    StarterSim sim(setup);
    ASSERT_TRUE(sim.start()) << sim.errorText().toStdString();
    // Both nodes were started with the same options, so each must answer with the same history and
    // words.
    for (int node : {1, 2}) {
        SCOPED_TRACE(node);
        LibmodbusClient client(sim, node);
        ASSERT_TRUE(client.connected());
        const auto history = client.read(kFirstFaultRegister, 9);
        ASSERT_TRUE(history.ok);
        EXPECT_EQ(history.words, (std::vector<uint16_t>{5, 1515, 229, 15, 1111, 431, 0, 0, 0}));
        const auto words = statusWords(client);
        // This is a fatal check because a failed read in statusWords may return fewer words, and
        // the indexing below would then run past the end.
        ASSERT_EQ(words.size(), 8u);
        EXPECT_EQ(words[0], 7);    // fault code
        // 5 is binary 101: bits 0 and 2 set.
        EXPECT_EQ(words[1], 5);    // relays 1 and 3
        EXPECT_EQ(words[2], 170);  // LED flags
        EXPECT_EQ(words[4], 2);    // wait to run
        EXPECT_EQ(words[7], 65);   // system state
    }
}

// Control entries name their node, so pinning words on node 17 must leave node 3 alone. A value of
// -1 hands a word back to the simulation.
TEST(StarterSimStatus, ControlFileChangesAndReleasesThemPerNode) {
    StarterSim::Setup setup;
    setup.nodes = {3, 17};
    StarterSim sim(setup);
    ASSERT_TRUE(sim.start()) << sim.errorText().toStdString();
    LibmodbusClient client(sim, 17);
    ASSERT_TRUE(client.connected());
    // This baseline serves twice: it is the unpinned state of node 17, and node 3 is later
    // expected to match it.
    const auto before = statusWords(client);
    ASSERT_EQ(before.size(), 8u);
    EXPECT_EQ(before[0], 255);  // no active fault out of the box

    // Only one history record is given, so the other two records read back as zeros.
    sim.setControl({StarterSim::faultHistory({{58, 2359, 1231}}, 17), StarterSim::statusWord("led-status", 0, 17),
                    StarterSim::statusWord("fault-code", 60, 17), StarterSim::statusWord("starter-state", 4, 17),
                    StarterSim::statusWord("system-state", 7, 17), StarterSim::statusWord("relays", 2, 17)});
    // The control file is read before the next request.
    const auto history = client.read(kFirstFaultRegister, 9);
    ASSERT_TRUE(history.ok);
    EXPECT_EQ(history.words, (std::vector<uint16_t>{58, 2359, 1231, 0, 0, 0, 0, 0, 0}));
    auto words = statusWords(client);
    // Key value, jog and ramp (words 3, 5 and 6) were not in the control file and keep their
    // earlier values.
    EXPECT_EQ(words, (std::vector<uint16_t>{60, 2, 0, before[3], 4, before[5], before[6], 7}));

    // Node 3 kept the simulation's own words and its default history.
    client.setNode(3);
    EXPECT_EQ(statusWords(client), before);
    // Only the first history word is compared: node 3's default history must not begin with node
    // 17's pinned fault.
    EXPECT_NE(client.read(kFirstFaultRegister, 1).words, (std::vector<uint16_t>{58}));

    client.setNode(17);
    // Fault code is not listed here, yet it stays at 60. A later control file that names only some
    // words therefore leaves the words pinned before still pinned.
    sim.setControl({StarterSim::statusWord("led-status", -1, 17), StarterSim::statusWord("starter-state", -1, 17)});
    words = statusWords(client);
    EXPECT_EQ(words[2], before[2]);
    // Released, the starter state reads 0 from the simulation.
    EXPECT_EQ(words[4], 0);
    EXPECT_EQ(words[0], 60);  // still pinned
}

TEST(StarterSimStatus, MistakesInTheStatusOptionsEndWithAReason) {
    // The four fault-history cases are a record of two numbers, four records, a value above 65535
    // and a trailing comma. All four give the same reason.
    const struct {
        QStringList args;
        const char *reason;
    } cases[] = {
        {{"--fault-history", "5,1515"}, "fault-history takes one to three records"},
        {{"--fault-history", "1,2,3;4,5,6;7,8,9;1,2,3"}, "fault-history takes one to three records"},
        {{"--fault-history", "1,2,70000"}, "fault-history takes one to three records"},
        {{"--fault-history", "1,2,3,"}, "fault-history takes one to three records"},
        {{"--led-status", "256x"}, "--led-status takes a word"},
        {{"--relays", "-1"}, "--relays takes a word"},
        {{"--system-state", "65536"}, "--system-state takes a word"},
        {{"--fault", "led-status"}, "led-status takes a VALUE"},
        {{"--fault", "fault-code 3 times 2"}, "fault-code takes no count"},
    };
    for (const auto &c : cases) {
        QProcess p;
        // The same --tcp 0 prefix goes with every case, so only the option under test differs.
        p.start(StarterSim::executablePath(), QStringList{"--tcp", "0"} + c.args);
        // This is false when the process is still running after 15 s.
        ASSERT_TRUE(p.waitForFinished(15000));
        EXPECT_EQ(p.exitCode(), 2) << c.args.join(' ').toStdString();
        // The reason only has to appear somewhere in standard error.
        EXPECT_TRUE(p.readAllStandardError().contains(c.reason)) << c.reason;
    }
}

}  // namespace
