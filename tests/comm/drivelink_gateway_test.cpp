// The gateway's register access on a scripted line: the single-register walk after an ignored
// block error, its marks, cancelling it, and the link's error handling.

#include "comm/commstate.h"
#include "comm/drivegateway.h"
#include "comm/drivelink.h"
#include "comm/scriptedline.h"
#include "drivemodel/programstate.h"
#include "foundation/frames.h"
#include "modbusframes.h"
#include "support/testsupport.h"

#include <QList>

#include <deque>
#include <map>

namespace kln2 {
namespace {

using test::rtu;

// A drive on the scripted line: registers 100..119 hold 1000 + address; registers in `refused`
// answer "Illegal data address" to any request that touches them.
class GatewayOnLine : public test::IsolatedTest {
protected:
    void SetUp() override {
        initProgramState();
        initCommState();
        m_line.setResponder([this](const QByteArray &frame) { return answer(frame); });
        m_gateway.master().setTransportFactory(m_line.factory());
        // The delay function never sleeps: it ignores the wait length and the flag and only calls
        // m_onDelay when a test has set it, so retry waits cost no time and a test can act at the
        // moment of a wait.
        m_gateway.master().setDelayFunction([this](quint32, const bool *) {
            if (m_onDelay)
                m_onDelay();
        });
        // Records each reported error with its leave to ignore, then hands back the next queued
        // answer; with the queue empty the action stays whatever the gateway put in it.
        m_gateway.setErrorHandler([this](ModbusResult error, const QString &, bool allowIgnore,
                                       ModbusErrorAction &action) {
            m_events.append({error, allowIgnore});
            if (!m_answers.empty()) {
                action = m_answers.front();
                m_answers.pop_front();
            }
        });
        ModbusSettings settings;
        settings.medium = zmmModbusRtu;
        // A 30 ms response time-out keeps the tests short when a request gets no usable reply.
        settings.timeout.response = 30;
        ASSERT_TRUE(m_gateway.open(settings));
    }

    // Decodes the request's RTU header: node in byte 0, function in byte 1, first register in
    // bytes 2 and 3 and count in bytes 4 and 5, both big-endian. For example 01 03 00 65 00 05
    // reads five registers from 101.
    ScriptedLine::Reply answer(const QByteArray &frame) {
        const quint8 node = quint8(frame[0]);
        const quint8 function = quint8(frame[1]);
        const quint16 first = quint16((quint8(frame[2]) << 8) | quint8(frame[3]));
        const quint16 count = quint16((quint8(frame[4]) << 8) | quint8(frame[5]));
        // One refused register anywhere in the range fails the whole request with an exception
        // reply (function with its top bit set, code 2), so a block fails while the registers
        // around the refused one still answer alone.
        for (quint16 r = first; r < first + count; ++r)
            if (m_refused.count(r)) {
                QByteArray body;
                body.append(char(node)).append(char(function | 0x80)).append(char(2));
                return {{0, rtu(body)}};
            }
        QByteArray body;
        body.append(char(node)).append(char(function));
        // Function 3 answers with the byte count (count × 2) and then each register as 1000 + its
        // address, so register 101 reads 1101.
        if (function == 3) {
            body.append(char(count * 2));
            for (quint16 r = first; r < first + count; ++r)
                appendWordBe(body, quint16(1000 + r));
        } else {
            // Any other function is taken as a multiple write: the values start at byte 7, after
            // the byte count in byte 6. They are kept in m_written, and the reply echoes the
            // address and count from bytes 2 to 5.
            for (int i = 0; i < count; ++i)
                m_written[quint16(first + i)] =
                    quint16((quint8(frame[7 + 2 * i]) << 8) | quint8(frame[8 + 2 * i]));
            body.append(frame.mid(2, 4));
        }
        return {{0, rtu(body)}};
    }

    struct Event {
        ModbusResult error;
        bool allowIgnore;
    };

    ScriptedLine m_line;
    DriveGateway m_gateway;
    // Register addresses that draw the exception reply.
    std::set<quint16> m_refused;
    // Each register the drive accepted in a write, with its value.
    std::map<quint16, quint16> m_written;
    QList<Event> m_events;
    // Answers to the error handler, used up front first, one per reported error.
    std::deque<ModbusErrorAction> m_answers;
    std::function<void()> m_onDelay;
};

TEST_F(GatewayOnLine, IgnoredBlockReadIsWalkedAndMarksTheRegisterThatFailsAlone) {
    m_refused = {103};
    m_answers = {meaIgnore};
    // 0xBEEF in every slot shows that each entry is overwritten, and that the refused one comes
    // back 0 rather than left alone.
    QList<quint16> values(5, 0xBEEF);
    QList<bool> failed;
    bool ignored = false;
    ASSERT_TRUE(m_gateway.readHoldingRegisters(1, 101, values, zmoAllowIgnoreError, nullptr, &ignored, &failed));
    EXPECT_TRUE(ignored);
    EXPECT_EQ(values, (QList<quint16>{1101, 1102, 0, 1104, 1105}));
    EXPECT_EQ(failed, (QList<bool>{false, false, true, false, false}));
    // One question for the block; the walk's own failure is skipped without asking.
    ASSERT_EQ(m_events.size(), 1);
    // The exception code 2 from answer() is reported as an illegal data address, with ignoring
    // allowed because of zmoAllowIgnoreError.
    EXPECT_EQ(m_events[0].error, zmeIllegalDataAddress_Fatal);
    EXPECT_TRUE(m_events[0].allowIgnore);
    // The block, then each register alone from the first upward.
    ASSERT_EQ(m_line.writes().size(), 6);
    // Write 0 is the block; writes 1 to 5 are single reads (function 3, count low byte 1) of
    // registers 101 to 105 in order.
    for (int i = 1; i <= 5; ++i) {
        EXPECT_EQ(quint8(m_line.writes()[i][1]), 3);
        EXPECT_EQ(quint8(m_line.writes()[i][3]), 100 + i) << i;
        EXPECT_EQ(quint8(m_line.writes()[i][5]), 1) << i;
    }
}

TEST_F(GatewayOnLine, BlockReadThatSucceedsMarksNothing) {
    QList<quint16> values(3, 0);
    // failed starts with one stale true and ignored starts true, so the checks show the call
    // resizes and clears both on success.
    QList<bool> failed{true};
    bool ignored = true;
    ASSERT_TRUE(m_gateway.readHoldingRegisters(1, 110, values, zmoAllowIgnoreError, nullptr, &ignored, &failed));
    EXPECT_FALSE(ignored);
    EXPECT_EQ(values, (QList<quint16>{1110, 1111, 1112}));
    EXPECT_EQ(failed, (QList<bool>{false, false, false}));
    EXPECT_EQ(m_line.writes().size(), 1);
}

struct NoWalkCase {
    const char *what;
    ModbusOptions options;
    std::optional<ModbusErrorAction> answer;
    bool ignoredExpected;
};

// Each case ends with a failed block and no walk, so only one request reaches the line.
TEST_F(GatewayOnLine, BlockFailuresThatAreNotWalked) {
    const NoWalkCase cases[] = {
        {"user aborts", zmoAllowIgnoreError, meaAbort, false},
        {"silent ignore without leave to walk", zmoAutoIgnoreError, std::nullopt, true},
        {"no options: the dialog's abort", {}, meaAbort, false},
    };
    for (const auto &c : cases) {
        // The responder is installed again and the writes counted beforehand, so each case is
        // measured on its own.
        m_line.setResponder([this](const QByteArray &frame) { return answer(frame); });
        const int before = int(m_line.writes().size());
        m_refused = {102};
        m_answers.clear();
        if (c.answer)
            m_answers.push_back(*c.answer);
        QList<quint16> values(4, 0);
        // ignored starts opposite to the expected value, so the check proves the call wrote it.
        bool ignored = !c.ignoredExpected;
        EXPECT_FALSE(m_gateway.readHoldingRegisters(1, 100, values, c.options, nullptr, &ignored)) << c.what;
        EXPECT_EQ(ignored, c.ignoredExpected) << c.what;
        EXPECT_EQ(m_line.writes().size() - before, 1) << c.what;
    }
}

// Register 100 is refused, so the block of 100 to 105 fails and so does the first single request
// of the walk.
TEST_F(GatewayOnLine, CancelDuringTheWalkEndsItWithFalse) {
    m_refused = {100};
    m_answers = {meaIgnore};
    bool cancel = false;
    // The first single request fails alone; its retry wait raises the flag.
    m_onDelay = [&] {
        // Two writes means the block and the first single read have gone out; the wait that
        // follows is where the cancel is raised.
        if (m_line.writes().size() >= 2)
            cancel = true;
    };
    QList<quint16> values(6, 0);
    EXPECT_FALSE(m_gateway.readHoldingRegisters(1, 100, values, zmoAllowIgnoreError, &cancel));
    // Once cancelled, the walk sends at most one more request.
    EXPECT_LE(m_line.writes().size(), 3);
}

// The block write to 104 to 106 fails on 105; the walk then writes 104 and 106, and the drive
// never keeps 105.
TEST_F(GatewayOnLine, IgnoredBlockWriteIsWalkedRegisterByRegister) {
    m_refused = {105};
    m_answers = {meaIgnore};
    const QList<quint16> values{7, 8, 9};
    QList<bool> failed;
    bool ignored = false;
    ASSERT_TRUE(m_gateway.writeMultipleRegisters(2, 104, values, zmoAllowIgnoreError, nullptr, &ignored, &failed));
    EXPECT_TRUE(ignored);
    EXPECT_EQ(failed, (QList<bool>{false, true, false}));
    EXPECT_EQ(m_written, (std::map<quint16, quint16>{{104, 7}, {106, 9}}));
    ASSERT_EQ(m_line.writes().size(), 4);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(quint8(m_line.writes()[i][1]), 16);
        EXPECT_EQ(quint8(m_line.writes()[i][5]), 1) << "one register per request";
    }
}

TEST_F(GatewayOnLine, SingleRegisterWriteGoesAsFunction16WithOneValue) {
    // A single value still goes out as a function 16 frame: node 09, function 10, address 10 48,
    // count 00 01, byte count 02 and then the value 12 34.
    ASSERT_TRUE(m_gateway.writeSingleRegister(9, 0x1048, 0x1234, {}, nullptr));
    ASSERT_EQ(m_line.writes().size(), 1);
    EXPECT_EQ(m_line.writes()[0], rtu("09 10 10 48 00 01 02 12 34"));
}

TEST_F(GatewayOnLine, FailedSingleReadLeavesZero) {
    m_refused = {100};
    // 77 in the variable shows that a failed read overwrites it with 0.
    quint16 value = 77;
    EXPECT_FALSE(m_gateway.readHoldingRegister(1, 100, value, zmoAutoIgnoreError, nullptr));
    EXPECT_EQ(value, 0);
}

// --- the link's error handler ---------------------------------------------------------

class SetupErrorHandler : public test::IsolatedTest {
protected:
    void SetUp() override {
        initProgramState();
        initCommState();
    }
    DriveLink m_link;
};

// Four of the master's texts are reworded with the drive's name; any other description is shown
// unchanged.
TEST_F(SetupErrorHandler, DriveWordsReplaceFourMasterTexts) {
    struct Case {
        ModbusResult error;
        const char *description;
        const char *shown;
    } cases[] = {
        {zmeRtu_SlaveAddress_Fatal, "Incorrect device address in response.", "Incorrect KLN2 address in response."},
        {zmeSlaveDeviceFailure_Fatal, "Device failure.", "KLN2 failure."},
        {zmeGatewayTargetDeviceFailedToRespond_Transient, "Gateway target device failed to respond.",
         "KLN2 failed to respond."},
        {zmeSlaveDeviceBusy_Transient, "Device busy.", "KLN2 busy."},
        {zmeReceiveResponse_Transient, "No response received.", "No response received."},
        {zmeIllegalDataAddress_Fatal, "Illegal data address.", "Illegal data address."},
    };
    for (const auto &c : cases) {
        prompts().clear();
        prompts().then(pbAbort);
        // action starts as meaRetry, so a meaAbort afterwards can only come from the handler
        // mapping the queued Abort answer.
        ModbusErrorAction action = meaRetry;
        m_link.modbusError(c.error, QString::fromLatin1(c.description), false, action);
        ASSERT_EQ(prompts().shown().size(), 1) << c.description;
        EXPECT_EQ(prompts().shown()[0].text, QString::fromLatin1(c.shown));
        EXPECT_EQ(prompts().shown()[0].title, "Error Detected");
        EXPECT_EQ(action, meaAbort);
    }
}

TEST_F(SetupErrorHandler, AnswersBecomeActions) {
    struct Case {
        PromptButton answer;
        bool allowIgnore;
        ModbusErrorAction action;
    } cases[] = {
        {pbRetry, false, meaRetry}, {pbAbort, false, meaAbort}, {pbIgnore, true, meaIgnore},
        {pbRetry, true, meaRetry},
    };
    for (const auto &c : cases) {
        prompts().clear();
        prompts().then(c.answer);
        ModbusErrorAction action = meaAbort;
        m_link.modbusError(zmeReceiveResponse_Transient, QStringLiteral("No response received."), c.allowIgnore,
                           action);
        EXPECT_EQ(action, c.action) << promptButtonName(c.answer).toStdString();
        ASSERT_EQ(prompts().shown().size(), 1);
        // The Ignore button is offered exactly when the request allows ignoring.
        EXPECT_EQ(bool(prompts().shown()[0].buttons & pbIgnore), c.allowIgnore);
    }
}

TEST_F(SetupErrorHandler, IgnoreOptionSilencesOnlyRequestsThatAllowIgnoring) {
    // With the program's auto-ignore option on, a request that allows ignoring is ignored without
    // any prompt, while one that does not is still asked about with the drive's wording.
    programState().autoIgnoreCommErrors = true;
    ModbusErrorAction action = meaAbort;
    m_link.modbusError(zmeSlaveDeviceBusy_Transient, QStringLiteral("Device busy."), true, action);
    EXPECT_EQ(action, meaIgnore);
    EXPECT_TRUE(prompts().shown().isEmpty());

    prompts().then(pbAbort);
    m_link.modbusError(zmeSlaveDeviceBusy_Transient, QStringLiteral("Device busy."), false, action);
    EXPECT_EQ(action, meaAbort);
    EXPECT_EQ(prompts().shownTexts(), QStringList{"KLN2 busy."});
}

}  // namespace
}  // namespace kln2
