// Parameter writes need the factory access code first, as on a real starter; the log shows
// every request as the simulator saw it.

#include "starter_sim_clients.h"

#include "comm/factoryaccesscode.h"

#include <modbus/modbus.h>

#include <QJsonArray>

#include <gtest/gtest.h>

using kln2::kFactoryAccessCode;
using kln2::test::LibmodbusClient;
using kln2::test::runMbpoll;
using kln2::test::StarterSim;

namespace {

const QString kCode = QString::number(kFactoryAccessCode);

// Parameterised over the media listed in the INSTANTIATE below, so the same script runs on TCP and
// on the RTU pty.
class StarterSimAccess : public ::testing::TestWithParam<StarterSim::Medium> {};

// mbpoll writes one register with function 6.
TEST_P(StarterSimAccess, MbpollWriteIsRefusedWithoutTheCodeAndTakenWithIt) {
    StarterSim::Setup setup;
    setup.medium = GetParam();
    StarterSim sim(setup);
    ASSERT_TRUE(sim.start()) << sim.errorText().toStdString();

    // Without the code, writing 20 to 1003 must make mbpoll exit nonzero and report illegal
    // function, and a read after it still shows 10. QMap::value gives 0 for an address mbpoll did
    // not print.
    auto refused = runMbpoll(sim, 1, {"-r", "1003"}, {"20"});
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_TRUE(refused.output.contains("Illegal function")) << refused.output.toStdString();
    EXPECT_EQ(runMbpoll(sim, 1, {"-r", "1003"}).registers.value(1003), 10);

    // Writing the code to 1072 grants access for the next write, which the following write of 20
    // then uses.
    ASSERT_EQ(runMbpoll(sim, 1, {"-r", "1072"}, {kCode}).exitCode, 0);
    const auto taken = runMbpoll(sim, 1, {"-r", "1003"}, {"20"});
    EXPECT_EQ(taken.exitCode, 0) << taken.output.toStdString();
    EXPECT_EQ(runMbpoll(sim, 1, {"-r", "1003"}).registers.value(1003), 20);

    // The access was used up by that write.
    refused = runMbpoll(sim, 1, {"-r", "1003"}, {"25"});
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_EQ(runMbpoll(sim, 1, {"-r", "1003"}).registers.value(1003), 20);
    // The code is a key: the register keeps its own value.
    EXPECT_EQ(runMbpoll(sim, 1, {"-r", "1072"}).registers.value(1072), 2000);
}

// The generator names the instances Tcp and Rtu instead of numbering them.
INSTANTIATE_TEST_SUITE_P(Media, StarterSimAccess, ::testing::Values(StarterSim::Medium::Tcp, StarterSim::Medium::Rtu),
                         [](const auto &row) {
                             return row.param == StarterSim::Medium::Tcp ? std::string("Tcp") : std::string("Rtu");
                         });

// How long the access lasts: until the node's next write request, whatever becomes of it.
TEST(StarterSimAccessRule, AccessLastsUntilTheNextWrite) {
    enum Step { Code, WrongCode, Read, WriteBlock, WriteFaultHistory, WriteClock, OtherNodeCode };
    // Each case runs its steps in order on node 1, then writes a four-register block at 1011.
    // blockTaken says whether access still stood at that point: a wrong code, a block write and a
    // refused write each end a granted access, while reads and a clock write leave it in place.
    const struct {
        const char *name;
        std::vector<Step> before;
        bool blockTaken;
    } cases[] = {
        {"no code", {}, false},
        {"code", {Code}, true},
        {"wrong code", {WrongCode}, false},
        {"code, then a wrong one", {Code, WrongCode}, false},
        {"code, reads in between", {Code, Read, Read}, true},
        {"code, clock write in between", {Code, WriteClock}, true},
        {"code used by a block", {Code, WriteBlock}, false},
        {"code used by a refused write", {Code, WriteFaultHistory}, false},
        {"code given to another node", {OtherNodeCode}, false},
    };
    // A fresh simulator per case, so no access carries over from the previous case.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        StarterSim::Setup setup;
        // Node 2 exists so that OtherNodeCode has a second node to send the code to.
        setup.nodes = {1, 2};
        StarterSim sim(setup);
        ASSERT_TRUE(sim.start()) << sim.errorText().toStdString();
        LibmodbusClient client(sim, 1);
        ASSERT_TRUE(client.connected());
        for (const Step step : c.before) {
            switch (step) {
            case Code: ASSERT_TRUE(client.write(1072, {kFactoryAccessCode}).ok); break;
            // The wrong code is itself accepted as a write; only the access it would grant is
            // missing.
            case WrongCode: ASSERT_TRUE(client.write(1072, {1234}).ok); break;
            case Read: ASSERT_TRUE(client.read(1001, 18).ok); break;
            // The result is not checked: the case only needs this write to use up the access,
            // whether or not it succeeds.
            case WriteBlock: client.write(1011, {41, 201}); break;
            // Refused with illegal address, and still, as its case shows, it ends the access.
            case WriteFaultHistory: ASSERT_EQ(client.write(1085, {1}).error, EMBXILADD); break;
            case WriteClock: ASSERT_TRUE(client.write(1078, {12}).ok); break;
            case OtherNodeCode:
                // The client's node is switched back afterwards, so the block write below still
                // goes to node 1.
                client.setNode(2);
                ASSERT_TRUE(client.write(1072, {kFactoryAccessCode}).ok);
                client.setNode(1);
                break;
            }
        }
        const std::vector<uint16_t> block = {45, 210, 11, 355};  // 1011..1014
        const auto result = client.write(1011, block);
        EXPECT_EQ(result.ok, c.blockTaken);
        if (!c.blockTaken) {
            // Every refusal for lack of access comes back as illegal function, not as illegal
            // address or value.
            EXPECT_EQ(result.error, EMBXILFUN);
        }
        const auto now = client.read(1011, 4);
        ASSERT_TRUE(now.ok);
        if (c.blockTaken) {
            EXPECT_EQ(now.words, block);
        } else {
            EXPECT_NE(now.words, block);
        }
    }
}

// The reset register carries out a command and reads 0 again: 1 clears the thermal and
// lockout timers, 2 restores the factory settings but not identity, counters or clock.
TEST(StarterSimAccessRule, ResetCommands) {
    StarterSim sim;
    ASSERT_TRUE(sim.start()) << sim.errorText().toStdString();
    LibmodbusClient client(sim, 1);
    ASSERT_TRUE(client.connected());
    // Each write gets its own code because one write uses the access up. The code write is checked
    // with EXPECT, so a failure there does not end the test.
    const auto unlocked = [&](int address, std::vector<uint16_t> values) {
        EXPECT_TRUE(client.write(1072, {kFactoryAccessCode}).ok);
        return client.write(address, values);
    };

    // Puts values into 1055, 1059, 1094 and 1073 first, so the two reset commands can be seen
    // clearing some registers and keeping others.
    sim.setControl({StarterSim::setRegister(1055, 300), StarterSim::setRegister(1059, 80),
                    StarterSim::setRegister(1094, 123), StarterSim::setRegister(1073, 99)});
    // A parameter pair that reset command 1 must keep and command 2 must put back to 10 and 10.
    ASSERT_TRUE(unlocked(1003, {20, 25}).ok);
    ASSERT_TRUE(unlocked(1071, {1}).ok);
    // Command 1 leaves all five of 1055..1059 at zero, including the two set to 300 and 80.
    EXPECT_EQ(client.read(1055, 5).words, (std::vector<uint16_t>{0, 0, 0, 0, 0}));
    EXPECT_EQ(client.read(1003, 2).words, (std::vector<uint16_t>{20, 25}));
    EXPECT_EQ(client.read(1071, 1).words.at(0), 0);

    ASSERT_TRUE(unlocked(1071, {2}).ok);
    EXPECT_EQ(client.read(1003, 2).words, (std::vector<uint16_t>{10, 10}));
    // The identity, counter and clock registers keep what was set, and 1081 reads 401 after the
    // factory reset.
    EXPECT_EQ(client.read(1094, 1).words.at(0), 123);
    EXPECT_EQ(client.read(1073, 1).words.at(0), 99);
    EXPECT_EQ(client.read(1081, 1).words.at(0), 401);
    EXPECT_EQ(client.read(1071, 1).words.at(0), 0);

    // 5 is not a command, so the write is refused as an illegal value even with the access
    // granted.
    EXPECT_EQ(unlocked(1071, {5}).error, EMBXILVAL);
}

// One line per request with what the request carried and how it was answered.
TEST(StarterSimLog, OneLinePerRequest) {
    StarterSim::Setup setup;
    setup.nodes = {1, 2};
    StarterSim sim(setup);
    ASSERT_TRUE(sim.start()) << sim.errorText().toStdString();
    // A 300 ms time-out keeps the unanswered node 9 request short.
    LibmodbusClient client(sim, 1, 300);
    ASSERT_TRUE(client.connected());

    ASSERT_TRUE(client.read(1001, 18).ok);
    ASSERT_TRUE(client.write(1072, {kFactoryAccessCode}).ok);
    // This write uses up the access that the write to 1072 just granted.
    ASSERT_TRUE(client.write(1019, {55, 12}).ok);
    // So this function 6 write is refused, and the log marks it "no factory access".
    ASSERT_FALSE(client.writeSingle(1020, 9).ok);
    client.setNode(2);
    // Node 2 has no register 1200, which gives exception 2 (illegal address).
    ASSERT_FALSE(client.read(1200, 1).ok);
    client.setNode(9);
    // No node 9 is served, so nothing answers; the log still records the request with reply
    // "none".
    ASSERT_FALSE(client.read(1001, 1).ok);

    // Waits because the log can lag behind the last answer, or the last missing answer.
    ASSERT_TRUE(sim.waitForRequests(6));
    const auto log = sim.requests();
    ASSERT_EQ(log.size(), 6);
    // A request without "values" gives an empty vector, which matches the reads' {} below.
    const auto values = [](const QJsonObject &o) {
        std::vector<int> v;
        for (const auto &x : o["values"].toArray())
            v.push_back(x.toInt());
        return v;
    };
    const struct {
        int node, function, address, count;
        std::vector<int> values;
        const char *reply;
        int exception;
    } expected[] = {
        {1, 3, 1001, 18, {}, "ok", 0},
        {1, 16, 1072, 1, {kFactoryAccessCode}, "ok", 0},
        {1, 16, 1019, 2, {55, 12}, "ok", 0},
        {1, 6, 1020, 1, {9}, "exception", 1},
        {2, 3, 1200, 1, {}, "exception", 2},
        {9, 3, 1001, 1, {}, "none", 0},
    };
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const QJsonObject &o = log[i];
        EXPECT_EQ(o["node"].toInt(), expected[i].node);
        EXPECT_EQ(o["function"].toInt(), expected[i].function);
        EXPECT_EQ(o["address"].toInt(), expected[i].address);
        EXPECT_EQ(o["count"].toInt(), expected[i].count);
        // Only write requests carry "values"; a read's entry has no such key at all.
        EXPECT_EQ(o.contains("values"), expected[i].function != 3);
        EXPECT_EQ(values(o), expected[i].values);
        EXPECT_EQ(o["reply"].toString().toStdString(), expected[i].reply);
        EXPECT_EQ(o["exception"].toInt(), expected[i].exception);
    }
    EXPECT_EQ(log[3]["note"].toString(), "no factory access");
    // Times in the log do not decrease from the first request to the last.
    EXPECT_LE(log[0]["time_ms"].toDouble(), log[5]["time_ms"].toDouble());
}

// Node 0 is a broadcast: every node carries the write out, none answers.
TEST(StarterSimLog, BroadcastWritesReachEveryNodeWithoutAnswer) {
    StarterSim::Setup setup;
    setup.nodes = {1, 2};
    StarterSim sim(setup);
    ASSERT_TRUE(sim.start()) << sim.errorText().toStdString();
    // Raw frames because a broadcast gets no answer, and a library master would wait for one and
    // fail.
    kln2::test::RawTcpClient raw(sim.port());
    ASSERT_TRUE(raw.connected());
    // A function 6 PDU for register 0x0430 (1072), followed by the code's high byte, then its low
    // byte.
    const QByteArray code = QByteArray::fromHex("06 0430") + QByteArray(1, char(kFactoryAccessCode >> 8)) +
                            QByteArray(1, char(kFactoryAccessCode & 0xFF));
    // Transaction 1, unit 0: the broadcast address.
    ASSERT_TRUE(raw.send(kln2::test::tcpFrame(1, 0, code)));
    ASSERT_TRUE(raw.send(kln2::test::tcpFrame(2, 0, QByteArray::fromHex("06 03EB 001E"))));  // 1003 := 30
    // No reply comes to either broadcast within 300 ms.
    EXPECT_TRUE(raw.receiveSome(300).isEmpty());

    LibmodbusClient client(sim, 1);
    // Both nodes show 30, so each took the broadcast code before the broadcast write.
    EXPECT_EQ(client.read(1003, 1).words.at(0), 30);
    client.setNode(2);
    EXPECT_EQ(client.read(1003, 1).words.at(0), 30);
    const auto log = sim.requests();
    ASSERT_GE(log.size(), 2);
    // Entry 1 is the second broadcast, logged with node 0 and no reply.
    EXPECT_EQ(log[1]["node"].toInt(), 0);
    EXPECT_EQ(log[1]["reply"].toString(), "none");
}

}  // namespace
