// Started by hand under Xvfb: the monitor panel running its demo offline with the five meter
// kinds side by side (gauge, sliding scale, LED display, strip chart; then the linear gauge in
// place of the gauge), a picture of the window after each round, at its size and at its smallest.
//
//     moni_probe OUTPUT_PREFIX

#include "../comm/driveservices_peers.h"

#include "monitor/monitorstate.h"
#include "monitor/monitorpanel.h"
#include "support/testprogram.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QScreen>
#include <QTimer>

#include <cstdio>

using namespace kln2;
using namespace kln2::test;

namespace {

void runFor(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool shoot(MonitorPanel &w, const QString &path) {
    const bool ok = w.grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
    return ok;
}

}  // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: moni_probe OUTPUT_PREFIX\n");
        return 2;
    }
    const QString prefix = QString::fromLocal8Bit(argv[1]);
    startModelFor(18, 14);
    programState().programStarted = true;
    ScriptedPromptService prompts;
    prompts.setObserver([](const Prompt &p, PromptButton) {
        std::fprintf(stderr, "prompt: %s\n", p.text.toUtf8().constData());
    });
    PromptServiceGuard guard(&prompts);

    TestProgram program;
    MonitorPanel w(program);
    w.show();
    const int kinds[2][kMonitorMeters] = {{0, 1, 2, 3}, {4, 1, 2, 3}};
    const QSize sizes[2] = {w.size(), w.minimumSizeHint()};
    std::printf("window %dx%d, smallest %dx%d\n", sizes[0].width(), sizes[0].height(), sizes[1].width(),
                sizes[1].height());
    bool ok = true;
    for (int round = 0; round < 4; ++round) {
        w.resize(sizes[round / 2]);
        for (int n = 1; n <= kMonitorMeters; ++n) {
            w.controller().state().meterType[size_t(n - 1)] = kinds[round % 2][n - 1];
            w.applyMeterType(n);
        }
        if (round == 0)
            w.toggleDemo();
        runFor(3000);
        ok = shoot(w, prefix + QStringLiteral("-%1.png").arg(round + 1)) && ok;
    }
    w.stop();
    // After the demo: four gauges, the second meter without a signal.
    for (int n = 1; n <= kMonitorMeters; ++n) {
        w.controller().state().meterType[size_t(n - 1)] = 0;
        w.applyMeterType(n);
    }
    w.signalSelector(2)->setCurrentIndex(0);
    runFor(500);
    ok = shoot(w, prefix + QStringLiteral("-5-not-used.png")) && ok;
    return ok ? 0 : 1;
}
