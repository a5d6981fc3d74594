// The bench-meter link against simulated meters on pty pairs: the bytes of every command line,
// the reply checks with their three tries, the operator's dialog and the bounded buffer.

#include "meter_sim.h"

#include "diagnostics/benchmeterlink.h"
#include "diagnostics/metererrordialog.h"

#include <QPushButton>
#include "support/testsupport.h"

#include <QLocale>

#include <cmath>
#include <limits>

using namespace kln2;
using namespace kln2::test;

namespace {

class BenchMeterTest : public IsolatedTest {
protected:
    void SetUp() override {
        m_link.timings.replyTimeoutMs = 1000;
        m_link.timings.queryWaitMs = kMeterQueryWaitMs;
        m_link.timings.tickMs = 1;
    }

    // Starts a meter and opens it as meter `n` of the link.
    void startMeter(MeterSim &meter, int n = 1) {
        ASSERT_TRUE(meter.start()) << meter.errorText().toStdString();
        m_link.setPortName(n, meter.masterPath());
        ASSERT_TRUE(m_link.openCommPort(n));
    }

    // Notes in m_linesAtPrompts how many command lines the meter had received at each prompt.
    void countLinesAtPrompts(MeterSim &meter) {
        m_linesAtPrompts.clear();
        prompts().setObserver(
            [this, &meter](const Prompt &, PromptButton) { m_linesAtPrompts << int(meter.lines().size()); });
    }

    BenchMeterLink m_link;
    QList<int> m_linesAtPrompts;
};

// Each command line goes out as its text and one line feed and passes its reply check against a
// meter that answers as a bench meter does; queries give the meter's reading.
TEST_F(BenchMeterTest, EveryCommandLineAndItsReply) {
    MeterSim meter({"--current", "+1.500E-01", "--voltage", "+4.795E+02"});
    startMeter(meter);
    const double none = std::numeric_limits<double>::quiet_NaN();
    const struct {
        MeterCommandLine line;
        const char *wire;
        double value;
    } rows[] = {
        {MeterLines::reset(), "*RST", 0},
        {MeterLines::funcCurrAc(), ":FUNC CURR:AC", 0},
        {MeterLines::currRangeAutoOff(), "CURR:AC:RANG:AUTO OFF", 0},
        {MeterLines::currRange2(), "CURR:AC:RANG 2", 0},
        {MeterLines::checkCurrent(), "FUNC?", 0},
        {MeterLines::fetch(), "FETC?", 0.15},
        {MeterLines::funcVoltAc(), ":FUNC VOLT:AC", 0},
        {MeterLines::voltRangeAutoOn(), "VOLT:AC:RANG:AUTO ON", 0},
        {MeterLines::checkVoltage(), "FUNC?", 0},
        {MeterLines::fetch(), "FETC?", 479.5},
    };
    QStringList wire;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.wire);
        double value = none;
        EXPECT_TRUE(m_link.meterCommand(1, row.line, value));
        EXPECT_DOUBLE_EQ(value, row.value);
        wire << QString::fromLatin1(row.wire);
    }
    // One line per command, no carriage return, no resend.
    EXPECT_EQ(meter.lines(), wire);
    EXPECT_TRUE(prompts().shown().isEmpty());
}

// A reply check that keeps failing is tried three times in silence, then the operator is asked
// with the fault's message; Abort fails the command.
TEST_F(BenchMeterTest, ThreeTriesThenTheDialog) {
    const struct {
        const char *fault;
        MeterCommandLine line;
        const char *message;
    } rows[] = {
        {"silence", MeterLines::funcCurrAc(), "No data received from the meter!"},
        {"echo-only", MeterLines::checkCurrent(), "Not enough data received from the meter!"},
        {"echo-only", MeterLines::fetch(), "Not enough data received from the meter!"},
        {"wrong-function", MeterLines::checkCurrent(), "Incorrect response received from Meter!"},
        {"garbage", MeterLines::fetch(), "Incorrect response received from Meter!"},
        {"flood", MeterLines::checkVoltage(), "Incorrect response received from Meter!"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string(row.fault) + " " + row.line.command.toStdString());
        MeterSim meter({"--fault", QString::fromLatin1(row.fault), "--function", "curr:ac"});
        startMeter(meter);
        prompts().clear();
        countLinesAtPrompts(meter);
        prompts().then(pbAbort, QString::fromLatin1(row.message));
        double value = -1;
        EXPECT_FALSE(m_link.meterCommand(1, row.line, value));
        ASSERT_EQ(prompts().shown().size(), 1);
        const Prompt &p = prompts().shown().first();
        EXPECT_EQ(p.text, QString::fromLatin1(row.message));
        EXPECT_EQ(p.buttons, PromptButtons(pbRetry | pbAbort));
        EXPECT_EQ(p.title, QStringLiteral("KLN2 Series Dalto Software"));
        EXPECT_EQ(m_linesAtPrompts, QList<int>{3});
        EXPECT_EQ(meter.lines(), QStringList(3, QString::fromLatin1(row.line.command)));
        EXPECT_EQ(prompts().beeps(), 1);
        EXPECT_TRUE(prompts().mismatches().isEmpty()) << prompts().mismatches().join(u'\n').toStdString();
        m_link.closePort(1);
    }
}

// Retry starts a new series of three tries; a meter that answers by then lets the command pass.
TEST_F(BenchMeterTest, RetryStartsANewSeries) {
    MeterSim meter({"--fault", "silence"});
    startMeter(meter);
    prompts().setObserver([&meter](const Prompt &, PromptButton) { meter.setControl({"normal"}); });
    prompts().then(pbRetry, QStringLiteral("No data received from the meter!"));
    EXPECT_TRUE(m_link.meterCommand(1, MeterLines::currRange2()));
    EXPECT_EQ(prompts().shown().size(), 1);
    EXPECT_EQ(meter.lines(), QStringList(4, QStringLiteral("CURR:AC:RANG 2")));
}

// A meter that answers on the second try: no dialog, the command passes.
TEST_F(BenchMeterTest, AnswerOnTheSecondTry) {
    for (const char *fault : {"silence", "wrong-function", "garbage", "echo-only"}) {
        SCOPED_TRACE(fault);
        MeterSim meter({"--fault", QString::fromLatin1(fault), "--times", "1", "--function", "volt:ac",
                        "--voltage", "230.5"});
        startMeter(meter);
        // A silent query fails at once (below), so silence is tried on a check.
        const QByteArray name(fault);
        const MeterCommandLine line =
            name == "wrong-function" || name == "silence" ? MeterLines::checkVoltage() : MeterLines::fetch();
        double value = 0;
        EXPECT_TRUE(m_link.meterCommand(1, line, value));
        EXPECT_EQ(meter.lines().size(), 2);
        if (line.mode == MeterMode::Query) {
            EXPECT_DOUBLE_EQ(value, 230.5);
        }
        m_link.closePort(1);
    }
    EXPECT_TRUE(prompts().shown().isEmpty());
}

// A query that finds nothing waiting fails at once, without a dialog or a resend.
TEST_F(BenchMeterTest, SilentQueryFailsWithoutADialog) {
    MeterSim meter({"--fault", "silence"});
    startMeter(meter);
    double value = -1;
    EXPECT_FALSE(m_link.meterCommand(1, MeterLines::fetch(), value));
    EXPECT_EQ(value, 0);
    EXPECT_EQ(meter.lines(), QStringList{QStringLiteral("FETC?")});
    EXPECT_TRUE(prompts().shown().isEmpty());
}

// The reading is read with "." under a German program locale, with either line end.
TEST_F(BenchMeterTest, ReadingUnderAGermanLocale) {
    const QLocale saved;
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    for (const bool crlf : {false, true}) {
        QStringList options{"--reading", "+1.234E-3"};
        if (crlf)
            options << "--crlf";
        MeterSim meter(options);
        startMeter(meter);
        double value = 0;
        EXPECT_TRUE(m_link.meterCommand(1, MeterLines::fetch(), value));
        EXPECT_DOUBLE_EQ(value, 0.001234);
        m_link.closePort(1);
    }
    QLocale::setDefault(saved);
}

// A meter that floods the line: the buffer keeps its first 1001 bytes and the command ends
// through the dialog (the run is under the address sanitizer).
TEST_F(BenchMeterTest, AFloodIsCutAtTheBuffer) {
    MeterSim meter({"--fault", "flood", "--flood-bytes", "2000"});
    startMeter(meter);
    prompts().then(pbAbort, QStringLiteral("Incorrect response received from Meter!"));
    double value = -1;
    EXPECT_FALSE(m_link.meterCommand(1, MeterLines::fetch(), value));
    EXPECT_EQ(m_link.received(1).size(), kMeterReplyBufferSize);
    EXPECT_EQ(m_link.received(1), QByteArray(kMeterReplyBufferSize, '#'));
    EXPECT_EQ(prompts().shown().size(), 1);
}

// A port that cannot be opened is named once with its meter's number; the others stay usable,
// and a meter that was never opened is offline.
TEST_F(BenchMeterTest, PortsOpenOneByOne) {
    MeterSim first, second;
    startMeter(first, 1);
    startMeter(second, 2);
    m_link.setPortName(3, m_env.file(QStringLiteral("no-such-tty")));
    prompts().then(pbOk, QStringLiteral("Meter #3 communication port is not available or is being used by another "
                                        "application!, please select another port."));
    EXPECT_FALSE(m_link.openCommPort(3));
    EXPECT_FALSE(m_link.meterPortOpen(3));
    EXPECT_TRUE(m_link.meterPortOpen(1));
    EXPECT_TRUE(m_link.meterCommand(1, MeterLines::reset()));
    EXPECT_TRUE(m_link.meterCommand(2, MeterLines::reset()));
    prompts().then(pbOk, QStringLiteral("Meter #3: OFFLINE, please set communication setup!"));
    EXPECT_FALSE(m_link.meterCommand(3, MeterLines::reset()));
    EXPECT_EQ(prompts().shown().size(), 2);
    EXPECT_TRUE(prompts().mismatches().isEmpty()) << prompts().mismatches().join(u'\n').toStdString();
}

// The manual command goes out as typed, without waiting for an answer.
TEST_F(BenchMeterTest, SendOnlyWaitsForNothing) {
    MeterSim meter;
    startMeter(meter);
    ASSERT_TRUE(m_link.sendOnly(1, "SYST:BEEP"));
    for (int i = 0; i < 200 && meter.lines().isEmpty(); ++i)
        m_link.waitDelayTicks(5);
    EXPECT_EQ(meter.lines(), QStringList{QStringLiteral("SYST:BEEP")});
}

// A set cancel flag ends a command before it sends anything.
TEST_F(BenchMeterTest, CancelEndsTheCommand) {
    MeterSim meter;
    startMeter(meter);
    bool cancel = true;
    m_link.cancel = &cancel;
    EXPECT_FALSE(m_link.meterCommand(1, MeterLines::reset()));
    m_link.cancel = nullptr;
    EXPECT_TRUE(meter.lines().isEmpty());
}

}  // namespace

namespace {

// The meters' own dialog: Ignore only when allowed, every other way out is Abort.
TEST_F(BenchMeterTest, TheErrorDialogsAnswers) {
    MeterErrorDialog d;
    const struct {
        bool allowIgnore;
        void (MeterErrorDialog::*click)();
        int result;
    } cases[] = {
        {false, &MeterErrorDialog::retry, 1}, {false, &MeterErrorDialog::abortOperation, 3},
        {false, &MeterErrorDialog::ignoreError, 3}, {true, &MeterErrorDialog::ignoreError, 0},
    };
    for (const auto &c : cases) {
        d.prepare(QStringLiteral("No data received from the meter!"), c.allowIgnore);
        EXPECT_EQ(d.ignoreButton->isEnabled(), c.allowIgnore);
        (d.*c.click)();
        EXPECT_EQ(d.result(), c.result);
    }
    d.prepare(QStringLiteral("x"), false);
    d.show();
    d.reject();
    EXPECT_EQ(d.result(), 3);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("KLN2 Series Dalto Software"));
}

}  // namespace
