// Our master against an independent slave (pymodbus) over each medium.

#include "comm/serialtransport.h"
#include "comm/modbusmaster.h"
#include "pymodbuspeer.h"
#include "support/testsupport.h"

#include <array>

namespace kln2::test {
namespace {

struct MediumCase {
    const char *name;
    PymodbusPeer::Medium peer;
    ModbusMedium medium;
};

class PymodbusTest : public IsolatedTest, public ::testing::WithParamInterface<MediumCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_peer.start()) << m_peer.errorText().toStdString();
        ModbusSettings s;
        s.medium = GetParam().medium;
        // One settings block carries both the TCP and the serial fields, and only `medium` chooses
        // which one is used; this way all three parameter rows share it.
        s.delay.betweenCommands = 0;
        s.delay.transientError = 10;
        s.timeout.response = 2000;
        s.tcpHost = QStringLiteral("127.0.0.1");
        s.tcpPort = m_peer.port();
        s.serialPortName = m_peer.masterPath();
        s.serialBaud = 115200;
        // RS-485 direction control on a pty: refused by the kernel and by RTS alike, and the
        // link must work all the same.
        s.serialInterface = msiRs485;
        ASSERT_TRUE(m_master.open(s));
        // Every error is recorded and aborted, so a failure is neither retried nor reported twice,
        // and the tests can assert on the exact list.
        m_master.m_evtError = [this](ModbusResult error, const QString &, bool,
                                   ModbusErrorAction &action) {
            m_errors.append(error);
            action = meaAbort;
        };
    }

    // This member is built in the constructor, before SetUp starts the peer; GetParam is already
    // valid there.
    PymodbusPeer m_peer{GetParam().peer};
    ModbusMaster m_master;
    QList<ModbusResult> m_errors;
};

TEST_P(PymodbusTest, ReadsBlocksFromTwoNodes) {
    // Nodes 1 and 17 each return their own initial values, so one read reaching the other node
    // would fail the comparison.
    for (int node : {1, 17}) {
        std::array<quint16, 18> values{};
        ASSERT_TRUE(m_master.readHoldingRegisters(quint8(node), 1001, values, nullptr)) << node;
        for (int i = 0; i < 18; ++i)
            EXPECT_EQ(values[i], PymodbusPeer::initialValue(node, 1001 + i)) << node << " " << i;
    }
    quint16 one = 0;
    ASSERT_TRUE(m_master.readHoldingRegister(17, 2999, one, nullptr));
    EXPECT_EQ(one, PymodbusPeer::initialValue(17, 2999));
    EXPECT_TRUE(m_errors.isEmpty());
}

TEST_P(PymodbusTest, WritesReachOnlyTheAddressedNode) {
    // Zero and 0xFFFF cover both ends of the register range.
    const std::array<quint16, 3> written{0x1234, 0, 0xFFFF};
    ASSERT_TRUE(m_master.writeMultipleRegisters(17, 1050, written, nullptr));
    ASSERT_TRUE(m_master.writeMultipleRegisters(1, 1072, quint16(4321), nullptr));

    std::array<quint16, 3> back{};
    ASSERT_TRUE(m_master.readHoldingRegisters(17, 1050, back, nullptr));
    EXPECT_EQ(back, written);
    // Node 1 at the same addresses still holds its initial values, which shows the write to node
    // 17 stayed on node 17.
    ASSERT_TRUE(m_master.readHoldingRegisters(1, 1050, back, nullptr));
    EXPECT_EQ(back, (std::array<quint16, 3>{PymodbusPeer::initialValue(1, 1050), PymodbusPeer::initialValue(1, 1051),
                                            PymodbusPeer::initialValue(1, 1052)}));
    quint16 value = 0;
    ASSERT_TRUE(m_master.readHoldingRegister(1, 1072, value, nullptr));
    EXPECT_EQ(value, 4321);
    EXPECT_TRUE(m_errors.isEmpty());
}

TEST_P(PymodbusTest, SlavesRefusalReachesTheErrorEventOnce) {
    std::array<quint16, 2> values{};
    ModbusRequest rs;
    EXPECT_FALSE(m_master.readHoldingRegisters(1, 2999, values, &rs));  // 3000 does not exist
    // The slave's exception code reaches both the request's responseError and the error event, and
    // the event fires only once.
    EXPECT_EQ(rs.responseError, zmeIllegalDataAddress_Fatal);
    EXPECT_EQ(m_errors, QList<ModbusResult>{zmeIllegalDataAddress_Fatal});
    // The link is still good afterwards.
    EXPECT_TRUE(m_master.readHoldingRegisters(1, 1001, values, nullptr));
}

INSTANTIATE_TEST_SUITE_P(
    Media, PymodbusTest,
    ::testing::Values(MediumCase{"ModbusTcp", PymodbusPeer::Medium::Tcp, zmmModbusTcp},
                      MediumCase{"RtuOverTcp", PymodbusPeer::Medium::RtuOverTcp, zmmTcpIp},
                      MediumCase{"RtuOnPty", PymodbusPeer::Medium::Rtu, zmmModbusRtu}),
    [](const ::testing::TestParamInfo<MediumCase> &row) { return std::string(row.param.name); });

TEST(SerialTransportOnPty, Rs485FallsBackWithoutFailingTheOpen) {
    PymodbusPeer peer(PymodbusPeer::Medium::Rtu);
    ASSERT_TRUE(peer.start()) << peer.errorText().toStdString();
    ModbusSettings s;
    s.serialPortName = peer.masterPath();
    s.serialInterface = msiRs485;
    // Only the serial fields of the settings are used here.
    SerialTransport transport(s);
    ASSERT_TRUE(transport.open());
    // A pty has neither the kernel's RS-485 mode nor an RTS line.
    EXPECT_NE(transport.direction(), SerialTransport::Direction::Kernel);
    // Neither Kernel nor NotRequested means the transport settled on some other direction mode,
    // yet open() still returned true.
    EXPECT_NE(transport.direction(), SerialTransport::Direction::NotRequested);
    // A frame can still be written after the fallback.
    EXPECT_TRUE(transport.writeFrame(QByteArray::fromHex("010300000001840A")));
    EXPECT_TRUE(transport.close());

    s.serialInterface = msiRs232;
    SerialTransport plain(s);
    ASSERT_TRUE(plain.open());
    // RS-232 asks for no direction control at all.
    EXPECT_EQ(plain.direction(), SerialTransport::Direction::NotRequested);
}

}  // namespace
}  // namespace kln2::test
