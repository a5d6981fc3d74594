// The simulated starter serves the registers of a real starter: parameters with the factory
// defaults of its firmware and model, fault history, clock, identification and live signals.

#include "starter_sim_clients.h"

#include "comm/factoryaccesscode.h"
#include "drivemodel/drivemodels.h"
#include "drivemodel/driveselection.h"
#include "drivemodel/parameterpredicates.h"
#include "drivemodel/parametervalues.h"
#include "drivemodel/programstate.h"
#include "drivemodel/tablebuilder.h"
#include "support/testsupport.h"

#include <modbus/modbus.h>

#include <QDateTime>
#include <QThread>

#include <gtest/gtest.h>

#include <set>

using kln2::test::LibmodbusClient;
using kln2::test::runMbpoll;
using kln2::test::StarterSim;

namespace {

class StarterSimOverMedium : public ::testing::TestWithParam<StarterSim::Medium> {};

// Defaults of firmware 4.01 on model 10 (rated current 150, CT 160), register words.
TEST_P(StarterSimOverMedium, MbpollReadsTheFactoryDefaults) {
    StarterSim::Setup setup;
    setup.medium = GetParam();
    setup.model = 10;
    StarterSim sim(setup);
    ASSERT_TRUE(sim.start()) << sim.errorText().toStdString();

    const auto low = runMbpoll(sim, 1, {"-r", "1001", "-c", "84"});
    ASSERT_EQ(low.exitCode, 0) << low.output.toStdString();
    const auto high = runMbpoll(sim, 1, {"-r", "1085", "-c", "29"});
    ASSERT_EQ(high.exitCode, 0) << high.output.toStdString();
    QMap<int, int> seen = low.registers;
    seen.insert(high.registers);
    ASSERT_EQ(seen.size(), 113);

    const struct {
        int address;
        int word;
    } expected[] = {
        {1001, 75},   {1002, 100}, {1003, 10}, {1010, 1},  {1012, 200},  {1014, 350}, {1023, 8},
        {1025, 60},   {1029, 480}, {1037, 2},  {1038, 1},  {1052, 4},    {1062, 22},  {1066, 1},
        {1069, 5000}, {1072, 2000}, {1073, 150}, {1074, 160}, {1081, 401}, {1099, 1},   {1101, 3},
        {1103, 50},   {1106, 50},  {1110, 9999}, {1111, 10}, {1112, 5},    {1113, 7},
        // fault history: code, hhmm, mmdd of three records
        {1085, 12},   {1086, 945}, {1087, 303}, {1088, 7}, {1089, 1730}, {1090, 1224}, {1091, 21},
        {1092, 800},  {1093, 101},
    };
    for (const auto &e : expected)
        EXPECT_EQ(seen.value(e.address, -1), e.word) << "register " << e.address;
}

INSTANTIATE_TEST_SUITE_P(Media, StarterSimOverMedium,
                         ::testing::Values(StarterSim::Medium::Tcp, StarterSim::Medium::Rtu),
                         [](const auto &row) {
                             return row.param == StarterSim::Medium::Tcp ? std::string("Tcp") : std::string("Rtu");
                         });

// Every parameter register holds the program's default word for the selection: what a
// whole-set read of the program would find on a starter fresh from the factory.
class StarterSimDefaults : public kln2::test::IsolatedTest {};

TEST_F(StarterSimDefaults, EveryParameterHoldsTheProgramsDefault) {
    using namespace kln2;
    for (const auto &[firmwareIndex, model] : {std::pair{18, 10}, {5, 2}, {0, 1}, {12, 21}}) {
        SCOPED_TRACE(testing::Message() << "firmware index " << firmwareIndex << ", model " << model);
        initProgramState();
        rebuildParameterTables(kFirstBuild);
        buildFirmwareList();
        buildModelList();
        ProgramState &s = programState();
        EXPECT_TRUE(selectFirmwareAndModel(firmwareIndex, model));

        StarterSim::Setup setup;
        setup.firmwareIndex = firmwareIndex;
        setup.model = model;
        StarterSim sim(setup);
        ASSERT_TRUE(sim.start()) << sim.errorText().toStdString();
        LibmodbusClient client(sim, 1);
        ASSERT_TRUE(client.connected());
        int compared = 0;
        for (int slot = 1; slot <= s.prmCount; ++slot) {
            const int address = s.prmTable[slot]->prmaddr;
            const auto r = client.read(address, 1);
            if (!isParameterAvailable(slot, 0, 0)) {
                EXPECT_EQ(r.error, EMBXILADD) << address;
                continue;
            }
            ASSERT_TRUE(r.ok) << address;
            if (address == 1073 || (address >= 1075 && address <= 1081))
                continue;  // identification and clock: below
            EXPECT_EQ(r.words[0], parameterToRegister(slot, 0)) << address;
            ++compared;
        }
        EXPECT_GE(compared, 95);  // the loop did look at the registers
        EXPECT_EQ(client.read(1081, 1).words.at(0), s.selectedFlashNumber);
        // The frame rating the program recognises the model by (0 for the generic model 1).
        EXPECT_EQ(client.read(1073, 1).words.at(0), s.selectedFrameRating);
        EXPECT_EQ(modelIndexOf(s.selectedFrameRating, 0), model);
    }
}

// Firmware and model decide the identification and a few defaults; old firmware lacks
// "System Settings 2" (1113) altogether.
TEST(StarterSimMap, FirmwareAndModelDecideIdentificationAndDefaults) {
    const struct {
        int firmwareIndex;
        int model;
        int motorFla, ncpTrip, frameRating, ctValue, revision, phaseLossRun, systemSettings;
        int systemSettings2;  // -1: the register does not exist
    } cases[] = {
        {0, 1, 5, 1, 0, 50, 0, 1, 4, -1},          // standard firmware, generic model
        {5, 2, 9, 1, 18, 25, 127, 1, 4, -1},
        {7, 13, 138, 1, 275, 250, 129, 1, 68, -1},  // 137.5 rounds to the even 138
        {8, 4, 20, 1, 39, 50, 130, 1, 68, 4},       // 19.5 rounds to the even 20
        {10, 3, 14, 0, 28, 25, 132, 1, 5, 7},
        {13, 14, 180, 0, 361, 330, 137, 3, 5, 7},   // 180.5 rounds to the even 180
        {18, 21, 625, 0, 1250, 1200, 401, 3, 5, 7},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "firmware index " << c.firmwareIndex << ", model " << c.model);
        StarterSim::Setup setup;
        setup.firmwareIndex = c.firmwareIndex;
        setup.model = c.model;
        StarterSim sim(setup);
        ASSERT_TRUE(sim.start()) << sim.errorText().toStdString();
        LibmodbusClient client(sim, 1);
        ASSERT_TRUE(client.connected());

        const auto r = client.read(1001, 1);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.words[0], c.motorFla);
        EXPECT_EQ(client.read(1051, 1).words.at(0), c.ncpTrip);
        const auto identity = client.read(1073, 9);
        ASSERT_TRUE(identity.ok);
        EXPECT_EQ(identity.words[0], c.frameRating);
        EXPECT_EQ(identity.words[1], c.ctValue);
        EXPECT_EQ(identity.words[8], c.revision);
        EXPECT_EQ(client.read(1101, 1).words.at(0), c.phaseLossRun);
        EXPECT_EQ(client.read(1112, 1).words.at(0), c.systemSettings);
        const auto last = client.read(1113, 1);
        if (c.systemSettings2 < 0) {
            EXPECT_FALSE(last.ok);
            EXPECT_EQ(last.error, EMBXILADD);
            EXPECT_EQ(client.read(1094, 20).error, EMBXILADD);
        } else {
            ASSERT_TRUE(last.ok);
            EXPECT_EQ(last.words[0], c.systemSettings2);
        }
    }
}

// A real slave answers reads of registers it does not have with "illegal data address",
// and functions it does not know with "illegal function".
TEST(StarterSimMap, RefusesWhatAStarterDoesNotHave) {
    StarterSim sim;
    ASSERT_TRUE(sim.start()) << sim.errorText().toStdString();
    LibmodbusClient client(sim, 1);
    ASSERT_TRUE(client.connected());

    const struct {
        int address, count;
        bool ok;
    } reads[] = {
        {1000, 1, false}, {1000, 2, false}, {1001, 113, true}, {1113, 2, false}, {1114, 1, false},
        {1500, 1, false}, {1999, 2, false}, {2000, 22, true},  {2021, 1, true},  {2021, 2, false},
        {0, 1, false},    {65535, 1, false},
    };
    for (const auto &r : reads) {
        const auto result = client.read(r.address, r.count);
        EXPECT_EQ(result.ok, r.ok) << r.address << " x " << r.count;
        if (!r.ok) {
            EXPECT_EQ(result.error, EMBXILADD) << r.address << " x " << r.count;
        }
    }
    const auto input = client.readInput(1001, 1);
    EXPECT_FALSE(input.ok);
    EXPECT_EQ(input.error, EMBXILFUN);

    // Signals and the fault history are read-only, even with factory access.
    for (const int address : {2000, 2018, 1085, 1093}) {
        ASSERT_TRUE(client.writeSingle(1072, kln2::kFactoryAccessCode).ok);
        EXPECT_EQ(client.writeSingle(address, 1).error, EMBXILADD) << address;
    }
}

// Counts of 0 or above what one request may carry are refused as "illegal data value".
TEST(StarterSimMap, RefusesBadCounts) {
    StarterSim sim;
    ASSERT_TRUE(sim.start()) << sim.errorText().toStdString();
    kln2::test::RawTcpClient raw(sim.port());
    ASSERT_TRUE(raw.connected());
    const QByteArray writeNone = QByteArray::fromHex("1003EB000000");  // FC16, 1003, count 0, 0 bytes
    const QByteArray byteCountWrong = QByteArray::fromHex("1003EB00010400140015");  // count 1, 4 bytes
    for (const QByteArray &pdu :
         {kln2::test::readPdu(1001, 0), kln2::test::readPdu(1001, 126), writeNone, byteCountWrong}) {
        ASSERT_TRUE(raw.send(kln2::test::tcpFrame(7, 1, pdu)));
        const QByteArray answer = raw.receive(9, 2000);
        ASSERT_EQ(answer.size(), 9) << pdu.toHex().toStdString();
        EXPECT_EQ(static_cast<quint8>(answer[7]), static_cast<quint8>(pdu[0]) | 0x80);
        EXPECT_EQ(answer[8], 3);
    }
}

// A function the starter does not know, with data behind it, is refused and leaves the
// connection usable.
TEST(StarterSimMap, UnknownFunctionOverTcpKeepsTheConnectionInStep) {
    StarterSim sim;
    ASSERT_TRUE(sim.start()) << sim.errorText().toStdString();
    kln2::test::RawTcpClient raw(sim.port());
    ASSERT_TRUE(raw.connected());
    ASSERT_TRUE(raw.send(kln2::test::tcpFrame(1, 1, QByteArray::fromHex("2B 0E 01 00"))));  // device identification
    const QByteArray refused = raw.receive(9, 2000);
    ASSERT_EQ(refused.size(), 9);
    EXPECT_EQ(refused.mid(7).toHex(), "ab01");
    ASSERT_TRUE(raw.send(kln2::test::tcpFrame(2, 1, kln2::test::readPdu(1003, 1))));
    EXPECT_EQ(raw.receive(11, 2000).toHex(), kln2::test::tcpFrame(2, 1, QByteArray::fromHex("03 02 000A")).toHex());
}

TEST(StarterSimMap, NodesHaveRegistersOfTheirOwnAndOthersStaySilent) {
    StarterSim::Setup setup;
    setup.nodes = {3, 17};
    StarterSim sim(setup);
    ASSERT_TRUE(sim.start()) << sim.errorText().toStdString();
    LibmodbusClient client(sim, 3, 300);
    ASSERT_TRUE(client.connected());

    ASSERT_TRUE(client.writeSingle(1072, kln2::kFactoryAccessCode).ok);
    ASSERT_TRUE(client.writeSingle(1003, 20).ok);
    EXPECT_EQ(client.read(1003, 1).words.at(0), 20);
    client.setNode(17);
    EXPECT_EQ(client.read(1003, 1).words.at(0), 10);
    client.setNode(5);
    const auto silent = client.read(1003, 1);
    EXPECT_FALSE(silent.ok);
    EXPECT_EQ(silent.error, ETIMEDOUT);

    const auto log = sim.requests();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log.last()["node"].toInt(), 5);
    EXPECT_EQ(log.last()["reply"].toString(), "none");
    EXPECT_EQ(log.last()["note"].toString(), "node not served");
}

// Stopped: no current, line voltage present. Running: currents around 80 % of the Motor FLA,
// "at speed" LED lit (active-low bit 64 clear) and the run relays closed.
TEST(StarterSimMap, SignalsFollowTheMotorState) {
    StarterSim::Setup setup;
    setup.model = 10;  // Motor FLA 75
    StarterSim sim(setup);
    ASSERT_TRUE(sim.start()) << sim.errorText().toStdString();
    LibmodbusClient client(sim, 1);
    ASSERT_TRUE(client.connected());

    auto s = client.read(2000, 22);
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.words[18], 0);  // starter state: stop
    EXPECT_EQ(s.words[0], 0);
    EXPECT_EQ(s.words[9], 0);
    EXPECT_NEAR(s.words[4], 480, 5);
    EXPECT_NEAR(s.words[10], 480, 5);
    EXPECT_EQ(s.words[14], 255);  // no fault
    EXPECT_EQ(s.words[16], 127);  // power on only
    EXPECT_EQ(s.words[15], 0);

    sim.setControl({StarterSim::motorRunning()});
    s = client.read(2000, 22);
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.words[18], 3);
    for (int phase = 0; phase < 3; ++phase)
        EXPECT_NEAR(s.words[phase], 60, 2) << "phase " << phase;
    EXPECT_NEAR(s.words[7], 85, 2);  // power factor x 100
    EXPECT_GT(s.words[8], 0);        // kW
    EXPECT_EQ(s.words[16], 63);
    EXPECT_EQ(s.words[15], 5);

    sim.setControl({StarterSim::motorRunning(false)});
    EXPECT_EQ(client.read(2018, 1).words.at(0), 0);
    EXPECT_EQ(client.read(2000, 1).words.at(0), 0);
}

TEST(StarterSimMap, LineVoltagesMoveOverTime) {
    StarterSim sim;
    ASSERT_TRUE(sim.start()) << sim.errorText().toStdString();
    LibmodbusClient client(sim, 1);
    ASSERT_TRUE(client.connected());
    std::set<int> seen;
    for (int i = 0; i < 6; ++i) {
        const auto r = client.read(2004, 1);
        ASSERT_TRUE(r.ok);
        seen.insert(r.words[0]);
        QThread::msleep(300);
    }
    EXPECT_GE(seen.size(), 2u);
}

// With a ripple the measured signals step through 0, 1, 2, ... at every read, each node on its
// own; the status words stay as they were. The motor is stopped, so the currents, power factor
// and power are the steps alone.
TEST(StarterSimMap, ARippleChangesTheMeasuredSignalsAtEveryRead) {
    StarterSim::Setup setup;
    setup.nodes = {1, 2};
    setup.options = {QStringLiteral("--signal-ripple"), QStringLiteral("3")};
    StarterSim sim(setup);
    ASSERT_TRUE(sim.start()) << sim.errorText().toStdString();
    LibmodbusClient first(sim, 1);
    LibmodbusClient second(sim, 2);
    ASSERT_TRUE(first.connected() && second.connected());
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        const auto r = first.read(2000, 22);
        ASSERT_TRUE(r.ok);
        for (const int measured : {0, 1, 2, 7, 8, 9, 12})
            EXPECT_EQ(r.words[size_t(measured)], i % 3) << "register " << 2000 + measured;
        EXPECT_EQ(r.words[3], 0);  // ground fault current
        EXPECT_EQ(r.words[18], 0);
        EXPECT_EQ(r.words[14], 255);
        EXPECT_EQ(r.words[16], 127);
        // Two reads of the other node between: its steps are its own.
        for (int other = 0; other < 2; ++other)
            ASSERT_TRUE(second.read(2000, 1).ok);
    }
}

TEST(StarterSimMap, SetPinsASignalUntilReleased) {
    StarterSim sim;
    ASSERT_TRUE(sim.start()) << sim.errorText().toStdString();
    LibmodbusClient client(sim, 1);
    ASSERT_TRUE(client.connected());
    sim.setControl({StarterSim::setRegister(2014, 5), StarterSim::setRegister(1003, 7)});
    EXPECT_EQ(client.read(2014, 1).words.at(0), 5);
    EXPECT_EQ(client.read(1003, 1).words.at(0), 7);
    sim.setControl({StarterSim::releaseRegister(2014)});
    EXPECT_EQ(client.read(2014, 1).words.at(0), 255);
    EXPECT_EQ(client.read(1003, 1).words.at(0), 7);  // a set parameter stays set
}

// The clock runs with the computer's and takes the six writes of a clock setting without
// the factory code; values outside a calendar are refused.
TEST(StarterSimMap, ClockRunsAndCanBeSet) {
    StarterSim sim;
    ASSERT_TRUE(sim.start()) << sim.errorText().toStdString();
    LibmodbusClient client(sim, 1);
    ASSERT_TRUE(client.connected());

    const auto now = client.read(1075, 6);
    ASSERT_TRUE(now.ok);
    const QDateTime starter(QDate(now.words[0], now.words[1], now.words[2]),
                            QTime(now.words[3], now.words[4], now.words[5]));
    EXPECT_LE(std::abs(starter.secsTo(QDateTime::currentDateTime())), 5);

    const std::vector<uint16_t> setting = {2031, 2, 29, 23, 58, 30};  // 2031 is no leap year
    for (size_t i = 0; i < setting.size(); ++i)
        ASSERT_TRUE(client.write(1075 + static_cast<int>(i), {setting[i]}).ok) << i;
    const auto set = client.read(1075, 6);
    ASSERT_TRUE(set.ok);
    EXPECT_EQ(set.words[0], 2031);
    EXPECT_EQ(set.words[1], 2);
    EXPECT_EQ(set.words[2], 28);
    EXPECT_EQ(set.words[3], 23);
    EXPECT_EQ(set.words[4], 58);
    EXPECT_NEAR(set.words[5], 30, 3);

    for (const auto &[address, value] : {std::pair{1075, 1999}, {1075, 2048}, {1076, 13}, {1077, 0}, {1078, 24},
                                         {1079, 60}, {1080, 60}}) {
        const auto refused = client.write(address, {static_cast<uint16_t>(value)});
        EXPECT_EQ(refused.error, EMBXILVAL) << address << " = " << value;
    }
    EXPECT_EQ(client.read(1075, 1).words.at(0), 2031);
}

}  // namespace
