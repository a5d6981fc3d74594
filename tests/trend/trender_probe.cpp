// Started by hand under Xvfb: the trend recorder against a simulated starter with six signals,
// recording for a few seconds, then a picture of the window; with "playback" the recording is
// played back and pictured too; with "longterm" it records long-term files, one per trigger
// burst of phase A current above its level, next to OUTPUT_PREFIX, and lists them.
//
//     trender_probe OUTPUT_PREFIX [playback | longterm]

#include "../comm/driveservices_peers.h"
#include "commwindows/errform.h"
#include "commwindows/nodepicker.h"
#include "commwindows/scanresult.h"

#include "widgets/zanuihelper.h"
#include "trend/trendchart.h"
#include "trend/trendfile.h"
#include "trend/trendrecording.h"
#include "report/report.h"
#include "trend/ttrender.h"

#include <QApplication>
#include <QComboBox>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTimer>

#include <cstdio>

using namespace kln2;
using namespace kln2::test;

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: trender_probe OUTPUT_PREFIX [playback]\n");
        return 2;
    }
    const QString prefix = QString::fromLocal8Bit(argv[1]);
    // Only argv[2] is compared, so playback and longterm are never both on.
    const bool playback = argc > 2 && QByteArray(argv[2]) == "playback";
    const bool longTerm = argc > 2 && QByteArray(argv[2]) == "longterm";
    startModelFor(18, 14);
    InitTrendState();
    ScriptedPromptService prompts;
    prompts.setObserver([](const Prompt &p, PromptButton) {
        std::fprintf(stderr, "prompt: %s\n", p.text.toUtf8().constData());
    });
    // The prompts that come up are answered No three times, and each is printed to stderr so a run
    // by hand shows what was asked.
    prompts.then(pbNo).then(pbNo).then(pbNo);
    PromptServiceGuard guard(&prompts);
    TErrForm errForm;
    TWinV winV;
    TNwT nwT;
    DriveLink link;
    QDir().mkpath(State().TempFolder);

    StarterSim::Setup simSetup;
    StarterSim sim(simSetup);
    // If the simulator or its link cannot be started, the error is printed and the probe exits
    // with 1 before any window is made.
    if (!sim.start()) {
        std::fprintf(stderr, "%s\n", sim.errorText().toUtf8().constData());
        return 1;
    }
    if (!link.Gateway().Open(SimulatorLinkSettings(sim, simSetup, 500)))
        return 1;
    State().CommOnline = true;
    State().DeviceAddress = 1;
    sim.setControl({StarterSim::motorRunning()});

    TTrender w;
    w.show();
    // One signal for each of the six channels, picked in each channel's combo by its value.
    const int signalSlots[6] = {2, 3, 4, 6, 9, 20};
    // Every step runs on a timer once app.exec() starts: it sets up and starts recording at 300
    // ms, pictures and stops at 6000 ms, puts the cursor on the chart at 6300 ms and makes the
    // pictures and report at 6600 ms. Playback adds two steps 500 ms and then 300 ms later.
    QTimer::singleShot(300, &w, [&] {
        for (int n = 1; n <= 6; ++n)
            CxComboSelectValue(w.Channel(n).Signal, signalSlots[n - 1]);
        if (longTerm) {
            w.chkLongTerm->setChecked(true);
            w.lblLongTermFile_Valu->setText(LongTermBaseName(prefix + QStringLiteral("-lt")));
            w.cboLongTermFreq->setCurrentIndex(kLongTermTriggerEntry);
            w.optLongTermStatStop_StatStop->setChecked(true);
            w.Triggerchannel->setCurrentIndex(1);
            w.TRIGGERLEV->setText(QStringLiteral("146"));
            w.MainPageControl->setCurrentIndex(1);
            w.grab().save(prefix + QStringLiteral("-longterm-setup.png"));
        }
        // Recording is switched on before Start so that the run is written to a file, which is
        // what playback loads later.
        w.RecordingClick();
        w.StartBClick();
    });
    QTimer::singleShot(6000, &w, [&] {
        w.grab().save(prefix + QStringLiteral("-running.png"));
        w.StopBClick();
    });
    QTimer::singleShot(6300, &w, [&] {
        w.OSC1->SetMode(TrendChart::Mode::Cursor);
        // The cursor goes to the middle sample of the stopped chart, PointCount() / 2.
        w.OSC1->SetCursorIndex(w.OSC1->PointCount() / 2);
    });
    QTimer::singleShot(6600, &w, [&] {
        if (longTerm) {
            const QFileInfo base(prefix);
            // Long-term files are looked for next to the prefix as "<name>-lt.*.KLN2O", listed by
            // name, and each one's record count is taken from ScanTrendFile.
            for (const QFileInfo &f : QDir(base.absolutePath())
                                          .entryInfoList({base.fileName() + QStringLiteral("-lt.*.KLN2O")}, QDir::Files,
                                                         QDir::Name)) {
                int records = 0;
                ScanTrendFile(f.filePath(), 0, records);
                std::printf("%s %d records\n", f.fileName().toUtf8().constData(), records);
            }
        }
        w.grab().save(prefix + QStringLiteral("-cursor.png"));
        report::Report r;
        w.BuildReport(r);
        report::exportReport(r, report::ExportFormat::Pdf, prefix + QStringLiteral("-report.pdf"));
        w.MainPageControl->setCurrentIndex(1);
        w.grab().save(prefix + QStringLiteral("-setup.png"));
        w.MainPageControl->setCurrentIndex(0);
        // If playback was not asked for or the recorded temporary file fails to load, the window
        // closes and the loop quits here. The playback steps below run only after a load that
        // worked.
        if (!playback || !w.LoadPlaybackFile(TrendTempFile(), true)) {
            w.CloseBClick();
            app.quit();
            return;
        }
        QTimer::singleShot(500, &w, [&] {
            w.grab().save(prefix + QStringLiteral("-playback.png"));
            // Moving the slide bar to half its maximum pictures the playback range from the middle
            // record.
            w.PLAYBACKBAR->setValue(w.PLAYBACKBAR->maximum() / 2);
            QTimer::singleShot(300, &w, [&] {
                w.grab().save(prefix + QStringLiteral("-slide.png"));
                Trend().TrendDataRecorded = false;
                w.CloseBClick();
                app.quit();
            });
        });
    });
    // The probe's exit code is the one app.exec() returns after app.quit() is called in the last
    // step.
    return app.exec();
}
