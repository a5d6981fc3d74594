// Our master against the simulated starter over each medium, with the simulator's faults.

#include "comm/factoryaccesscode.h"
#include "comm/modbusmaster.h"
#include "comm/eventwait.h"
#include "support/starter_sim.h"
#include "support/testsupport.h"

#include <QJsonArray>

#include <array>
#include <vector>

namespace kln2::test {
namespace {

constexpr quint16 kRevisionRegister = 1081;
constexpr quint16 kFactoryPasswordRegister = 1072;

struct MediumCase {
    const char *name;
    StarterSim::Medium sim;
    ModbusMedium medium;
};

class SimulatorTest : public IsolatedTest, public ::testing::WithParamInterface<MediumCase> {
protected:
    void startWith(StarterSim::Setup setup, quint32 responseMs = 1000) {
        setup.medium = GetParam().sim;
        m_sim = std::make_unique<StarterSim>(setup);
        ASSERT_TRUE(m_sim->start()) << m_sim->errorText().toStdString();
        ModbusSettings s;
        s.medium = GetParam().medium;
        s.delay.betweenCommands = 0;
        s.delay.transientError = m_transientMs;
        s.timeout.response = responseMs;
        s.tcpHost = QStringLiteral("127.0.0.1");
        s.tcpPort = m_sim->port();
        s.serialPortName = m_sim->masterPath();
        s.serialBaud = quint32(setup.baud);
        m_master.setTransportFactory([this](const ModbusSettings &settings) {
            auto transport = ModbusMaster::createDefaultTransport(settings);
            m_link = transport.get();
            return transport;
        });
        ASSERT_TRUE(m_master.open(s));
        m_master.m_evtError = [this](ModbusResult, const QString &text, bool,
                                   ModbusErrorAction &action) {
            m_texts.append(text);
            action = m_answers.isEmpty() ? meaAbort : m_answers.takeFirst();
        };
    }
    void startWithNodes(QList<int> nodes) {
        StarterSim::Setup setup;
        setup.nodes = nodes;
        startWith(setup);
    }
    int repliesOf(const QString &kind) const {
        int n = 0;
        for (const QJsonObject &r : m_sim->requests())
            n += r.value(QStringLiteral("reply")).toString() == kind;
        return n;
    }

    // Pumps events until `bytes` the master has not asked for wait on its link.
    bool waitForUnaskedInput(qint64 bytes) {
        return waitProcessingEvents(
            [this, bytes] {
                m_link->waitForInput(1);
                return m_link->bytesAvailable() >= bytes;
            },
            10000);
    }

    quint32 m_transientMs = 20;
    std::unique_ptr<StarterSim> m_sim;
    ModbusMaster m_master;
    // The master's own link.
    ModbusTransport *m_link = nullptr;
    QStringList m_texts;
    QList<ModbusErrorAction> m_answers;
};

TEST_P(SimulatorTest, ReadsTheParameterSetInBlocksFromTwoNodes) {
    startWithNodes({3, 17});
    m_sim->setControl({StarterSim::setRegister(1050, 3333, 3), StarterSim::setRegister(1050, 1717, 17)});
    for (int node : {3, 17}) {
        std::vector<quint16> all;
        for (int first = 1001; first <= 1113; first += 18) {
            std::vector<quint16> block(std::min(18, 1113 - first + 1));
            ASSERT_TRUE(m_master.readHoldingRegisters(quint8(node), quint16(first), std::span<quint16>(block), nullptr))
                << node << " " << first;
            all.insert(all.end(), block.begin(), block.end());
        }
        ASSERT_EQ(all.size(), 113u);
        EXPECT_EQ(all[1050 - 1001], node == 3 ? 3333 : 1717);
        EXPECT_EQ(all[kRevisionRegister - 1001], 401) << node;  // firmware 4.01
    }
    EXPECT_TRUE(m_texts.isEmpty());
    // Every block went out as one request: seven per node.
    const QList<QJsonObject> log = m_sim->requests();
    ASSERT_EQ(log.size(), 14);
    EXPECT_EQ(log.at(0).value("node").toInt(), 3);
    EXPECT_EQ(log.at(0).value("function").toInt(), 3);
    EXPECT_EQ(log.at(0).value("count").toInt(), 18);
    EXPECT_EQ(log.at(6).value("address").toInt(), 1109);
    EXPECT_EQ(log.at(6).value("count").toInt(), 5);
    EXPECT_EQ(log.at(13).value("node").toInt(), 17);
}

TEST_P(SimulatorTest, WritesABlockAfterTheFactoryAccessCode) {
    startWithNodes({1});
    const std::array<quint16, 3> values{11, 22, 33};
    // Refused without the code: the starter says the value is not acceptable.
    EXPECT_FALSE(m_master.writeMultipleRegisters(1, 1040, values, nullptr));
    ASSERT_EQ(m_texts.size(), 1);

    ASSERT_TRUE(m_master.writeMultipleRegisters(1, kFactoryPasswordRegister, kFactoryAccessCode, nullptr));
    ASSERT_TRUE(m_master.writeMultipleRegisters(1, 1040, values, nullptr));
    std::array<quint16, 3> back{};
    ASSERT_TRUE(m_master.readHoldingRegisters(1, 1040, back, nullptr));
    EXPECT_EQ(back, values);
    const QJsonObject write = m_sim->requests().at(2);
    EXPECT_EQ(write.value("function").toInt(), 16);
    EXPECT_EQ(write.value("values").toArray(), QJsonArray({11, 22, 33}));
}

TEST_P(SimulatorTest, BusyStarterIsAskedAgainWithoutBotheringTheUser) {
    StarterSim::Setup setup;
    setup.commands = {StarterSim::exception(6, 1001, 2)};
    startWith(setup);
    std::array<quint16, 4> values{};
    EXPECT_TRUE(m_master.readHoldingRegisters(1, 1001, values, nullptr));
    EXPECT_TRUE(m_texts.isEmpty());
    EXPECT_EQ(m_sim->requests().size(), 3);
}

TEST_P(SimulatorTest, SilentStarterIsNoResponseAfterFiveAttempts) {
    StarterSim::Setup setup;
    setup.commands = {StarterSim::silence()};
    startWith(setup, 100);
    quint16 value = 0;
    EXPECT_FALSE(m_master.readHoldingRegister(1, kRevisionRegister, value, nullptr));
    EXPECT_EQ(m_texts, QStringList{"No response received."});
    EXPECT_EQ(m_sim->requests().size(), 5);
}

TEST_P(SimulatorTest, LateAnswerDoesNotSpoilTheRetry) {
    StarterSim::Setup setup;
    // Wide margins: the late answer (600 ms) comes well after the time-out (300 ms) and well
    // before the retry (300 + 1200 ms), however loaded the machine is.
    setup.commands = {StarterSim::delay(600, 1)};
    m_transientMs = 1200;  // the late answer arrives while the master waits to try again
    startWith(setup, 300);
    m_sim->setControl({StarterSim::setRegister(1030, 4242)});
    std::array<quint16, 2> values{};
    EXPECT_TRUE(m_master.readHoldingRegisters(1, 1030, values, nullptr));
    EXPECT_EQ(values[0], 4242);
    EXPECT_TRUE(m_texts.isEmpty());
    EXPECT_EQ(m_sim->requests().size(), 2);
}

// A request that gave up waiting is answered after all. That answer belongs to nobody: the next
// request, whether it leaves after the late answer came or while it is still on its way, gets
// the value of its own register. Over RTU the two answers look alike but for their values.
TEST_P(SimulatorTest, LateAnswerOfAFailedRequestIsNeverTakenForTheNext) {
    StarterSim::Setup setup;
    setup.commands = {StarterSim::setRegister(1030, 1111), StarterSim::setRegister(1050, 5555)};
    // Late by half a time-out: half a second after the master has given up, half a second
    // before the second time-out that it still waits for an answer owed to it.
    constexpr quint32 kResponseMs = 1000;
    constexpr int kLateMs = 1500;
    startWith(setup, kResponseMs);
    struct Round {
        const char *name;
        bool nextAfterLateAnswer;
    };
    for (const Round round : {Round{"next request after the late answer", true},
                              Round{"next request at once", false}}) {
        SCOPED_TRACE(round.name);
        m_texts.clear();
        const int before = int(m_sim->requests().size());
        m_sim->setControl({StarterSim::delay(kLateMs, 1)});
        ModbusRequest once;
        once.maxAttempts = 1;
        std::array<quint16, 2> first{};
        EXPECT_FALSE(m_master.readHoldingRegisters(1, 1030, first, &once));
        EXPECT_EQ(m_texts, QStringList{"No response received."});
        // The answer to a read of two registers: with its MBAP header over Modbus TCP, with its
        // address and CRC over RTU.
        if (round.nextAfterLateAnswer) {
            ASSERT_TRUE(waitForUnaskedInput(GetParam().medium == zmmModbusTcp ? 13 : 9)) << "the late answer never came";
        }
        std::array<quint16, 2> next{};
        EXPECT_TRUE(m_master.readHoldingRegisters(1, 1050, next, nullptr));
        EXPECT_EQ(next[0], 5555);
        EXPECT_EQ(m_texts.size(), 1);
        ASSERT_TRUE(m_sim->waitForRequests(before + 2));
        EXPECT_EQ(m_sim->requests().at(before + 1).value("address").toInt(), 1050);
    }
    // Nothing late is left over for a third request either.
    std::array<quint16, 2> third{};
    EXPECT_TRUE(m_master.readHoldingRegisters(1, 1030, third, nullptr));
    EXPECT_EQ(third[0], 1111);
}

TEST_P(SimulatorTest, AnswerFromAnotherNodeIsReportedAndRetryRecovers) {
    StarterSim::Setup setup;
    setup.commands = {StarterSim::wrongNode(1)};
    startWith(setup);
    m_answers = {meaRetry};
    quint16 value = 0;
    EXPECT_TRUE(m_master.readHoldingRegister(1, kRevisionRegister, value, nullptr));
    EXPECT_EQ(value, 401);
    ASSERT_EQ(m_texts.size(), 1);
    EXPECT_EQ(m_texts.at(0), GetParam().medium == zmmModbusTcp ? "Incorrect unit identifier in response."
                                                             : "Incorrect device address in response.");
}

TEST_P(SimulatorTest, AnswerInPiecesIsCollected) {
    StarterSim::Setup setup;
    setup.commands = {StarterSim::split(3, 20)};
    startWith(setup, 1000);
    std::array<quint16, 18> values{};
    EXPECT_TRUE(m_master.readHoldingRegisters(1, 1001, values, nullptr));
    EXPECT_EQ(repliesOf(QStringLiteral("ok")), 1);
    quint16 revision = 0;
    EXPECT_TRUE(m_master.readHoldingRegister(1, kRevisionRegister, revision, nullptr));
    EXPECT_EQ(revision, 401);
    EXPECT_TRUE(m_texts.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Media, SimulatorTest,
    ::testing::Values(MediumCase{"ModbusTcp", StarterSim::Medium::Tcp, zmmModbusTcp},
                      MediumCase{"RtuOverTcp", StarterSim::Medium::RtuOverTcp, zmmTcpIp},
                      MediumCase{"RtuOnPty", StarterSim::Medium::Rtu, zmmModbusRtu}),
    [](const ::testing::TestParamInfo<MediumCase> &row) { return std::string(row.param.name); });

class SimulatorRtuTest : public SimulatorTest {};

TEST_P(SimulatorRtuTest, BadChecksumIsReportedAtOnce) {
    StarterSim::Setup setup;
    setup.commands = {StarterSim::badCrc(1)};
    startWith(setup);
    quint16 value = 0;
    EXPECT_FALSE(m_master.readHoldingRegister(1, kRevisionRegister, value, nullptr));
    EXPECT_EQ(m_texts, QStringList{"Invalid checksum in response."});
    EXPECT_EQ(m_sim->requests().size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    RtuMedia, SimulatorRtuTest,
    ::testing::Values(MediumCase{"RtuOverTcp", StarterSim::Medium::RtuOverTcp, zmmTcpIp},
                      MediumCase{"RtuOnPty", StarterSim::Medium::Rtu, zmmModbusRtu}),
    [](const ::testing::TestParamInfo<MediumCase> &row) { return std::string(row.param.name); });

}  // namespace
}  // namespace kln2::test
