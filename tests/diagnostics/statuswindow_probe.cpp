// Started by hand under Xvfb (see README): the status window against a simulated starter with a
// fault history, polling, with a picture of each page saved for looking at.
//
//     statfault_probe OUTPUT_PREFIX [demo]

#include "../comm/driveservices_peers.h"

#include "comm/busowner.h"
#include "commwindows/commerrordialog.h"
#include "commwindows/nodepickerdialog.h"
#include "commwindows/scanresultdialog.h"
#include "diagnostics/statuspoll.h"
#include "diagnostics/statuswindow.h"
#include "support/testprogram.h"

#include <QApplication>
#include <QTabWidget>
#include <QTimer>

#include <cstdio>

using namespace kln2;
using namespace kln2::test;

// Shows the status window against a simulated starter seeded with a fault history, or offline in
// demo mode, and saves a PNG of each of its three pages as PREFIX-status, -history and -export.
// Without a prefix it exits with 2; a failed simulator start or link open exits with 1. Prompts
// are only echoed to stderr. Single-shot timers set the order: polling or demo begins at 300 ms,
// the pages are grabbed at 2.5, 3 and 3.5 s, the window stops at 4 s and the application quits at
// 4.5 s. Each grab copies its page, name and prefix because the timer fires after grab has
// returned.
int main(int argc, char **argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: statfault_probe OUTPUT_PREFIX [demo]\n");
        return 2;
    }
    const QString prefix = QString::fromLocal8Bit(argv[1]);
    const bool demo = argc > 2 && QByteArray(argv[2]) == "demo";
    startModelFor(18, 14);
    ScriptedPromptService prompts;
    prompts.setObserver([](const Prompt &p, PromptButton) {
        std::fprintf(stderr, "prompt: %s\n", p.text.toUtf8().constData());
    });
    PromptServiceGuard guard(&prompts);
    DriveLink link;
    TestProgram program(link);
    CommErrorDialog errorDialog(program);
    ScanResultDialog scanResult(program);
    NodePickerDialog nodePicker(program);

    StarterSim::Setup simSetup;
    simSetup.options = {"--fault-history", "5,1515,229;15,1111,431;0,0,0", "--fault-code", "5", "--starter-state", "3",
                        "--led-status", "189", "--system-state", "3", "--relays", "5"};
    StarterSim sim(simSetup);
    if (!demo) {
        if (!sim.start()) {
            std::fprintf(stderr, "%s\n", sim.errorText().toUtf8().constData());
            return 1;
        }
        if (!link.gateway().open(simulatorLinkSettings(sim, simSetup, 500)))
            return 1;
        programState().commOnline = true;
    } else {
        programState().offlineView = true;
    }

    StatusWindow w(program);
    w.show();
    QTimer::singleShot(300, &w, [&] {
        if (demo)
            w.toggleDemo();
        else
            w.start();
    });
    const auto grab = [&](int page, const QString &name, int at) {
        QTimer::singleShot(at, &w, [&w, page, name, prefix] {
            w.pageControl->setCurrentIndex(page);
            w.updateStatusLine();
            w.grab().save(prefix + name + QStringLiteral(".png"));
        });
    };
    grab(0, QStringLiteral("-status"), 2500);
    grab(1, QStringLiteral("-history"), 3000);
    grab(2, QStringLiteral("-export"), 3500);
    QTimer::singleShot(4000, &w, [&] { w.stopAndClose(); });
    QTimer::singleShot(4500, &app, &QApplication::quit);
    app.exec();
    return 0;
}
