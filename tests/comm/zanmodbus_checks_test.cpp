// How the master judges an answer, retries, and reports what is left to the owner.

#include "mastertestfixture.h"
#include "modbusframes.h"

#include <QElapsedTimer>
#include <QTimer>

#include <array>

namespace kln2::test {
namespace {

// Which master call a case makes: a read of two holding registers or a write of two, both to node
// 1 at address 0x1001.
enum class Request { Read2, Write2 };

// One row of the answer table. The name becomes the gtest parameter name, so it must be unique and
// made only of letters, digits and underscores. The answer bytes are replayed to every attempt.
// The expected result and text are what the one error event must carry.
struct CheckCase {
    std::string name;
    TZanModbus_Medium medium;
    Request request;
    QByteArray answer;  // empty: the drive stays silent
    TZanModbus_CheckResponseError expected;
    const char *text;
};

// XOR with 0x5A always changes the last byte, so a frame built by rtu() no longer matches its
// trailing checksum. The frame must not be empty.
QByteArray flipLastByte(QByteArray frame) {
    frame[frame.size() - 1] = char(frame.at(frame.size() - 1) ^ 0x5A);
    return frame;
}

// Function byte 0x83 is the read function 0x03 with its high bit set, which marks a Modbus
// exception answer from node 1. The code byte follows, and rtu() adds the checksum.
QByteArray rtuException(quint8 code) {
    QByteArray body = hexBytes("01 83");
    body.append(char(code));
    return rtu(body);
}

// The write echo PDU: function 0x10, start address 0x1001, count 2. These are exactly the fields
// Request::Write2 sends, so the master accepts it.
const QByteArray kWriteEcho = hexBytes("10 10 01 00 02");

// The fixed rows plus one row per exception code from 1 to 12. The result is built once and handed
// to INSTANTIATE_TEST_SUITE_P.
std::vector<CheckCase> checkCases() {
    // Several rows share these texts, so each is spelled once and must match the master's own
    // wording.
    const char *const kNotEnough = "Not enough data in response.";
    const char *const kCrc = "Invalid checksum in response.";
    const char *const kUnknown = "Unknown error in response.";
    // Reading a row: the frame a node gives back, and what the master makes of it. For example, a
    // byte count of 06 for two registers asked is a data fault on RTU, while the same frame on
    // zmmTcpIp is expected as a checksum fault. TCP rows use transaction number 0, the first
    // request's number after open.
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
    // Each exception code is mapped to its result and text. Codes 9 and 12 have no result of their
    // own and fall to the generic exception result. Code 5 is treated as a normal answer that
    // lacks its data.
    const struct {
        quint8 code;
        TZanModbus_CheckResponseError result;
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
    // The row for code 2 is named RtuException2.
    for (const auto &e : exceptions)
        cases.push_back({"RtuException" + std::to_string(e.code), zmmModbusRtu, Request::Read2, rtuException(e.code),
                         e.result, e.text});
    return cases;
}

// The MasterTest fixture supplies master, line, events and the answers queue. This class only adds
// the row parameter.
class CheckTable : public MasterTest, public ::testing::WithParamInterface<CheckCase> {};

// Each row is checked on three things: the result, the event text, and the number of frames sent.
TEST_P(CheckTable, ResultTextAndAttempts) {
    const CheckCase &c = GetParam();
    ASSERT_TRUE(open(c.medium));
    // The same answer to every attempt.
    const QByteArray answer = c.answer;
    // The answer is captured by value so the responder owns its copy. An empty Reply gives no
    // bytes at all, which makes the drive silent. Reply{{0, answer}} delivers the whole answer at
    // offset 0 ms after each write.
    line.setResponder([answer](const QByteArray &) {
        return answer.isEmpty() ? ScriptedLine::Reply{} : ScriptedLine::Reply{{0, answer}};
    });
    // Default request settings, so the retry count and error handling come from the opened
    // settings.
    TZanModbus_RequestSettings rs;
    bool ok = false;
    std::array<quint16, 2> values{};
    if (c.request == Request::Read2)
        ok = master.ReadHoldingRegisters(1, 0x1001, values, &rs);
    else
        ok = master.WriteMultipleRegisters(1, 0x1001, std::array<quint16, 2>{1, 2}, &rs);

    // The result is checked before any event, because it must match on both the success and the
    // failure paths.
    EXPECT_EQ(rs.ResponseError, c.expected);
    // A call succeeds exactly when the result is zmeNone.
    EXPECT_EQ(ok, c.expected == zmeNone);
    // With no ignore option and no Ignore answer given, no failure may be marked as ignored.
    EXPECT_FALSE(rs.ErrorWasIgnored);
    // On success there is no event and one frame sent. The read bytes 00 01 00 02 decode
    // big-endian to {1, 2}.
    if (c.expected == zmeNone) {
        EXPECT_TRUE(events.isEmpty());
        EXPECT_EQ(line.writes().size(), 1);
        if (c.request == Request::Read2) {
            EXPECT_EQ(values, (std::array<quint16, 2>{1, 2}));
        }
        return;
    }
    // Transient rows still give a single event, raised only after the last of the five attempts.
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events.at(0).error, c.expected);
    EXPECT_EQ(events.at(0).text, QString::fromLatin1(c.text));
    // The free text function must agree with the text the event carried.
    EXPECT_EQ(ZanModbusErrorText(c.expected), QString::fromLatin1(c.text));
    // Fatal results are reported after one attempt, transient ones after the fifth.
    EXPECT_EQ(line.writes().size(), IsTransientError(c.expected) ? 5 : 1);
    // A failed read leaves the caller's array at its zero start.
    if (c.request == Request::Read2) {
        EXPECT_EQ(values, (std::array<quint16, 2>{0, 0}));
    }
}

// Rows are named by CheckCase::name, giving names such as Answers/CheckTable.RtuBadCrc/.
INSTANTIATE_TEST_SUITE_P(Answers, CheckTable, ::testing::ValuesIn(checkCases()),
                         [](const ::testing::TestParamInfo<CheckCase> &row) { return row.param.name; });

// Tests that need their own line script, settings or handlers rather than a table row.
class ChecksTest : public MasterTest {
protected:
    // Reads two registers from node 1 at 0x1001. The values are copied out only when a target is
    // given, and rs may be null to use the opened settings alone.
    bool read2(TZanModbus_RequestSettings *rs, std::array<quint16, 2> *out = nullptr) {
        std::array<quint16, 2> values{};
        const bool ok = master.ReadHoldingRegisters(1, 0x1001, values, rs);
        if (out)
            *out = values;
        return ok;
    }
};

// Checks that HandleRequest counts only payload bytes toward the expected length, never the two
// checksum bytes.
TEST_F(ChecksTest, RawRequestNeverTakesTheChecksumForData) {
    ASSERT_TRUE(open(zmmModbusRtu));
    // Seventeen registers where eighteen were asked for: 35 data bytes and the CRC, where 37
    // are due.
    QByteArray body = hexBytes("01 03 22");
    // Byte count 0x22 is 34 bytes, so 17 registers. With the count byte that gives 35 payload
    // bytes; counting the 2 checksum bytes would wrongly reach the 37 asked for.
    body += QByteArray(34, '\x11');
    line.reply(rtu(body));
    QByteArray data;
    TZanModbus_RequestSettings rs;
    // Start 0x03E9 with count 0x12 asks for 18 registers. That is 1 count byte plus 36 data bytes,
    // the 37 given as the expected length.
    EXPECT_EQ(master.HandleRequest(1, 3, hexBytes("03 E9 00 12"), 37, data, &rs), zmeData_Fatal);
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events.at(0).text, "Not enough data in response.");

    // A complete answer gives exactly the data bytes, without the CRC.
    body = hexBytes("01 03 24");
    // 0x24 is 36 bytes, so 1 + 36 = 37 bytes, exactly the expected length.
    body += QByteArray(36, '\x22');
    line.reply(rtu(body));
    EXPECT_EQ(master.HandleRequest(1, 3, hexBytes("03 E9 00 12"), 37, data, &rs), zmeNone);
    // The data returned starts with the byte count and excludes node, function and checksum.
    EXPECT_EQ(data, hexBytes("24") + QByteArray(36, '\x22'));
}

// The time-out is a minute, so finishing under half a minute shows the exception frame ended the
// wait. This holds on each of the three media.
TEST_F(ChecksTest, ExceptionAnswerEndsTheWaitWithoutTheFullTimeout) {
    for (TZanModbus_Medium medium : {zmmModbusRtu, zmmTcpIp, zmmModbusTcp}) {
        TZanModbus_Settings s = settingsFor(medium);
        s.Timeout.Response = 60000;
        ASSERT_TRUE(master.Open(s));
        // On Modbus TCP the answer must carry the transaction number the next request will use,
        // read from the master before sending.
        line.reply(medium == zmmModbusTcp ? mbap(master.TransactionIdentifier(), 1, hexBytes("83 02")) : rtuException(2));
        TZanModbus_RequestSettings rs;
        // Auto-ignore keeps the fatal result from raising an event that would need an answer.
        rs.Options = zmoAutoIgnoreError;
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(read2(&rs)) << medium;
        EXPECT_LT(clock.elapsed(), 30000) << medium;
        EXPECT_EQ(rs.ResponseError, zmeIllegalDataAddress_Fatal) << medium;
    }
}

// Codes 0 to 24 in order. Code 0 is success with an empty text, 1 to 17 are fatal, and 18 to 24
// are transient. No code is both fatal and transient.
TEST_F(ChecksTest, ResultsTableHasAllTwentyFiveTexts) {
    const QStringList expected = {
        "", "Invalid checksum in response.", "Not enough data in response.", "Improperly formatted response.",
        "Unable to format request.", "Unknown error in response.", "Incorrect function code in response.",
        "Illegal data address.", "Illegal data value.", "Illegal function.", "Invalid medium selected.",
        "Invalid checksum in response.", "Incorrect device address in response.", "Unable to send request.",
        "Device failure.", "Incorrect length in response.", "Incorrect protocol identifier in response.",
        "Incorrect unit identifier in response.", "Gateway path unavailable.",
        "Gateway target device failed to respond.", "Memory parity error.", "Negative acknowledge.",
        "No response received.", "Device busy.", "Incorrect transaction identifier in response."};
    // A failure here means the table and the result count differ, so the loop below would check
    // the wrong range.
    ASSERT_EQ(expected.size(), kZanModbusResultCount);
    for (int i = 0; i < kZanModbusResultCount; ++i) {
        const auto e = TZanModbus_CheckResponseError(i);
        EXPECT_EQ(ZanModbusErrorText(e), expected.at(i)) << i;
        EXPECT_EQ(IsFatalError(e), i >= 1 && i <= 17) << i;
        EXPECT_EQ(IsTransientError(e), i >= 18) << i;
    }
    // A code one past the table gives an empty text rather than a neighbouring entry.
    EXPECT_TRUE(ZanModbusErrorText(TZanModbus_CheckResponseError(25)).isEmpty());
}

// A silent drive on RTU: five sends, one event, and ten pauses alternating between the two kinds.
TEST_F(ChecksTest, TransientFailureIsSentFiveTimesWithTheDelaysBetween) {
    ASSERT_TRUE(open(zmmModbusRtu));
    TZanModbus_RequestSettings rs;
    EXPECT_FALSE(read2(&rs));
    EXPECT_EQ(line.writes().size(), 5);
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events.at(0).error, zmeReceiveResponse_Transient);
    // Before each send the pause between commands, after each failed attempt the
    // transient-error pause, the last one also after the event decided.
    const QList<quint32> expected = {kBetween, kTransient, kBetween, kTransient, kBetween,
                                     kTransient, kBetween, kTransient, kBetween, kTransient};
    EXPECT_EQ(delays, expected);
}

// Exception code 6 is transient, so the drive is asked five times before the owner hears of it.
TEST_F(ChecksTest, BusyDriveIsAskedFiveTimesThenReported) {
    ASSERT_TRUE(open(zmmModbusRtu));
    line.setResponder([](const QByteArray &) { return ScriptedLine::Reply{{0, rtuException(6)}}; });
    EXPECT_FALSE(read2(nullptr));
    EXPECT_EQ(line.writes().size(), 5);
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events.at(0).text, "Device busy.");
}

// A fatal answer leads to no transient pause. The pause before the send is the only one.
TEST_F(ChecksTest, FatalFailureIsReportedAfterOneAttemptWithoutTransientPause) {
    ASSERT_TRUE(open(zmmModbusRtu));
    line.reply(rtuException(2));
    EXPECT_FALSE(read2(nullptr));
    EXPECT_EQ(line.writes().size(), 1);
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events.at(0).text, "Illegal data address.");
    EXPECT_EQ(delays, QList<quint32>{kBetween});
}

// After Retry on a fatal result, the master waits the transient pause and then the pause before
// the new send.
TEST_F(ChecksTest, RetryAfterFatalSendsAgainAfterTheTransientPause) {
    ASSERT_TRUE(open(zmmModbusRtu));
    // Replies are queued one per write: the first write gets the exception, the second gets the
    // good answer.
    line.reply(rtuException(2)).reply(rtu("01 03 04 00 0A 00 0B"));
    // The fixture's error handler takes actions from this queue in order.
    answers = {meaRetry};
    std::array<quint16, 2> values{};
    EXPECT_TRUE(read2(nullptr, &values));
    // 00 0A 00 0B decodes to 10 and 11.
    EXPECT_EQ(values, (std::array<quint16, 2>{10, 11}));
    EXPECT_EQ(events.size(), 1);
    EXPECT_EQ(line.writes().size(), 2);
    EXPECT_EQ(delays, (QList<quint32>{kBetween, kTransient, kBetween}));
}

// Retry on a transient result starts a fresh round of five attempts. That gives 2 × 5 = 10 writes
// and two events, the second answered with Abort.
TEST_F(ChecksTest, RetryAfterTransientRestartsTheCountOfFive) {
    ASSERT_TRUE(open(zmmModbusRtu));
    answers = {meaRetry, meaAbort};
    EXPECT_FALSE(read2(nullptr));
    EXPECT_EQ(events.size(), 2);
    EXPECT_EQ(line.writes().size(), 10);
}

// The request's own attempt count of 2 is used in place of the five from the settings.
TEST_F(ChecksTest, RequestMaxAttemptsReplacesTheSettings) {
    ASSERT_TRUE(open(zmmModbusRtu));
    TZanModbus_RequestSettings rs;
    rs.MaxAttempts = 2;
    EXPECT_FALSE(read2(&rs));
    EXPECT_EQ(line.writes().size(), 2);
    EXPECT_EQ(events.size(), 1);
}

// A count of zero sets no limit, so only the cancel flag ends the retries. Raising the flag on the
// eighth transient pause leaves eight sends, no event, and a request marked cancelled.
TEST_F(ChecksTest, MaxAttemptsZeroRetriesUntilCancelled) {
    TZanModbus_Settings s = settingsFor(zmmModbusRtu);
    s.MaxAttempts = 0;
    ASSERT_TRUE(master.Open(s));
    bool cancel = false;
    int transientPauses = 0;
    onDelay = [&](quint32 ms) {
        if (ms == kTransient && ++transientPauses == 8)
            cancel = true;
    };
    TZanModbus_RequestSettings rs;
    rs.Cancel = &cancel;
    EXPECT_FALSE(read2(&rs));
    EXPECT_EQ(line.writes().size(), 8);
    EXPECT_TRUE(events.isEmpty());
    EXPECT_TRUE(rs.Cancelled);
}

// With auto-ignore, the fatal result is recorded and marked ignored without any event; the call
// still returns false.
TEST_F(ChecksTest, AutoIgnoreFailsWithoutEvent) {
    ASSERT_TRUE(open(zmmModbusRtu));
    line.reply(rtuException(3));
    TZanModbus_RequestSettings rs;
    rs.Options = zmoAutoIgnoreError;
    EXPECT_FALSE(read2(&rs));
    EXPECT_TRUE(events.isEmpty());
    EXPECT_TRUE(rs.ErrorWasIgnored);
    EXPECT_EQ(rs.ResponseError, zmeIllegalDataValue_Fatal);
}

// The same option set in the open settings has the same effect with empty request options.
TEST_F(ChecksTest, AutoIgnoreInTheSettingsCountsLikeInTheRequest) {
    TZanModbus_Settings s = settingsFor(zmmModbusRtu);
    s.Options = zmoAutoIgnoreError;
    ASSERT_TRUE(master.Open(s));
    line.reply(rtuException(3));
    TZanModbus_RequestSettings rs;
    EXPECT_FALSE(read2(&rs));
    EXPECT_TRUE(events.isEmpty());
    EXPECT_TRUE(rs.ErrorWasIgnored);
}

// The event's allowIgnore flag follows the request's zmoAllowIgnoreError option. An Ignore answer
// marks the error as ignored, but the read still fails.
TEST_F(ChecksTest, AllowIgnoreReachesTheEventAndIgnoreIsReported) {
    ASSERT_TRUE(open(zmmModbusRtu));
    line.reply(rtuException(2)).reply(rtuException(2));
    TZanModbus_RequestSettings plain;
    answers = {meaAbort};
    EXPECT_FALSE(read2(&plain));
    TZanModbus_RequestSettings allowed;
    allowed.Options = zmoAllowIgnoreError;
    answers = {meaIgnore};
    EXPECT_FALSE(read2(&allowed));
    ASSERT_EQ(events.size(), 2);
    EXPECT_FALSE(events.at(0).allowIgnore);
    EXPECT_FALSE(plain.ErrorWasIgnored);
    EXPECT_TRUE(events.at(1).allowIgnore);
    EXPECT_TRUE(allowed.ErrorWasIgnored);
}

// With no handler set, nobody can answer Retry, so the first fatal result ends the request like an
// Abort.
TEST_F(ChecksTest, WithoutErrorEventAFailureAborts) {
    ASSERT_TRUE(open(zmmModbusRtu));
    master.m_evtError = nullptr;
    line.reply(rtuException(2));
    TZanModbus_RequestSettings rs;
    EXPECT_FALSE(read2(&rs));
    EXPECT_EQ(line.writes().size(), 1);
    EXPECT_FALSE(rs.ErrorWasIgnored);
}

// The flag is raised during the first pause before sending, so no frame goes out. The result stays
// zmeNone and only Cancelled tells the caller.
TEST_F(ChecksTest, CancelDuringPauseBeforeSendingSendsNothing) {
    ASSERT_TRUE(open(zmmModbusRtu));
    bool cancel = false;
    onDelay = [&](quint32 ms) {
        if (ms == kBetween)
            cancel = true;
    };
    TZanModbus_RequestSettings rs;
    rs.Cancel = &cancel;
    EXPECT_FALSE(read2(&rs));
    EXPECT_TRUE(line.writes().isEmpty());
    EXPECT_TRUE(rs.Cancelled);
    EXPECT_EQ(rs.ResponseError, zmeNone);
    EXPECT_FALSE(rs.ErrorWasIgnored);
    EXPECT_TRUE(events.isEmpty());

    // The raw path behaves the same way: the flag is reset here and raised again by the same pause
    // hook, and HandleRequest returns zmeNone with the data left empty.
    QByteArray data;
    cancel = false;
    TZanModbus_RequestSettings raw;
    raw.Cancel = &cancel;
    EXPECT_EQ(master.HandleRequest(1, 3, hexBytes("10 01 00 02"), 5, data, &raw), zmeNone);
    EXPECT_TRUE(raw.Cancelled);
    EXPECT_TRUE(data.isEmpty());
}

// The flag is raised in the pause after the first silent attempt. The request ends there, keeps
// the transient result, and raises no event.
TEST_F(ChecksTest, CancelDuringTransientPauseEndsWithoutAnotherEvent) {
    ASSERT_TRUE(open(zmmModbusRtu));
    bool cancel = false;
    onDelay = [&](quint32 ms) {
        if (ms == kTransient)
            cancel = true;
    };
    TZanModbus_RequestSettings rs;
    rs.Cancel = &cancel;
    EXPECT_FALSE(read2(&rs));
    EXPECT_EQ(line.writes().size(), 1);
    EXPECT_TRUE(events.isEmpty());
    EXPECT_TRUE(rs.Cancelled);
    EXPECT_EQ(rs.ResponseError, zmeReceiveResponse_Transient);
}

// The single-shot timer can fire because the master's waits process events. With a one-minute
// time-out, the flag raised at 20 ms is what ends the wait.
TEST_F(ChecksTest, CancelEndsTheWaitForAnAnswer) {
    TZanModbus_Settings s = settingsFor(zmmModbusRtu);
    s.Timeout.Response = 60000;
    ASSERT_TRUE(master.Open(s));
    bool cancel = false;
    QTimer::singleShot(20, [&] { cancel = true; });
    TZanModbus_RequestSettings rs;
    rs.Cancel = &cancel;
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(read2(&rs));
    EXPECT_LT(clock.elapsed(), 30000);  // ended by the flag, not by the minute-long time-out
    EXPECT_EQ(line.writes().size(), 1);
    EXPECT_TRUE(events.isEmpty());
    EXPECT_TRUE(rs.Cancelled);
}

// The answer arrives in three pieces at 0, 20 and 40 ms, well within the 2000 ms time-out. The
// master must join them before checking the frame, on every medium.
TEST_F(ChecksTest, AnswerInSegmentsIsCollectedUntilComplete) {
    for (TZanModbus_Medium medium : {zmmModbusRtu, zmmTcpIp, zmmModbusTcp}) {
        TZanModbus_Settings s = settingsFor(medium);
        s.Timeout.Response = 2000;
        ASSERT_TRUE(master.Open(s));
        const QByteArray answer =
            medium == zmmModbusTcp ? mbap(master.TransactionIdentifier(), 1, readPdu({5, 6})) : rtu("01 03 04 00 05 00 06");
        // For RTU the frame is 9 bytes, split as 3 + 3 + 3. The last piece is everything from
        // offset 6 on.
        line.reply({{0, answer.left(3)}, {20, answer.mid(3, 3)}, {40, answer.mid(6)}});
        std::array<quint16, 2> values{};
        EXPECT_TRUE(read2(nullptr, &values)) << medium;
        EXPECT_EQ(values, (std::array<quint16, 2>{5, 6})) << medium;
    }
    EXPECT_TRUE(events.isEmpty());
}

// The first answer comes at 400 ms, after that request has failed. The 700 ms pause lets it land
// in the line's input, and pendingInput confirms the bytes are waiting.
TEST_F(ChecksTest, LateAnswerToAnEarlierRequestIsDroppedBeforeTheNextSend) {
    ASSERT_TRUE(open(zmmModbusRtu));  // answers within 30 ms
    line.reply({{400, rtu("01 03 04 00 01 00 01")}});  // long after the time-out, even on a busy machine
    TZanModbus_RequestSettings first;
    first.Options = zmoAutoIgnoreError;
    first.MaxAttempts = 1;
    EXPECT_FALSE(read2(&first));
    EXPECT_EQ(first.ResponseError, zmeReceiveResponse_Transient);
    // Passes 700 ms, longer than the 400 ms reply offset, so the late bytes have arrived before
    // the next request.
    DelayMs(700);
    ASSERT_GT(line.pendingInput(), 0);

    line.reply(rtu("01 03 04 00 02 00 02"));
    std::array<quint16, 2> values{};
    EXPECT_TRUE(read2(nullptr, &values));
    EXPECT_EQ(values, (std::array<quint16, 2>{2, 2}));
    // Those 9 stale bytes are the late RTU frame (7 bytes plus 2 checksum bytes). They are
    // discarded before the next send, so the new answer is read as {2, 2}.
    EXPECT_EQ(line.discardedBytes(), 9);
}

// A flood of 2000 bytes is cut to the serial answer limit before it reaches the receive event, and
// the cut frame fails its checksum.
TEST_F(ChecksTest, SerialAnswerIsCutAtTheReceiveBuffer) {
    ASSERT_TRUE(open(zmmModbusRtu));
    line.reply(QByteArray(2000, '\x01'));
    QByteArray received;
    master.m_evtReceive = [&](const QByteArray &r) { received = r; };
    TZanModbus_RequestSettings rs;
    rs.Options = zmoAutoIgnoreError;
    EXPECT_FALSE(read2(&rs));
    EXPECT_EQ(received.size(), TZanModbus::kSerialAnswerLimit);
    EXPECT_EQ(rs.ResponseError, zmeRtu_Crc_Fatal);
}

// The send event gets the full request frame: node 1, function 3, address 0x1001, count 2 and the
// checksum. The receive event gets the answer as it came.
TEST_F(ChecksTest, SendAndReceiveEventsCarryTheFrames) {
    ASSERT_TRUE(open(zmmModbusRtu));
    line.reply(rtu("01 03 04 00 01 00 02"));
    QByteArray sent;
    QByteArray received;
    master.m_evtSend = [&](const QByteArray &f) { sent = f; };
    master.m_evtReceive = [&](const QByteArray &f) { received = f; };
    EXPECT_TRUE(read2(nullptr));
    EXPECT_EQ(sent, rtu("01 03 10 01 00 02"));
    EXPECT_EQ(received, rtu("01 03 04 00 01 00 02"));
}

// One failed write on a TCP link that stays connected raises a send error. Retry then writes again
// on the same connection, and the reconnect count stays 0.
TEST_F(ChecksTest, FailedWriteOnALinkThatIsStillThereIsRetriedWithoutReconnecting) {
    ASSERT_TRUE(open(zmmModbusTcp));
    line.setWriteFailures(1);
    line.reply(mbap(0, 1, readPdu({3, 4})));
    answers = {meaRetry};
    std::array<quint16, 2> values{};
    EXPECT_TRUE(read2(nullptr, &values));
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events.at(0).error, zmeSendRequest_Fatal);
    EXPECT_EQ(events.at(0).text, "Unable to send request.");
    EXPECT_EQ(line.reconnects(), 0);
    EXPECT_EQ(values, (std::array<quint16, 2>{3, 4}));
}

// A link that has gone (connection closed, port vanished) fails a request at once, is made anew
// only by the user's Retry, and is reported to the owner once the request has ended.
TEST_F(ChecksTest, GoneLinkFailsAtOnceAndOnlyRetryMakesItAnew) {
    // Each row gives the medium, the scripted answers to the error events, and what the request,
    // the line and the lost-link report must show afterwards.
    struct Row {
        const char *name;
        TZanModbus_Medium medium;
        std::deque<TZanModbus_ErrorEventAction> answers;
        bool reconnectFails;
        bool read;            // the request's result
        int events;           // error events shown
        int reconnects;
        int writes;           // frames on the line
        bool reopenFailed;    // as the last event saw it
        int lostReports;      // m_evtLinkLost calls
    };
    // Only Retry reconnects. A failed reconnect is visible to the next event through ReopenFailed,
    // and the link-lost report is made once whenever the link stays gone.
    const Row rows[] = {
        {"AbortLeavesItGone", zmmModbusTcp, {meaAbort}, false, false, 1, 0, 0, false, 1},
        {"IgnoreLeavesItGone", zmmModbusRtu, {meaIgnore}, false, false, 1, 0, 0, false, 1},
        {"RetryReconnectsAndSucceeds", zmmModbusTcp, {meaRetry}, false, true, 1, 1, 1, false, 0},
        {"RetryThatCannotReconnectSaysSo", zmmModbusRtu, {meaRetry, meaAbort}, true, false, 2, 1, 0, true, 1},
    };
    // Every row reopens the master and measures reconnects and writes as differences, since the
    // line's counters carry over from earlier rows.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        events.clear();
        ASSERT_TRUE(open(row.medium));
        const int reconnectsBefore = line.reconnects();
        const qsizetype writesBefore = line.writes().size();
        // Marks the link as gone before the request, so the first send fails and is never retried
        // on its own.
        line.setConnected(false);
        line.setReconnectFails(row.reconnectFails);
        // Only the row that succeeds needs an answer. On TCP it must carry the next transaction
        // number.
        if (row.read)
            line.reply(row.medium == zmmModbusTcp ? mbap(master.TransactionIdentifier(), 1, readPdu({7, 8}))
                                                  : rtu("01 03 04 00 07 00 08"));
        answers = row.answers;
        bool reopenFailedSeen = false;
        // Replaces the fixture's handler so the reopen state is captured while the event is still
        // open.
        master.m_evtError = [&](TZanModbus_CheckResponseError error, const QString &text, bool allowIgnore,
                                TZanModbus_ErrorEventAction &action) {
            events.append({error, text, allowIgnore});
            reopenFailedSeen = master.ReopenFailed();
            if (!answers.empty()) {
                action = answers.front();
                answers.pop_front();
            }
        };
        int lost = 0;
        // The lost-link report must come only after the request is no longer busy.
        master.m_evtLinkLost = [&] {
            ++lost;
            EXPECT_FALSE(master.IsBusy()) << "reported once the request has ended";
        };
        TZanModbus_RequestSettings rs;
        rs.Options = zmoAllowIgnoreError;
        std::array<quint16, 2> values{};
        EXPECT_EQ(read2(&rs, &values), row.read);
        ASSERT_EQ(events.size(), row.events);
        for (const auto &e : events)
            EXPECT_EQ(e.error, zmeSendRequest_Fatal) << "no retries on a link that is gone";
        EXPECT_EQ(line.reconnects() - reconnectsBefore, row.reconnects);
        EXPECT_EQ(line.writes().size() - writesBefore, row.writes);
        EXPECT_EQ(reopenFailedSeen, row.reopenFailed);
        EXPECT_EQ(lost, row.lostReports);
        EXPECT_EQ(master.LinkLost(), row.lostReports > 0);
        if (row.read) {
            EXPECT_EQ(values, (std::array<quint16, 2>{7, 8}));
        }
        // Restores the line and closes the master so the next row starts from a connected, closed
        // state.
        master.m_evtLinkLost = nullptr;
        line.setReconnectFails(false);
        line.setConnected(true);
        EXPECT_TRUE(master.Close());
        // Drops any action a row did not use so it cannot leak into the next row.
        while (answers.size())
            answers.pop_front();
    }
}

// Without Open there is no link, so the request fails with a send error and one event.
TEST_F(ChecksTest, RequestOnAClosedLinkIsUnableToSend) {
    TZanModbus_RequestSettings rs;
    EXPECT_FALSE(read2(&rs));
    EXPECT_EQ(rs.ResponseError, zmeSendRequest_Fatal);
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events.at(0).text, "Unable to send request.");
}

// --- Re-entry: handlers run inside a request's waits -------------------------------------------

TEST_F(ChecksTest, NestedRequestIsRefusedWithoutTouchingTheLine) {
    // The timer fires at 10 ms, while the outer read waits for its answer at 40 ms. The nested
    // read is refused with a send error, sends nothing, and raises no event, and the outer read
    // still succeeds.
    ASSERT_TRUE(open(zmmModbusRtu));
    line.reply({{40, rtu("01 03 04 00 01 00 02")}});
    TZanModbus_RequestSettings nested;
    bool nestedResult = true;
    bool nestedRan = false;
    QTimer::singleShot(10, [&] {
        quint16 value = 99;
        nestedResult = master.ReadHoldingRegister(2, 0x2000, value, &nested);
        nestedRan = true;
    });
    TZanModbus_Settings s = settingsFor(zmmModbusRtu);
    s.Timeout.Response = 5000;
    // Reopens with a 5 s time-out so the outer request waits long enough for the timer to fire
    // during it.
    ASSERT_TRUE(master.Open(s));
    std::array<quint16, 2> values{};
    EXPECT_TRUE(read2(nullptr, &values));
    ASSERT_TRUE(nestedRan);
    EXPECT_FALSE(nestedResult);
    EXPECT_EQ(nested.ResponseError, zmeSendRequest_Fatal);
    EXPECT_EQ(line.writes().size(), 1);
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(values, (std::array<quint16, 2>{1, 2}));
}

// Open called from within a running request returns false. The settings stay on RTU and the line
// is opened only once.
TEST_F(ChecksTest, OpenDuringARequestFailsAndLeavesTheRequestAlone) {
    TZanModbus_Settings s = settingsFor(zmmModbusRtu);
    s.Timeout.Response = 5000;
    ASSERT_TRUE(master.Open(s));
    line.reply({{40, rtu("01 03 04 00 01 00 02")}});
    bool reopened = true;
    QTimer::singleShot(10, [&] { reopened = master.Open(settingsFor(zmmModbusTcp)); });
    EXPECT_TRUE(read2(nullptr));
    EXPECT_FALSE(reopened);
    EXPECT_EQ(master.Settings().Medium, zmmModbusRtu);
    EXPECT_EQ(line.opens(), 1);
    EXPECT_TRUE(line.isOpen());
}

// Close called during the wait returns true but leaves the line open. The close then ends the wait
// early with no retry and no event, the line is closed once, and a later Open works.
TEST_F(ChecksTest, CloseDuringARequestIsDeferredUntilItEnds) {
    TZanModbus_Settings s = settingsFor(zmmModbusRtu);
    s.Timeout.Response = 60000;
    ASSERT_TRUE(master.Open(s));
    bool closed = false;
    bool openWhileRequestRuns = false;
    QTimer::singleShot(10, [&] {
        closed = master.Close();
        openWhileRequestRuns = line.isOpen();
    });
    TZanModbus_RequestSettings rs;
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(read2(&rs));
    EXPECT_TRUE(closed);
    EXPECT_TRUE(openWhileRequestRuns);
    // The pending close ends the wait for the answer; nothing is retried or reported.
    EXPECT_LT(clock.elapsed(), 30000);
    EXPECT_EQ(line.writes().size(), 1);
    EXPECT_TRUE(events.isEmpty());
    EXPECT_FALSE(line.isOpen());
    EXPECT_EQ(line.closes(), 1);
    EXPECT_FALSE(master.IsConnected());
    EXPECT_TRUE(master.Open(s));
}

// The master refuses a line that cannot be opened, the ASCII and radio media, and a serial port
// that does not exist. Close on a master that never opened still returns true.
TEST_F(ChecksTest, OpenFailsWhenTheLinkCannotBeOpenedAndForUnsupportedMedia) {
    line.setOpenFails(true);
    EXPECT_FALSE(open(zmmModbusRtu));
    EXPECT_FALSE(master.IsConnected());

    TZanModbus plain;
    TZanModbus_Settings s;
    s.Medium = zmmModbusAscii;
    EXPECT_FALSE(plain.Open(s));
    s.Medium = zmmRadio;
    EXPECT_FALSE(plain.Open(s));
    s.Medium = zmmModbusRtu;
    s.SerialPortName = QStringLiteral("/nonexistent/tty");
    EXPECT_FALSE(plain.Open(s));
    EXPECT_TRUE(plain.Close());
}

// IsConnected reflects the line's present state, not whether Open once succeeded.
TEST_F(ChecksTest, IsConnectedFollowsTheLink) {
    EXPECT_FALSE(master.IsConnected());
    ASSERT_TRUE(open(zmmModbusRtu));
    EXPECT_TRUE(master.IsConnected());
    line.setConnected(false);
    EXPECT_FALSE(master.IsConnected());
    EXPECT_TRUE(master.Close());
    EXPECT_FALSE(master.IsConnected());
}

}  // namespace
}  // namespace kln2::test
