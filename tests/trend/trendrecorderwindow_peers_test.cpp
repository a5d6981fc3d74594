// The trend recorder window against the simulated starter: the keypad item while the loop
// runs, the long-term start and stop edits deciding what the loop captures, the live chart
// following the recording, and a day's recording under a fast clock.

#include "../comm/driveservices_peers.h"
#include "support/testprogram.h"

#include "drivemodel/modelclock.h"
#include "drivemodel/parametervalues.h"
#include "trend/trendacquisition.h"
#include "trend/trendchart.h"
#include "trend/trendtime.h"
#include "trend/trendrecorderwindow.h"
#include "trend/trendwindowparts.h"
#include "report/report.h"
#include "widgets/uihelper.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDial>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QApplication>
#include <QColorDialog>
#include <QKeyEvent>
#include <QPointer>
#include <QLabel>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <functional>

#include <qcustomplot.h>

namespace kln2::test {
namespace {

constexpr int kPhaseA = 2;  // signal slot of the 4.01 table

// Controls by name, each with whether it is usable now.
using NamedControls = QList<std::pair<QString, std::function<bool()>>>;

QStringList namesOf(const NamedControls &controls) {
    QStringList out;
    for (const auto &control : controls)
        out << control.first;
    return out;
}

// The names of the controls usable now, in their order.
QStringList usableOf(const NamedControls &controls) {
    QStringList out;
    for (const auto &[name, usable] : controls)
        if (usable())
            out << name;
    return out;
}

class TrendRecorderRun : public SimulatorTest {
protected:
    void SetUp() override {
        SimulatorTest::SetUp();
        programState().tempFolder = m_env.file(QStringLiteral("private"));
        QDir().mkpath(programState().tempFolder);
        m_responseMs = 250;
        connect({1});
        programState().deviceAddress = 1;
    }

    // Starts the window's loop; `during` runs every 10 ms inside it and returns true to stop it.
    TestProgram m_program{m_link};

    void run(TrendRecorderWindow &w, const std::function<bool()> &during, int limitMs = 20000) {
        runPumpingLoop([&w] { w.start(); }, [&](qint64) { if (during()) w.stop(); },
                       [&w] { w.stop(); }, limitMs, "the recorder");
    }

    int statusReadsFrom(int from) const {
        int n = 0;
        const auto all = m_sim->requests();
        for (int i = from; i < all.size(); ++i)
            n += all[i][QStringLiteral("address")].toInt() >= 2000 ? 1 : 0;
        return n;
    }
};

// The keypad item is usable while the loop runs and rests before and after; using it leaves
// the link to the loop, which goes on reading.
TEST_F(TrendRecorderRun, TheKeypadItemFollowsTheLoop) {
    TrendRecorderWindow w(m_program);
    w.show();
    ASSERT_TRUE(selectComboValue(w.channel(1).signal, kPhaseA));
    EXPECT_FALSE(w.keypadAction->isEnabled());
    // The hand pointer of the show lasts until the loop reads.
    EXPECT_EQ(w.cursor().shape(), Qt::PointingHandCursor);
    bool enabledWhileRunning = false;
    int readsAfterKeypad = -1;
    int from = 0;
    run(w, [&] {
        if (readsAfterKeypad < 0 && statusReadsFrom(0) >= 2) {
            enabledWhileRunning = w.keypadAction->isEnabled();
            w.keypadAction->trigger();
            from = int(m_sim->requests().size());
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
    EXPECT_FALSE(programState().trendRunning);
    EXPECT_FALSE(w.keypadAction->isEnabled());
    EXPECT_EQ(programState().busState, 1);
    w.close();
}

// Esc while recording changes nothing: the loop goes on reading, the recording stays on and
// the window open. The recording ends only by Trender Off (or Record off, or closing).
TEST_F(TrendRecorderRun, EscWhileRecordingChangesNothing) {
    TrendRecorderWindow w(m_program);
    w.show();
    ASSERT_TRUE(selectComboValue(w.channel(1).signal, kPhaseA));
    w.recordOn();
    ASSERT_TRUE(w.controller().trendState().trendRecording);
    int from = -1;
    bool runningAfterEsc = false;
    run(w, [&] {
        if (from < 0 && statusReadsFrom(0) >= 2) {
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(w.startButton, &esc);
            from = int(m_sim->requests().size());
            return false;
        }
        if (from >= 0 && statusReadsFrom(from) >= 3) {
            runningAfterEsc = programState().trendRunning && w.controller().trendState().trendRecording && w.isVisible();
            return true;
        }
        return false;
    });
    EXPECT_TRUE(runningAfterEsc);
    EXPECT_TRUE(prompts().shown().isEmpty());
    // Trender Off ended it.
    EXPECT_FALSE(w.controller().trendState().trendRecording);
    EXPECT_GE(w.controller().trendState().trendFileRecordCount, 3);
    w.close();
}

// A colour picked while recording: the loop goes on reading and storing all the while the
// colour window is open, and the colour is taken on OK. (A colour window that held the loop is
// closed after a few seconds, so that the test ends and fails.)
TEST_F(TrendRecorderRun, RecordingGoesOnWhileAColourIsPicked) {
    TrendRecorderWindow w(m_program);
    w.show();
    ASSERT_TRUE(selectComboValue(w.channel(1).signal, kPhaseA));
    w.recordOn();
    ASSERT_TRUE(w.controller().trendState().trendRecording);
    QPointer<QColorDialog> dialog;
    int from = -1;
    int recordsAtOpen = 0;
    int readsWhileOpen = 0;
    int recordsWhileOpen = 0;
    QTimer holdBreaker;
    holdBreaker.setSingleShot(true);
    QObject::connect(&holdBreaker, &QTimer::timeout, [] {
        if (QWidget *modal = QApplication::activeModalWidget())
            if (auto *colours = qobject_cast<QColorDialog *>(modal))
                colours->reject();
    });
    run(w, [&] {
        const TrendState &t = w.controller().trendState();
        if (from < 0 && t.trendFileRecordCount >= 2) {
            from = int(m_sim->requests().size());
            recordsAtOpen = t.trendFileRecordCount;
            holdBreaker.start(4000);
            w.channel(1).colorButton->click();
            dialog = w.findChild<QColorDialog *>();
            return false;
        }
        if (from < 0 || !dialog || !dialog->isVisible())
            return from >= 0;
        readsWhileOpen = statusReadsFrom(from);
        recordsWhileOpen = t.trendFileRecordCount - recordsAtOpen;
        if (readsWhileOpen < 10)
            return false;
        dialog->setCurrentColor(QColor(10, 200, 30));
        dialog->accept();
        return true;
    });
    EXPECT_GE(readsWhileOpen, 10);
    EXPECT_GE(recordsWhileOpen, 5);
    EXPECT_EQ(w.chart->channelColor(1), QColor(10, 200, 30));
    EXPECT_TRUE(prompts().shown().isEmpty());
    w.close();
}

// While a recording runs, the commands that would hold the loop in a window of their own are
// unavailable; they come back once the recording is switched off, the loop still running.
TEST_F(TrendRecorderRun, WindowsThatWouldHoldARecordingAreUnavailableMeanwhile) {
    makeLinkMultiDrop();
    programState().networkScanned = true;
    programState().networkNodes[1].nodeId = true;
    TrendRecorderWindow w(m_program);
    w.show();
    ASSERT_TRUE(selectComboValue(w.channel(1).signal, kPhaseA));
    NamedControls controls = {
        {QStringLiteral("Preview"), [&] { return w.preview->isEnabled(); }},
        {QStringLiteral("CSV"), [&] { return w.csvButton->isEnabled(); }},
        {QStringLiteral("Create E-Mail"), [&] { return w.createMailButton->isEnabled(); }},
        {QStringLiteral("Trend Information"), [&] { return w.informationAction->isEnabled(); }},
        {QStringLiteral("Scan Network"), [&] { return w.scanNetworkAction->isEnabled(); }},
        {QStringLiteral("Network Tree"), [&] { return w.networkTreeAction->isEnabled(); }},
    };
    for (int i = 0; i < 8; ++i)
        controls.append({QString::fromLatin1(trendwindow::kExportNames[i]), [&w, i] { return w.exportButtons[size_t(i)]->isEnabled(); }});
    const auto available = [&] { return usableOf(controls); };
    const QStringList all = namesOf(controls);
    ASSERT_EQ(available(), all);
    w.recordOn();
    QStringList whileRecording, afterRecordOff;
    int from = -1;
    run(w, [&] {
        if (from < 0 && statusReadsFrom(0) >= 2) {
            whileRecording = available();
            w.turnRecordOff();
            from = int(m_sim->requests().size());
            return false;
        }
        if (from >= 0 && statusReadsFrom(from) >= 2) {
            afterRecordOff = available();
            return true;
        }
        return false;
    });
    EXPECT_EQ(whileRecording, QStringList());
    EXPECT_EQ(afterRecordOff, all);
    EXPECT_EQ(available(), all);
    w.close();
}

// While a recording runs, the menu's "Print preview", "Print...", "Demo Mode" and "Export" rest
// as their buttons do, and their keys (Ctrl+P, Alt+D, Ctrl+E) do nothing: no box holds the loop,
// which goes on reading, and the chart stays in view. Once the recorder is off, they act again.
TEST_F(TrendRecorderRun, TheMenuRestsWithItsButtonsWhileRecording) {
    TrendRecorderWindow w(m_program);
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    ASSERT_TRUE(selectComboValue(w.channel(1).signal, kPhaseA));
    const NamedControls items = {
        {QStringLiteral("Print preview"), [&] { return w.previewAction->isEnabled(); }},
        {QStringLiteral("Print..."), [&] { return w.printAction->isEnabled(); }},
        {QStringLiteral("Demo Mode"), [&] { return w.demoAction->isEnabled(); }},
        {QStringLiteral("Export"), [&] { return w.exportAction->isEnabled(); }},
    };
    const auto available = [&] { return usableOf(items); };
    const QStringList all = namesOf(items);
    ASSERT_EQ(available(), all);
    w.recordOn();
    ASSERT_TRUE(w.controller().trendState().trendRecording);
    QStringList whileRecording;
    int from = -1;
    int readsAfterKeys = 0;
    int pageAfterKeys = -1;
    run(w, [&] {
        if (from < 0 && statusReadsFrom(0) >= 2) {
            whileRecording = available();
            QApplication::setActiveWindow(&w);
            QTest::keyClick(&w, Qt::Key_D, Qt::AltModifier);
            QTest::keyClick(&w, Qt::Key_P, Qt::ControlModifier);
            QTest::keyClick(&w, Qt::Key_E, Qt::ControlModifier);
            pageAfterKeys = w.mainPageControl->currentIndex();
            from = int(m_sim->requests().size());
            return false;
        }
        readsAfterKeys = from >= 0 ? statusReadsFrom(from) : 0;
        return readsAfterKeys >= 3;
    });
    EXPECT_EQ(whileRecording, QStringList());
    EXPECT_TRUE(prompts().shown().isEmpty()) << prompts().shownTexts().join('|').toStdString();
    EXPECT_EQ(pageAfterKeys, 0);
    EXPECT_GE(readsAfterKeys, 3);
    EXPECT_FALSE(w.controller().trendState().trendRecording) << "Trender Off ended the recording";

    // The recorder off, the items are back and their keys act.
    EXPECT_EQ(available(), all);
    QApplication::setActiveWindow(&w);
    QTest::keyClick(&w, Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(w.mainPageControl->currentIndex(), 2);
    prompts().then(pbOk, QStringLiteral("Demo mode can only be used offline."));
    QTest::keyClick(&w, Qt::Key_D, Qt::AltModifier);
    EXPECT_TRUE(prompts().scriptDone());
    w.close();
}

// The starter falls silent for four attempts of a read, then answers again: the chart's line
// breaks over the silence instead of joining the values on both sides, on the chart and in the
// report's picture of it.
TEST_F(TrendRecorderRun, ASilentStarterBreaksTheLine) {
    TrendRecorderWindow w(m_program);
    w.show();
    ASSERT_TRUE(selectComboValue(w.channel(1).signal, kPhaseA));
    int from = -1;
    run(w, [&] {
        if (from < 0 && statusReadsFrom(0) >= 5) {
            from = int(m_sim->requests().size());
            m_sim->setControl({StarterSim::silence(4)});
            return false;
        }
        return from >= 0 && statusReadsFrom(from) >= 10;
    });
    const TrendChart &chart = *w.chart;
    const double second = 1.0 / 86400;
    // The silence is the longest time between two points, and no line spans it.
    int gap = -1;
    for (int i = 1; i < chart.pointCount(); ++i)
        if (gap < 0 || chart.pointTime(i) - chart.pointTime(i - 1) > chart.pointTime(gap) - chart.pointTime(gap - 1))
            gap = i;
    ASSERT_GT(gap, 0) << chart.pointCount() << " points";
    EXPECT_GT(chart.pointTime(gap) - chart.pointTime(gap - 1), 0.9 * second);
    EXPECT_FALSE(chart.joinsPrevious(gap));
    EXPECT_TRUE(chart.joinsPrevious(gap + 1));

    // The report's chart over the gap and a little on both sides.
    const double before = chart.pointTime(gap - 1), after = chart.pointTime(gap);
    const double margin = (after - before) / 8;
    w.chart->setTimeRange(before - margin, after + margin);
    report::Report r;
    w.buildReport(r);
    ASSERT_NE(r.item(u"CHART01"), nullptr);
    const QImage picture = r.item(u"CHART01")->picture;
    int inGap = 0, all = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (picture.pixel(x, y) == w.chart->channelColor(1).rgb()) {
                ++all;
                inGap += x > picture.width() * 2 / 5 && x < picture.width() * 3 / 5 ? 1 : 0;
            }
    EXPECT_EQ(inGap, 0);
    EXPECT_GT(all, 0);
    w.close();
}

// The model's clock fixed at one moment, counting how often it is read.
class CountingModelClock final : public ModelClock {
public:
    explicit CountingModelClock(const QDateTime &time) : m_time(time) {}
    QDateTime currentDateTime() const override {
        ++reads;
        return m_time;
    }
    mutable int reads = 0;

private:
    QDateTime m_time;
};

// What the long-term options and dates let the loop capture, the clock fixed at 10:00.
TEST_F(TrendRecorderRun, TheLongTermDatesGateTheCapture) {
    CountingModelClock clock{QDateTime(QDate(2024, 3, 14), QTime(10, 0))};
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
        TrendRecorderWindow w(m_program);
        w.show();
        ASSERT_TRUE(selectComboValue(w.channel(1).signal, kPhaseA));
        w.chkLongTerm->setChecked(c.longTerm);
        QRadioButton *options[] = {w.longTermUnscheduledRadio, w.longTermStartRadio,
                                   w.longTermStartStopRadio};
        options[c.option]->setChecked(true);
        if (c.option > 0) {
            TrendRecorderWindow::clearDate(w.longTermStartEdit);
            if (c.start.isValid())
                w.longTermStartEdit->setDateTime(c.start);
            if (c.stop.isValid())
                w.longTermStopEdit->setDateTime(c.stop);
        }
        const int from = int(m_sim->requests().size());
        // With a long-term window every pass of the loop looks at the clock, so many reads of it
        // are many passes, however slowly they come.
        const int readsBefore = clock.reads;
        run(w, [&] {
            // Captured sweeps read; outside the window nothing is read at all.
            return w.controller().sampleRing().sampleCount >= 3 || clock.reads - readsBefore >= 20 * kTrendChannels;
        });
        EXPECT_EQ(w.controller().sampleRing().sampleCount > 0, c.captures) << w.controller().sampleRing().sampleCount;
        if (!c.captures) {
            EXPECT_EQ(statusReadsFrom(from), 0);
        }
        w.chkLongTerm->setChecked(false);
        w.close();
    }
}

// The units section of a recording started right after the signals were chosen holds the
// signals' units, or the custom text where custom scaling is on.
TEST_F(TrendRecorderRun, ARecordingStartedAtOnceCarriesTheUnits) {
    TrendRecorderWindow w(m_program);
    w.show();
    ASSERT_TRUE(selectComboValue(w.channel(1).signal, kPhaseA));
    ASSERT_TRUE(selectComboValue(w.channel(2).signal, kPhaseA));
    w.channel(2).customScaleBox->setChecked(true);
    w.channel(2).unitEdit->setText(QStringLiteral("bar"));
    const QString units = signalUnits(kPhaseA, false);
    ASSERT_FALSE(units.isEmpty());
    w.recordOn();
    ASSERT_TRUE(w.controller().trendState().trendRecording);
    const QString name = w.controller().trendState().m_strOscTempFile;
    // The scaling and units sections go out with the first record.
    run(w, [&] { return w.controller().trendState().trendFileRecordCount >= 1; });
    w.turnRecordOff();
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
TEST_F(TrendRecorderRun, TheLiveChartFollowsTheRecording) {
    const QDateTime start(QDate(2024, 3, 14), QTime(10, 0));
    for (const int item : {0, 3, 13}) {  // seconds, minutes, hours
        SCOPED_TRACE(timeBaseItem(item).text);
        FixedModelClock clock{start};
        ModelClockGuard guard{&clock};
        TrendRecorderWindow w(m_program);
        w.show();
        ASSERT_TRUE(selectComboValue(w.channel(1).signal, kPhaseA));
        w.timeBase->setCurrentIndex(item);
        w.timeBaseKnob->setValue(50);
        const double span = trendTimeSpanOf(item, 50);
        ASSERT_NEAR(w.controller().trendState().trendTimeSpan, span, 1e-12);
        TrendChart &chart = *w.chart;
        QCoreApplication::processEvents();
        int redraws = 0;
        QObject::connect(chart.plot(), &QCustomPlot::afterReplot, [&redraws] { ++redraws; });
        const double begin = dateTimeToDays(start);
        int seen = 0;
        QElapsedTimer elapsed;
        elapsed.start();
        run(w, [&] {
            if (w.controller().sampleRing().sampleCount == seen)
                return false;
            seen = w.controller().sampleRing().sampleCount;
            // Half a step past the mark: the newest sample then lies clearly beyond it, whatever
            // the rounding of the clock's steps.
            if (trendNow() > begin + 2.55 * span)
                return true;
            clock.setTime(clock.currentDateTime().addMSecs(qint64(span * kTrendMsPerDay / 10)));
            return false;
        });
        const qint64 ms = elapsed.elapsed();
        const int points = chart.pointCount();
        ASSERT_GT(points, 20);
        const double newest = chart.pointTime(points - 1);
        EXPECT_GT(newest, begin + 2.5 * span);
        EXPECT_LE(chart.xMin(), newest + 1e-9);
        EXPECT_GE(chart.xMax(), newest - 1e-9);
        EXPECT_GT(chart.xMin(), begin + span);
        EXPECT_NEAR(chart.xMax() - chart.xMin(), span, 1e-9);
        EXPECT_LE(redraws, points + 2);
        EXPECT_LE(redraws, ms / TrendChart::kReplotIntervalMs + 3) << ms << " ms";
        w.close();
    }
}

// A day's recording under a fast clock, six changing channels and long-term files every hour:
// the chart starts over at its point limit and the ring stays at its size. Every request moves
// the model's clock on by a second and a half; the master does not pause.
TEST_F(TrendRecorderRun, ADaysRecordingStaysWithinTheChartAndTheRing) {
    m_link.gateway().close();
    m_sim.reset();
    StarterSim::Setup setup;
    setup.commands = {StarterSim::motorRunning()};
    setup.options = {QStringLiteral("--signal-ripple"), QStringLiteral("5")};
    connect(setup);
    const QDateTime start(QDate(2024, 3, 14), QTime(0, 0));
    FixedModelClock clock{start};
    ModelClockGuard guard{&clock};
    m_link.gateway().master().setDelayFunction(
        [&clock](quint32, const bool *) { clock.setTime(clock.currentDateTime().addMSecs(1500)); });

    TrendRecorderWindow w(m_program);
    w.show();
    // Signals of the first group: one status read a sweep.
    for (int n = 1; n <= kTrendChannels; ++n)
        ASSERT_TRUE(selectComboValue(w.channel(n).signal, n + 1)) << n;
    const QString folder = m_env.file(QStringLiteral("day"));
    QDir().mkpath(folder);
    w.chkLongTerm->setChecked(true);
    w.longTermFileLabel->setText(folder + QStringLiteral("/day.KLN2O"));
    w.longTermFrequencyBox->setCurrentIndex(w.longTermFrequencyBox->findText(QStringLiteral("1 hour has elapsed")));
    w.recordOn();
    ASSERT_TRUE(w.controller().trendState().trendRecording);

    const double end = dateTimeToDays(start.addDays(1));
    int mostPoints = 0;
    bool startedOver = false;
    QStringList legends;
    run(
        w,
        [&] {
            const int points = w.chart->pointCount();
            startedOver = startedOver || points < mostPoints;
            mostPoints = std::max(mostPoints, points);
            if (legends.size() < 20 && (legends.isEmpty() || legends.last() != w.channel(1).valueLabel->text()))
                legends << w.channel(1).valueLabel->text();
            return trendNow() >= end;
        },
        900000);
    EXPECT_TRUE(startedOver);
    EXPECT_LE(mostPoints, TrendAcquisition::kChartPoints);
    EXPECT_GT(w.chart->pointCount(), 0);
    EXPECT_LE(w.chart->pointCount(), TrendAcquisition::kChartPoints);
    EXPECT_EQ(w.controller().sampleRing().sampleCount, SampleRing::kCapacity);
    // The values changed all along, and the legend showed it.
    EXPECT_GE(legends.size(), 3) << legends.join(QLatin1String(" | ")).toStdString();
    // A file an hour, and the last one closed with the recording.
    EXPECT_FALSE(w.controller().trendState().trendRecording);
    const QStringList files = QDir(folder).entryList({QStringLiteral("*.KLN2O")}, QDir::Files);
    EXPECT_GE(files.size(), 24) << files.join(QLatin1Char(' ')).toStdString();
    EXPECT_LE(files.size(), 26) << files.join(QLatin1Char(' ')).toStdString();
    w.close();
}

}  // namespace
}  // namespace kln2::test
