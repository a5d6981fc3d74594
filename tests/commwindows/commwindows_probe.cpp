// Started by hand under Xvfb to look at the communication windows against a simulated starter:
// the progress window during a whole-set read, the network scan while it probes, and the
// error window with a message of the master. A picture of each is saved.
//
//     commwindows_probe OUTPUT_PREFIX

#include "comm/commstate.h"
#include "comm/drivelink.h"
#include "comm/driveservices_peers.h"
#include "comm/parametertransfer.h"
#include "commwindows/commerrordialog.h"
#include "commwindows/networkscandialog.h"
#include "commwindows/networktreeicons.h"
#include "commwindows/nodepickerdialog.h"
#include "commwindows/scanresultdialog.h"
#include "commwindows/transferprogresswindow.h"
#include "support/testprogram.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

using namespace kln2;
using namespace kln2::test;

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: commwindows_probe OUTPUT_PREFIX\n");
        return 2;
    }
    const QString prefix = QString::fromLocal8Bit(argv[1]);
    startModelFor(18, 14);
    ScriptedPromptService prompts;
    prompts.setObserver([](const Prompt &p, PromptButton) {
        std::fprintf(stderr, "prompt: %s\n", p.text.toUtf8().constData());
    });
    PromptServiceGuard guard(&prompts);
    installNetworkTreeIcons();
    DriveLink link;
    TestProgram program(link);
    CommErrorDialog errorDialog(program);
    ScanResultDialog scanResult(program);
    NodePickerDialog nodePicker(program);
    TransferProgressWindow transferWindow(program);

    StarterSim::Setup simSetup;
    simSetup.nodes = {3, 12};
    StarterSim sim(simSetup);
    if (!sim.start()) {
        std::fprintf(stderr, "%s\n", sim.errorText().toUtf8().constData());
        return 1;
    }
    if (!link.gateway().open(simulatorLinkSettings(sim, simSetup, 300)))
        return 1;
    programState().commOnline = true;
    commStateData().portOpen = true;

    // The progress window, halfway through a read that the simulator slows down.
    sim.setControl({StarterSim::delay(120)});
    QTimer::singleShot(700, &transferWindow, [&] { transferWindow.grab().save(prefix + QStringLiteral("-progress.png")); });
    std::fprintf(stderr, "read: %d\n", int(receiveAllParameters(link, programState().selectedControlMode)));

    // The scan window while it probes.
    programState().maxScanNode = 16;
    QTimer::singleShot(900, &app, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *scan = qobject_cast<NetworkScanDialog *>(w); scan && scan->isVisible())
                scan->grab().save(prefix + QStringLiteral("-scan.png"));
    });
    showNetworkScan(program);
    sim.setControl({});

    // The node tree of what the scan found.
    commStateData().nodePickerMode = false;
    nodePicker.show();
    QApplication::processEvents();
    nodePicker.grab().save(prefix + QStringLiteral("-tree.png"));
    nodePicker.hide();

    // The error window as the master's error event fills it.
    errorDialog.messageLabel->setText(QStringLiteral("KLN2 failure."));
    errorDialog.ignoreButton->setEnabled(true);
    errorDialog.show();
    QApplication::processEvents();
    errorDialog.grab().save(prefix + QStringLiteral("-error.png"));
    errorDialog.hide();
    return 0;
}
