// The bench-meter link against simulated meters on pty pairs: the bytes of every command line,
// the reply checks with their three tries, the operator's dialog and the bounded buffer.

#include "meter_sim.h"

#include "diagnostics/benchmeterlink.h"
#include "diagnostics/terrformflash.h"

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
        link.Timings.replyTimeoutMs = 1000;
        link.Timings.queryWaitMs = 300;
        link.Timings.tickMs = 1;
    }

    // Starts a meter and opens it as meter `n` of the link.
    void startMeter(MeterSim &meter, int n = 1) {
        ASSERT_TRUE(meter.start()) << meter.errorText().toStdString();
        link.setPortName(n, meter.masterPath());
        ASSERT_TRUE(link.Open_CommPort(n));
    }

    // Notes in m_linesAtPrompts how many command lines the meter had received at each prompt.
    void countLinesAtPrompts(MeterSim &meter) {
        m_linesAtPrompts.clear();
        prompts().setObserver(
            [this, &meter](const Prompt &, PromptButton) { m_linesAtPrompts << int(meter.lines().size()); });
    }

    BenchMeterLink link;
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
        {MeterLines::Reset(), "*RST", 0},
        {MeterLines::FuncCurrAc(), ":FUNC CURR:AC", 0},
        {MeterLines::CurrRangeAutoOff(), "CURR:AC:RANG:AUTO OFF", 0},
        {MeterLines::CurrRange2(), "CURR:AC:RANG 2", 0},
        {MeterLines::CheckCurrent(), "FUNC?", 0},
        {MeterLines::Fetch(), "FETC?", 0.15},
        {MeterLines::FuncVoltAc(), ":FUNC VOLT:AC", 0},
        {MeterLines::VoltRangeAutoOn(), "VOLT:AC:RANG:AUTO ON", 0},
        {MeterLines::CheckVoltage(), "FUNC?", 0},
        {MeterLines::Fetch(), "FETC?", 479.5},
    };
    QStringList wire;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.wire);
        double value = none;
        EXPECT_TRUE(link.MeterCommand(1, row.line, value));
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
        {"silence", MeterLines::FuncCurrAc(), "No data received from the meter!"},
        {"echo-only", MeterLines::CheckCurrent(), "Not enough data received from the meter!"},
        {"echo-only", MeterLines::Fetch(), "Not enough data received from the meter!"},
        {"wrong-function", MeterLines::CheckCurrent(), "Incorrect response received from Meter!"},
        {"garbage", MeterLines::Fetch(), "Incorrect response received from Meter!"},
        {"flood", MeterLines::CheckVoltage(), "Incorrect response received from Meter!"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string(row.fault) + " " + row.line.command.toStdString());
        MeterSim meter({"--fault", QString::fromLatin1(row.fault), "--function", "curr:ac"});
        startMeter(meter);
        prompts().clear();
        countLinesAtPrompts(meter);
        prompts().then(pbAbort, QString::fromLatin1(row.message));
        double value = -1;
        EXPECT_FALSE(link.MeterCommand(1, row.line, value));
        ASSERT_EQ(prompts().shown().size(), 1);
        const Prompt &p = prompts().shown().first();
        EXPECT_EQ(p.text, QString::fromLatin1(row.message));
        EXPECT_EQ(p.buttons, PromptButtons(pbRetry | pbAbort));
        EXPECT_EQ(p.title, QStringLiteral("KLN2 Series Dalto Software"));
        EXPECT_EQ(m_linesAtPrompts, QList<int>{3});
        EXPECT_EQ(meter.lines(), QStringList(3, QString::fromLatin1(row.line.command)));
        EXPECT_EQ(prompts().beeps(), 1);
        EXPECT_TRUE(prompts().mismatches().isEmpty()) << prompts().mismatches().join(u'\n').toStdString();
        link.ClosePort(1);
    }
}

// Retry starts a new series of three tries; a meter that answers by then lets the command pass.
TEST_F(BenchMeterTest, RetryStartsANewSeries) {
    MeterSim meter({"--fault", "silence"});
    startMeter(meter);
    prompts().setObserver([&meter](const Prompt &, PromptButton) { meter.setControl({"normal"}); });
    prompts().then(pbRetry, QStringLiteral("No data received from the meter!"));
    EXPECT_TRUE(link.MeterCommand(1, MeterLines::CurrRange2()));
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
            name == "wrong-function" || name == "silence" ? MeterLines::CheckVoltage() : MeterLines::Fetch();
        double value = 0;
        EXPECT_TRUE(link.MeterCommand(1, line, value));
        EXPECT_EQ(meter.lines().size(), 2);
        if (line.mode == MeterMode::Query) {
            EXPECT_DOUBLE_EQ(value, 230.5);
        }
        link.ClosePort(1);
    }
    EXPECT_TRUE(prompts().shown().isEmpty());
}

// A query that finds nothing waiting fails at once, without a dialog or a resend.
TEST_F(BenchMeterTest, SilentQueryFailsWithoutADialog) {
    MeterSim meter({"--fault", "silence"});
    startMeter(meter);
    double value = -1;
    EXPECT_FALSE(link.MeterCommand(1, MeterLines::Fetch(), value));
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
        EXPECT_TRUE(link.MeterCommand(1, MeterLines::Fetch(), value));
        EXPECT_DOUBLE_EQ(value, 0.001234);
        link.ClosePort(1);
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
    EXPECT_FALSE(link.MeterCommand(1, MeterLines::Fetch(), value));
    EXPECT_EQ(link.received(1).size(), kMeterReplyBufferSize);
    EXPECT_EQ(link.received(1), QByteArray(kMeterReplyBufferSize, '#'));
    EXPECT_EQ(prompts().shown().size(), 1);
}

// A port that cannot be opened is named once with its meter's number; the others stay usable,
// and a meter that was never opened is offline.
TEST_F(BenchMeterTest, PortsOpenOneByOne) {
    MeterSim first, second;
    startMeter(first, 1);
    startMeter(second, 2);
    link.setPortName(3, env.file(QStringLiteral("no-such-tty")));
    prompts().then(pbOk, QStringLiteral("Meter #3 communication port is not available or is being used by another "
                                        "application!, please select another port."));
    EXPECT_FALSE(link.Open_CommPort(3));
    EXPECT_FALSE(link.MeterPortOpen(3));
    EXPECT_TRUE(link.MeterPortOpen(1));
    EXPECT_TRUE(link.MeterCommand(1, MeterLines::Reset()));
    EXPECT_TRUE(link.MeterCommand(2, MeterLines::Reset()));
    prompts().then(pbOk, QStringLiteral("Meter #3: OFFLINE, please set communication setup!"));
    EXPECT_FALSE(link.MeterCommand(3, MeterLines::Reset()));
    EXPECT_EQ(prompts().shown().size(), 2);
    EXPECT_TRUE(prompts().mismatches().isEmpty()) << prompts().mismatches().join(u'\n').toStdString();
}

// The manual command goes out as typed, without waiting for an answer.
TEST_F(BenchMeterTest, SendOnlyWaitsForNothing) {
    MeterSim meter;
    startMeter(meter);
    ASSERT_TRUE(link.SendOnly(1, "SYST:BEEP"));
    for (int i = 0; i < 200 && meter.lines().isEmpty(); ++i)
        link.WaitDelayTicks(5);
    EXPECT_EQ(meter.lines(), QStringList{QStringLiteral("SYST:BEEP")});
}

// A set cancel flag ends a command before it sends anything.
TEST_F(BenchMeterTest, CancelEndsTheCommand) {
    MeterSim meter;
    startMeter(meter);
    bool cancel = true;
    link.Cancel = &cancel;
    EXPECT_FALSE(link.MeterCommand(1, MeterLines::Reset()));
    link.Cancel = nullptr;
    EXPECT_TRUE(meter.lines().isEmpty());
}

}  // namespace

namespace {

// The meters' own dialog: Ignore only when allowed, every other way out is Abort.
TEST_F(BenchMeterTest, TheErrorDialogsAnswers) {
    TERRFORMFLASH d;
    const struct {
        bool allowIgnore;
        void (TERRFORMFLASH::*click)();
        int result;
    } cases[] = {
        {false, &TERRFORMFLASH::RETRYBClick, 1}, {false, &TERRFORMFLASH::ABORTBClick, 3},
        {false, &TERRFORMFLASH::IGNOREClick, 3}, {true, &TERRFORMFLASH::IGNOREClick, 0},
    };
    for (const auto &c : cases) {
        d.Prepare(QStringLiteral("No data received from the meter!"), c.allowIgnore);
        EXPECT_EQ(d.IGNORE->isEnabled(), c.allowIgnore);
        (d.*c.click)();
        EXPECT_EQ(d.Result(), c.result);
    }
    d.Prepare(QStringLiteral("x"), false);
    d.show();
    d.reject();
    EXPECT_EQ(d.Result(), 3);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("KLN2 Series Dalto Software"));
}

}  // namespace
