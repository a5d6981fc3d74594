// The trend recorder window against the simulated starter: the keypad item while the loop
// runs, the long-term start and stop edits deciding what the loop captures, the live chart
// following the recording, and a day's recording under a fast clock.

#include "../comm/driveservices_peers.h"

#include "drivemodel/modelclock.h"
#include "drivemodel/prmvalues.h"
#include "trend/trendacquisition.h"
#include "trend/trendchart.h"
#include "trend/trendtime.h"
#include "trend/ttrender.h"
#include "widgets/zanuihelper.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDial>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QRadioButton>
#include <QTimer>

#include <functional>

#include <qcustomplot.h>

namespace kln2::test {
namespace {

constexpr int kPhaseA = 2;  // signal slot of the 4.01 table

class TrenderRun : public SimulatorTest {
protected:
    void SetUp() override {
        SimulatorTest::SetUp();
        State().TempFolder = env.file(QStringLiteral("private"));
        QDir().mkpath(State().TempFolder);
        responseMs = 250;
        connect({1});
        State().DeviceAddress = 1;
    }

    // Starts the window's loop; `during` runs every 10 ms inside it and returns true to stop it.
    void run(TTrender &w, const std::function<bool()> &during, int limitMs = 20000) {
        runPumpingLoop([&w] { w.StartBClick(); }, [&](qint64) { if (during()) w.StopBClick(); },
                       [&w] { w.StopBClick(); }, limitMs, "the recorder");
    }

    int statusReadsFrom(int from) const {
        int n = 0;
        const auto all = sim->requests();
        for (int i = from; i < all.size(); ++i)
            n += all[i][QStringLiteral("address")].toInt() >= 2000 ? 1 : 0;
        return n;
    }
};

// The keypad item is usable while the loop runs and rests before and after; using it leaves
// the link to the loop, which goes on reading.
TEST_F(TrenderRun, TheKeypadItemFollowsTheLoop) {
    TTrender w;
    w.show();
    ASSERT_TRUE(CxComboSelectValue(w.Channel(1).Signal, kPhaseA));
    EXPECT_FALSE(w.DigitalOperator1->isEnabled());
    // The hand pointer of the show lasts until the loop reads.
    EXPECT_EQ(w.cursor().shape(), Qt::PointingHandCursor);
    bool enabledWhileRunning = false;
    int readsAfterKeypad = -1;
    int from = 0;
    run(w, [&] {
        if (readsAfterKeypad < 0 && statusReadsFrom(0) >= 2) {
            enabledWhileRunning = w.DigitalOperator1->isEnabled();
            w.DigitalOperator1->trigger();
            from = int(sim->requests().size());
            readsAfterKeypad = 0;
        } else if (readsAfterKeypad >= 0) {
            readsAfterKeypad = statusReadsFrom(from);
            return readsAfterKeypad >= 3;
        }
        return false;
    });
    EXPECT_TRUE(enabledWhileRunning);
    EXPECT_GE(readsAfterKeypad, 3);
    EXPECT_EQ(w.cursor().shape(), Qt::ArrowCursor);
    EXPECT_FALSE(State().TrendRunning);
    EXPECT_FALSE(w.DigitalOperator1->isEnabled());
    EXPECT_EQ(State().BusState, 1);
    w.close();
}

// What the long-term options and dates let the loop capture, the clock fixed at 10:00.
TEST_F(TrenderRun, TheLongTermDatesGateTheCapture) {
    FixedModelClock clock{QDateTime(QDate(2024, 3, 14), QTime(10, 0))};
    ModelClockGuard guard{&clock};
    const QDateTime past(QDate(2024, 3, 14), QTime(9, 0));
    const QDateTime future(QDate(2024, 3, 14), QTime(11, 0));
    struct Case {
        const char *what;
        bool longTerm;
        int option;  // 0 Disabled, 1 Automatic Start, 2 Automatic Start and Stop
        QDateTime start, stop;  // invalid: left empty
        bool captures;
    } cases[] = {
        {"long-term off", false, 2, future, future.addSecs(600), true},
        {"Disabled", true, 0, {}, {}, true},
        {"start in the past", true, 1, past, {}, true},
        {"start to come", true, 1, future, {}, false},
        {"window around now", true, 2, past, future, true},
        {"window to come", true, 2, future, future.addSecs(600), false},
        {"window over", true, 2, past, past.addSecs(60), false},
        {"dates emptied", true, 2, {}, {}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TTrender w;
        w.show();
        ASSERT_TRUE(CxComboSelectValue(w.Channel(1).Signal, kPhaseA));
        w.chkLongTerm->setChecked(c.longTerm);
        QRadioButton *options[] = {w.optLongTermStatStop_Disa, w.optLongTermStatStop_Stat,
                                   w.optLongTermStatStop_StatStop};
        options[c.option]->setChecked(true);
        if (c.option > 0) {
            TTrender::ClearDate(w.cdeLongTermStat);
            if (c.start.isValid())
                w.cdeLongTermStat->setDateTime(c.start);
            if (c.stop.isValid())
                w.cdeLongTermStop->setDateTime(c.stop);
        }
        const int from = int(sim->requests().size());
        QElapsedTimer waited;
        run(w, [&] {
            if (!waited.isValid())
                waited.start();
            // Captured sweeps read; outside the window nothing is read at all.
            return w.controller().sampleRing().SampleCount >= 3 || waited.elapsed() > 400;
        });
        EXPECT_EQ(w.controller().sampleRing().SampleCount > 0, c.captures) << w.controller().sampleRing().SampleCount;
        if (!c.captures) {
            EXPECT_EQ(statusReadsFrom(from), 0);
        }
        w.chkLongTerm->setChecked(false);
        w.close();
    }
}

// The units section of a recording started right after the signals were chosen holds the
// signals' units, or the custom text where custom scaling is on.
TEST_F(TrenderRun, ARecordingStartedAtOnceCarriesTheUnits) {
    TTrender w;
    w.show();
    ASSERT_TRUE(CxComboSelectValue(w.Channel(1).Signal, kPhaseA));
    ASSERT_TRUE(CxComboSelectValue(w.Channel(2).Signal, kPhaseA));
    w.Channel(2).CB->setChecked(true);
    w.Channel(2).UNIT->setText(QStringLiteral("bar"));
    const QString units = SignalUnits(kPhaseA, false);
    ASSERT_FALSE(units.isEmpty());
    w.RecordingClick();
    ASSERT_TRUE(w.controller().trendState().TrendRecording);
    const QString name = w.controller().trendState().m_strOscTempFile;
    // The scaling and units sections go out with the first record.
    run(w, [&] { return w.controller().trendState().TrendFileRecordCount >= 1; });
    w.Turn_record_off();
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    const QString text = QString::fromLatin1(file.readAll());
    const qsizetype at = text.indexOf(QStringLiteral("[TREND RECORDER UNITS]"));
    ASSERT_GE(at, 0) << text.toStdString();
    const QString line = text.mid(at).section(QStringLiteral("\r\n"), 2, 2);
    EXPECT_TRUE(line.startsWith(QStringLiteral("U1=") + units + QStringLiteral(";U2=bar;"))) << line.toStdString();
    w.close();
}

// The live chart is a strip chart, whatever the time base: after more than two spans of
// recording the newest sample is in view and the window is as wide as the span. The chart is
// redrawn at most once per sweep and once per 40 ms. The model's clock moves on by a tenth of
// the span whenever a sweep has come in.
TEST_F(TrenderRun, TheLiveChartFollowsTheRecording) {
    const QDateTime start(QDate(2024, 3, 14), QTime(10, 0));
    for (const int item : {0, 3, 13}) {  // seconds, minutes, hours
        SCOPED_TRACE(TimeBaseItem(item).Text);
        FixedModelClock clock{start};
        ModelClockGuard guard{&clock};
        TTrender w;
        w.show();
        ASSERT_TRUE(CxComboSelectValue(w.Channel(1).Signal, kPhaseA));
        w.TimeBase->setCurrentIndex(item);
        w.PKNOB->setValue(50);
        const double span = TrendTimeSpanOf(item, 50);
        ASSERT_NEAR(w.controller().trendState().TrendTimeSpan, span, 1e-12);
        TrendChart &chart = *w.OSC1;
        QCoreApplication::processEvents();
        int redraws = 0;
        QObject::connect(chart.plot(), &QCustomPlot::afterReplot, [&redraws] { ++redraws; });
        const double begin = DateTimeToDays(start);
        int seen = 0;
        QElapsedTimer elapsed;
        elapsed.start();
        run(w, [&] {
            if (w.controller().sampleRing().SampleCount == seen)
                return false;
            seen = w.controller().sampleRing().SampleCount;
            // Half a step past the mark: the newest sample then lies clearly beyond it, whatever
            // the rounding of the clock's steps.
            if (TrendNow() > begin + 2.55 * span)
                return true;
            clock.setTime(clock.currentDateTime().addMSecs(qint64(span * kTrendMsPerDay / 10)));
            return false;
        });
        const qint64 ms = elapsed.elapsed();
        const int points = chart.PointCount();
        ASSERT_GT(points, 20);
        const double newest = chart.PointTime(points - 1);
        EXPECT_GT(newest, begin + 2.5 * span);
        EXPECT_LE(chart.XMin(), newest + 1e-9);
        EXPECT_GE(chart.XMax(), newest - 1e-9);
        EXPECT_GT(chart.XMin(), begin + span);
        EXPECT_NEAR(chart.XMax() - chart.XMin(), span, 1e-9);
        EXPECT_LE(redraws, points + 2);
        EXPECT_LE(redraws, ms / TrendChart::kReplotIntervalMs + 3) << ms << " ms";
        w.close();
    }
}

// A day's recording under a fast clock, six changing channels and long-term files every hour:
// the chart starts over at its point limit and the ring stays at its size. Every request moves
// the model's clock on by a second and a half; the master does not pause.
TEST_F(TrenderRun, ADaysRecordingStaysWithinTheChartAndTheRing) {
    link.Gateway().Close();
    sim.reset();
    StarterSim::Setup setup;
    setup.commands = {StarterSim::motorRunning()};
    setup.options = {QStringLiteral("--signal-ripple"), QStringLiteral("5")};
    connect(setup);
    const QDateTime start(QDate(2024, 3, 14), QTime(0, 0));
    FixedModelClock clock{start};
    ModelClockGuard guard{&clock};
    link.Gateway().Master().setDelayFunction(
        [&clock](quint32, const bool *) { clock.setTime(clock.currentDateTime().addMSecs(1500)); });

    TTrender w;
    w.show();
    // Signals of the first group: one status read a sweep.
    for (int n = 1; n <= kTrendChannels; ++n)
        ASSERT_TRUE(CxComboSelectValue(w.Channel(n).Signal, n + 1)) << n;
    const QString folder = env.file(QStringLiteral("day"));
    QDir().mkpath(folder);
    w.chkLongTerm->setChecked(true);
    w.lblLongTermFile_Valu->setText(folder + QStringLiteral("/day.KLN2O"));
    w.cboLongTermFreq->setCurrentIndex(w.cboLongTermFreq->findText(QStringLiteral("1 hour has elapsed")));
    w.RecordingClick();
    ASSERT_TRUE(w.controller().trendState().TrendRecording);

    const double end = DateTimeToDays(start.addDays(1));
    int mostPoints = 0;
    bool startedOver = false;
    QStringList legends;
    run(
        w,
        [&] {
            const int points = w.OSC1->PointCount();
            startedOver = startedOver || points < mostPoints;
            mostPoints = std::max(mostPoints, points);
            if (legends.size() < 20 && (legends.isEmpty() || legends.last() != w.Channel(1).C->text()))
                legends << w.Channel(1).C->text();
            return TrendNow() >= end;
        },
        900000);
    EXPECT_TRUE(startedOver);
    EXPECT_LE(mostPoints, TrendAcquisition::kChartPoints);
    EXPECT_GT(w.OSC1->PointCount(), 0);
    EXPECT_LE(w.OSC1->PointCount(), TrendAcquisition::kChartPoints);
    EXPECT_EQ(w.controller().sampleRing().SampleCount, TSampleRing::kCapacity);
    // The values changed all along, and the legend showed it.
    EXPECT_GE(legends.size(), 3) << legends.join(QLatin1String(" | ")).toStdString();
    // A file an hour, and the last one closed with the recording.
    EXPECT_FALSE(w.controller().trendState().TrendRecording);
    const QStringList files = QDir(folder).entryList({QStringLiteral("*.KLN2O")}, QDir::Files);
    EXPECT_GE(files.size(), 24) << files.join(QLatin1Char(' ')).toStdString();
    EXPECT_LE(files.size(), 26) << files.join(QLatin1Char(' ')).toStdString();
    w.close();
}

}  // namespace
}  // namespace kln2::test
