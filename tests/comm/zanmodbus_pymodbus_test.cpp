// Our master against an independent slave (pymodbus) over each medium.

#include "comm/serialtransport.h"
#include "comm/zanmodbus.h"
#include "pymodbuspeer.h"
#include "support/testsupport.h"

#include <array>

namespace kln2::test {
namespace {

// One row per medium: the peer's medium and the master's medium go together, and `name` becomes
// the suffix of the test's name through the naming lambda at the end of the instantiation.
struct MediumCase {
    const char *name;
    PymodbusPeer::Medium peer;
    TZanModbus_Medium medium;
};

class PymodbusTest : public IsolatedTest, public ::testing::WithParamInterface<MediumCase> {
protected:
    // Both the TCP fields and the serial fields are filled, so the same settings serve every row.
    // No delay between commands and a 2000 ms response timeout keep each test quick without
    // cutting a slow answer short.
    void SetUp() override {
        ASSERT_TRUE(peer.start()) << peer.errorText().toStdString();
        TZanModbus_Settings s;
        s.Medium = GetParam().medium;
        s.Delay.BetweenCommands = 0;
        s.Delay.TransientError = 10;
        s.Timeout.Response = 2000;
        s.TcpHost = QStringLiteral("127.0.0.1");
        s.TcpPort = peer.port();
        s.SerialPortName = peer.masterPath();
        s.SerialBaud = 115200;
        // RS-485 direction control on a pty: refused by the kernel and by RTS alike, and the
        // link must work all the same.
        s.SerialInterface = msiRs485;
        ASSERT_TRUE(master.Open(s));
        // Each error is recorded and answered with Abort; the tests then compare `errors` against
        // the exact list they expect.
        master.m_evtError = [this](TZanModbus_CheckResponseError error, const QString &, bool,
                                   TZanModbus_ErrorEventAction &action) {
            errors.append(error);
            action = meaAbort;
        };
    }

    // Built from the row in the member initializer, before SetUp runs; it is only started in
    // SetUp.
    PymodbusPeer peer{GetParam().peer};
    TZanModbus master;
    QList<TZanModbus_CheckResponseError> errors;
};

TEST_P(PymodbusTest, ReadsBlocksFromTwoNodes) {
    // Node 1 and node 17 both answer, so the master is shown to address more than one slave. The
    // 18 registers run from 1001 to 1018.
    for (int node : {1, 17}) {
        std::array<quint16, 18> values{};
        ASSERT_TRUE(master.ReadHoldingRegisters(quint8(node), 1001, values, nullptr)) << node;
        for (int i = 0; i < 18; ++i)
            EXPECT_EQ(values[i], PymodbusPeer::initialValue(node, 1001 + i)) << node << " " << i;
    }
    quint16 one = 0;
    // 2999 is the last register that exists; the refusal test shows that 3000 does not.
    ASSERT_TRUE(master.ReadHoldingRegister(17, 2999, one, nullptr));
    EXPECT_EQ(one, PymodbusPeer::initialValue(17, 2999));
    EXPECT_TRUE(errors.isEmpty());
}

TEST_P(PymodbusTest, WritesReachOnlyTheAddressedNode) {
    // 0 and 0xFFFF are the two ends of the 16-bit range; both must come back unchanged.
    const std::array<quint16, 3> written{0x1234, 0, 0xFFFF};
    ASSERT_TRUE(master.WriteMultipleRegisters(17, 1050, written, nullptr));
    ASSERT_TRUE(master.WriteMultipleRegisters(1, 1072, quint16(4321), nullptr));

    std::array<quint16, 3> back{};
    ASSERT_TRUE(master.ReadHoldingRegisters(17, 1050, back, nullptr));
    EXPECT_EQ(back, written);
    ASSERT_TRUE(master.ReadHoldingRegisters(1, 1050, back, nullptr));
    EXPECT_EQ(back, (std::array<quint16, 3>{PymodbusPeer::initialValue(1, 1050), PymodbusPeer::initialValue(1, 1051),
                                            PymodbusPeer::initialValue(1, 1052)}));
    quint16 value = 0;
    ASSERT_TRUE(master.ReadHoldingRegister(1, 1072, value, nullptr));
    EXPECT_EQ(value, 4321);
    EXPECT_TRUE(errors.isEmpty());
}

// Two registers from 2999 are 2999 and 3000. The slave refuses the whole read with an illegal data
// address. The request settings must carry that code, and the error handler must see it exactly
// once, not once per attempt.
TEST_P(PymodbusTest, SlavesRefusalReachesTheErrorEventOnce) {
    std::array<quint16, 2> values{};
    TZanModbus_RequestSettings rs;
    EXPECT_FALSE(master.ReadHoldingRegisters(1, 2999, values, &rs));  // 3000 does not exist
    EXPECT_EQ(rs.ResponseError, zmeIllegalDataAddress_Fatal);
    EXPECT_EQ(errors, QList<TZanModbus_CheckResponseError>{zmeIllegalDataAddress_Fatal});
    // The link is still good afterwards.
    EXPECT_TRUE(master.ReadHoldingRegisters(1, 1001, values, nullptr));
}

// The RtuOverTcp row pairs an RTU-framing peer on TCP with the master's zmmTcpIp medium.
INSTANTIATE_TEST_SUITE_P(
    Media, PymodbusTest,
    ::testing::Values(MediumCase{"ModbusTcp", PymodbusPeer::Medium::Tcp, zmmModbusTcp},
                      MediumCase{"RtuOverTcp", PymodbusPeer::Medium::RtuOverTcp, zmmTcpIp},
                      MediumCase{"RtuOnPty", PymodbusPeer::Medium::Rtu, zmmModbusRtu}),
    [](const ::testing::TestParamInfo<MediumCase> &row) { return std::string(row.param.name); });

// SerialTransport is opened on the pty without the master. Asking for RS-485 must still open. The
// direction reported must be neither the kernel's mode nor NotRequested, and a frame must still be
// written. RS-232 reports NotRequested.
TEST(SerialTransportOnPty, Rs485FallsBackWithoutFailingTheOpen) {
    PymodbusPeer peer(PymodbusPeer::Medium::Rtu);
    ASSERT_TRUE(peer.start()) << peer.errorText().toStdString();
    TZanModbus_Settings s;
    s.SerialPortName = peer.masterPath();
    s.SerialInterface = msiRs485;
    SerialTransport transport(s);
    ASSERT_TRUE(transport.open());
    // A pty has neither the kernel's RS-485 mode nor an RTS line.
    EXPECT_NE(transport.direction(), SerialTransport::Direction::Kernel);
    EXPECT_NE(transport.direction(), SerialTransport::Direction::NotRequested);
    EXPECT_TRUE(transport.writeFrame(QByteArray::fromHex("010300000001840A")));
    EXPECT_TRUE(transport.close());

    s.SerialInterface = msiRs232;
    SerialTransport plain(s);
    ASSERT_TRUE(plain.open());
    EXPECT_EQ(plain.direction(), SerialTransport::Direction::NotRequested);
}

}  // namespace
}  // namespace kln2::test
