// The polling channels: grouping by starter, the signal groups a leader reads, and the sweep
// read against the simulated starter (one status read per starter and sweep, each channel
// with its own starter's value, scaling per channel).

#include "comm/drivelink.h"
#include "foundation/fixedpoint.h"
#include "monitor/signalchannel.h"

#include "comm/driveservices_peers.h"
#include "drivemodel/parametervalues.h"

#include <vector>

namespace kln2 {
namespace {

using test::StarterSim;

// Signal slots of the 4.01 table: 1 "NOT USED", 2..19 group 1, 20..21 group 2.
constexpr int kNotUsed = 1;
// In the sweep tests below, phase A's value comes from register 2000 and phase B's from 2001.
constexpr int kPhaseA = 2;
constexpr int kPhaseB = 3;
constexpr int kRelay1 = 16;
constexpr int kStarterStates = 20;
constexpr int kSystemState = 21;

// One channel as a test gives it: a node address and a signal slot, with -1 standing for an empty
// selector.
struct ChannelSpec {
    int node;
    int slot;
};
// group is the number of the channel whose reads this one shares, and mask holds the blocks that
// channel reads: 2 for group 1, 4 for group 2, 6 for both, and 0 for a channel that leads nothing.
struct ChannelExpect {
    bool active;
    int group;
    int mask;
};
struct GroupingCase {
    const char *name;
    std::vector<ChannelSpec> channels;
    std::vector<ChannelExpect> expected;
};

class ChannelGrouping : public test::IsolatedTest {
protected:
    void SetUp() override { test::startModelFor(18, 14); }
};

TEST_F(ChannelGrouping, LeadersCarryTheGroupsOfTheirStarter) {
    // In the third case, channel 1 is NOT USED and inactive, so channel 2 leads node 1 and carries
    // channel 3's group 1 besides its own group 2, giving mask 6. In the last case, node 9's NOT
    // USED channel is inactive, so channel 6 leads node 9 alone with mask 2.
    const GroupingCase cases[] = {
        {"four meters on one starter, all group 1",
         {{1, kPhaseA}, {1, kPhaseB}, {1, kRelay1}, {1, 6}},
         {{true, 1, 2}, {true, 1, 0}, {true, 1, 0}, {true, 1, 0}}},
        {"meters 1, 3 on node 5 and 2, 4 on node 7, mixed groups",
         {{5, kPhaseA}, {7, kStarterStates}, {5, kSystemState}, {7, kPhaseB}},
         {{true, 1, 6}, {true, 2, 6}, {true, 1, 0}, {true, 2, 0}}},
        {"NOT USED first: the next channel of the starter leads",
         {{1, kNotUsed}, {1, kStarterStates}, {1, kPhaseA}, {1, kNotUsed}},
         {{false, 1, 0}, {true, 2, 6}, {true, 2, 0}, {false, 4, 0}}},
        // An inactive channel keeps its own groups, which nothing reads.
        {"node 0 and an empty selector are inactive and lead themselves",
         {{0, kPhaseA}, {3, -1}, {3, kPhaseB}, {0, kStarterStates}},
         {{false, 1, 2}, {false, 2, 0}, {true, 3, 2}, {false, 4, 4}}},
        {"addresses above 255 group like any other",
         {{300, kPhaseA}, {300, kStarterStates}, {44, kPhaseB}, {300, kPhaseB}},
         {{true, 1, 6}, {true, 1, 0}, {true, 3, 2}, {true, 1, 0}}},
        {"six channels over three starters",
         {{2, kStarterStates}, {4, kPhaseA}, {2, kStarterStates}, {9, kNotUsed}, {4, kSystemState}, {9, kPhaseB}},
         {{true, 1, 4}, {true, 2, 6}, {true, 1, 0}, {false, 4, 0}, {true, 2, 0}, {true, 6, 2}}},
    };
    for (const GroupingCase &c : cases) {
        std::vector<SignalChannel> channels(c.channels.size());
        // Leftovers of an earlier run must not survive the set-up.
        for (SignalChannel &k : channels) {
            k.blockMask = 0xFF;
            k.value = 99;
        }
        for (size_t i = 0; i < c.channels.size(); ++i)
            setupSignalChannel(programState(), channels, int(i + 1), quint16(c.channels[i].node), c.channels[i].slot);
        for (size_t i = 0; i < c.expected.size(); ++i) {
            SCOPED_TRACE(testing::Message() << c.name << ", channel " << i + 1);
            EXPECT_EQ(channels[i].active, c.expected[i].active);
            EXPECT_EQ(int(channels[i].group), c.expected[i].group);
            EXPECT_EQ(int(channels[i].blockMask), c.expected[i].mask);
            // The value is cleared to 0 for every channel, active or not.
            EXPECT_EQ(channels[i].value, 0);
            EXPECT_EQ(int(channels[i].node), c.channels[i].node);
            EXPECT_EQ(channels[i].signalSlot, c.channels[i].slot);
        }
    }
}

// Channel numbers are 1-based and run up to the vector's size. Every call ignores 0, 5 and -1, and
// the read reports false.
TEST_F(ChannelGrouping, OutOfRangeChannelNumbersChangeNothing) {
    std::vector<SignalChannel> channels(4);
    setupSignalChannel(programState(), channels, 1, 1, kPhaseA);
    // A copy to compare with after the calls.
    const std::vector<SignalChannel> before = channels;
    DriveLink link;
    for (int n : {0, 5, -1}) {
        setupSignalChannel(programState(), channels, n, 1, kStarterStates);
        assignNodeGroup(channels, n);
        findSignalBlocks(programState(), channels, n);
        SweepNodeSet set;
        EXPECT_FALSE(readNodeSignals(programState(), link, channels, n, set, nullptr)) << n;
    }
    for (size_t i = 0; i < channels.size(); ++i) {
        EXPECT_EQ(channels[i].blockMask, before[i].blockMask) << i;
        EXPECT_EQ(channels[i].group, before[i].group) << i;
        EXPECT_EQ(channels[i].active, before[i].active) << i;
    }
}

// The address is taken only from "Node " followed by three digits, with any text after them
// allowed; fewer digits, a sign, hex or another prefix give 0. Formatting pads to three digits, so
// 7 becomes Node 007 and reads back as 7.
TEST(NodeSelectorText, AddressFromTheEntryAndBack) {
    const struct {
        QString text;
        int node;
    } cases[] = {{"Node 007", 7}, {"Node 123", 123}, {"Node 254", 254}, {"Node 001 (x)", 1},
                 {"No Network", 0}, {"", 0}, {"Node 7", 0}, {"Node 12", 0}, {"Node -12", 0}, {"Node 0x1", 0}};
    for (const auto &c : cases)
        EXPECT_EQ(int(nodeOfSelectorText(c.text)), c.node) << c.text.toStdString();
    for (int address : {1, 7, 99, 123, 254})
        EXPECT_EQ(int(nodeOfSelectorText(nodeSelectorText(address))), address) << address;
    EXPECT_EQ(nodeSelectorText(7), "Node 007");
}

TEST(SweepNodeSet, HoldsAddressesUpTo255Only) {
    SweepNodeSet set;
    EXPECT_TRUE(set.isEmpty());
    // Only addresses 0..255 are held, and include ignores 256, 300, 65535 and -1, although
    // channels on nodes above 255 still group.
    for (int node : {0, 1, 255, 256, 300, 65535, -1})
        set.include(node);
    EXPECT_TRUE(set.contains(0));
    EXPECT_TRUE(set.contains(1));
    EXPECT_TRUE(set.contains(255));
    EXPECT_FALSE(set.contains(2));
    EXPECT_FALSE(set.contains(256));
    EXPECT_FALSE(set.contains(300));
    EXPECT_FALSE(set.contains(-1));
    set.clear();
    EXPECT_FALSE(set.contains(1));
    EXPECT_TRUE(set.isEmpty());
}

// --- against the simulated starter

class ChannelReads : public test::SimulatorTest {
protected:
    // Every request logged from `from` on as "node:address:count".
    QStringList readsFrom(int from) const {
        // Requests are counted from the start of the connection, so passing the count taken before
        // a step gives only that step's reads.
        QStringList out;
        const auto all = m_sim->requests();
        for (int i = from; i < all.size(); ++i)
            out << QStringLiteral("%1:%2:%3")
                       .arg(all[i][QStringLiteral("node")].toInt())
                       .arg(all[i][QStringLiteral("address")].toInt())
                       .arg(all[i][QStringLiteral("count")].toInt());
        return out;
    }
    // One sweep as the loops make it: channels 1..N in turn, the node set emptied first.
    bool sweep(SignalChannels channels) {
        // A new, empty set for each sweep, so every starter is read again in each sweep.
        SweepNodeSet set;
        for (int n = 1; n <= int(channels.size()); ++n)
            if (!readNodeSignals(programState(), m_link, channels, n, set, &m_stop))
                return false;
        return true;
    }
    // Stop flag handed to every read; once set, a read fails without sending a request, as the
    // cancel test shows.
    bool m_stop = false;
};

TEST_F(ChannelReads, OneStatusReadPerStarterAndSweepWithTheUnionOfItsGroups) {
    connect({5, 7});
    // Registers 2000 and 2001 hold different values on nodes 5 and 7, so each channel's value
    // shows which starter it came from.
    m_sim->setControl({StarterSim::setRegister(2000, 111, 5), StarterSim::setRegister(2000, 222, 7),
                     StarterSim::setRegister(2001, 333, 5), StarterSim::setRegister(2001, 444, 7)});
    // In the second case, node 5's leader reads group 1 from 2000 and group 2 from 2018 in one
    // sweep. Channel 2 makes node 7 read its whole group-1 block for phase B alone, and channel 4
    // on node 0 reads nothing and keeps 0.
    struct Case {
        const char *name;
        std::vector<ChannelSpec> channels;
        QStringList reads;               // of one sweep, in order
        std::vector<qint64> values;      // whole units, per channel
    } cases[] = {
        {"meters 1, 3 on node 5 and 2, 4 on node 7",
         {{5, kPhaseA}, {7, kPhaseA}, {5, kPhaseB}, {7, kPhaseB}},
         {"5:2000:17", "7:2000:17"},
         {111, 222, 333, 444}},
        {"group 2 on one starter joins group 1 of the other channel",
         {{5, kPhaseA}, {7, kPhaseB}, {5, kStarterStates}, {0, kPhaseA}},
         {"5:2000:17", "5:2018:4", "7:2000:17"},
         {111, 444, -1, 0}},
        {"one starter, group 2 only",
         {{7, kStarterStates}, {7, kSystemState}, {7, kNotUsed}, {7, kStarterStates}},
         {"7:2018:4"},
         {-1, -1, 0, -1}},
        {"nothing active reads nothing",
         {{0, kPhaseA}, {5, kNotUsed}, {7, -1}, {0, kNotUsed}},
         {},
         {0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<SignalChannel> channels(c.channels.size());
        for (size_t i = 0; i < c.channels.size(); ++i)
            setupSignalChannel(programState(), channels, int(i + 1), quint16(c.channels[i].node), c.channels[i].slot);
        // Two sweeps must log the same reads, so nothing left from the first sweep saves or adds a
        // read in the second.
        for (int round = 0; round < 2; ++round) {
            const int from = int(m_sim->requests().size());
            ASSERT_TRUE(sweep(channels));
            EXPECT_EQ(readsFrom(from), c.reads) << "sweep " << round + 1;
        }
        for (size_t i = 0; i < c.values.size(); ++i) {
            if (c.values[i] < 0)  // a simulated signal that moves on its own
                continue;
            // Values are the register values times kFixedOne; for example, 111 reads as 111 *
            // kFixedOne.
            EXPECT_EQ(channels[i].value, c.values[i] * kFixedOne) << "channel " << i + 1;
        }
    }
}

TEST_F(ChannelReads, ReadSelectsTheChannelsScalingColumn) {
    connect({5});
    std::vector<SignalChannel> channels(6);
    // Only channel 6 is set up; channel 2 stays as default-constructed.
    setupSignalChannel(programState(), channels, 6, 5, kPhaseA);
    programState().scalingCache.selector = 1;
    SweepNodeSet set;
    ASSERT_TRUE(readNodeSignals(programState(), m_link, channels, 6, set, &m_stop));
    // The read sets the scaling selector to the channel's number, here 6 and then 2.
    EXPECT_EQ(programState().scalingCache.selector, 6);
    // Inactive: no read, the column is still chosen.
    ASSERT_TRUE(readNodeSignals(programState(), m_link, channels, 2, set, &m_stop));
    EXPECT_EQ(programState().scalingCache.selector, 2);
}

TEST_F(ChannelReads, FailedOrCancelledReadFailsAndLeavesTheNodeOutOfTheSweep) {
    connect({5});
    std::vector<SignalChannel> channels(4);
    setupSignalChannel(programState(), channels, 1, 5, kPhaseA);
    setupSignalChannel(programState(), channels, 2, 9, kPhaseA);  // nobody answers at 9

    SweepNodeSet set;
    // A read nobody answers returns false, and the node stays out of the set.
    EXPECT_FALSE(readNodeSignals(programState(), m_link, channels, 2, set, &m_stop));
    EXPECT_FALSE(set.contains(9));

    m_stop = true;
    const int from = int(m_sim->requests().size());
    // With the stop flag set, the read fails before sending any request and leaves the node out of
    // the set.
    EXPECT_FALSE(readNodeSignals(programState(), m_link, channels, 1, set, &m_stop));
    EXPECT_FALSE(set.contains(5));
    EXPECT_EQ(readsFrom(from), QStringList{});
}

// Each active channel reads its own starter's motor FLA into its own scaling column, so phase A's
// maximum is 80 A in column 1 and 150 A in column 2.
TEST_F(ChannelReads, ScalingPerChannelFromItsOwnStarter) {
    connect({5, 7});
    // Register address of the motor FLA parameter, given a different value on each starter.
    const int fla = test::addressOfIndex(deiMotorFla);
    m_sim->setControl({StarterSim::setRegister(fla, 80, 5), StarterSim::setRegister(fla, 150, 7)});
    // A divisor of kFixedOne means the register counts whole amperes, so 80 in the register gives
    // 80 * kFixedOne.
    ASSERT_EQ(parameterDivisor(test::slotOfIndex(deiMotorFla)), kFixedOne);  // whole amperes

    std::vector<SignalChannel> channels(4);
    setupSignalChannel(programState(), channels, 1, 5, kPhaseA);
    setupSignalChannel(programState(), channels, 2, 7, kPhaseA);
    setupSignalChannel(programState(), channels, 3, 0, kPhaseA);  // inactive: no read
    setupSignalChannel(programState(), channels, 4, 7, kNotUsed);
    const int from = int(m_sim->requests().size());
    for (int n = 1; n <= 4; ++n)
        ASSERT_TRUE(readSignalScaling(m_link, channels, n, true, &m_stop)) << n;
    EXPECT_EQ(readsFrom(from).size(), 6);  // three quantities for each of the two active channels

    // Chooses a column, then reads phase A's maximum through it; the column stays chosen
    // afterwards.
    auto maximumOf = [](int column) {
        programState().scalingCache.selector = quint8(column);
        return signalMaximum(kPhaseA);
    };
    EXPECT_EQ(maximumOf(1), 80 * kFixedOne);
    EXPECT_EQ(maximumOf(2), 150 * kFixedOne);
}

}  // namespace
}  // namespace kln2
