// Started by hand under Xvfb: the trend recorder against a simulated starter with six signals,
// recording for a few seconds, then a picture of the window; with "playback" the recording is
// played back and pictured too; with "longterm" it records long-term files, one per trigger
// burst of phase A current above its level, next to OUTPUT_PREFIX, and lists them. With "live"
// it records for SECONDS (60 by default) with the 10 s span and prints the time every 5 s, for
// pictures of the screen taken meanwhile; with "bigfile" it writes a 50,000-record trend file
// next to OUTPUT_PREFIX and opens it in the window as Playback does, printing when the load
// starts and ends; with "gapfile" it writes a two-minute recording whose starter fell silent
// for 45 s in its middle and plays it back whole: pictures of the window, of the slide bar at
// the first record after the silence, of a measurement across it, and the report.
//
//     trender_probe OUTPUT_PREFIX [playback | longterm | live [SECONDS] | bigfile | gapfile]

#include "../comm/driveservices_peers.h"
#include "support/testprogram.h"
#include "commwindows/commerrordialog.h"
#include "commwindows/nodepickerdialog.h"
#include "commwindows/scanresultdialog.h"
#include "support/testprogram.h"
#include "foundation/fixedpoint.h"

#include "widgets/uihelper.h"
#include "drivemodel/modelclock.h"
#include "trend/trendchart.h"
#include "trend/trendfile.h"
#include "trend/trendrecording.h"
#include "report/report.h"
#include "trend/trendrecorderwindow.h"

#include <QApplication>
#include <QComboBox>
#include <QCheckBox>
#include <QDial>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTimer>

#include <cmath>
#include <cstdio>

using namespace kln2;
using namespace kln2::test;

// Runs one scenario, chosen by argv[2], against a live simulator. Each scenario is driven by
// single-shot timers on the window and ends with app.quit. The exit code is 2 without an output
// prefix, and 1 when the simulator or its link does not start.
int main(int argc, char **argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: trender_probe OUTPUT_PREFIX [playback]\n");
        return 2;
    }
    const QString prefix = QString::fromLocal8Bit(argv[1]);
    // Each flag needs an exact match with argv[2], so an unknown word falls through to the plain
    // recording run.
    const bool playback = argc > 2 && QByteArray(argv[2]) == "playback";
    const bool longTerm = argc > 2 && QByteArray(argv[2]) == "longterm";
    const bool live = argc > 2 && QByteArray(argv[2]) == "live";
    const bool bigFile = argc > 2 && QByteArray(argv[2]) == "bigfile";
    const bool gapFile = argc > 2 && QByteArray(argv[2]) == "gapfile";
    // SECONDS is raised to at least 5, so "2" gives 5 and a non-number (toInt gives 0) also gives
    // 5. Without a third argument it is 60.
    const int liveSeconds = argc > 3 ? std::max(5, QByteArray(argv[3]).toInt()) : 60;
    startModelFor(18, 14);
    ScriptedPromptService prompts;
    prompts.setObserver([](const Prompt &p, PromptButton) {
        std::fprintf(stderr, "prompt: %s\n", p.text.toUtf8().constData());
    });
    // The first three prompts get No. The observer prints the text of each prompt to stderr, so
    // the log shows what was asked.
    prompts.then(pbNo).then(pbNo).then(pbNo);
    PromptServiceGuard guard(&prompts);
    DriveLink link;
    TestProgram program(link);
    CommErrorDialog errorDialog(program);
    ScanResultDialog scanResult(program);
    NodePickerDialog nodePicker(program);
    QDir().mkpath(programState().tempFolder);

    StarterSim::Setup simSetup;
    // Only the live mode asks the simulator for signal ripple.
    if (live)
        simSetup.options = {QStringLiteral("--signal-ripple"), QStringLiteral("3")};
    StarterSim sim(simSetup);
    if (!sim.start()) {
        std::fprintf(stderr, "%s\n", sim.errorText().toUtf8().constData());
        return 1;
    }
    // A failed open ends the run with code 1 and no message, whereas a failed simulator start
    // prints its error first.
    if (!link.gateway().open(simulatorLinkSettings(sim, simSetup, 500)))
        return 1;
    programState().commOnline = true;
    programState().deviceAddress = 1;
    // The motor is set running before the window exists, so the first reads already see a running
    // starter.
    sim.setControl({StarterSim::motorRunning()});

    TrendRecorderWindow w(program);
    w.show();
    // Channel n is given signalSlots[n - 1] in every scenario.
    const int signalSlots[6] = {2, 3, 4, 6, 9, 20};
    if (gapFile) {
        const QString path = prefix + QStringLiteral("-gap.KLN2O");
        // The timer fires once app.exec is running, so the window is already shown when it is
        // configured.
        QTimer::singleShot(300, &w, [&, path] {
            TrendState &t = w.controller().trendState();
            // The state's slots, texts and scale maxima are set directly, so that the header
            // written next describes these six channels.
            for (int n = 1; n <= 6; ++n) {
                selectComboValue(w.channel(n).signal, signalSlots[n - 1]);
                t.signalSlots[size_t(n - 1)] = signalSlots[n - 1];
                t.signalTexts[size_t(n - 1)] = w.channel(n).signal->currentText();
                t.trendScaleMax[size_t(n - 1)] = 180 * kFixedOne;
            }
            t.trendRecording = true;
            writeTrendFileHeader(t, programState(), fileState(), path);
            // Records about 100 ms apart as a busy link gives them, none from 0:40 to 1:25.
            const QDateTime start = QDateTime::currentDateTime().addSecs(-600);
            FixedModelClock clock{start};
            ModelClockGuard clockGuard{&clock};
            int afterGap = 0;
            // The increment raises r before adding 85 + (r*37)%40, giving steps of 85 to 124 ms.
            // The first step is 85 + 37 = 122 ms; the second is 85 + 74%40 = 119, bringing ms to
            // 241.
            for (int r = 0, ms = 0; ms < 120000; ++r, ms += 85 + (r * 37) % 40) {
                // Skipping every record from 40,000 to 84,999 ms leaves the 45 s silence.
                if (ms >= 40000 && ms < 85000)
                    continue;
                // This is set once, at the first record at or after 85,000 ms, to the count before
                // that record is written plus one. After that it holds its value.
                afterGap = afterGap == 0 && ms >= 85000 ? t.trendFileRecordCount + 1 : afterGap;
                clock.setTime(start.addMSecs(ms));
                TrendValues v{};
                for (size_t k = 0; k < 3; ++k)
                    v[k] = qint64(kFixedOne * (60 + 25.0 * double(k) + 20 * std::sin(ms / (3000.0 + 1000.0 * double(k)))));
                writeTrendRecord(t, programState(), fileState(), v, false);
            }
            closeTrendFile(t, fileState());
            t.trendRecording = false;
            const bool ok = w.loadPlaybackFile(path, true);
            w.timeBase->setCurrentIndex(5);  // "3 min"
            w.timeBaseKnob->setValue(70);
            std::printf("loaded %d: %d records, the first after the silence %d\n", int(ok), w.chart->pointCount(), afterGap);
            std::fflush(stdout);
            // Half a second after the load, the window is pictured and the report is written as
            // PDF. The slide bar then moves to the first record after the silence, for the next
            // picture.
            QTimer::singleShot(500, &w, [&, afterGap] {
                w.grab().save(prefix + QStringLiteral("-gap-playback.png"));
                report::Report r;
                w.buildReport(r);
                report::exportReport(r, report::ExportFormat::Pdf, prefix + QStringLiteral("-gap-report.pdf"));
                w.playbackBar->setValue(afterGap);
            });
            // The two measurement cursors sit 40 records before and 40 records after the first
            // record past the silence, so the measurement spans the gap.
            QTimer::singleShot(1000, &w, [&, afterGap] {
                w.grab().save(prefix + QStringLiteral("-gap-slide.png"));
                w.rewind();
                w.enterMeasureMode();
                w.chart->setCursorIndex(afterGap - 40);
                w.selectMeasureCursor(false);
                w.chart->setCursorIndex(afterGap + 40);
                w.measureKind[1]->setChecked(true);
                w.calculateMeasurement();
            });
            QTimer::singleShot(1500, &w, [&] {
                w.grab().save(prefix + QStringLiteral("-gap-measure.png"));
                w.controller().trendState().trendDataRecorded = false;
                w.stopAndClose();
                app.quit();
            });
        });
        // Each special mode returns from its own event loop, so the scenarios after it never run.
        return app.exec();
    }
    if (bigFile) {
        const QString path = prefix + QStringLiteral("-big.KLN2O");
        QTimer::singleShot(300, &w, [&, path] {
            for (int n = 1; n <= 6; ++n)
                selectComboValue(w.channel(n).signal, signalSlots[n - 1]);
            // Offline the currents have no scale yet: the ranges of the simulated starter.
            const std::array<qint64, 6> maxima{180 * kFixedOne, 180 * kFixedOne, 180 * kFixedOne, 600 * kFixedOne,
                                               kFixedOne, 100 * kFixedOne};
            for (int n = 1; n <= 6; ++n) {
                const size_t i = size_t(n - 1);
                w.controller().trendState().signalSlots[i] = signalSlots[n - 1];
                w.controller().trendState().signalTexts[i] = w.channel(n).signal->currentText();
                w.controller().trendState().trendScaleMin[i] = 0;
                w.controller().trendState().trendScaleMax[i] = maxima[i];
            }
            w.controller().trendState().trendRecording = true;
            writeTrendFileHeader(w.controller().trendState(), programState(), fileState(), path);
            // Records 100 ms apart, written as the recorder writes them.
            const QDateTime start = QDateTime::currentDateTime().addSecs(-5000);
            FixedModelClock clock{start};
            ModelClockGuard clockGuard{&clock};
            // 50,000 records at 100 ms apart cover 5,000 s, matching the start time, so the last
            // record falls just before the real current time.
            for (int r = 0; r < 50000; ++r) {
                clock.setTime(start.addMSecs(qint64(r) * 100));
                TrendValues v{};
                // Each channel around half its range, in slow waves of its own.
                for (size_t k = 0; k < 6; ++k)
                    v[k] = qint64(double(maxima[k]) * (0.5 + 0.08 * double(k) + 0.15 * std::sin(r / (40.0 + 15.0 * double(k)))));
                writeTrendRecord(w.controller().trendState(), programState(), fileState(), v, false);
            }
            closeTrendFile(w.controller().trendState(), fileState());
            w.controller().trendState().trendRecording = false;
            std::printf("loading %s\n", path.toUtf8().constData());
            std::fflush(stdout);
            // Only the load is timed, not the writing of the file.
            QElapsedTimer took;
            took.start();
            const bool ok = w.loadPlaybackFile(path, true);
            std::printf("loaded %d: %lld ms, %d points\n", int(ok), took.elapsed(), w.chart->pointCount());
            std::fflush(stdout);
            // The window stays open for 8 s after the load so that screenshots can be taken.
            QTimer::singleShot(8000, &w, [&] {
                w.controller().trendState().trendDataRecorded = false;
                w.stopAndClose();
                app.quit();
            });
        });
        return app.exec();
    }
    if (live) {
        QTimer::singleShot(300, &w, [&] {
            for (int n = 1; n <= 6; ++n)
                selectComboValue(w.channel(n).signal, signalSlots[n - 1]);
            std::printf("span %s\n", w.timebaseLabel->text().toUtf8().constData());
            std::fflush(stdout);
            // This mode starts the loop without recordOn, unlike the plain run.
            w.start();
        });
        QElapsedTimer since;
        since.start();
        QTimer tick;
        // Every 5 s the elapsed whole seconds and the point count are printed. The first tick at
        // or past liveSeconds stops the ticks and the loop and closes the window 3 s later. With
        // SECONDS 12, ticks come at 5, 10 and 15 s, and the stop happens at 15.
        QObject::connect(&tick, &QTimer::timeout, &w, [&] {
            std::printf("%lld s, %d points\n", since.elapsed() / 1000, w.chart->pointCount());
            std::fflush(stdout);
            if (since.elapsed() >= liveSeconds * 1000) {
                tick.stop();
                w.stop();
                QTimer::singleShot(3000, &w, [&] {
                    w.stopAndClose();
                    app.quit();
                });
            }
        });
        tick.start(5000);
        return app.exec();
    }
    // In the plain run the signals are chosen and, in longterm mode, the long-term setup is filled
    // in and pictured. Recording is then switched on and the loop started.
    QTimer::singleShot(300, &w, [&] {
        for (int n = 1; n <= 6; ++n)
            selectComboValue(w.channel(n).signal, signalSlots[n - 1]);
        if (longTerm) {
            w.chkLongTerm->setChecked(true);
            // The base name comes from prefix + "-lt", which is also the name the file listing
            // later looks for, as prefix-lt.*.KLN2O.
            w.longTermFileLabel->setText(longTermBaseName(prefix + QStringLiteral("-lt")));
            w.longTermFrequencyBox->setCurrentIndex(kLongTermTriggerEntry);
            w.longTermStartStopRadio->setChecked(true);
            w.triggerchannel->setCurrentIndex(1);
            w.triggerLevelEdit->setText(QStringLiteral("146"));
            w.mainPageControl->setCurrentIndex(1);
            w.grab().save(prefix + QStringLiteral("-longterm-setup.png"));
        }
        w.recordOn();
        w.start();
    });
    // The loop has run for about 5.7 s when the window is pictured and the loop stopped.
    QTimer::singleShot(6000, &w, [&] {
        w.grab().save(prefix + QStringLiteral("-running.png"));
        w.stop();
    });
    QTimer::singleShot(6300, &w, [&] {
        // Cursor mode with the cursor on the middle point sets up the cursor picture taken 300 ms
        // later.
        w.chart->setMode(TrendChart::Mode::Cursor);
        w.chart->setCursorIndex(w.chart->pointCount() / 2);
    });
    QTimer::singleShot(6600, &w, [&] {
        if (longTerm) {
            const QFileInfo base(prefix);
            for (const QFileInfo &f : QDir(base.absolutePath())
                                          .entryInfoList({base.fileName() + QStringLiteral("-lt.*.KLN2O")}, QDir::Files,
                                                         QDir::Name)) {
                int records = 0;
                TrendState scanned;  // the window's own state stays as the recording left it
                scanTrendFile(scanned, programState(), fileState(), f.filePath(), 0, records);
                std::printf("%s %d records\n", f.fileName().toUtf8().constData(), records);
            }
        }
        w.grab().save(prefix + QStringLiteral("-cursor.png"));
        report::Report r;
        w.buildReport(r);
        report::exportReport(r, report::ExportFormat::Pdf, prefix + QStringLiteral("-report.pdf"));
        w.mainPageControl->setCurrentIndex(1);
        w.grab().save(prefix + QStringLiteral("-setup.png"));
        w.mainPageControl->setCurrentIndex(0);
        // Without playback, or when the temporary recording does not load, the window closes at
        // once. Otherwise the playback is pictured after 500 ms, the slide bar moves halfway, and
        // a second picture follows 300 ms after that, before closing.
        if (!playback || !w.loadPlaybackFile(trendTempFile(programState()), true)) {
            w.stopAndClose();
            app.quit();
            return;
        }
        QTimer::singleShot(500, &w, [&] {
            w.grab().save(prefix + QStringLiteral("-playback.png"));
            w.playbackBar->setValue(w.playbackBar->maximum() / 2);
            QTimer::singleShot(300, &w, [&] {
                w.grab().save(prefix + QStringLiteral("-slide.png"));
                w.controller().trendState().trendDataRecorded = false;
                w.stopAndClose();
                app.quit();
            });
        });
    });
    return app.exec();
}
