// The trend recorder window: playback (adopting a file's drive, unknown firmware, navigation,
// automatic playback), the stored settings, the demo, the long-term dates and the trigger level.

#include "foundation/fixedpoint.h"
#include "trendrecorderwindowfixture.h"

#include "../report/reporttools.h"
#include "support/paintedtexts.h"

#include "widgets/parameterbinding.h"
#include "widgets/sevensegmentnumber.h"
#include "foundation/settingsstore.h"
#include "widgets/uihelper.h"
#include "platform/filedialogservice.h"
#include "report/report.h"
#include "trend/trendchart.h"
#include "trend/trenddialogs.h"
#include "trend/trendrecording.h"
#include "trend/trendrecorderwindow.h"

#include <qcustomplot.h>

#include <QCheckBox>
#include <QProgressBar>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QDial>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMenu>
#include <QMouseEvent>
#include <QRadioButton>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QPushButton>
#include <QSlider>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <functional>

namespace kln2::test {
namespace {

// A file of another model while the project is modified: the project's save question comes
// first; Abort keeps everything, No adopts the file's drive and forgets the project's name.
TEST_F(TrendRecorderWindowTest, AnotherModelsFileAsksTheSaveQuestionFirst) {
    const QString file = dataFile(QStringLiteral("recorded-three-sweeps.KLN2O"));
    const qint32 fileRating = programState().selectedFrameRating;
    selectOtherModel();
    const qint32 ownRating = programState().selectedFrameRating;
    ASSERT_NE(fileRating, ownRating);
    TestRecorderWindow w(m_program);
    show(w);
    int asked = 0;
    PromptButton answer = pbAbort;
    w.saveProjectFirst = [&] {
        ++asked;
        return answer != pbAbort;
    };
    programState().projectModified = {true, true};
    programState().projectFileName = QStringLiteral("/x/plant.KLN2S");

    EXPECT_FALSE(w.loadPlaybackFile(file, true));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(programState().selectedFrameRating, ownRating);
    EXPECT_EQ(programState().projectFileName, "/x/plant.KLN2S");
    EXPECT_FALSE(w.trend().trendFileShown);

    answer = pbNo;
    EXPECT_TRUE(w.loadPlaybackFile(file, true));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(programState().selectedFrameRating, fileRating);
    EXPECT_TRUE(programState().projectFileName.isEmpty());
    EXPECT_FALSE(programState().projectModified[0]);
    EXPECT_TRUE(w.trend().trendFileShown);
    EXPECT_EQ(w.chart->pointCount(), 3);
    EXPECT_EQ(w.channel(1).signal->currentText(), "Phase A Current");
}

// Unknown firmware or model is reported on both paths: the Playback button and a file opened
// from the main window (loaded at activation without the progress window).
TEST_F(TrendRecorderWindowTest, UnknownFirmwareOrModelIsReportedOnBothPaths) {
    // Firmware 999 passes the reader and is refused when the program would switch to it; an
    // unknown starter type is refused by the reader itself, then the load says there is no data.
    const struct {
        const char *name;
        QByteArray from, to;
        QStringList texts;  // prefixes of the messages shown
    } cases[] = {
        {"firmware 999", "\r\n401\r\n", "\r\n999\r\n", {"Firmware Version not supported by program."}},
        {"unknown model", "KLN2-150", "KLN2-999", {"KLN2 TYPE line Error", "File contains no data."}},
    };
    TestRecorderWindow w(m_program);
    show(w);
    for (const auto &c : cases) {
        for (const bool fromMainWindow : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (fromMainWindow ? ", main window" : ", Playback"));
            const QString file = fixtureWith(QStringLiteral("odd.KLN2O"), c.from, c.to);
            selectOtherModel();
            const qint32 rating = programState().selectedFrameRating;
            prompts().clear();
            for (int i = 0; i < c.texts.size(); ++i)
                prompts().then(pbOk);
            if (fromMainWindow) {
                w.m_strFileToLoad = file;
                w.onActivated();
                EXPECT_TRUE(w.m_strFileToLoad.isEmpty());
            } else {
                EXPECT_FALSE(w.loadPlaybackFile(file, true));
            }
            const QStringList shown = prompts().shownTexts();
            ASSERT_EQ(shown.size(), c.texts.size()) << shown.join('|').toStdString();
            for (int i = 0; i < shown.size(); ++i)
                EXPECT_TRUE(shown[i].startsWith(c.texts[i])) << shown[i].toStdString();
            EXPECT_EQ(programState().selectedFrameRating, rating);
            EXPECT_FALSE(w.trend().trendFileShown);
        }
    }
}

TEST_F(TrendRecorderWindowTest, NavigationStepsAndTheFilesEnd) {
    TestRecorderWindow w(m_program);
    show(w);
    // An earlier recording's count does not stand in for the file's.
    w.trend().trendFileRecordCount = 1026;
    ASSERT_TRUE(w.loadPlaybackFile(dataFile(QStringLiteral("recorded-three-sweeps.KLN2O")), false));
    EXPECT_EQ(w.positionReadout->value(), 3);
    const double start = w.trend().trendStartXMin;
    EXPECT_NEAR(w.chart->xMin(), start, 1e-9);
    const struct {
        void (TrendRecorderWindow::*step)();
        double seconds;  // change of the window's start
    } steps[] = {{&TrendRecorderWindow::fastForward, 1}, {&TrendRecorderWindow::stepForward, 0.1}, {&TrendRecorderWindow::fastForward, 1},
                 {&TrendRecorderWindow::stepReverse, -0.1}, {&TrendRecorderWindow::fastReverse, -1}};
    double expected = start;
    for (const auto &s : steps) {
        (w.*s.step)();
        expected += s.seconds / 86400.0;
        EXPECT_NEAR(w.chart->xMin(), expected, 1e-8) << s.seconds;
    }
    w.rewind();
    EXPECT_NEAR(w.chart->xMin(), start, 1e-9);
    // Reverse at the start does nothing.
    w.fastReverse();
    EXPECT_NEAR(w.chart->xMin(), start, 1e-9);
    // The slide bar at the last record starts the window at the last record's time.
    w.onPlaybackBarMoved(w.trend().playbackRecordCount);
    EXPECT_NEAR(w.chart->xMin(), w.trend().playbackEndTime, 1e-8);
    EXPECT_EQ(w.positionReadout->value(), w.trend().playbackRecordCount);
    // With the end inside the window, forward does nothing.
    const double at = w.chart->xMin();
    w.fastForward();
    EXPECT_NEAR(w.chart->xMin(), at, 1e-9);
}

TEST_F(TrendRecorderWindowTest, AutomaticPlaybackSpeedAndEnd) {
    TestRecorderWindow w(m_program);
    show(w);
    // Nothing to play: nothing starts, the controls stay usable.
    w.toggleAutoPlayback();
    EXPECT_FALSE(w.autoPlaybackActive);
    EXPECT_TRUE(w.fastForwardButton->isEnabled());

    ASSERT_TRUE(w.loadPlaybackFile(dataFile(QStringLiteral("recorded-three-sweeps.KLN2O")), false));
    const struct {
        int speed;
        int intervalMs;
    } speeds[] = {{1, 500}, {10, 275}, {20, 25}, {4, 425}};
    w.toggleAutoPlayback();
    ASSERT_TRUE(w.autoPlaybackActive);
    EXPECT_FALSE(w.fastForwardButton->isEnabled());
    EXPECT_TRUE(w.rewindButton->isEnabled());
    for (const auto &s : speeds) {
        w.speedbar->setValue(s.speed);
        const double before = w.chart->xMin();
        w.onTickTimer();
        EXPECT_EQ(w.tickTimer->interval(), s.intervalMs) << s.speed;
        EXPECT_NEAR(w.chart->xMin() - before, 0.1 / 86400.0, 1e-9) << s.speed;
    }
    // Rewind stops it.
    w.rewind();
    EXPECT_FALSE(w.autoPlaybackActive);
    w.onTickTimer();
    EXPECT_EQ(w.tickTimer->interval(), 250);

    // No channel switched on: the warning, and playback ends.
    w.toggleAutoPlayback();
    for (int n = 1; n <= 6; ++n)
        w.channel(n).enabledBox->setChecked(false);
    prompts().then(pbOk, QStringLiteral("NO PLAYBACK SIGNALS SELECTED!"));
    w.onTickTimer();
    EXPECT_FALSE(w.autoPlaybackActive);
}

// Stored values that are missing, garbage or out of range give the defaults; three of them are
// written back; colours are read from their own section.
TEST_F(TrendRecorderWindowTest, StoredSettingsAndTheirDefaults) {
    struct Case {
        const char *name;
        QMap<QString, QString> stored;  // "SECTION/Name" -> text; absent: not stored
        int grid, yscale, timebase, knob, width1;
        bool legend, ampm, autoY, minY;
        QMap<QString, QString> writtenBack;
    } cases[] = {
        {"nothing stored", {}, 0, 0, 1, 50, 1, false, true, true, false,
         {{"OSC/YSCALE", "0"}, {"OSC/TIMEBASE", "1"}, {"OSC/TIMEBASE_KNB", "50"}}},
        {"garbage",
         {{"OSC/Grid", "x"}, {"OSC/YSCALE", "abc"}, {"OSC/TIMEBASE", "1.5"}, {"OSC/TIMEBASE_KNB", "fifty"},
          {"SIGNAL1/CHANNELLW1", "-"}},
         0, 0, 1, 50, 1, false, true, true, false,
         {{"OSC/YSCALE", "0"}, {"OSC/TIMEBASE", "1"}, {"OSC/TIMEBASE_KNB", "50"}}},
        {"out of range",
         {{"OSC/Grid", "9"}, {"OSC/YSCALE", "2"}, {"OSC/TIMEBASE", "20"}, {"OSC/TIMEBASE_KNB", "0"},
          {"SIGNAL1/CHANNELLW1", "4"}},
         0, 0, 1, 50, 1, false, true, true, false,
         {{"OSC/YSCALE", "0"}, {"OSC/TIMEBASE", "1"}, {"OSC/TIMEBASE_KNB", "50"}}},
        {"knob out of range takes the time base back to 20 s",
         {{"OSC/TIMEBASE", "7"}, {"OSC/TIMEBASE_KNB", "101"}}, 0, 0, 1, 50, 1, false, true, true, false,
         {{"OSC/TIMEBASE_KNB", "50"}}},
        {"valid values",
         {{"OSC/Grid", "5"}, {"OSC/YSCALE", "1"}, {"OSC/TIMEBASE", "7"}, {"OSC/TIMEBASE_KNB", "80"},
          {"SIGNAL1/CHANNELLW1", "3"}, {"OSC/LEGEND", "1"}, {"OSC/AMPM", "0"}, {"OSC/AUTOY", "0"}, {"OSC/MINY1", "1"}},
         5, 1, 7, 80, 3, true, false, false, true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        {
            SettingsSection wipe;
            wipe.setPath(kRegOscPath);
            for (const char *key : {"OSC/Grid", "OSC/YSCALE", "OSC/TIMEBASE", "OSC/TIMEBASE_KNB", "SIGNAL1/CHANNELLW1",
                                    "OSC/LEGEND", "OSC/AMPM", "OSC/AUTOY", "OSC/MINY1"}) {
                const QString k = QLatin1String(key);
                wipe.writeString(k.section('/', 0, 0), k.section('/', 1), QString());
            }
            for (auto it = c.stored.begin(); it != c.stored.end(); ++it)
                wipe.writeString(it.key().section('/', 0, 0), it.key().section('/', 1), it.value());
        }
        // Values left empty above read as missing.
        TestRecorderWindow w(m_program);
        w.readSettings();
        EXPECT_EQ(w.gridSelect->currentIndex(), c.grid);
        EXPECT_EQ(w.yAxisRangingBox->currentIndex(), c.yscale);
        EXPECT_EQ(w.timeBase->currentIndex(), c.timebase);
        EXPECT_EQ(w.timeBaseKnob->value(), c.knob);
        EXPECT_EQ(w.channel(1).widthBox->currentIndex(), c.width1);
        EXPECT_EQ(w.showLegendBox->isChecked(), c.legend);
        EXPECT_EQ(w.amPmBox->isChecked(), c.ampm);
        EXPECT_EQ(w.autoScaleCheckBox->isChecked(), c.autoY);
        EXPECT_EQ(w.minScaleAdjust->isChecked(), c.minY);
        SettingsSection check;
        check.setPath(kRegOscPath);
        for (auto it = c.writtenBack.begin(); it != c.writtenBack.end(); ++it)
            EXPECT_EQ(check.readString(it.key().section('/', 0, 0), it.key().section('/', 1), QStringLiteral("?")),
                      it.value())
                << it.key().toStdString();
    }
}

TEST_F(TrendRecorderWindowTest, SettingsAndColoursSurviveARestart) {
    {
        SettingsSection r;
        r.setPath(kRegOscPath);
        r.writeString(QStringLiteral("COLORS"), QStringLiteral("COLORSIG3"), QStringLiteral("16711680"));
        r.writeString(QStringLiteral("COLORS"), QStringLiteral("COLORSIG4"), QStringLiteral("red"));
    }
    {
        TestRecorderWindow w(m_program);
        show(w);
        EXPECT_EQ(w.chart->channelColor(3), QColor(0, 0, 255));
        EXPECT_EQ(w.chart->channelColor(4), QColor(0, 128, 0));  // not a number: the default
        w.gridSelect->setCurrentIndex(3);
        w.timeBase->setCurrentIndex(9);
        w.timeBaseKnob->setValue(20);
        w.channel(2).widthBox->setCurrentIndex(3);
        w.realVal->setChecked(true);
        w.chkLongTerm->setChecked(true);
        w.longTermFrequencyBox->setCurrentIndex(7);
        w.close();
    }
    TestRecorderWindow again(m_program);
    show(again);
    EXPECT_EQ(again.gridSelect->currentIndex(), 3);
    EXPECT_EQ(again.timeBase->currentIndex(), 9);
    EXPECT_EQ(again.timeBaseKnob->value(), 20);
    EXPECT_EQ(again.channel(2).widthBox->currentIndex(), 3);
    EXPECT_EQ(again.chart->channelLineWidth(2), 8);
    EXPECT_TRUE(again.realVal->isChecked());
    EXPECT_TRUE(again.chart->realValues());
    EXPECT_TRUE(again.chkLongTerm->isChecked());
    EXPECT_EQ(again.longTermFrequencyBox->currentData().toInt(), 7);
    EXPECT_EQ(again.chart->channelColor(3), QColor(0, 0, 255));
    EXPECT_NEAR(again.trend().trendTimeSpan, trendTimeSpanOf(9, 20), 1e-12);
}

// A 50,000-record file played back through the window: the loading window shows the load going
// on, every record reaches the chart at its time and the window is usable again; Abort ends a
// load part way.
TEST_F(TrendRecorderWindowTest, AFileOfFiftyThousandRecordsPlaysBackWhole) {
    constexpr int kRecords = 50000;
    const QDateTime first(QDate(2024, 3, 14), QTime(13, 45, 7, 123));
    const QString path = m_env.file(QStringLiteral("fifty thousand.KLN2O"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray head = readAll(dataFile(QStringLiteral("recorded-three-sweeps.KLN2O")));
        head.truncate(head.indexOf("S1=   12.34"));
        f.write(head);
        for (int r = 0; r < kRecords; ++r) {
            const double time = dateTimeToDays(first.addMSecs(qint64(r) * 100));
            f.write((trendDataLine({qint64(r % 1500) * 1000, qint64(r % 100) * 10000, 8500, 0, 0, 0}, time) +
                     QStringLiteral("\r\n"))
                        .toLatin1());
        }
    }
    ASSERT_EQ(QProcess::execute(QStringLiteral("touch"), {QStringLiteral("-d"), QStringLiteral("2024-03-14 16:00"), path}),
              0);
    TestRecorderWindow w(m_program);
    show(w);
    auto *loading = w.findChild<TrendLoadingWindow *>();
    ASSERT_NE(loading, nullptr);

    // What the loading window shows while the load goes on.
    bool shown = false;
    QList<int> positions;
    std::function<void()> onWatch;
    QTimer watch;
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        shown = shown || loading->isVisible();
        if (positions.isEmpty() || positions.last() != loading->loadBar->value())
            positions << loading->loadBar->value();
        if (onWatch)
            onWatch();
    });
    watch.start();
    ASSERT_TRUE(w.loadPlaybackFile(path, true));
    watch.stop();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(std::any_of(positions.begin(), positions.end(), [](int p) { return p > 0 && p < 100; }))
        << positions.size();
    EXPECT_EQ(loading->loadBar->value(), 100);
    EXPECT_FALSE(loading->isVisible());

    TrendChart &chart = *w.chart;
    ASSERT_EQ(chart.pointCount(), kRecords);
    EXPECT_EQ(timeText(chart.pointTime(0)), QStringLiteral("2024-03-14 13:45:07.123"));
    EXPECT_EQ(timeText(chart.pointTime(kRecords - 1)), QStringLiteral("2024-03-14 15:08:27.023"));
    EXPECT_EQ(timeText(w.trend().playbackEndTime), QStringLiteral("2024-03-14 15:08:27.023"));
    EXPECT_DOUBLE_EQ(chart.channelValueAt(1, kRecords - 1), double((kRecords - 1) % 1500) / 10);
    EXPECT_DOUBLE_EQ(chart.channelValueAt(2, 12345), 45.0);
    EXPECT_NEAR(chart.xMin(), chart.pointTime(0), 1e-9);
    EXPECT_NEAR(chart.xMax() - chart.xMin(), w.trend().trendTimeSpan, 1e-9);
    EXPECT_EQ(w.ring().sampleCount, kRecords);
    EXPECT_EQ(w.playbackBar->maximum(), kRecords);
    for (QWidget *usable : std::initializer_list<QWidget *>{w.playbackButton, w.printButton, w.realVal, w.playbackBar})
        EXPECT_TRUE(usable->isEnabled());

    // Abort once a fifth is loaded: the load ends there, the window is usable again.
    bool aborted = false;
    onWatch = [&] {
        if (!aborted && loading->isVisible() && loading->loadBar->value() >= 20) {
            aborted = true;
            loading->cancelButton->click();
        }
    };
    watch.start();
    w.loadPlaybackFile(path, true);
    watch.stop();
    EXPECT_TRUE(aborted);
    EXPECT_GT(chart.pointCount(), 0);
    EXPECT_LT(chart.pointCount(), kRecords);
    EXPECT_FALSE(loading->isVisible());
    EXPECT_TRUE(w.playbackButton->isEnabled());
    EXPECT_TRUE(prompts().shown().isEmpty());
}

// A file of 60,000 records: the first 50,001 are loaded and the user is told so; the readout
// and the slide bar cover what was loaded, the bar's end showing the last record loaded.
TEST_F(TrendRecorderWindowTest, AFileBeyondTheLoadLimitSaysHowMuchWasLoaded) {
    constexpr int kRecords = 60000;
    const QDateTime first(QDate(2024, 3, 14), QTime(10, 0));
    const QString path = m_env.file(QStringLiteral("sixty thousand.KLN2O"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray head = readAll(dataFile(QStringLiteral("recorded-three-sweeps.KLN2O")));
        head.truncate(head.indexOf("S1=   12.34"));
        f.write(head);
        for (int r = 0; r < kRecords; ++r)
            f.write((trendDataLine({qint64(r) * 100, 0, 0, 0, 0, 0}, dateTimeToDays(first.addMSecs(qint64(r) * 100))) +
                     QStringLiteral("\r\n"))
                        .toLatin1());
    }
    ASSERT_EQ(QProcess::execute(QStringLiteral("touch"), {QStringLiteral("-d"), QStringLiteral("2024-03-14 12:00"), path}),
              0);
    TestRecorderWindow w(m_program);
    show(w);
    prompts().then(pbOk, QStringLiteral("60000"));
    ASSERT_TRUE(w.loadPlaybackFile(path, true));
    EXPECT_EQ(prompts().shownTexts(),
              QStringList({QStringLiteral("This trend file holds 60000 records: only the first 50001 were loaded.")}));
    EXPECT_EQ(w.chart->pointCount(), kMaxLoadedRecords);
    EXPECT_EQ(w.playbackBar->minimum(), 1);
    EXPECT_EQ(w.playbackBar->maximum(), kMaxLoadedRecords);
    EXPECT_EQ(w.positionReadout->value(), kMaxLoadedRecords);
    const double lastLoaded = w.chart->pointTime(kMaxLoadedRecords - 1);
    EXPECT_EQ(timeText(lastLoaded), QStringLiteral("2024-03-14 11:23:20.000"));
    w.playbackBar->setValue(w.playbackBar->maximum());
    EXPECT_NEAR(w.chart->xMin(), lastLoaded, 1e-9);
    EXPECT_EQ(w.positionReadout->value(), kMaxLoadedRecords);
    // A file within the limit loads without a word.
    prompts().clear();
    ASSERT_TRUE(w.loadPlaybackFile(dataFile(QStringLiteral("recorded-three-sweeps.KLN2O")), true));
    EXPECT_TRUE(prompts().shown().isEmpty());
    EXPECT_EQ(w.playbackBar->maximum(), 3);
}

// The loading window holds the trend window: Record on during a load is ignored.
TEST_F(TrendRecorderWindowTest, RecordOnDuringALoadIsIgnored) {
    TestRecorderWindow w(m_program, false);
    show(w);
    selectComboValue(w.channel(1).signal, slotOf("PhsACur"));
    QFile temp(trendTempFile(programState()));
    ASSERT_TRUE(temp.open(QIODevice::WriteOnly));
    temp.write("earlier");
    temp.close();
    bool tried = false;
    QTimer::singleShot(0, &w, [&] {
        tried = true;
        w.recordOn();
    });
    ASSERT_TRUE(w.loadPlaybackFile(dataFile(QStringLiteral("recorded-three-sweeps.KLN2O")), true));
    EXPECT_TRUE(tried);
    EXPECT_FALSE(w.trend().trendRecording);
    QFile check(trendTempFile(programState()));
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), "earlier");
}

}  // namespace
}  // namespace kln2::test

namespace kln2::test {
namespace {

TEST_F(TrendRecorderWindowTest, DemoRunsOnlyOfflineAndDrawsWithoutReading) {
    TestRecorderWindow w(m_program);
    show(w);
    programState().commOnline = true;
    prompts().then(pbOk, QStringLiteral("Demo mode can only be used offline."));
    w.toggleDemo();
    EXPECT_FALSE(w.demoTimer->isActive());

    programState().commOnline = false;
    w.toggleDemo();
    ASSERT_TRUE(w.demoTimer->isActive());
    int selected = 0;
    for (int n = 1; n <= 6; ++n)
        selected += w.signalIsSelected(n);
    EXPECT_GT(selected, 0);
    EXPECT_FALSE(w.signalIsSelected(5));
    EXPECT_FALSE(w.signalIsSelected(6));
    for (int i = 0; i < 3; ++i)
        w.onDemoTimer();
    EXPECT_EQ(w.chart->pointCount(), 3);
    EXPECT_TRUE(programState().trendRunning);
    EXPECT_EQ(w.ring().sampleCount, 0);  // nothing is buffered in demo mode
    w.stop();
    EXPECT_FALSE(w.demoTimer->isActive());
    EXPECT_FALSE(programState().trendRunning);
}

// The program's number format follows the default locale; both are put back afterwards.
struct DefaultLocale {
    explicit DefaultLocale(const QLocale &locale) {
        QLocale::setDefault(locale);
        initNumberFormat();
    }
    ~DefaultLocale() {
        QLocale::setDefault(before);
        initNumberFormat();
    }
    QLocale before;
};

// The long-term start and stop: "Disabled" clears both (they then read "Disabled" and take no
// input), an automatic option begins at now when both are empty, a stop never stays before its
// start, and emptying one empties the other.
TEST_F(TrendRecorderWindowTest, LongTermStartAndStopFollowEachOther) {
    TestRecorderWindow w(m_program);
    show(w);
    QDateTimeEdit *start = w.longTermStartEdit;
    QDateTimeEdit *stop = w.longTermStopEdit;
    const auto text = [](const QDateTimeEdit *e) {
        return TrendRecorderWindow::isDateEmpty(e) ? QStringLiteral("empty") : e->dateTime().toString(QStringLiteral("MM-dd hh:mm:ss"));
    };
    const auto at = [](int h, int m, int sec) { return QDateTime(QDate(2024, 3, 14), QTime(h, m, sec)); };
    EXPECT_TRUE(w.longTermUnscheduledRadio->isChecked());
    for (const QDateTimeEdit *e : {start, stop}) {
        EXPECT_EQ(e->text(), QStringLiteral("Disabled"));
        EXPECT_FALSE(e->isEnabled());
        EXPECT_EQ(TrendRecorderWindow::dateDays(e), -1.0);
    }

    struct Step {
        const char *what;
        std::function<void()> act;
        const char *start, *stop;
    };
    const Step steps[] = {
        {"Automatic Start with both empty: start now, stop a minute on", [&] { w.longTermStartRadio->setChecked(true); },
         "03-14 13:45:07", "03-14 13:46:07"},
        {"start after the stop: the stop follows", [&] { start->setDateTime(at(15, 0, 0)); }, "03-14 15:00:00",
         "03-14 15:01:00"},
        {"a later stop stays", [&] { stop->setDateTime(at(18, 30, 0)); }, "03-14 15:00:00", "03-14 18:30:00"},
        {"an earlier start leaves the stop", [&] { start->setDateTime(at(14, 0, 0)); }, "03-14 14:00:00",
         "03-14 18:30:00"},
        {"a stop before the start goes a minute past it", [&] { stop->setDateTime(at(13, 0, 0)); }, "03-14 14:00:00",
         "03-14 14:01:00"},
        {"another automatic option keeps set dates", [&] { w.longTermStartStopRadio->setChecked(true); },
         "03-14 14:00:00", "03-14 14:01:00"},
        {"emptying the stop empties the start", [&] { TrendRecorderWindow::clearDate(stop); }, "empty", "empty"},
        {"a start typed alone brings its stop", [&] { start->setDateTime(at(9, 0, 0)); }, "03-14 09:00:00",
         "03-14 09:01:00"},
        {"emptying the start empties the stop", [&] { TrendRecorderWindow::clearDate(start); }, "empty", "empty"},
        {"Automatic Start and Stop with both empty: start now", [&] {
             w.longTermUnscheduledRadio->setChecked(true);
             w.longTermStartStopRadio->setChecked(true);
         },
         "03-14 13:45:07", "03-14 13:46:07"},
        {"Disabled clears both", [&] { w.longTermUnscheduledRadio->setChecked(true); }, "empty", "empty"},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(text(start), QLatin1String(step.start));
        EXPECT_EQ(text(stop), QLatin1String(step.stop));
        const bool usable = !w.longTermUnscheduledRadio->isChecked();
        EXPECT_EQ(start->isEnabled(), usable);
        EXPECT_EQ(stop->isEnabled(), usable);
    }
    EXPECT_EQ(start->text(), QStringLiteral("Disabled"));
    EXPECT_TRUE(prompts().shown().isEmpty());
}

// The trigger level takes digits, "-" and the user's decimal separator; Enter or leaving the
// edit sets the level and rewrites it with two decimals.
TEST_F(TrendRecorderWindowTest, TriggerLevelTakesANumberOnEnterOrLeaving) {
    struct Case {
        const char *locale;
        const char *typed;
        bool enter;  // else the edit loses the focus
        const char *shown;
        qint64 level;
    } cases[] = {
        {"en_US", "12.346", true, "12.35", 123460},
        {"en_US", "-7a.5x", true, "-7.50", -75000},
        {"en_US", "3,25", false, "325.00", 3250000},
        {"de_DE", "3,25", true, "3,25", 32500},
        {"de_DE", "3.25", false, "325,00", 3250000},
        {"en_US", "", true, "0.00", 0},
        {"en_US", "--", false, "0.00", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.typed);
        const DefaultLocale locale(QLocale(QLatin1String(c.locale)));
        TestRecorderWindow w(m_program, false);  // the trigger panel is usable
        show(w);
        ASSERT_TRUE(w.triggerLevelEdit->isEnabled());
        w.trend().triggerLevel = 999;
        w.triggerLevelEdit->clear();
        for (const char ch : std::string_view(c.typed)) {
            QKeyEvent press(QEvent::KeyPress, QChar::toUpper(char16_t(ch)), Qt::NoModifier, QString(QLatin1Char(ch)));
            QCoreApplication::sendEvent(w.triggerLevelEdit, &press);
        }
        // Nothing is taken while typing.
        EXPECT_EQ(w.trend().triggerLevel, 999);
        if (c.enter) {
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
            QCoreApplication::sendEvent(w.triggerLevelEdit, &enter);
        } else {
            QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
            QCoreApplication::sendEvent(w.triggerLevelEdit, &out);
        }
        EXPECT_EQ(w.triggerLevelEdit->text(), QLatin1String(c.shown));
        EXPECT_EQ(w.trend().triggerLevel, c.level);
    }
}

// The hidden custom-scaling controls: stored limits read with their floor and written back as
// read, the active boxes and units kept; an active box puts its units in the legend, an
// inactive one lets the units follow the signal; the demo clears the boxes.
TEST_F(TrendRecorderWindowTest, HiddenCustomScalingKeepsItsValues) {
    {
        SettingsSection r;
        r.setPath(kRegOscPath);
        const auto put = [&r](const char *name, const char *value) {
            r.writeString(QStringLiteral("SCALE"), QLatin1String(name), QLatin1String(value));
        };
        put("OSCALE1MIN", "-2500");
        put("OSCALE1MAX", "-3000.5");
        put("OSCALE2MIN", "abc");
        put("OSCALE2MAX", "12.5");
        put("OSCALE_ACTIVE1", "1");
        put("OSCALE_UNIT1", "kW");
        put("OSCALE_UNIT2", "A");
    }
    // The German number format does not change how the stored numbers read.
    const DefaultLocale german(QLocale(QLocale::German, QLocale::Germany));
    {
        TestRecorderWindow w(m_program);
        show(w);
        EXPECT_FALSE(w.scaling->isVisible());
        const struct {
            int n;
            const char *min, *max;
            bool active;
            const char *unit;
        } expected[] = {{1, "-2000.00", "-2000.00", true, "kW"}, {2, "0.00", "12.50", false, "A"},
                        {3, "0.00", "100.00", false, ""}};
        for (const auto &e : expected) {
            SCOPED_TRACE(e.n);
            EXPECT_EQ(w.channel(e.n).scaleMin->text(), QLatin1String(e.min));
            EXPECT_EQ(w.channel(e.n).scaleMax->text(), QLatin1String(e.max));
            EXPECT_EQ(w.channel(e.n).customScaleBox->isChecked(), e.active);
            EXPECT_EQ(w.trend().customScaling[size_t(e.n - 1)], e.active);
            EXPECT_EQ(w.channel(e.n).unitEdit->text(), QLatin1String(e.unit));
        }
        selectComboValue(w.channel(1).signal, slotOf("PhsACur"));
        selectComboValue(w.channel(2).signal, slotOf("LneAbVlt"));
        w.chart->valuePlotted(1, 150 * kFixedOne, 12 * kFixedOne, 1);
        w.chart->valuePlotted(1, 600 * kFixedOne, 400 * kFixedOne, 2);
        EXPECT_TRUE(w.channel(1).valueLabel->text().endsWith(QStringLiteral(" kW"))) << w.channel(1).valueLabel->text().toStdString();
        EXPECT_EQ(w.channel(1).unitEdit->text(), QStringLiteral("kW"));
        // The voltage's own units replace the stored "A"; the trend file takes them from here.
        EXPECT_EQ(w.channel(2).unitEdit->text(), QStringLiteral("V"));
        EXPECT_EQ(w.trend().unitTexts[1], QStringLiteral("V"));
        w.close();
    }
    SettingsSection check;
    check.setPath(kRegOscPath);
    EXPECT_EQ(check.readString(QStringLiteral("SCALE"), QStringLiteral("OSCALE1MIN"), QString()), "-2000.00");
    EXPECT_EQ(check.readString(QStringLiteral("SCALE"), QStringLiteral("OSCALE2MIN"), QString()), "0.00");
    EXPECT_EQ(check.readString(QStringLiteral("SCALE"), QStringLiteral("OSCALE2MAX"), QString()), "12.50");
    EXPECT_EQ(check.readString(QStringLiteral("SCALE"), QStringLiteral("OSCALE_ACTIVE1"), QString()), "1");
    EXPECT_EQ(check.readString(QStringLiteral("SCALE"), QStringLiteral("OSCALE_UNIT1"), QString()), "kW");
    EXPECT_EQ(check.readString(QStringLiteral("SCALE"), QStringLiteral("OSCALE_UNIT2"), QString()), "V");

    TestRecorderWindow demo(m_program);
    show(demo);
    ASSERT_TRUE(demo.channel(1).customScaleBox->isChecked());
    demo.toggleDemo();
    demo.stop();
    for (int n = 1; n <= kTrendChannels; ++n) {
        EXPECT_FALSE(demo.channel(n).customScaleBox->isChecked()) << n;
        EXPECT_FALSE(demo.trend().customScaling[size_t(n - 1)]) << n;
    }
}

// A file's units and its special scaling, once accepted, show in the hidden controls.
TEST_F(TrendRecorderWindowTest, AFilesSpecialScalingReachesTheHiddenControls) {
    TestRecorderWindow w(m_program);
    show(w);
    prompts().then(pbYes, QStringLiteral("special scaling"));
    ASSERT_TRUE(w.loadPlaybackFile(dataFile(QStringLiteral("special-scaling.KLN2O")), false));
    EXPECT_EQ(prompts().shown().size(), 1);
    for (int n = 1; n <= kTrendChannels; ++n) {
        EXPECT_EQ(w.channel(n).customScaleBox->isChecked(), n == 1 || n == 6) << n;
        EXPECT_EQ(w.channel(n).unitEdit->text(), w.trend().playbackUnits[size_t(n - 1)]) << n;
    }
    EXPECT_FALSE(w.channel(1).unitEdit->text().isEmpty());
}

// The keypad's menu is hidden; its item (Alt+K) rests while the recorder is stopped.
TEST_F(TrendRecorderWindowTest, TheKeypadItemRestsWhileStopped) {
    TestRecorderWindow w(m_program);
    show(w);
    ASSERT_NE(w.keypadAction, nullptr);
    EXPECT_FALSE(w.controlMenu->menuAction()->isVisible());
    EXPECT_EQ(w.controlMenu->title(), QStringLiteral("&Control"));
    EXPECT_EQ(w.keypadAction->text(), QStringLiteral("&Keypad"));
    EXPECT_EQ(w.keypadAction->shortcut(), QKeySequence(QStringLiteral("Alt+K")));
    EXPECT_FALSE(w.keypadAction->isEnabled());
}

// The hand pointer of a freshly shown window goes back to the normal one when the mouse moves.
TEST_F(TrendRecorderWindowTest, TheHandPointerOfTheShowLastsUntilTheMouseMoves) {
    TestRecorderWindow w(m_program);
    w.setCursor(Qt::ArrowCursor);
    show(w);
    EXPECT_EQ(w.cursor().shape(), Qt::PointingHandCursor);
    QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), w.mapToGlobal(QPointF(2, 2)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &move);
    EXPECT_EQ(w.cursor().shape(), Qt::ArrowCursor);
}

// A firmware that offers no trend signal: the warning, and nothing left to choose, print or clear.
TEST_F(TrendRecorderWindowTest, AFirmwareWithoutSignalsLeavesNothingToPrintOrClear) {
    TestRecorderWindow w(m_program);
    show(w);
    ASSERT_TRUE(w.printButton->isEnabled());
    ASSERT_TRUE(selectFirmwareAndModel(17, kKeepModel));
    const int mode = programState().selectedControlMode;
    for (int slot = 1; slot <= programState().signalCount; ++slot)
        if (ParameterRecord *rec = signalRecord(slot))
            rec->visibleM1[size_t(mode)] = false;
    prompts().then(pbOk, QStringLiteral("No signals are available."));
    w.onActivated();
    EXPECT_EQ(prompts().shownTexts(), QStringList{QStringLiteral("No signals are available.")});
    EXPECT_FALSE(w.printButton->isEnabled());
    EXPECT_FALSE(w.clearButton->isEnabled());
    for (int n = 1; n <= 6; ++n) {
        EXPECT_FALSE(w.channel(n).signal->isEnabled()) << n;
        EXPECT_EQ(w.channel(n).signal->count(), 0) << n;
    }
}

// The chart's hint names its tool-bar mode on each clock tick, and is gone while the recorder
// runs; the Setup tab's "Trender" button goes back to the chart.
TEST_F(TrendRecorderWindowTest, TheChartHintFollowsItsMode) {
    TestRecorderWindow w(m_program);
    show(w);
    const struct {
        TrendChart::Mode mode;
        const char *hint;
    } cases[] = {
        {TrendChart::Mode::Plot, "DRAW MODE: Click here to activate the measurement cursor"},
        {TrendChart::Mode::Zoom, "ZOOM MODE: Hold right mouse button down to draw zoom box"},
        {TrendChart::Mode::Cursor, "CURSOR MODE: Click right mouse button to hide cursor"},
        {TrendChart::Mode::Scroll, "Hold left mouse button down to scroll"},
    };
    for (const auto &c : cases) {
        w.chart->setMode(c.mode);
        w.onTickTimer();
        EXPECT_EQ(w.chart->toolTip(), QLatin1String(c.hint));
    }
    programState().trendRunning = true;
    w.onTickTimer();
    EXPECT_TRUE(w.chart->toolTip().isEmpty());
    programState().trendRunning = false;

    w.mainPageControl->setCurrentIndex(1);
    w.backToChartButton->click();
    EXPECT_EQ(w.mainPageControl->currentIndex(), 0);
}

// Coming back from another window of the program while stopped is an activation: a recording
// switched on is switched off and its file closed complete. Message boxes are not windows of
// that kind: coming back from one changes nothing.
TEST_F(TrendRecorderWindowTest, ComingBackFromAnotherWindowEndsARecordingOfAStoppedRecorder) {
    TestRecorderWindow w(m_program, false);
    w.show();
    w.activateWindow();
    QCoreApplication::processEvents();
    ASSERT_TRUE(w.isActiveWindow());
    ASSERT_TRUE(selectComboValue(w.channel(1).signal, slotOf("PhsACur")));
    w.recordOn();
    ASSERT_TRUE(w.trend().trendRecording);
    ASSERT_TRUE(w.trend().trendFileOpen);

    const auto visit = [&](QWidget &other) {
        other.show();
        other.activateWindow();
        QCoreApplication::processEvents();
        EXPECT_TRUE(other.isActiveWindow());
        other.hide();
        w.activateWindow();
        QCoreApplication::processEvents();
        EXPECT_TRUE(w.isActiveWindow());
    };
    QMessageBox box(QMessageBox::Information, QStringLiteral("KLN2"), QStringLiteral("a box"));
    visit(box);
    EXPECT_TRUE(w.trend().trendRecording);
    EXPECT_TRUE(w.trend().trendFileOpen);

    QDialog information;  // as the "Trend Information" dialog
    visit(information);
    EXPECT_FALSE(w.trend().trendRecording);
    EXPECT_FALSE(w.trend().trendFileOpen);
    EXPECT_TRUE(w.recordOnButton->isEnabled());
    EXPECT_FALSE(w.recordOffButton->isEnabled());
    // The header was written out whole.
    const QByteArray header = readAll(trendTempFile(programState()));
    EXPECT_TRUE(header.contains("[TREND RECORDER SIGNALS KLN2]\r\n\r\nS1=PhsACur;")) << header.toStdString();
    EXPECT_TRUE(header.endsWith(";\r\n\r\n")) << header.toStdString();
    EXPECT_TRUE(prompts().shown().isEmpty());
}

}  // namespace
}  // namespace kln2::test

namespace kln2::test {
namespace {

// Points where channels 2 and 3 were not sampled (their reads failed while channel 1's came
// in): Calculate takes the samples there are, shows "-" for a channel without one between the
// cursors, and the cursor read-out at such a point has no value rather than a 0.
TEST_F(TrendRecorderWindowTest, MeasureAndCursorShowNoValueWhereNothingWasSampled) {
    TestRecorderWindow w(m_program);
    show(w);
    ASSERT_TRUE(w.loadPlaybackFile(dataFile(QStringLiteral("evenly-spaced-thirty-seconds.KLN2O")), false));
    TrendChart &chart = *w.chart;
    const int records = chart.pointCount();
    ASSERT_EQ(records, 151);
    const TrendState &t = w.trend();
    for (int k = 1; k <= 3; ++k) {
        w.trend().trendChartIndex = chart.addIndex(t.playbackEndTime + k * 0.2 / 86400);
        chart.plotArray(1, t.trendChannelMinimum[0], t.trendChannelMaximum[0], 75 * kFixedOne, 1);
    }
    const auto measureBetween = [&](int cursor1, int cursor2) {
        w.enterMeasureMode();
        chart.setCursorIndex(cursor1);
        w.selectMeasureCursor(false);
        chart.setCursorIndex(cursor2);
        EXPECT_TRUE(w.calculateButton->isEnabled());
        w.calculateMeasurement();
        QStringList results;
        for (int n = 1; n <= 3; ++n)
            results << w.signalResultEdits[size_t(n - 1)]->text();
        w.leaveMeasureMode();
        return results;
    };
    ASSERT_TRUE(w.measureKind[0]->isChecked());  // the mean
    EXPECT_EQ(measureBetween(records - 2, records + 2), (QStringList{"75.000 A", "480.000 V", "0.200 "}));
    EXPECT_EQ(measureBetween(records + 2, records), (QStringList{"75.000 A", "-", "-"}));

    chart.setMode(TrendChart::Mode::Cursor);
    chart.setCursorIndex(records + 1);
    EXPECT_TRUE(w.channel(1).valueLabel->text().startsWith(QStringLiteral("1: 75"))) << w.channel(1).valueLabel->text().toStdString();
    EXPECT_EQ(w.channel(2).valueLabel->text(), QStringLiteral("2: -"));
    chart.setCursorIndex(records - 1);
    EXPECT_TRUE(w.channel(2).valueLabel->text().startsWith(QStringLiteral("2: 480"))) << w.channel(2).valueLabel->text().toStdString();
}

// Esc does nothing in the recorder window: not at rest, not with a recording on. The key comes
// from a button of the window, as a user's stray key would.
TEST_F(TrendRecorderWindowTest, EscChangesNothing) {
    for (const bool recording : {false, true}) {
        SCOPED_TRACE(recording ? "recording on" : "at rest");
        TestRecorderWindow w(m_program, false);
        w.show();
        QCoreApplication::processEvents();
        ASSERT_TRUE(selectComboValue(w.channel(1).signal, slotOf("PhsACur")));
        if (recording) {
            w.recordOn();
            ASSERT_TRUE(w.trend().trendRecording);
        }
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(w.stopButton, &esc);
        QCoreApplication::processEvents();
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(w.trend().trendRecording, recording);
        EXPECT_EQ(w.trend().trendFileOpen, recording);
        EXPECT_EQ(w.recordOffButton->isEnabled(), recording);
        EXPECT_TRUE(prompts().shown().isEmpty());
        if (recording)
            w.turnRecordOff();
        w.close();
    }
}

std::string describe(const QWidget *control) {
    const auto *box = qobject_cast<const QComboBox *>(control);
    return (control->metaObject()->className() + QStringLiteral(" ") + (box ? box->currentText() : QString())).toStdString();
}

// Where a label of an axis stands on the plot, as the plot places it: a value label ends left of
// the plot area, level with its tick; a time label stands under the plot area, centred on its tick.
QRectF tickLabelRect(const QCPAxis &axis, double tick, const QString &text) {
    const QRect bounds = QFontMetrics(axis.tickLabelFont()).boundingRect(QRect(), Qt::TextDontClip, text);
    const int distance = axis.offset() + std::max(axis.tickLengthOut(), axis.subTickLengthOut()) + axis.tickLabelPadding();
    const QRect area = axis.axisRect()->rect();
    const double at = axis.coordToPixel(tick);
    if (axis.axisType() == QCPAxis::atLeft)
        return QRectF(area.left() - distance - bounds.width(), at - bounds.height() / 2.0, bounds.width(), bounds.height());
    return QRectF(at - bounds.width() / 2.0, area.bottom() + distance, bounds.width(), bounds.height());
}

// The window at its smallest size and at a few heights above, the value axis in percent, in
// percent both ways and with the most labels its ticker places (real values up to 100.5 step by
// 10): the plot area keeps a height in which the value labels stand well apart, every value label
// is shown, and no label of either axis lies over another. The signals below scroll instead, and
// all six can be reached.
TEST_F(TrendRecorderWindowTest, TheChartStaysReadableAtEverySizeTheWindowAllows) {
    TestRecorderWindow w(m_program, false);
    show(w);
    w.show();
    QCoreApplication::processEvents();
    const QSize smallest = w.minimumSize();
    ASSERT_GT(smallest.height(), 0);
    QCustomPlot &plot = *w.chart->plot();
    const struct {
        const char *what;
        double lower, upper;
    } ranges[] = {{"percent", 0, 120}, {"percent both ways", -120, 120}, {"the most labels", 0, 100.5}};
    for (const QSize size : {smallest, QSize(smallest.width(), 560), QSize(smallest.width(), 640), QSize(1024, 560),
                             QSize(1024, 740)}) {
        w.resize(size);
        QCoreApplication::processEvents();
        ASSERT_EQ(w.size(), size.expandedTo(smallest));
        for (const auto &range : ranges) {
            SCOPED_TRACE(QStringLiteral("%1 x %2, %3").arg(size.width()).arg(size.height()).arg(QLatin1String(range.what)).toStdString());
            plot.yAxis->setRange(range.lower, range.upper);
            // The ticks are placed for the plot area of the drawing before.
            plot.replot(QCustomPlot::rpImmediateRefresh);
            plot.replot(QCustomPlot::rpImmediateRefresh);
            const int line = QFontMetrics(plot.yAxis->tickLabelFont()).height();
            EXPECT_GE(plot.axisRect()->rect().height(), (TrendChart::kYMajorTicks - 1) * 2 * line);
            QList<QRectF> labels;
            const QRectF shown = plot.viewport();
            for (const QCPAxis *axis : {plot.yAxis, plot.xAxis}) {
                const QVector<double> ticks = axis->tickVector();
                const QVector<QString> texts = axis->tickVectorLabels();
                for (qsizetype i = 0; i < ticks.size(); ++i) {
                    const QRectF label = tickLabelRect(*axis, ticks[i], texts[i]);
                    // The plot leaves out a time label the edge would cut; a value label must be shown.
                    if (axis == plot.xAxis && !shown.contains(label))
                        continue;
                    EXPECT_TRUE(shown.contains(label)) << texts[i].toStdString();
                    for (const QRectF &other : std::as_const(labels))
                        EXPECT_FALSE(label.intersects(other)) << texts[i].toStdString();
                    labels << label;
                }
            }
            EXPECT_GE(plot.yAxis->tickVector().size(), 5);
            EXPECT_GE(labels.size() - plot.yAxis->tickVector().size(), 2) << "time labels shown";
        }
        SCOPED_TRACE(QStringLiteral("%1 x %2, signals").arg(size.width()).arg(size.height()).toStdString());
        QScrollArea *panel = nullptr;
        for (QWidget *up = w.channel(1).signal->parentWidget(); up && !panel; up = up->parentWidget())
            panel = qobject_cast<QScrollArea *>(up);
        ASSERT_NE(panel, nullptr);
        QList<QWidget *> below{w.timeBase, w.timeBaseKnob};
        for (int n = 1; n <= kTrendChannels; ++n)
            below << w.channel(n).signal << w.channel(n).node << w.channel(n).widthBox;
        for (QWidget *control : std::as_const(below)) {
            panel->ensureWidgetVisible(control, 0, 0);
            QCoreApplication::processEvents();
            const QRect at(control->mapTo(panel->viewport(), QPoint()), control->size());
            EXPECT_TRUE(panel->viewport()->rect().contains(at)) << describe(control);
        }
    }
    plot.yAxis->setRange(0, 120);
    w.close();
}

// While the chart follows a recording, each sweep's value is on the screen in its label by the
// time the chart's redraw that draws it is: the label is painted with that redraw, not by a
// later pass of events.
TEST_F(TrendRecorderWindowTest, ALiveChartsValueLabelIsPaintedWithTheRedrawOfItsValue) {
    TestRecorderWindow w(m_program, false);
    show(w);
    ASSERT_TRUE(selectComboValue(w.channel(1).signal, slotOf("PhsACur")));
    QLabel *label = w.channel(1).valueLabel;
    PaintedTexts painted(label);
    w.show();
    QElapsedTimer shown;
    shown.start();
    while (painted.texts.isEmpty() && shown.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_FALSE(painted.texts.isEmpty());
    QStringList paintedAtRedraw;
    QObject::connect(w.chart->plot(), &QCustomPlot::afterReplot, &w, [&] {
        paintedAtRedraw << (painted.texts.isEmpty() ? QString() : painted.texts.last());
    });
    w.chart->followNewest(true);
    for (const int amps : {40, 160, 41, 161}) {
        SCOPED_TRACE(amps);
        const qsizetype redraws = paintedAtRedraw.size();
        w.chart->beginUpdate();
        w.trend().trendChartIndex = w.chart->addIndex(trendNow() + amps / 864000.0);
        w.chart->plotArray(1, 0, 200 * kFixedOne, amps * kFixedOne, 1);
        w.chart->endUpdate();
        QElapsedTimer waited;
        waited.start();
        while (paintedAtRedraw.size() == redraws && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_GT(paintedAtRedraw.size(), redraws);
        EXPECT_TRUE(label->text().startsWith(QStringLiteral("1: %1").arg(amps))) << label->text().toStdString();
        EXPECT_EQ(paintedAtRedraw.last(), label->text());
    }
    w.chart->followNewest(false);
    w.close();
}

}  // namespace
}  // namespace kln2::test
