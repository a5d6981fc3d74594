// How the master judges an answer, retries, and reports what is left to the owner.

#include "mastertestfixture.h"
#include "modbusframes.h"

#include <QElapsedTimer>
#include <QTimer>

#include <array>

namespace kln2::test {
namespace {

// The two requests of the answer table: two holding registers read, or two written, both at 0x1001
// on node 1.
enum class Request { Read2, Write2 };

// One row of the answer table, also used as the test's name by the instantiation below.
struct CheckCase {
    std::string name;
    ModbusMedium medium;
    Request request;
    QByteArray answer;  // empty: the drive stays silent
    ModbusResult expected;
    // The text the error event must carry; empty for rows that succeed.
    const char *text;
};

// XOR with 0x5A always changes the byte, so the frame's last byte, the high byte of an RTU
// checksum, no longer matches.
QByteArray flipLastByte(QByteArray frame) {
    frame[frame.size() - 1] = char(frame.at(frame.size() - 1) ^ 0x5A);
    return frame;
}

// Node 1 with function 0x83, the exception form of a read (0x03 with the top bit set), then the
// code and the checksum.
QByteArray rtuException(quint8 code) {
    QByteArray body = hexBytes("01 83");
    body.append(char(code));
    return rtu(body);
}

// The echo a two-register write at 0x1001 expects: function 0x10, address 10 01, count 00 02.
const QByteArray kWriteEcho = hexBytes("10 10 01 00 02");

std::vector<CheckCase> checkCases() {
    const char *const kNotEnough = "Not enough data in response.";
    const char *const kCrc = "Invalid checksum in response.";
    const char *const kUnknown = "Unknown error in response.";
    // Each row gives every attempt the same answer; the same long read that is a data error on RTU
    // is a checksum error on RTU over TCP, and a Modbus TCP late answer is dropped only when a
    // proper answer follows it.
    std::vector<CheckCase> cases = {
        {"RtuGoodRead", zmmModbusRtu, Request::Read2, rtu("01 03 04 00 01 00 02"), zmeNone, ""},
        {"RtuGoodWrite", zmmModbusRtu, Request::Write2, rtu("01 10 10 01 00 02"), zmeNone, ""},
        // One register of the two: the CRC must not be counted as the missing data.
        {"RtuShortRead", zmmModbusRtu, Request::Read2, rtu("01 03 02 00 01"), zmeData_Fatal, kNotEnough},
        {"RtuLongRead", zmmModbusRtu, Request::Read2, rtu("01 03 06 00 01 00 02 00 03"), zmeData_Fatal, kNotEnough},
        {"RtuOverTcpLongRead", zmmTcpIp, Request::Read2, rtu("01 03 06 00 01 00 02 00 03"), zmeRtu_Crc_Fatal, kCrc},
        {"RtuByteCountWrong", zmmModbusRtu, Request::Read2, rtu("01 03 06 00 01 00 02"), zmeData_Fatal, kNotEnough},
        {"RtuBadCrc", zmmModbusRtu, Request::Read2, flipLastByte(rtu("01 03 04 00 01 00 02")), zmeRtu_Crc_Fatal, kCrc},
        {"RtuOverTcpBadCrc", zmmTcpIp, Request::Read2, flipLastByte(rtu("01 03 04 00 01 00 02")), zmeRtu_Crc_Fatal,
         kCrc},
        {"RtuWrongNode", zmmModbusRtu, Request::Read2, rtu("02 03 04 00 01 00 02"), zmeRtu_SlaveAddress_Fatal,
         "Incorrect device address in response."},
        {"RtuWrongFunction", zmmModbusRtu, Request::Read2, rtu("01 04 04 00 01 00 02"), zmeFunctionCode_Fatal,
         "Incorrect function code in response."},
        {"RtuExceptionWithoutCode", zmmModbusRtu, Request::Read2, rtu("01 83"), zmeExceptionCode_Fatal, kUnknown},
        {"RtuWriteEchoWrongAddress", zmmModbusRtu, Request::Write2, rtu("01 10 10 02 00 02"), zmeData_Fatal,
         kNotEnough},
        {"RtuWriteEchoWrongCount", zmmModbusRtu, Request::Write2, rtu("01 10 10 01 00 03"), zmeData_Fatal, kNotEnough},
        {"RtuSilent", zmmModbusRtu, Request::Read2, QByteArray(), zmeReceiveResponse_Transient,
         "No response received."},
        {"RtuOverTcpSilent", zmmTcpIp, Request::Read2, QByteArray(), zmeReceiveResponse_Transient,
         "No response received."},
        {"TcpGoodRead", zmmModbusTcp, Request::Read2, mbap(0, 1, readPdu({1, 2})), zmeNone, ""},
        {"TcpGoodWrite", zmmModbusTcp, Request::Write2, mbap(0, 1, kWriteEcho), zmeNone, ""},
        {"TcpWrongTransaction", zmmModbusTcp, Request::Read2, mbap(5, 1, readPdu({1, 2})),
         zmeTcp_TransactionIdentifier_Transient, "Incorrect transaction identifier in response."},
        // The late answer to the request before this one (number 0xFFFF) comes first: it is
        // dropped, and the answer that follows it is taken.
        {"TcpLateAnswerOfTheRequestBefore", zmmModbusTcp, Request::Read2,
         mbap(0xFFFF, 1, readPdu({7, 7})) + mbap(0, 1, readPdu({1, 2})), zmeNone, ""},
        {"TcpLateAnswerAlone", zmmModbusTcp, Request::Read2, mbap(0xFFF0, 1, readPdu({7, 7})),
         zmeReceiveResponse_Transient, "No response received."},
        {"TcpWrongProtocol", zmmModbusTcp, Request::Read2, mbap(0, 1, readPdu({1, 2}), 1),
         zmeTcp_ProtocolIdentifier_Fatal, "Incorrect protocol identifier in response."},
        {"TcpShortRead", zmmModbusTcp, Request::Read2, mbap(0, 1, readPdu({1})), zmeTcp_Length_Fatal,
         "Incorrect length in response."},
        {"TcpWrongUnit", zmmModbusTcp, Request::Read2, mbap(0, 2, readPdu({1, 2})), zmeTcp_UnitIdentifier_Fatal,
         "Incorrect unit identifier in response."},
        {"TcpByteCountWrong", zmmModbusTcp, Request::Read2, mbap(0, 1, hexBytes("03 06 00 01 00 02")), zmeData_Fatal,
         kNotEnough},
        {"TcpWriteEchoWrong", zmmModbusTcp, Request::Write2, mbap(0, 1, hexBytes("10 10 01 00 01")), zmeData_Fatal,
         kNotEnough},
        {"TcpException", zmmModbusTcp, Request::Read2, mbap(0, 1, hexBytes("83 02")), zmeIllegalDataAddress_Fatal,
         "Illegal data address."},
        {"TcpSilent", zmmModbusTcp, Request::Read2, QByteArray(), zmeReceiveResponse_Transient,
         "No response received."},
    };
    // Exception codes 1 to 12 in RTU answers; codes 9 and 12 have no text of their own and come
    // out as unknown.
    const struct {
        quint8 code;
        ModbusResult result;
        const char *text;
    } exceptions[] = {
        {1, zmeIllegalFunction_Fatal, "Illegal function."},
        {2, zmeIllegalDataAddress_Fatal, "Illegal data address."},
        {3, zmeIllegalDataValue_Fatal, "Illegal data value."},
        {4, zmeSlaveDeviceFailure_Fatal, "Device failure."},
        // Acknowledge is read as a normal answer, which then lacks its data.
        {5, zmeData_Fatal, "Not enough data in response."},
        {6, zmeSlaveDeviceBusy_Transient, "Device busy."},
        {7, zmeNegativeAcknowledge_Transient, "Negative acknowledge."},
        {8, zmeMemoryParityError_Transient, "Memory parity error."},
        {9, zmeExceptionCode_Fatal, "Unknown error in response."},
        {10, zmeGatewayPathUnavailable_Transient, "Gateway path unavailable."},
        {11, zmeGatewayTargetDeviceFailedToRespond_Transient, "Gateway target device failed to respond."},
        {12, zmeExceptionCode_Fatal, "Unknown error in response."},
    };
    // Each code becomes a row named RtuException1 to RtuException12 with the table's result and
    // text.
    for (const auto &e : exceptions)
        cases.push_back({"RtuException" + std::to_string(e.code), zmmModbusRtu, Request::Read2, rtuException(e.code),
                         e.result, e.text});
    return cases;
}

// Parameterized over the rows of checkCases, each on a freshly set-up master and scripted line.
class CheckTable : public MasterTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(CheckTable, ResultTextAndAttempts) {
    const CheckCase &c = GetParam();
    ASSERT_TRUE(open(c.medium));
    // The same answer to every attempt.
    const QByteArray answer = c.answer;
    // The answer is copied into the responder, which returns it to each frame written; an empty
    // Reply leaves the line silent, so every attempt times out after 30 ms.
    m_line.setResponder([answer](const QByteArray &) {
        return answer.isEmpty() ? ScriptedLine::Reply{} : ScriptedLine::Reply{{0, answer}};
    });
    ModbusRequest rs;
    bool ok = false;
    std::array<quint16, 2> values{};
    if (c.request == Request::Read2)
        ok = m_master.readHoldingRegisters(1, 0x1001, values, &rs);
    else
        ok = m_master.writeMultipleRegisters(1, 0x1001, std::array<quint16, 2>{1, 2}, &rs);

    EXPECT_EQ(rs.responseError, c.expected);
    // The call's boolean result must agree with the ModbusRequest's error.
    EXPECT_EQ(ok, c.expected == zmeNone);
    EXPECT_FALSE(rs.errorWasIgnored);
    // A good answer needs one frame and raises no event; the good read answers carry 1 and 2.
    if (c.expected == zmeNone) {
        EXPECT_TRUE(m_events.isEmpty());
        EXPECT_EQ(m_line.writes().size(), 1);
        if (c.request == Request::Read2) {
            EXPECT_EQ(values, (std::array<quint16, 2>{1, 2}));
        }
        return;
    }
    ASSERT_EQ(m_events.size(), 1);
    EXPECT_EQ(m_events.at(0).error, c.expected);
    EXPECT_EQ(m_events.at(0).text, QString::fromLatin1(c.text));
    // The text in the event is the same one modbusErrorText gives for the result.
    EXPECT_EQ(modbusErrorText(c.expected), QString::fromLatin1(c.text));
    // Fatal results are reported after one attempt, transient ones after the fifth.
    EXPECT_EQ(m_line.writes().size(), isTransientError(c.expected) ? 5 : 1);
    if (c.request == Request::Read2) {
        // A failed read leaves the caller's array untouched even when the answer carried register
        // values.
        EXPECT_EQ(values, (std::array<quint16, 2>{0, 0}));
    }
}

// The row's name is the test name, so each name must be a valid test name.
INSTANTIATE_TEST_SUITE_P(Answers, CheckTable, ::testing::ValuesIn(checkCases()),
                         [](const ::testing::TestParamInfo<CheckCase> &row) { return row.param.name; });

class ChecksTest : public MasterTest {
protected:
    // Node 1, two registers from 0x1001; the result is copied out only when asked for.
    bool read2(ModbusRequest *rs, std::array<quint16, 2> *out = nullptr) {
        std::array<quint16, 2> values{};
        const bool ok = m_master.readHoldingRegisters(1, 0x1001, values, rs);
        if (out)
            *out = values;
        return ok;
    }
};

TEST_F(ChecksTest, RawRequestNeverTakesTheChecksumForData) {
    ASSERT_TRUE(open(zmmModbusRtu));
    // Seventeen registers where eighteen were asked for: 35 data bytes and the CRC, where 37
    // are due.
    QByteArray body = hexBytes("01 03 22");
    body += QByteArray(34, '\x11');
    m_line.reply(rtu(body));
    QByteArray data;
    ModbusRequest rs;
    // Function 3 with address 0x03E9 (1001) and count 0x12 (18): 37 bytes are due, one count byte
    // plus 36 data bytes.
    EXPECT_EQ(m_master.handleRequest(1, 3, hexBytes("03 E9 00 12"), 37, data, &rs), zmeData_Fatal);
    ASSERT_EQ(m_events.size(), 1);
    EXPECT_EQ(m_events.at(0).text, "Not enough data in response.");

    // A complete answer gives exactly the data bytes, without the CRC.
    body = hexBytes("01 03 24");
    body += QByteArray(36, '\x22');
    m_line.reply(rtu(body));
    EXPECT_EQ(m_master.handleRequest(1, 3, hexBytes("03 E9 00 12"), 37, data, &rs), zmeNone);
    // The data begins with the count byte 0x24 and holds the 36 register bytes, 37 in all, with
    // the checksum cut off.
    EXPECT_EQ(data, hexBytes("24") + QByteArray(36, '\x22'));
}

TEST_F(ChecksTest, ExceptionAnswerEndsTheWaitWithoutTheFullTimeout) {
    for (ModbusMedium medium : {zmmModbusRtu, zmmTcpIp, zmmModbusTcp}) {
        ModbusSettings s = settingsFor(medium);
        // A minute-long wait, so an answer that ends the wait early is told apart from a time-out.
        s.timeout.response = 60000;
        ASSERT_TRUE(m_master.open(s));
        // For Modbus TCP the exception carries the transaction number the master will use, read
        // before the request is sent.
        m_line.reply(medium == zmmModbusTcp ? mbap(m_master.transactionIdentifier(), 1, hexBytes("83 02")) : rtuException(2));
        ModbusRequest rs;
        // Auto-ignore keeps the event from being raised, so nothing but the answer decides the
        // timing.
        rs.options = zmoAutoIgnoreError;
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(read2(&rs)) << medium;
        EXPECT_LT(clock.elapsed(), 30000) << medium;
        EXPECT_EQ(rs.responseError, zmeIllegalDataAddress_Fatal) << medium;
    }
}

TEST_F(ChecksTest, ResultsTableHasAllTwentyFiveTexts) {
    // Index 0 is success with no text; the checksum text stands at both 1 and 11.
    const QStringList expected = {
        "", "Invalid checksum in response.", "Not enough data in response.", "Improperly formatted response.",
        "Unable to format request.", "Unknown error in response.", "Incorrect function code in response.",
        "Illegal data address.", "Illegal data value.", "Illegal function.", "Invalid medium selected.",
        "Invalid checksum in response.", "Incorrect device address in response.", "Unable to send request.",
        "Device failure.", "Incorrect length in response.", "Incorrect protocol identifier in response.",
        "Incorrect unit identifier in response.", "Gateway path unavailable.",
        "Gateway target device failed to respond.", "Memory parity error.", "Negative acknowledge.",
        "No response received.", "Device busy.", "Incorrect transaction identifier in response."};
    ASSERT_EQ(expected.size(), kModbusResultCount);
    for (int i = 0; i < kModbusResultCount; ++i) {
        const auto e = ModbusResult(i);
        EXPECT_EQ(modbusErrorText(e), expected.at(i)) << i;
        // Results 1 to 17 are fatal and 18 to 24 transient; result 0 is neither.
        EXPECT_EQ(isFatalError(e), i >= 1 && i <= 17) << i;
        EXPECT_EQ(isTransientError(e), i >= 18) << i;
    }
    // One past the table, 25, gives an empty text instead of a neighbouring entry.
    EXPECT_TRUE(modbusErrorText(ModbusResult(25)).isEmpty());
}

TEST_F(ChecksTest, TransientFailureIsSentFiveTimesWithTheDelaysBetween) {
    ASSERT_TRUE(open(zmmModbusRtu));
    // Nothing is scripted, so each of the five attempts waits out its 30 ms.
    ModbusRequest rs;
    EXPECT_FALSE(read2(&rs));
    EXPECT_EQ(m_line.writes().size(), 5);
    ASSERT_EQ(m_events.size(), 1);
    EXPECT_EQ(m_events.at(0).error, zmeReceiveResponse_Transient);
    // Before each send the pause between commands, after each failed attempt the
    // transient-error pause, the last one also after the event decided.
    const QList<quint32> expected = {kBetween, kTransient, kBetween, kTransient, kBetween,
                                     kTransient, kBetween, kTransient, kBetween, kTransient};
    // Ten pauses: five attempts, each preceded by the command pause and followed by the transient
    // pause.
    EXPECT_EQ(m_delays, expected);
}

TEST_F(ChecksTest, BusyDriveIsAskedFiveTimesThenReported) {
    ASSERT_TRUE(open(zmmModbusRtu));
    // Every attempt gets exception 6, busy, which is transient and so retried until the fifth
    // attempt.
    m_line.setResponder([](const QByteArray &) { return ScriptedLine::Reply{{0, rtuException(6)}}; });
    EXPECT_FALSE(read2(nullptr));
    EXPECT_EQ(m_line.writes().size(), 5);
    ASSERT_EQ(m_events.size(), 1);
    EXPECT_EQ(m_events.at(0).text, "Device busy.");
}

TEST_F(ChecksTest, FatalFailureIsReportedAfterOneAttemptWithoutTransientPause) {
    ASSERT_TRUE(open(zmmModbusRtu));
    m_line.reply(rtuException(2));
    EXPECT_FALSE(read2(nullptr));
    EXPECT_EQ(m_line.writes().size(), 1);
    ASSERT_EQ(m_events.size(), 1);
    EXPECT_EQ(m_events.at(0).text, "Illegal data address.");
    // Abort comes from the empty answer queue; a fatal result is followed by no transient pause.
    EXPECT_EQ(m_delays, QList<quint32>{kBetween});
}

TEST_F(ChecksTest, RetryAfterFatalSendsAgainAfterTheTransientPause) {
    ASSERT_TRUE(open(zmmModbusRtu));
    // The first attempt gets an illegal-address exception, the retried one the registers 0x000A
    // and 0x000B.
    m_line.reply(rtuException(2)).reply(rtu("01 03 04 00 0A 00 0B"));
    m_answers = {meaRetry};
    std::array<quint16, 2> values{};
    EXPECT_TRUE(read2(nullptr, &values));
    EXPECT_EQ(values, (std::array<quint16, 2>{10, 11}));
    EXPECT_EQ(m_events.size(), 1);
    EXPECT_EQ(m_line.writes().size(), 2);
    // Retry after a fatal result waits the transient pause before the next command pause and send.
    EXPECT_EQ(m_delays, (QList<quint32>{kBetween, kTransient, kBetween}));
}

TEST_F(ChecksTest, RetryAfterTransientRestartsTheCountOfFive) {
    ASSERT_TRUE(open(zmmModbusRtu));
    // Silent line: five attempts, Retry, five more, then Abort, giving two events and ten frames.
    m_answers = {meaRetry, meaAbort};
    EXPECT_FALSE(read2(nullptr));
    EXPECT_EQ(m_events.size(), 2);
    EXPECT_EQ(m_line.writes().size(), 10);
}

TEST_F(ChecksTest, RequestMaxAttemptsReplacesTheSettings) {
    ASSERT_TRUE(open(zmmModbusRtu));
    ModbusRequest rs;
    // Two attempts from the request win over the fixture's settings, which allow five.
    rs.maxAttempts = 2;
    EXPECT_FALSE(read2(&rs));
    EXPECT_EQ(m_line.writes().size(), 2);
    EXPECT_EQ(m_events.size(), 1);
}

TEST_F(ChecksTest, MaxAttemptsZeroRetriesUntilCancelled) {
    ModbusSettings s = settingsFor(zmmModbusRtu);
    // Zero attempts means no limit: the master keeps sending without ever raising an event.
    s.maxAttempts = 0;
    ASSERT_TRUE(m_master.open(s));
    bool cancel = false;
    int transientPauses = 0;
    m_onDelay = [&](quint32 ms) {
        // The eighth transient pause sets the flag, so eight frames are sent before the request
        // ends.
        if (ms == kTransient && ++transientPauses == 8)
            cancel = true;
    };
    ModbusRequest rs;
    rs.cancel = &cancel;
    EXPECT_FALSE(read2(&rs));
    EXPECT_EQ(m_line.writes().size(), 8);
    EXPECT_TRUE(m_events.isEmpty());
    EXPECT_TRUE(rs.cancelled);
}

TEST_F(ChecksTest, AutoIgnoreFailsWithoutEvent) {
    ASSERT_TRUE(open(zmmModbusRtu));
    m_line.reply(rtuException(3));
    ModbusRequest rs;
    // Auto-ignore ends the request without an event, marks it ignored and keeps the result in
    // responseError.
    rs.options = zmoAutoIgnoreError;
    EXPECT_FALSE(read2(&rs));
    EXPECT_TRUE(m_events.isEmpty());
    EXPECT_TRUE(rs.errorWasIgnored);
    EXPECT_EQ(rs.responseError, zmeIllegalDataValue_Fatal);
}

TEST_F(ChecksTest, AutoIgnoreInTheSettingsCountsLikeInTheRequest) {
    ModbusSettings s = settingsFor(zmmModbusRtu);
    // Set on the settings instead of the request, it has the same effect on a request without
    // options.
    s.options = zmoAutoIgnoreError;
    ASSERT_TRUE(m_master.open(s));
    m_line.reply(rtuException(3));
    ModbusRequest rs;
    EXPECT_FALSE(read2(&rs));
    EXPECT_TRUE(m_events.isEmpty());
    EXPECT_TRUE(rs.errorWasIgnored);
}

TEST_F(ChecksTest, AllowIgnoreReachesTheEventAndIgnoreIsReported) {
    ASSERT_TRUE(open(zmmModbusRtu));
    // Two exception answers are queued, one for each read below.
    m_line.reply(rtuException(2)).reply(rtuException(2));
    ModbusRequest plain;
    m_answers = {meaAbort};
    EXPECT_FALSE(read2(&plain));
    ModbusRequest allowed;
    allowed.options = zmoAllowIgnoreError;
    m_answers = {meaIgnore};
    // Ignore is taken only where the request allows it, and even then the read reports failure.
    EXPECT_FALSE(read2(&allowed));
    ASSERT_EQ(m_events.size(), 2);
    EXPECT_FALSE(m_events.at(0).allowIgnore);
    EXPECT_FALSE(plain.errorWasIgnored);
    EXPECT_TRUE(m_events.at(1).allowIgnore);
    EXPECT_TRUE(allowed.errorWasIgnored);
}

TEST_F(ChecksTest, WithoutErrorEventAFailureAborts) {
    ASSERT_TRUE(open(zmmModbusRtu));
    // With no handler there is nobody to ask, so the fatal answer ends the request after one
    // frame.
    m_master.m_evtError = nullptr;
    m_line.reply(rtuException(2));
    ModbusRequest rs;
    EXPECT_FALSE(read2(&rs));
    EXPECT_EQ(m_line.writes().size(), 1);
    EXPECT_FALSE(rs.errorWasIgnored);
}

TEST_F(ChecksTest, CancelDuringPauseBeforeSendingSendsNothing) {
    ASSERT_TRUE(open(zmmModbusRtu));
    bool cancel = false;
    m_onDelay = [&](quint32 ms) {
        // The flag goes up in the command pause before the first send, so no frame is written.
        if (ms == kBetween)
            cancel = true;
    };
    ModbusRequest rs;
    rs.cancel = &cancel;
    EXPECT_FALSE(read2(&rs));
    EXPECT_TRUE(m_line.writes().isEmpty());
    EXPECT_TRUE(rs.cancelled);
    // Cancelling before any answer leaves the error at zmeNone and raises no event.
    EXPECT_EQ(rs.responseError, zmeNone);
    EXPECT_FALSE(rs.errorWasIgnored);
    EXPECT_TRUE(m_events.isEmpty());

    QByteArray data;
    // The flag is cleared, but the same delay handler sets it again in the raw request's command
    // pause.
    cancel = false;
    ModbusRequest raw;
    raw.cancel = &cancel;
    // The raw request returns zmeNone when cancelled before sending and leaves data empty.
    EXPECT_EQ(m_master.handleRequest(1, 3, hexBytes("10 01 00 02"), 5, data, &raw), zmeNone);
    EXPECT_TRUE(raw.cancelled);
    EXPECT_TRUE(data.isEmpty());
}

TEST_F(ChecksTest, CancelDuringTransientPauseEndsWithoutAnotherEvent) {
    ASSERT_TRUE(open(zmmModbusRtu));
    bool cancel = false;
    m_onDelay = [&](quint32 ms) {
        // The flag goes up in the pause after the first silent attempt, so no second frame
        // follows.
        if (ms == kTransient)
            cancel = true;
    };
    ModbusRequest rs;
    rs.cancel = &cancel;
    EXPECT_FALSE(read2(&rs));
    EXPECT_EQ(m_line.writes().size(), 1);
    EXPECT_TRUE(m_events.isEmpty());
    EXPECT_TRUE(rs.cancelled);
    // The time-out of the single attempt stays the result, but no event is raised for it.
    EXPECT_EQ(rs.responseError, zmeReceiveResponse_Transient);
}

TEST_F(ChecksTest, CancelEndsTheWaitForAnAnswer) {
    ModbusSettings s = settingsFor(zmmModbusRtu);
    s.timeout.response = 60000;
    ASSERT_TRUE(m_master.open(s));
    bool cancel = false;
    // The timer can fire only if the master runs the event loop while it waits for the answer.
    QTimer::singleShot(20, [&] { cancel = true; });
    ModbusRequest rs;
    rs.cancel = &cancel;
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(read2(&rs));
    // The test passes only if the flag ends the wait well before the minute.
    EXPECT_LT(clock.elapsed(), 30000);  // ended by the flag, not by the minute-long time-out
    EXPECT_EQ(m_line.writes().size(), 1);
    EXPECT_TRUE(m_events.isEmpty());
    EXPECT_TRUE(rs.cancelled);
}

TEST_F(ChecksTest, AnswerInSegmentsIsCollectedUntilComplete) {
    for (ModbusMedium medium : {zmmModbusRtu, zmmTcpIp, zmmModbusTcp}) {
        ModbusSettings s = settingsFor(medium);
        // Two seconds leave room for the pieces sent 20 and 40 ms apart.
        s.timeout.response = 2000;
        ASSERT_TRUE(m_master.open(s));
        const QByteArray answer =
            medium == zmmModbusTcp ? mbap(m_master.transactionIdentifier(), 1, readPdu({5, 6})) : rtu("01 03 04 00 05 00 06");
        // The answer arrives in three pieces, the first three bytes, the next three and the rest,
        // at 0, 20 and 40 ms.
        m_line.reply({{0, answer.left(3)}, {20, answer.mid(3, 3)}, {40, answer.mid(6)}});
        std::array<quint16, 2> values{};
        EXPECT_TRUE(read2(nullptr, &values)) << medium;
        EXPECT_EQ(values, (std::array<quint16, 2>{5, 6})) << medium;
    }
    EXPECT_TRUE(m_events.isEmpty());
}

TEST_F(ChecksTest, LateAnswerToAnEarlierRequestIsDroppedBeforeTheNextSend) {
    ASSERT_TRUE(open(zmmModbusRtu));  // answers within 30 ms
    m_line.silence();
    ModbusRequest first;
    first.options = zmoAutoIgnoreError;
    // One attempt with auto-ignore: the request times out after 30 ms without an event or retry.
    first.maxAttempts = 1;
    EXPECT_FALSE(read2(&first));
    EXPECT_EQ(first.responseError, zmeReceiveResponse_Transient);
    // Its answer comes after the master gave up, before the next request.
    m_line.inject(rtu("01 03 04 00 01 00 01"));
    ASSERT_GT(m_line.pendingInput(), 0);

    m_line.reply(rtu("01 03 04 00 02 00 02"));
    std::array<quint16, 2> values{};
    EXPECT_TRUE(read2(nullptr, &values));
    EXPECT_EQ(values, (std::array<quint16, 2>{2, 2}));
    // All 9 waiting bytes are discarded before the next frame is sent, so the second answer is
    // read as 2, 2 and not 1, 1.
    EXPECT_EQ(m_line.discardedBytes(), 9);
}

TEST_F(ChecksTest, SerialAnswerIsCutAtTheReceiveBuffer) {
    ASSERT_TRUE(open(zmmModbusRtu));
    // 2000 bytes of 0x01, far more than the serial receive limit.
    m_line.reply(QByteArray(2000, '\x01'));
    QByteArray received;
    m_master.m_evtReceive = [&](const QByteArray &r) { received = r; };
    ModbusRequest rs;
    rs.options = zmoAutoIgnoreError;
    EXPECT_FALSE(read2(&rs));
    // The receive event sees only the first kSerialAnswerLimit bytes, and those fail the checksum.
    EXPECT_EQ(received.size(), ModbusMaster::kSerialAnswerLimit);
    EXPECT_EQ(rs.responseError, zmeRtu_Crc_Fatal);
}

TEST_F(ChecksTest, SendAndReceiveEventsCarryTheFrames) {
    ASSERT_TRUE(open(zmmModbusRtu));
    m_line.reply(rtu("01 03 04 00 01 00 02"));
    QByteArray sent;
    QByteArray received;
    m_master.m_evtSend = [&](const QByteArray &f) { sent = f; };
    m_master.m_evtReceive = [&](const QByteArray &f) { received = f; };
    EXPECT_TRUE(read2(nullptr));
    // Node 1, function 3, address 0x1001, count 2, and its checksum: the frame exactly as sent.
    EXPECT_EQ(sent, rtu("01 03 10 01 00 02"));
    EXPECT_EQ(received, rtu("01 03 04 00 01 00 02"));
}

TEST_F(ChecksTest, FailedWriteOnALinkThatIsStillThereIsRetriedWithoutReconnecting) {
    ASSERT_TRUE(open(zmmModbusTcp));
    // The first write to the line fails while the connection stays up.
    m_line.setWriteFailures(1);
    m_line.reply(mbap(0, 1, readPdu({3, 4})));
    m_answers = {meaRetry};
    std::array<quint16, 2> values{};
    EXPECT_TRUE(read2(nullptr, &values));
    ASSERT_EQ(m_events.size(), 1);
    // A failed send is fatal, so the user is asked; Retry sends the request again on the same
    // connection.
    EXPECT_EQ(m_events.at(0).error, zmeSendRequest_Fatal);
    EXPECT_EQ(m_events.at(0).text, "Unable to send request.");
    // No reconnect: the link was still there, only the write failed.
    EXPECT_EQ(m_line.reconnects(), 0);
    EXPECT_EQ(values, (std::array<quint16, 2>{3, 4}));
}

// A link that has gone (connection closed, port vanished) fails a request at once, is made anew
// only by the user's Retry, and is reported to the owner once the request has ended.
TEST_F(ChecksTest, GoneLinkFailsAtOnceAndOnlyRetryMakesItAnew) {
    struct Row {
        const char *name;
        ModbusMedium medium;
        std::deque<ModbusErrorAction> answers;
        bool reconnectFails;
        // Rows that expect success script an answer.
        bool read;            // the request's result
        int events;           // error events shown
        int reconnects;
        int writes;           // frames on the line
        // Whether reopenFailed() was set when the last error event ran.
        bool reopenFailed;    // as the last event saw it
        int lostReports;      // m_evtLinkLost calls
        int restoredReports;  // m_evtLinkRestored calls
    };
    // Abort and Ignore leave the link gone and report it lost once; Retry reconnects, where
    // possible, and then sends the one frame; a failed reconnect raises a second event with
    // reopenFailed set, and Abort ends it.
    const Row rows[] = {
        {"AbortLeavesItGone", zmmModbusTcp, {meaAbort}, false, false, 1, 0, 0, false, 1, 0},
        {"IgnoreLeavesItGone", zmmModbusRtu, {meaIgnore}, false, false, 1, 0, 0, false, 1, 0},
        {"RetryReconnectsAndSucceeds", zmmModbusTcp, {meaRetry}, false, true, 1, 1, 1, false, 0, 1},
        {"RetryThatCannotReconnectSaysSo", zmmModbusRtu, {meaRetry, meaAbort}, true, false, 2, 1, 0, true, 1, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        m_events.clear();
        // Each row opens the master anew; the end of the loop closes it again.
        ASSERT_TRUE(open(row.medium));
        const int reconnectsBefore = m_line.reconnects();
        const qsizetype writesBefore = m_line.writes().size();
        // The link is gone before the request starts, so its first send fails.
        m_line.setConnected(false);
        m_line.setReconnectFails(row.reconnectFails);
        if (row.read)
            m_line.reply(row.medium == zmmModbusTcp ? mbap(m_master.transactionIdentifier(), 1, readPdu({7, 8}))
                                                  : rtu("01 03 04 00 07 00 08"));
        m_answers = row.answers;
        bool reopenFailedSeen = false;
        // Replaces the fixture's handler to also record reopenFailed at each event; the last
        // event's value is the one kept.
        m_master.m_evtError = [&](ModbusResult error, const QString &text, bool allowIgnore,
                                ModbusErrorAction &action) {
            m_events.append({error, text, allowIgnore});
            // Read at the time of the event, so it reflects the reconnect that Retry just tried.
            reopenFailedSeen = m_master.reopenFailed();
            if (!m_answers.empty()) {
                action = m_answers.front();
                m_answers.pop_front();
            }
        };
        int lost = 0;
        m_master.m_evtLinkLost = [&] {
            ++lost;
            // The lost report must come only after the request has finished.
            EXPECT_FALSE(m_master.isBusy()) << "reported once the request has ended";
        };
        int restored = 0;
        m_master.m_evtLinkRestored = [&] {
            ++restored;
            EXPECT_TRUE(m_master.isConnected()) << "reported once the link is there again";
            // The restored report comes before the retried frame is sent.
            EXPECT_EQ(m_line.writes().size(), writesBefore) << "before the request goes on over it";
        };
        ModbusRequest rs;
        rs.options = zmoAllowIgnoreError;
        std::array<quint16, 2> values{};
        EXPECT_EQ(read2(&rs, &values), row.read);
        ASSERT_EQ(m_events.size(), row.events);
        for (const auto &e : m_events)
            EXPECT_EQ(e.error, zmeSendRequest_Fatal) << "no retries on a link that is gone";
        EXPECT_EQ(m_line.reconnects() - reconnectsBefore, row.reconnects);
        EXPECT_EQ(m_line.writes().size() - writesBefore, row.writes);
        EXPECT_EQ(reopenFailedSeen, row.reopenFailed);
        EXPECT_EQ(lost, row.lostReports);
        EXPECT_EQ(restored, row.restoredReports);
        // The master keeps linkLost set exactly in rows that reported the loss.
        EXPECT_EQ(m_master.linkLost(), row.lostReports > 0);
        if (row.read) {
            EXPECT_EQ(values, (std::array<quint16, 2>{7, 8}));
        }
        // The handlers capture this row's locals by reference and must not outlive the row.
        m_master.m_evtLinkLost = nullptr;
        m_master.m_evtLinkRestored = nullptr;
        m_line.setReconnectFails(false);
        m_line.setConnected(true);
        EXPECT_TRUE(m_master.close());
        // Answers left over from a row must not leak into the next one.
        while (m_answers.size())
            m_answers.pop_front();
    }
}

// A request the drive takes only right after the one before it is never sent again alone:
// where it would be, the call ends and hands back the attempts counted so far, so that its caller
// sends both again and the user is still asked after five attempts in all. A link that is still
// gone takes neither, and the call goes on failing there as any other.
TEST_F(ChecksTest, RequestThatDependsOnThePreviousOneIsHandedBackInsteadOfSentAgain) {
    struct Call {
        bool linkGone;       // the link is gone when the call starts
        bool reconnectFails;
        std::deque<ModbusErrorAction> answers;
        bool answered;       // the drive answers the frame
        // What the call did and handed back.
        int frames;
        int events;
        bool sendBothAgain;
        quint8 attemptsMade;
    };
    const struct {
        const char *name;
        QList<Call> calls;
    } rows[] = {
        {"SilentDriveAskedAtTheFifthAttemptAcrossCalls",
         {{false, false, {}, false, 1, 0, true, 1},
          {false, false, {}, false, 1, 0, true, 2},
          {false, false, {}, false, 1, 0, true, 3},
          {false, false, {}, false, 1, 0, true, 4},
          {false, false, {meaRetry}, false, 1, 1, true, 0},
          {false, false, {}, true, 1, 0, false, 0}}},
        {"AbortEndsItWithoutHandingBack",
         {{false, false, {}, false, 1, 0, true, 1},
          {false, false, {}, false, 1, 0, true, 2},
          {false, false, {}, false, 1, 0, true, 3},
          {false, false, {}, false, 1, 0, true, 4},
          {false, false, {meaAbort}, false, 1, 1, false, 5}}},
        {"RetryThatMakesTheLinkAnewHandsBack", {{true, false, {meaRetry}, false, 0, 1, true, 1}}},
        {"RetryThatCannotMakeTheLinkAnewStaysInTheCall",
         {{true, true, {meaRetry, meaAbort}, false, 0, 2, false, 1}}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(open(zmmModbusRtu));
        // One request object serves every call of the row, as a caller sending both again would
        // reuse it.
        ModbusRequest rs;
        rs.dependsOnPrevious = true;
        rs.options = zmoAllowIgnoreError;
        for (qsizetype i = 0; i < row.calls.size(); ++i) {
            SCOPED_TRACE(i);
            const Call &call = row.calls[i];
            // Each call sets the line's state itself, so the calls of a row are independent of
            // each other's line settings.
            m_line.setConnected(!call.linkGone);
            m_line.setReconnectFails(call.reconnectFails);
            if (call.answered)
                m_line.reply(rtu("01 03 04 00 07 00 08"));
            m_answers = call.answers;
            m_events.clear();
            const qsizetype writesBefore = m_line.writes().size();
            EXPECT_EQ(read2(&rs), call.answered);
            EXPECT_EQ(m_line.writes().size() - writesBefore, call.frames);
            EXPECT_EQ(m_events.size(), call.events);
            EXPECT_EQ(rs.sendBothAgain, call.sendBothAgain);
            if (call.sendBothAgain) {
                // The attempt count is checked only where the call handed back.
                EXPECT_EQ(rs.attemptsMade, call.attemptsMade);
            }
        }
        m_line.setReconnectFails(false);
        m_line.setConnected(true);
        EXPECT_TRUE(m_master.close());
    }
}

TEST_F(ChecksTest, RequestOnAClosedLinkIsUnableToSend) {
    ModbusRequest rs;
    // The master was never opened, so the send fails at once and is reported with the send text.
    EXPECT_FALSE(read2(&rs));
    EXPECT_EQ(rs.responseError, zmeSendRequest_Fatal);
    ASSERT_EQ(m_events.size(), 1);
    EXPECT_EQ(m_events.at(0).text, "Unable to send request.");
}

// --- Re-entry: handlers run inside a request's waits -------------------------------------------

TEST_F(ChecksTest, NestedRequestIsRefusedWithoutTouchingTheLine) {
    ASSERT_TRUE(open(zmmModbusRtu));
    // The answer comes after 40 ms, later than the 10 ms timer, so the timer fires during the
    // outer wait.
    m_line.reply({{40, rtu("01 03 04 00 01 00 02")}});
    ModbusRequest nested;
    bool nestedResult = true;
    bool nestedRan = false;
    QTimer::singleShot(10, [&] {
        quint16 value = 99;
        // A second request from inside the first one's wait must be refused without sending.
        nestedResult = m_master.readHoldingRegister(2, 0x2000, value, &nested);
        nestedRan = true;
    });
    ModbusSettings s = settingsFor(zmmModbusRtu);
    s.timeout.response = 5000;
    ASSERT_TRUE(m_master.open(s));
    std::array<quint16, 2> values{};
    EXPECT_TRUE(read2(nullptr, &values));
    ASSERT_TRUE(nestedRan);
    EXPECT_FALSE(nestedResult);
    EXPECT_EQ(nested.responseError, zmeSendRequest_Fatal);
    EXPECT_EQ(m_line.writes().size(), 1);
    // The refused nested request raises no event, and the outer request is undisturbed.
    EXPECT_TRUE(m_events.isEmpty());
    EXPECT_EQ(values, (std::array<quint16, 2>{1, 2}));
}

TEST_F(ChecksTest, OpenDuringARequestFailsAndLeavesTheRequestAlone) {
    ModbusSettings s = settingsFor(zmmModbusRtu);
    s.timeout.response = 5000;
    ASSERT_TRUE(m_master.open(s));
    m_line.reply({{40, rtu("01 03 04 00 01 00 02")}});
    bool reopened = true;
    // Runs during the read's wait; the open must fail and keep the RTU settings and line.
    QTimer::singleShot(10, [&] { reopened = m_master.open(settingsFor(zmmModbusTcp)); });
    EXPECT_TRUE(read2(nullptr));
    EXPECT_FALSE(reopened);
    EXPECT_EQ(m_master.settings().medium, zmmModbusRtu);
    // The line was opened once, by the first open; the refused open neither reopened nor closed
    // it.
    EXPECT_EQ(m_line.opens(), 1);
    EXPECT_TRUE(m_line.isOpen());
}

TEST_F(ChecksTest, CloseDuringARequestIsDeferredUntilItEnds) {
    ModbusSettings s = settingsFor(zmmModbusRtu);
    s.timeout.response = 60000;
    ASSERT_TRUE(m_master.open(s));
    bool closed = false;
    bool openWhileRequestRuns = false;
    QTimer::singleShot(10, [&] {
        // close() returns true at once but leaves the line open until the running request has
        // ended.
        closed = m_master.close();
        openWhileRequestRuns = m_line.isOpen();
    });
    ModbusRequest rs;
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(read2(&rs));
    EXPECT_TRUE(closed);
    EXPECT_TRUE(openWhileRequestRuns);
    // The pending close ends the wait for the answer; nothing is retried or reported.
    EXPECT_LT(clock.elapsed(), 30000);
    EXPECT_EQ(m_line.writes().size(), 1);
    EXPECT_TRUE(m_events.isEmpty());
    EXPECT_FALSE(m_line.isOpen());
    EXPECT_EQ(m_line.closes(), 1);
    EXPECT_FALSE(m_master.isConnected());
    // After the deferred close the master can be opened again with the same settings.
    EXPECT_TRUE(m_master.open(s));
}

TEST_F(ChecksTest, OpenFailsWhenTheLinkCannotBeOpenedAndForUnsupportedMedia) {
    // The scripted line refuses to open, so open fails and the master stays disconnected.
    m_line.setOpenFails(true);
    EXPECT_FALSE(open(zmmModbusRtu));
    EXPECT_FALSE(m_master.isConnected());

    // A master without a scripted transport; ASCII and radio are refused, and so is an RTU port
    // that does not exist.
    ModbusMaster plain;
    ModbusSettings s;
    s.medium = zmmModbusAscii;
    EXPECT_FALSE(plain.open(s));
    s.medium = zmmRadio;
    EXPECT_FALSE(plain.open(s));
    s.medium = zmmModbusRtu;
    s.serialPortName = QStringLiteral("/nonexistent/tty");
    EXPECT_FALSE(plain.open(s));
    // close() on a master that never opened still succeeds.
    EXPECT_TRUE(plain.close());
}

TEST_F(ChecksTest, IsConnectedFollowsTheLink) {
    EXPECT_FALSE(m_master.isConnected());
    ASSERT_TRUE(open(zmmModbusRtu));
    EXPECT_TRUE(m_master.isConnected());
    // Dropping the line's connection alone makes isConnected false, without a close.
    m_line.setConnected(false);
    EXPECT_FALSE(m_master.isConnected());
    EXPECT_TRUE(m_master.close());
    EXPECT_FALSE(m_master.isConnected());
}

}  // namespace
}  // namespace kln2::test
