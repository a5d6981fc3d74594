// The trend recorder window: playback (adopting a file's drive, unknown firmware, navigation,
// automatic playback), the stored settings, the demo, the long-term dates and the trigger level.

#include "trenderfixture.h"

#include "../report/reporttools.h"

#include "widgets/prmbinding.h"
#include "widgets/sevensegmentnumber.h"
#include "foundation/ureg.h"
#include "widgets/zanuihelper.h"
#include "platform/filedialogservice.h"
#include "report/report.h"
#include "trend/trendchart.h"
#include "trend/trenddialogs.h"
#include "trend/trendrecording.h"
#include "trend/ttrender.h"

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
TEST_F(TrenderTest, AnotherModelsFileAsksTheSaveQuestionFirst) {
    const QString file = dataFile(QStringLiteral("recorded-three-sweeps.KLN2O"));
    const qint32 fileRating = State().SelectedFrameRating;
    selectOtherModel();
    const qint32 ownRating = State().SelectedFrameRating;
    ASSERT_NE(fileRating, ownRating);
    Trender w;
    show(w);
    int asked = 0;
    PromptButton answer = pbAbort;
    w.SaveProjectFirst = [&] {
        ++asked;
        return answer != pbAbort;
    };
    State().ProjectModified = {true, true};
    State().ProjectFileName = QStringLiteral("/x/plant.KLN2S");

    EXPECT_FALSE(w.LoadPlaybackFile(file, true));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(State().SelectedFrameRating, ownRating);
    EXPECT_EQ(State().ProjectFileName, "/x/plant.KLN2S");
    EXPECT_FALSE(w.trend().TrendFileShown);

    answer = pbNo;
    EXPECT_TRUE(w.LoadPlaybackFile(file, true));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(State().SelectedFrameRating, fileRating);
    EXPECT_TRUE(State().ProjectFileName.isEmpty());
    EXPECT_FALSE(State().ProjectModified[0]);
    EXPECT_TRUE(w.trend().TrendFileShown);
    EXPECT_EQ(w.OSC1->PointCount(), 3);
    EXPECT_EQ(w.Channel(1).Signal->currentText(), "Phase A Current");
}

// Unknown firmware or model is reported on both paths: the Playback button and a file opened
// from the main window (loaded at activation without the progress window).
TEST_F(TrenderTest, UnknownFirmwareOrModelIsReportedOnBothPaths) {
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
    Trender w;
    show(w);
    for (const auto &c : cases) {
        for (const bool fromMainWindow : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (fromMainWindow ? ", main window" : ", Playback"));
            const QString file = fixtureWith(QStringLiteral("odd.KLN2O"), c.from, c.to);
            selectOtherModel();
            const qint32 rating = State().SelectedFrameRating;
            prompts().clear();
            for (int i = 0; i < c.texts.size(); ++i)
                prompts().then(pbOk);
            if (fromMainWindow) {
                w.m_strFileToLoad = file;
                w.FormActivate();
                EXPECT_TRUE(w.m_strFileToLoad.isEmpty());
            } else {
                EXPECT_FALSE(w.LoadPlaybackFile(file, true));
            }
            const QStringList shown = prompts().shownTexts();
            ASSERT_EQ(shown.size(), c.texts.size()) << shown.join('|').toStdString();
            for (int i = 0; i < shown.size(); ++i)
                EXPECT_TRUE(shown[i].startsWith(c.texts[i])) << shown[i].toStdString();
            EXPECT_EQ(State().SelectedFrameRating, rating);
            EXPECT_FALSE(w.trend().TrendFileShown);
        }
    }
}

TEST_F(TrenderTest, NavigationStepsAndTheFilesEnd) {
    Trender w;
    show(w);
    // An earlier recording's count does not stand in for the file's.
    w.trend().TrendFileRecordCount = 1026;
    ASSERT_TRUE(w.LoadPlaybackFile(dataFile(QStringLiteral("recorded-three-sweeps.KLN2O")), false));
    EXPECT_EQ(w.POSREADOUT->value(), 3);
    const double start = w.trend().TrendStartXMin;
    EXPECT_NEAR(w.OSC1->XMin(), start, 1e-9);
    const struct {
        void (TTrender::*step)();
        double seconds;  // change of the window's start
    } steps[] = {{&TTrender::FASTFORWARD, 1}, {&TTrender::FWDNORMAL, 0.1}, {&TTrender::FASTFORWARD, 1},
                 {&TTrender::REVNORMAL, -0.1}, {&TTrender::FASTREVERSE, -1}};
    double expected = start;
    for (const auto &s : steps) {
        (w.*s.step)();
        expected += s.seconds / 86400.0;
        EXPECT_NEAR(w.OSC1->XMin(), expected, 1e-8) << s.seconds;
    }
    w.HOME();
    EXPECT_NEAR(w.OSC1->XMin(), start, 1e-9);
    // Reverse at the start does nothing.
    w.FASTREVERSE();
    EXPECT_NEAR(w.OSC1->XMin(), start, 1e-9);
    // The slide bar at the last record starts the window at the last record's time.
    w.PLAYBACKBARChange(w.trend().PlaybackRecordCount);
    EXPECT_NEAR(w.OSC1->XMin(), w.trend().PlaybackEndTime, 1e-8);
    EXPECT_EQ(w.POSREADOUT->value(), w.trend().PlaybackRecordCount);
    // With the end inside the window, forward does nothing.
    const double at = w.OSC1->XMin();
    w.FASTFORWARD();
    EXPECT_NEAR(w.OSC1->XMin(), at, 1e-9);
}

TEST_F(TrenderTest, AutomaticPlaybackSpeedAndEnd) {
    Trender w;
    show(w);
    // Nothing to play: nothing starts, the controls stay usable.
    w.AUTOMATIC();
    EXPECT_FALSE(w.AutoPlaybackActive);
    EXPECT_TRUE(w.FASTFORWARD1->isEnabled());

    ASSERT_TRUE(w.LoadPlaybackFile(dataFile(QStringLiteral("recorded-three-sweeps.KLN2O")), false));
    const struct {
        int speed;
        int intervalMs;
    } speeds[] = {{1, 500}, {10, 275}, {20, 25}, {4, 425}};
    w.AUTOMATIC();
    ASSERT_TRUE(w.AutoPlaybackActive);
    EXPECT_FALSE(w.FASTFORWARD1->isEnabled());
    EXPECT_TRUE(w.HOMEStartPoint1->isEnabled());
    for (const auto &s : speeds) {
        w.Speedbar->setValue(s.speed);
        const double before = w.OSC1->XMin();
        w.Timer1Timer();
        EXPECT_EQ(w.Timer1->interval(), s.intervalMs) << s.speed;
        EXPECT_NEAR(w.OSC1->XMin() - before, 0.1 / 86400.0, 1e-9) << s.speed;
    }
    // Rewind stops it.
    w.HOME();
    EXPECT_FALSE(w.AutoPlaybackActive);
    w.Timer1Timer();
    EXPECT_EQ(w.Timer1->interval(), 250);

    // No channel switched on: the warning, and playback ends.
    w.AUTOMATIC();
    for (int n = 1; n <= 6; ++n)
        w.Channel(n).CC->setChecked(false);
    prompts().then(pbOk, QStringLiteral("NO PLAYBACK SIGNALS SELECTED!"));
    w.Timer1Timer();
    EXPECT_FALSE(w.AutoPlaybackActive);
}

// Stored values that are missing, garbage or out of range give the defaults; three of them are
// written back; colours are read from their own section.
TEST_F(TrenderTest, StoredSettingsAndTheirDefaults) {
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
            TReg wipe;
            wipe.setPath(kRegOscPath);
            for (const char *key : {"OSC/Grid", "OSC/YSCALE", "OSC/TIMEBASE", "OSC/TIMEBASE_KNB", "SIGNAL1/CHANNELLW1",
                                    "OSC/LEGEND", "OSC/AMPM", "OSC/AUTOY", "OSC/MINY1"}) {
                const QString k = QLatin1String(key);
                wipe.WriteString(k.section('/', 0, 0), k.section('/', 1), QString());
            }
            for (auto it = c.stored.begin(); it != c.stored.end(); ++it)
                wipe.WriteString(it.key().section('/', 0, 0), it.key().section('/', 1), it.value());
        }
        // Values left empty above read as missing.
        Trender w;
        w.ReadSettings();
        EXPECT_EQ(w.GridSelect->currentIndex(), c.grid);
        EXPECT_EQ(w.YAXISRANGING->currentIndex(), c.yscale);
        EXPECT_EQ(w.TimeBase->currentIndex(), c.timebase);
        EXPECT_EQ(w.PKNOB->value(), c.knob);
        EXPECT_EQ(w.Channel(1).W->currentIndex(), c.width1);
        EXPECT_EQ(w.Showlegend1->isChecked(), c.legend);
        EXPECT_EQ(w.AMPM->isChecked(), c.ampm);
        EXPECT_EQ(w.AutoScaleCheckBox->isChecked(), c.autoY);
        EXPECT_EQ(w.MinScaleAdjust->isChecked(), c.minY);
        TReg check;
        check.setPath(kRegOscPath);
        for (auto it = c.writtenBack.begin(); it != c.writtenBack.end(); ++it)
            EXPECT_EQ(check.ReadString(it.key().section('/', 0, 0), it.key().section('/', 1), QStringLiteral("?")),
                      it.value())
                << it.key().toStdString();
    }
}

TEST_F(TrenderTest, SettingsAndColoursSurviveARestart) {
    {
        TReg r;
        r.setPath(kRegOscPath);
        r.WriteString(QStringLiteral("COLORS"), QStringLiteral("COLORSIG3"), QStringLiteral("16711680"));
        r.WriteString(QStringLiteral("COLORS"), QStringLiteral("COLORSIG4"), QStringLiteral("red"));
    }
    {
        Trender w;
        show(w);
        EXPECT_EQ(w.OSC1->ChannelColor(3), QColor(0, 0, 255));
        EXPECT_EQ(w.OSC1->ChannelColor(4), QColor(0, 128, 0));  // not a number: the default
        w.GridSelect->setCurrentIndex(3);
        w.TimeBase->setCurrentIndex(9);
        w.PKNOB->setValue(20);
        w.Channel(2).W->setCurrentIndex(3);
        w.RealVal->setChecked(true);
        w.chkLongTerm->setChecked(true);
        w.cboLongTermFreq->setCurrentIndex(7);
        w.close();
    }
    Trender again;
    show(again);
    EXPECT_EQ(again.GridSelect->currentIndex(), 3);
    EXPECT_EQ(again.TimeBase->currentIndex(), 9);
    EXPECT_EQ(again.PKNOB->value(), 20);
    EXPECT_EQ(again.Channel(2).W->currentIndex(), 3);
    EXPECT_EQ(again.OSC1->ChannelLineWidth(2), 8);
    EXPECT_TRUE(again.RealVal->isChecked());
    EXPECT_TRUE(again.OSC1->RealValues());
    EXPECT_TRUE(again.chkLongTerm->isChecked());
    EXPECT_EQ(again.cboLongTermFreq->currentData().toInt(), 7);
    EXPECT_EQ(again.OSC1->ChannelColor(3), QColor(0, 0, 255));
    EXPECT_NEAR(again.trend().TrendTimeSpan, TrendTimeSpanOf(9, 20), 1e-12);
}

// A 50,000-record file played back through the window: the loading window shows the load going
// on, every record reaches the chart at its time and the window is usable again; Abort ends a
// load part way.
TEST_F(TrenderTest, AFileOfFiftyThousandRecordsPlaysBackWhole) {
    constexpr int kRecords = 50000;
    const QDateTime first(QDate(2024, 3, 14), QTime(13, 45, 7, 123));
    const QString path = env.file(QStringLiteral("fifty thousand.KLN2O"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray head = readAll(dataFile(QStringLiteral("recorded-three-sweeps.KLN2O")));
        head.truncate(head.indexOf("S1=   12.34"));
        f.write(head);
        for (int r = 0; r < kRecords; ++r) {
            const double time = DateTimeToDays(first.addMSecs(qint64(r) * 100));
            f.write((TrendDataLine({qint64(r % 1500) * 1000, qint64(r % 100) * 10000, 8500, 0, 0, 0}, time) +
                     QStringLiteral("\r\n"))
                        .toLatin1());
        }
    }
    ASSERT_EQ(QProcess::execute(QStringLiteral("touch"), {QStringLiteral("-d"), QStringLiteral("2024-03-14 16:00"), path}),
              0);
    Trender w;
    show(w);
    auto *loading = w.findChild<TLoadTrendWindow *>();
    ASSERT_NE(loading, nullptr);

    // What the loading window shows while the load goes on.
    bool shown = false;
    QList<int> positions;
    std::function<void()> onWatch;
    QTimer watch;
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        shown = shown || loading->isVisible();
        if (positions.isEmpty() || positions.last() != loading->LoadBar->value())
            positions << loading->LoadBar->value();
        if (onWatch)
            onWatch();
    });
    watch.start();
    ASSERT_TRUE(w.LoadPlaybackFile(path, true));
    watch.stop();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(std::any_of(positions.begin(), positions.end(), [](int p) { return p > 0 && p < 100; }))
        << positions.size();
    EXPECT_EQ(loading->LoadBar->value(), 100);
    EXPECT_FALSE(loading->isVisible());

    TrendChart &chart = *w.OSC1;
    ASSERT_EQ(chart.PointCount(), kRecords);
    EXPECT_EQ(timeText(chart.PointTime(0)), QStringLiteral("2024-03-14 13:45:07.123"));
    EXPECT_EQ(timeText(chart.PointTime(kRecords - 1)), QStringLiteral("2024-03-14 15:08:27.023"));
    EXPECT_EQ(timeText(w.trend().PlaybackEndTime), QStringLiteral("2024-03-14 15:08:27.023"));
    EXPECT_DOUBLE_EQ(chart.ChannelValueAt(1, kRecords - 1), double((kRecords - 1) % 1500) / 10);
    EXPECT_DOUBLE_EQ(chart.ChannelValueAt(2, 12345), 45.0);
    EXPECT_NEAR(chart.XMin(), chart.PointTime(0), 1e-9);
    EXPECT_NEAR(chart.XMax() - chart.XMin(), w.trend().TrendTimeSpan, 1e-9);
    EXPECT_EQ(w.ring().SampleCount, kRecords);
    EXPECT_EQ(w.PLAYBACKBAR->maximum(), kRecords);
    for (QWidget *usable : std::initializer_list<QWidget *>{w.PlayBack1, w.Print1, w.RealVal, w.PLAYBACKBAR})
        EXPECT_TRUE(usable->isEnabled());

    // Abort once a fifth is loaded: the load ends there, the window is usable again.
    bool aborted = false;
    onWatch = [&] {
        if (!aborted && loading->isVisible() && loading->LoadBar->value() >= 20) {
            aborted = true;
            loading->Cancel->click();
        }
    };
    watch.start();
    w.LoadPlaybackFile(path, true);
    watch.stop();
    EXPECT_TRUE(aborted);
    EXPECT_GT(chart.PointCount(), 0);
    EXPECT_LT(chart.PointCount(), kRecords);
    EXPECT_FALSE(loading->isVisible());
    EXPECT_TRUE(w.PlayBack1->isEnabled());
    EXPECT_TRUE(prompts().shown().isEmpty());
}

// The loading window holds the trend window: Record on during a load is ignored.
TEST_F(TrenderTest, RecordOnDuringALoadIsIgnored) {
    Trender w(false);
    show(w);
    CxComboSelectValue(w.Channel(1).Signal, slotOf("PhsACur"));
    QFile temp(TrendTempFile());
    ASSERT_TRUE(temp.open(QIODevice::WriteOnly));
    temp.write("earlier");
    temp.close();
    bool tried = false;
    QTimer::singleShot(0, &w, [&] {
        tried = true;
        w.RecordingClick();
    });
    ASSERT_TRUE(w.LoadPlaybackFile(dataFile(QStringLiteral("recorded-three-sweeps.KLN2O")), true));
    EXPECT_TRUE(tried);
    EXPECT_FALSE(w.trend().TrendRecording);
    QFile check(TrendTempFile());
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), "earlier");
}

}  // namespace
}  // namespace kln2::test

namespace kln2::test {
namespace {

TEST_F(TrenderTest, DemoRunsOnlyOfflineAndDrawsWithoutReading) {
    Trender w;
    show(w);
    State().CommOnline = true;
    prompts().then(pbOk, QStringLiteral("Demo mode can only be used offline."));
    w.DemoModeClick();
    EXPECT_FALSE(w.DemoTimer->isActive());

    State().CommOnline = false;
    w.DemoModeClick();
    ASSERT_TRUE(w.DemoTimer->isActive());
    int selected = 0;
    for (int n = 1; n <= 6; ++n)
        selected += w.SignalIsSelected(n);
    EXPECT_GT(selected, 0);
    EXPECT_FALSE(w.SignalIsSelected(5));
    EXPECT_FALSE(w.SignalIsSelected(6));
    for (int i = 0; i < 3; ++i)
        w.DemoTimerTimer();
    EXPECT_EQ(w.OSC1->PointCount(), 3);
    EXPECT_TRUE(State().TrendRunning);
    EXPECT_EQ(w.ring().SampleCount, 0);  // nothing is buffered in demo mode
    w.StopBClick();
    EXPECT_FALSE(w.DemoTimer->isActive());
    EXPECT_FALSE(State().TrendRunning);
}

// The program's number format follows the default locale; both are put back afterwards.
struct DefaultLocale {
    explicit DefaultLocale(const QLocale &locale) {
        QLocale::setDefault(locale);
        InitNumberFormat();
    }
    ~DefaultLocale() {
        QLocale::setDefault(before);
        InitNumberFormat();
    }
    QLocale before;
};

// The long-term start and stop: "Disabled" clears both (they then read "Disabled" and take no
// input), an automatic option begins at now when both are empty, a stop never stays before its
// start, and emptying one empties the other.
TEST_F(TrenderTest, LongTermStartAndStopFollowEachOther) {
    Trender w;
    show(w);
    QDateTimeEdit *start = w.cdeLongTermStat;
    QDateTimeEdit *stop = w.cdeLongTermStop;
    const auto text = [](const QDateTimeEdit *e) {
        return TTrender::IsDateEmpty(e) ? QStringLiteral("empty") : e->dateTime().toString(QStringLiteral("MM-dd hh:mm:ss"));
    };
    const auto at = [](int h, int m, int sec) { return QDateTime(QDate(2024, 3, 14), QTime(h, m, sec)); };
    EXPECT_TRUE(w.optLongTermStatStop_Disa->isChecked());
    for (const QDateTimeEdit *e : {start, stop}) {
        EXPECT_EQ(e->text(), QStringLiteral("Disabled"));
        EXPECT_FALSE(e->isEnabled());
        EXPECT_EQ(TTrender::DateDays(e), -1.0);
    }

    struct Step {
        const char *what;
        std::function<void()> act;
        const char *start, *stop;
    };
    const Step steps[] = {
        {"Automatic Start with both empty: start now, stop a minute on", [&] { w.optLongTermStatStop_Stat->setChecked(true); },
         "03-14 13:45:07", "03-14 13:46:07"},
        {"start after the stop: the stop follows", [&] { start->setDateTime(at(15, 0, 0)); }, "03-14 15:00:00",
         "03-14 15:01:00"},
        {"a later stop stays", [&] { stop->setDateTime(at(18, 30, 0)); }, "03-14 15:00:00", "03-14 18:30:00"},
        {"an earlier start leaves the stop", [&] { start->setDateTime(at(14, 0, 0)); }, "03-14 14:00:00",
         "03-14 18:30:00"},
        {"a stop before the start goes a minute past it", [&] { stop->setDateTime(at(13, 0, 0)); }, "03-14 14:00:00",
         "03-14 14:01:00"},
        {"another automatic option keeps set dates", [&] { w.optLongTermStatStop_StatStop->setChecked(true); },
         "03-14 14:00:00", "03-14 14:01:00"},
        {"emptying the stop empties the start", [&] { TTrender::ClearDate(stop); }, "empty", "empty"},
        {"a start typed alone brings its stop", [&] { start->setDateTime(at(9, 0, 0)); }, "03-14 09:00:00",
         "03-14 09:01:00"},
        {"emptying the start empties the stop", [&] { TTrender::ClearDate(start); }, "empty", "empty"},
        {"Automatic Start and Stop with both empty: start now", [&] {
             w.optLongTermStatStop_Disa->setChecked(true);
             w.optLongTermStatStop_StatStop->setChecked(true);
         },
         "03-14 13:45:07", "03-14 13:46:07"},
        {"Disabled clears both", [&] { w.optLongTermStatStop_Disa->setChecked(true); }, "empty", "empty"},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(text(start), QLatin1String(step.start));
        EXPECT_EQ(text(stop), QLatin1String(step.stop));
        const bool usable = !w.optLongTermStatStop_Disa->isChecked();
        EXPECT_EQ(start->isEnabled(), usable);
        EXPECT_EQ(stop->isEnabled(), usable);
    }
    EXPECT_EQ(start->text(), QStringLiteral("Disabled"));
    EXPECT_TRUE(prompts().shown().isEmpty());
}

// The trigger level takes digits, "-" and the user's decimal separator; Enter or leaving the
// edit sets the level and rewrites it with two decimals.
TEST_F(TrenderTest, TriggerLevelTakesANumberOnEnterOrLeaving) {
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
        Trender w(false);  // the trigger panel is usable
        show(w);
        ASSERT_TRUE(w.TRIGGERLEV->isEnabled());
        w.trend().TriggerLevel = 999;
        w.TRIGGERLEV->clear();
        for (const char ch : std::string_view(c.typed)) {
            QKeyEvent press(QEvent::KeyPress, QChar::toUpper(char16_t(ch)), Qt::NoModifier, QString(QLatin1Char(ch)));
            QCoreApplication::sendEvent(w.TRIGGERLEV, &press);
        }
        // Nothing is taken while typing.
        EXPECT_EQ(w.trend().TriggerLevel, 999);
        if (c.enter) {
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
            QCoreApplication::sendEvent(w.TRIGGERLEV, &enter);
        } else {
            QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
            QCoreApplication::sendEvent(w.TRIGGERLEV, &out);
        }
        EXPECT_EQ(w.TRIGGERLEV->text(), QLatin1String(c.shown));
        EXPECT_EQ(w.trend().TriggerLevel, c.level);
    }
}

// The hidden custom-scaling controls: stored limits read with their floor and written back as
// read, the active boxes and units kept; an active box puts its units in the legend, an
// inactive one lets the units follow the signal; the demo clears the boxes.
TEST_F(TrenderTest, HiddenCustomScalingKeepsItsValues) {
    {
        TReg r;
        r.setPath(kRegOscPath);
        const auto put = [&r](const char *name, const char *value) {
            r.WriteString(QStringLiteral("SCALE"), QLatin1String(name), QLatin1String(value));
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
        Trender w;
        show(w);
        EXPECT_FALSE(w.Scaling->isVisible());
        const struct {
            int n;
            const char *min, *max;
            bool active;
            const char *unit;
        } expected[] = {{1, "-2000.00", "-2000.00", true, "kW"}, {2, "0.00", "12.50", false, "A"},
                        {3, "0.00", "100.00", false, ""}};
        for (const auto &e : expected) {
            SCOPED_TRACE(e.n);
            EXPECT_EQ(w.Channel(e.n).ScaleMin->text(), QLatin1String(e.min));
            EXPECT_EQ(w.Channel(e.n).ScaleMax->text(), QLatin1String(e.max));
            EXPECT_EQ(w.Channel(e.n).CB->isChecked(), e.active);
            EXPECT_EQ(w.trend().CustomScaling[size_t(e.n - 1)], e.active);
            EXPECT_EQ(w.Channel(e.n).UNIT->text(), QLatin1String(e.unit));
        }
        CxComboSelectValue(w.Channel(1).Signal, slotOf("PhsACur"));
        CxComboSelectValue(w.Channel(2).Signal, slotOf("LneAbVlt"));
        w.OSC1->ValuePlotted(1, 150 * kFixedOne, 12 * kFixedOne, 1);
        w.OSC1->ValuePlotted(1, 600 * kFixedOne, 400 * kFixedOne, 2);
        EXPECT_TRUE(w.Channel(1).C->text().endsWith(QStringLiteral(" kW"))) << w.Channel(1).C->text().toStdString();
        EXPECT_EQ(w.Channel(1).UNIT->text(), QStringLiteral("kW"));
        // The voltage's own units replace the stored "A"; the trend file takes them from here.
        EXPECT_EQ(w.Channel(2).UNIT->text(), QStringLiteral("V"));
        EXPECT_EQ(w.trend().UnitTexts[1], QStringLiteral("V"));
        w.close();
    }
    TReg check;
    check.setPath(kRegOscPath);
    EXPECT_EQ(check.ReadString(QStringLiteral("SCALE"), QStringLiteral("OSCALE1MIN"), QString()), "-2000.00");
    EXPECT_EQ(check.ReadString(QStringLiteral("SCALE"), QStringLiteral("OSCALE2MIN"), QString()), "0.00");
    EXPECT_EQ(check.ReadString(QStringLiteral("SCALE"), QStringLiteral("OSCALE2MAX"), QString()), "12.50");
    EXPECT_EQ(check.ReadString(QStringLiteral("SCALE"), QStringLiteral("OSCALE_ACTIVE1"), QString()), "1");
    EXPECT_EQ(check.ReadString(QStringLiteral("SCALE"), QStringLiteral("OSCALE_UNIT1"), QString()), "kW");
    EXPECT_EQ(check.ReadString(QStringLiteral("SCALE"), QStringLiteral("OSCALE_UNIT2"), QString()), "V");

    Trender demo;
    show(demo);
    ASSERT_TRUE(demo.Channel(1).CB->isChecked());
    demo.DemoModeClick();
    demo.StopBClick();
    for (int n = 1; n <= kTrendChannels; ++n) {
        EXPECT_FALSE(demo.Channel(n).CB->isChecked()) << n;
        EXPECT_FALSE(demo.trend().CustomScaling[size_t(n - 1)]) << n;
    }
}

// A file's units and its special scaling, once accepted, show in the hidden controls.
TEST_F(TrenderTest, AFilesSpecialScalingReachesTheHiddenControls) {
    Trender w;
    show(w);
    prompts().then(pbYes, QStringLiteral("special scaling"));
    ASSERT_TRUE(w.LoadPlaybackFile(dataFile(QStringLiteral("special-scaling.KLN2O")), false));
    EXPECT_EQ(prompts().shown().size(), 1);
    for (int n = 1; n <= kTrendChannels; ++n) {
        EXPECT_EQ(w.Channel(n).CB->isChecked(), n == 1 || n == 6) << n;
        EXPECT_EQ(w.Channel(n).UNIT->text(), w.trend().PlaybackUnits[size_t(n - 1)]) << n;
    }
    EXPECT_FALSE(w.Channel(1).UNIT->text().isEmpty());
}

// The keypad's menu is hidden; its item (Alt+K) rests while the recorder is stopped.
TEST_F(TrenderTest, TheKeypadItemRestsWhileStopped) {
    Trender w;
    show(w);
    ASSERT_NE(w.DigitalOperator1, nullptr);
    EXPECT_FALSE(w.ControlMenu->menuAction()->isVisible());
    EXPECT_EQ(w.ControlMenu->title(), QStringLiteral("&Control"));
    EXPECT_EQ(w.DigitalOperator1->text(), QStringLiteral("&Keypad"));
    EXPECT_EQ(w.DigitalOperator1->shortcut(), QKeySequence(QStringLiteral("Alt+K")));
    EXPECT_FALSE(w.DigitalOperator1->isEnabled());
}

// The hand pointer of a freshly shown window goes back to the normal one when the mouse moves.
TEST_F(TrenderTest, TheHandPointerOfTheShowLastsUntilTheMouseMoves) {
    Trender w;
    w.setCursor(Qt::ArrowCursor);
    show(w);
    EXPECT_EQ(w.cursor().shape(), Qt::PointingHandCursor);
    QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), w.mapToGlobal(QPointF(2, 2)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &move);
    EXPECT_EQ(w.cursor().shape(), Qt::ArrowCursor);
}

// A firmware that offers no trend signal: the warning, and nothing left to choose, print or clear.
TEST_F(TrenderTest, AFirmwareWithoutSignalsLeavesNothingToPrintOrClear) {
    Trender w;
    show(w);
    ASSERT_TRUE(w.Print1->isEnabled());
    ASSERT_TRUE(SelectFirmwareAndModel(17, kKeepModel));
    const int mode = State().SelectedControlMode;
    for (int slot = 1; slot <= State().SignalCount; ++slot)
        if (PRM_REC *rec = SignalRecord(slot))
            rec->Visible_M1[size_t(mode)] = false;
    prompts().then(pbOk, QStringLiteral("No signals are available."));
    w.FormActivate();
    EXPECT_EQ(prompts().shownTexts(), QStringList{QStringLiteral("No signals are available.")});
    EXPECT_FALSE(w.Print1->isEnabled());
    EXPECT_FALSE(w.CLEAR1->isEnabled());
    for (int n = 1; n <= 6; ++n) {
        EXPECT_FALSE(w.Channel(n).Signal->isEnabled()) << n;
        EXPECT_EQ(w.Channel(n).Signal->count(), 0) << n;
    }
}

// The chart's hint names its tool-bar mode on each clock tick, and is gone while the recorder
// runs; the Setup tab's "Trender" button goes back to the chart.
TEST_F(TrenderTest, TheChartHintFollowsItsMode) {
    Trender w;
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
        w.OSC1->SetMode(c.mode);
        w.Timer1Timer();
        EXPECT_EQ(w.OSC1->toolTip(), QLatin1String(c.hint));
    }
    State().TrendRunning = true;
    w.Timer1Timer();
    EXPECT_TRUE(w.OSC1->toolTip().isEmpty());
    State().TrendRunning = false;

    w.MainPageControl->setCurrentIndex(1);
    w.BitBtn2->click();
    EXPECT_EQ(w.MainPageControl->currentIndex(), 0);
}

// Coming back from another window of the program while stopped is an activation: a recording
// switched on is switched off and its file closed complete. Message boxes are not windows of
// that kind: coming back from one changes nothing.
TEST_F(TrenderTest, ComingBackFromAnotherWindowEndsARecordingOfAStoppedRecorder) {
    Trender w(false);
    w.show();
    w.activateWindow();
    QCoreApplication::processEvents();
    ASSERT_TRUE(w.isActiveWindow());
    ASSERT_TRUE(CxComboSelectValue(w.Channel(1).Signal, slotOf("PhsACur")));
    w.RecordingClick();
    ASSERT_TRUE(w.trend().TrendRecording);
    ASSERT_TRUE(w.trend().TrendFileOpen);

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
    EXPECT_TRUE(w.trend().TrendRecording);
    EXPECT_TRUE(w.trend().TrendFileOpen);

    QDialog information;  // as the "Trend Information" dialog
    visit(information);
    EXPECT_FALSE(w.trend().TrendRecording);
    EXPECT_FALSE(w.trend().TrendFileOpen);
    EXPECT_TRUE(w.Recording1->isEnabled());
    EXPECT_FALSE(w.Recording_Off1->isEnabled());
    // The header was written out whole.
    const QByteArray header = readAll(TrendTempFile());
    EXPECT_TRUE(header.contains("[TREND RECORDER SIGNALS KLN2]\r\n\r\nS1=PhsACur;")) << header.toStdString();
    EXPECT_TRUE(header.endsWith(";\r\n\r\n")) << header.toStdString();
    EXPECT_TRUE(prompts().shown().isEmpty());
}

}  // namespace
}  // namespace kln2::test
