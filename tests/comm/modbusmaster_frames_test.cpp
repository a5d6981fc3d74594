// Request frames as they go on the wire, in each medium, and the answer lengths the master
// waits for.

#include "foundation/frames.h"
#include "mastertestfixture.h"
#include "modbusframes.h"

#include <array>

namespace kln2::test {
namespace {

// One unanswered attempt, no event: only the frame on the wire matters here.
ModbusRequest *once() {
    // The request is static, so each call hands back the same object; clear() wipes whatever the
    // previous test's call left in it before the fields are set again.
    static ModbusRequest rs;
    rs.clear();
    // One attempt means no retry follows the unanswered request, so the line holds exactly one
    // write.
    rs.maxAttempts = 1;
    rs.options = zmoAutoIgnoreError;
    return &rs;
}

class FramesTest : public MasterTest {};

TEST_F(FramesTest, RtuReadOfOneRegisterPutsTheCrcLowByteFirst) {
    ASSERT_TRUE(open(zmmModbusRtu));
    quint16 value = 0;
    m_master.readHoldingRegister(1, 0x0000, value, once());
    ASSERT_EQ(m_line.writes().size(), 1);
    // The RTU frame is node, function code, start address, register count and then the CRC, with
    // its low byte sent first (84 before 0A).
    EXPECT_EQ(m_line.writes().at(0), hexBytes("01 03 00 00 00 01 84 0A"));
}

TEST_F(FramesTest, InvertErrorCheckPutsTheCrcHighByteFirstAndExpectsItSoInTheAnswer) {
    ModbusSettings s = settingsFor(zmmModbusRtu);
    s.options = zmoInvertErrorCheck;
    ASSERT_TRUE(m_master.open(s));
    // The answer is built with its CRC high byte first, so the read only succeeds if the master
    // checks the inverted order on receipt as well as on sending.
    m_line.reply(rtu("01 03 02 00 07", /*highFirst=*/true));
    quint16 value = 0;
    EXPECT_TRUE(m_master.readHoldingRegister(1, 0x0000, value, nullptr));
    EXPECT_EQ(value, 7);
    // Same request as the plain RTU case, with the two CRC bytes swapped.
    EXPECT_EQ(m_line.writes().at(0), hexBytes("01 03 00 00 00 01 0A 84"));
}

TEST_F(FramesTest, ModbusTcpRequestCarriesTheTransactionIdentifierOfItsTurn) {
    ASSERT_TRUE(open(zmmModbusTcp));
    // Seven earlier requests, each answered with its own transaction identifier.
    m_line.setResponder([](const QByteArray &frame) {
        // Bytes 0 and 1 of an MBAP frame hold the transaction identifier and byte 6 the unit
        // identifier; echoing both back lets each of the seven earlier reads match its answer.
        const quint16 transaction = bytesToWord(quint8(frame.at(0)), quint8(frame.at(1)));
        return ScriptedLine::Reply{{0, mbap(transaction, quint8(frame.at(6)), readPdu({0, 0}))}};
    });
    std::array<quint16, 2> values{};
    for (int i = 0; i < 7; ++i)
        ASSERT_TRUE(m_master.readHoldingRegisters(1, 0x1001, values, nullptr));
    ASSERT_TRUE(m_master.readHoldingRegisters(1, 0x1001, values, nullptr));
    // Identifiers start at 0, so the seven earlier requests used 0 to 6 and the eighth carries 00
    // 07; the length field 00 06 counts the unit byte plus the 5 PDU bytes.
    EXPECT_EQ(m_line.writes().at(7), hexBytes("00 07 00 00 00 06 01 03 10 01 00 02"));
}

struct FrameCase {
    // Without this printer, gtest would print a failing parameter as raw bytes; here it prints the
    // case name.
    friend void PrintTo(const FrameCase &c, std::ostream *os) { *os << c.name; }
    const char *name;
    ModbusMedium medium;
    // For reads, only the size of `values` matters; its contents are overwritten.
    bool write;  // FC16 of `values`, else FC3 of `values.size()` registers
    quint8 node;
    quint16 first;
    std::vector<quint16> values;
    const char *wire;
};

class FrameTable : public MasterTest, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(FrameTable, RequestBytes) {
    const FrameCase &c = GetParam();
    ASSERT_TRUE(open(c.medium));
    // The copy gives the read a mutable span, since the parameter itself is const.
    std::vector<quint16> values = c.values;
    if (c.write)
        m_master.writeMultipleRegisters(c.node, c.first, std::span<const quint16>(values), once());
    else
        m_master.readHoldingRegisters(c.node, c.first, std::span<quint16>(values), once());
    ASSERT_EQ(m_line.writes().size(), 1);
    // Comparing upper-case hex text makes a failure print readable byte lists rather than raw
    // data.
    EXPECT_EQ(m_line.writes().at(0).toHex(' ').toUpper(), hexBytes(c.wire).toHex(' ').toUpper());
}

// The RTU and RTU-over-TCP rows expect identical bytes. The Modbus TCP rows replace the CRC with
// an MBAP header whose transaction identifier is 00 00, because each case opens a fresh master.
// The header length covers the unit byte and the PDU: for example 00 09 = 1 + 1 + 2 + 2 + 1 + 2
// for one written register.
INSTANTIATE_TEST_SUITE_P(
    AllMedia, FrameTable,
    ::testing::Values(
        FrameCase{"RtuRead18FromNode17", zmmModbusRtu, false, 17, 1001, std::vector<quint16>(18), "11 03 03 E9 00 12 16 E7"},
        FrameCase{"RtuOverTcpRead18FromNode17", zmmTcpIp, false, 17, 1001, std::vector<quint16>(18),
                  "11 03 03 E9 00 12 16 E7"},
        FrameCase{"TcpRead18FromNode17", zmmModbusTcp, false, 17, 1001, std::vector<quint16>(18),
                  "00 00 00 00 00 06 11 03 03 E9 00 12"},
        FrameCase{"RtuWriteOneToNode3", zmmModbusRtu, true, 3, 0x0430, {0x04D2}, "03 10 04 30 00 01 02 04 D2 7D 9D"},
        FrameCase{"RtuOverTcpWriteOneToNode3", zmmTcpIp, true, 3, 0x0430, {0x04D2}, "03 10 04 30 00 01 02 04 D2 7D 9D"},
        FrameCase{"TcpWriteOneToNode3", zmmModbusTcp, true, 3, 0x0430, {0x04D2},
                  "00 00 00 00 00 09 03 10 04 30 00 01 02 04 D2"},
        FrameCase{"RtuWriteTwoToNode1", zmmModbusRtu, true, 1, 0x1001, {1, 2}, "01 10 10 01 00 02 04 00 01 00 02 2F A2"},
        FrameCase{"TcpWriteTwoToNode1", zmmModbusTcp, true, 1, 0x1001, {1, 2},
                  "00 00 00 00 00 0B 01 10 10 01 00 02 04 00 01 00 02"},
        FrameCase{"RtuWriteToNode254", zmmModbusRtu, true, 254, 1100, {0}, "FE 10 04 4C 00 01 02 00 00 A8 68"}),
    [](const ::testing::TestParamInfo<FrameCase> &row) { return std::string(row.param.name); });

TEST_F(FramesTest, FunctionCodeOfTheRequestSettingsReplacesTheMethodsOwn) {
    ASSERT_TRUE(open(zmmModbusRtu));
    ModbusRequest rs;
    // FC4 is placed in the request settings while FC3 is the method's own code; byte 1 of the RTU
    // frame shows which one was sent.
    rs.functionCode = 4;
    rs.options = zmoAutoIgnoreError;
    rs.maxAttempts = 1;
    quint16 value = 0;
    m_master.readHoldingRegister(1, 0, value, &rs);
    ASSERT_EQ(m_line.writes().size(), 1);
    EXPECT_EQ(quint8(m_line.writes().at(0).at(1)), 4);
}

TEST_F(FramesTest, CountsOutsideTheProtocolSendNothing) {
    ASSERT_TRUE(open(zmmModbusRtu));
    std::vector<quint16> none;
    // The protocol allows 1 to 125 registers per read and 1 to 123 per write, so 0, 126 and 124
    // are each one step outside.
    std::vector<quint16> tooManyReads(126);
    std::vector<quint16> tooManyWrites(124);
    std::vector<quint16> mostWrites(123);
    EXPECT_FALSE(m_master.readHoldingRegisters(1, 0, std::span<quint16>(none), nullptr));
    EXPECT_FALSE(m_master.readHoldingRegisters(1, 0, std::span<quint16>(tooManyReads), nullptr));
    EXPECT_FALSE(m_master.writeMultipleRegisters(1, 0, std::span<const quint16>(none), nullptr));
    EXPECT_FALSE(m_master.writeMultipleRegisters(1, 0, std::span<const quint16>(tooManyWrites), nullptr));
    // Each out-of-range call returns false before anything reaches the line.
    EXPECT_TRUE(m_line.writes().isEmpty());

    ModbusRequest rs;
    rs.options = zmoAutoIgnoreError;
    rs.maxAttempts = 1;
    m_master.writeMultipleRegisters(1, 0, std::span<const quint16>(mostWrites), &rs);
    ASSERT_EQ(m_line.writes().size(), 1);
    // An FC16 RTU frame of 123 registers is 7 header bytes (node, code, address, count, byte
    // count), 2 bytes per register and a 2-byte CRC: 255 bytes.
    EXPECT_EQ(m_line.writes().at(0).size(), 7 + 2 * 123 + 2);
}

TEST_F(FramesTest, ExpectedAnswerLengths) {
    ASSERT_TRUE(open(zmmModbusRtu));
    // In each medium the result here exceeds the first argument by 4.
    EXPECT_EQ(m_master.expectedResponseLength(37, 8), 41);
    ASSERT_TRUE(open(zmmTcpIp));
    EXPECT_EQ(m_master.expectedResponseLength(37, 8), 41);
    ASSERT_TRUE(open(zmmModbusTcp));
    EXPECT_EQ(m_master.expectedResponseLength(37, 12), 45);

    ModbusSettings echo = settingsFor(zmmModbusRtu);
    echo.serialEcho = true;
    ASSERT_TRUE(m_master.open(echo));
    // With serial echo the result grows by exactly the second argument (41 to 49), so the echoed
    // request is counted ahead of the answer.
    EXPECT_EQ(m_master.expectedResponseLength(37, 8), 49);
    // Echo suppression belongs to the serial medium only.
    echo.medium = zmmTcpIp;
    ASSERT_TRUE(m_master.open(echo));
    // The same echo flag on RTU over TCP leaves the length at 41.
    EXPECT_EQ(m_master.expectedResponseLength(37, 8), 41);
}

TEST_F(FramesTest, EchoedRequestIsDroppedBeforeTheAnswerIsRead) {
    ModbusSettings s = settingsFor(zmmModbusRtu);
    s.serialEcho = true;
    ASSERT_TRUE(m_master.open(s));
    // The scripted line sends each request back before the reply, as a half-duplex bus with echo
    // does.
    m_line.setEcho(true);
    m_line.reply(rtu("01 03 04 00 01 00 02"));
    QByteArray received;
    m_master.m_evtReceive = [&](const QByteArray &r) { received = r; };
    std::array<quint16, 2> values{};
    EXPECT_TRUE(m_master.readHoldingRegisters(1, 0x1001, values, nullptr));
    EXPECT_EQ(values, (std::array<quint16, 2>{1, 2}));
    // The receive event sees only the answer frame, without the echoed request in front of it.
    EXPECT_EQ(received, rtu("01 03 04 00 01 00 02"));
}

TEST_F(FramesTest, OtherFunctionCodesAcceptOnlyTheirEcho) {
    ASSERT_TRUE(open(zmmModbusRtu));
    ModbusRequest rs;
    rs.options = zmoAutoIgnoreError;

    m_line.reply(rtu("01 06 04 30 12 34"));
    // Each of these function codes is answered with a copy of its own request, and the call
    // succeeds only on that copy.
    EXPECT_TRUE(m_master.writeSingleRegister(1, 0x0430, 0x1234, &rs));
    m_line.reply(rtu("01 05 00 07 FF 00"));
    EXPECT_TRUE(m_master.writeSingleCoil(1, 7, true, &rs));
    m_line.reply(rtu("01 16 00 04 00 F2 00 25"));
    EXPECT_TRUE(m_master.maskWriteRegister(1, 4, 0x00F2, 0x0025, &rs));
    m_line.reply(rtu("01 08 00 00 A5 37"));
    EXPECT_TRUE(m_master.diagnosticsReturnQueryData(1, 0xA537, &rs));
    EXPECT_EQ(m_line.writes().at(0), rtu("01 06 04 30 12 34"));
    EXPECT_EQ(m_line.writes().at(1), rtu("01 05 00 07 FF 00"));
    EXPECT_EQ(m_line.writes().at(2), rtu("01 16 00 04 00 F2 00 25"));
    EXPECT_EQ(m_line.writes().at(3), rtu("01 08 00 00 A5 37"));

    // A different value in the answer is an answer to something else.
    m_line.reply(rtu("01 06 04 30 12 35"));
    // Clearing the options lets the mismatch reach the error event instead of being ignored.
    rs.options = ModbusOptions();
    // The queued action is the answer the fixture gives to that error event.
    m_answers.push_back(meaAbort);
    EXPECT_FALSE(m_master.writeSingleRegister(1, 0x0430, 0x1234, &rs));
    ASSERT_EQ(m_events.size(), 1);
    // A mismatched echo counts as one fatal data error.
    EXPECT_EQ(m_events.at(0).error, zmeData_Fatal);
}

TEST_F(FramesTest, DiagnosticsAreRefusedOnTcpMedia) {
    ASSERT_TRUE(open(zmmTcpIp));
    // RTU over TCP is refused as well as Modbus TCP, and nothing is written.
    EXPECT_FALSE(m_master.diagnosticsReturnQueryData(1, 0x1234, nullptr));
    EXPECT_TRUE(m_line.writes().isEmpty());
}

}  // namespace
}  // namespace kln2::test
