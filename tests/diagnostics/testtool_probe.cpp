// Started by hand under Xvfb: the test tool against three simulated bench meters and the
// simulated starter, every step run as an operator would, with a picture of each page saved.
//
//     testtool_probe OUTPUT_PREFIX

#include "../comm/driveservices_peers.h"
#include "commwindows/commerrordialog.h"
#include "commwindows/nodepickerdialog.h"
#include "commwindows/scanresultdialog.h"
#include "support/testprogram.h"
#include "meter_sim.h"

#include "diagnostics/statuspoll.h"
#include "diagnostics/testtoolwindow.h"
#include "diagnostics/statuswindow.h"
#include "support/testprogram.h"
#include "platform/filedialogservice.h"

#include <QPushButton>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTimer>

#include <array>
#include <cstdio>
#include <memory>

using namespace kln2;
using namespace kln2::test;

// Returns 2 without an output prefix, 1 when the simulated starter or any meter fails to start,
// and otherwise 0 after the scripted run quits the event loop. Every saved picture and PDF path
// begins with the prefix.
int main(int argc, char **argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: testtool_probe OUTPUT_PREFIX\n");
        return 2;
    }
    const QString prefix = QString::fromLocal8Bit(argv[1]);
    startModelFor(18, 21);
    ScriptedPromptService prompts;
    // Each prompt shown is written to stderr, giving a trace of the dialogs the run passes
    // through.
    prompts.setObserver([](const Prompt &p, PromptButton) {
        std::fprintf(stderr, "prompt: %s\n", p.text.toUtf8().constData());
    });
    // The guards are declared before the windows, so by C++ destruction order they outlive every
    // window built below.
    PromptServiceGuard guard(&prompts);
    ScriptedFileDialogService files;
    // File dialogs are answered in order: the report save gets the first path and the status
    // window's PDF export gets the second.
    files.then(prefix + QStringLiteral("-report.pdf")).then(prefix + QStringLiteral("-status.pdf"));
    FileDialogServiceGuard filesGuard(&files);
    DriveLink link;
    TestProgram program(link);
    CommErrorDialog errorDialog(program);
    ScanResultDialog scanResult(program);
    NodePickerDialog nodePicker(program);

    // Looks up two tables in programState: the dependency slot for the index, then that slot's
    // entry in the signal table, whose address is returned.
    const auto signal = [](int index) {
        return programState().signalTable[size_t(programState().dependencySlots[size_t(index)])]->prmaddr;
    };
    StarterSim::Setup simSetup;
    simSetup.model = 21;
    // These registers and status words are set before the simulator starts, so the tool's first
    // reads already see them.
    simSetup.commands << StarterSim::setRegister(addressOfIndex(deiMotorFla), 1250)
                      << StarterSim::setRegister(signal(deiPowerFactor), 85)
                      << StarterSim::setRegister(signal(deiPhaseACurrent), 1248)
                      << StarterSim::setRegister(signal(deiPhaseBCurrent), 1251)
                      << StarterSim::setRegister(signal(deiPhaseCCurrent), 1253)
                      << StarterSim::setRegister(signal(deiLineAbVoltage), 479)
                      << StarterSim::setRegister(signal(deiLineBcVoltage), 481)
                      << StarterSim::setRegister(signal(deiLineCaVoltage), 480)
                      << StarterSim::statusWord("starter-state", 1) << StarterSim::statusWord("led-status", 0x40)
                      << StarterSim::setRegister(2009, 2875);
    StarterSim sim(simSetup);
    // Because of the short-circuit, the gateway is opened only when sim.start succeeds; either
    // failure prints the simulator's error text.
    if (!sim.start() || !link.gateway().open(simulatorLinkSettings(sim, simSetup, 500))) {
        std::fprintf(stderr, "no simulated starter: %s\n", sim.errorText().toUtf8().constData());
        return 1;
    }
    programState().commOnline = true;
    const std::array<const char *, 3> amps = {"1.249", "1.252", "1.250"};
    std::array<std::unique_ptr<MeterSim>, 3> meters;
    // Meter i gets amps[i] as its current and 480.4 + i as its voltage, so the third meter gets
    // "1.250" and 482.4.
    for (int i = 0; i < 3; ++i) {
        meters[size_t(i)] = std::make_unique<MeterSim>(
            QStringList{"--current", amps[size_t(i)], "--voltage", QString::number(480.4 + i)});
        if (!meters[size_t(i)]->start()) {
            std::fprintf(stderr, "%s\n", meters[size_t(i)]->errorText().toUtf8().constData());
            return 1;
        }
    }

    TestToolWindow w(program);
    // Sets the meter timing tick to 2 ms, shortening the waits of the scripted measurements.
    w.meters.timings.tickMs = 2;
    w.show();
    // Switches to the page and processes pending events so it is painted, then saves a grab of the
    // whole window as prefix + name + ".png".
    const auto shot = [&](int page, const QString &name) {
        w.measurementTabs->setCurrentIndex(page);
        QApplication::processEvents();
        w.grab().save(prefix + name + QStringLiteral(".png"));
    };
    QTimer::singleShot(300, &w, [&] {
        // The port boxes are indexed from 1, so box n gets the master path of meter n - 1.
        for (int n = 1; n <= 3; ++n)
            w.comPort[size_t(n)]->setCurrentText(meters[size_t(n - 1)]->masterPath());
        w.serialField->setText(QStringLiteral("A1/2"));
        // setText does not fire the edit handlers, so each handler is called by hand, as if the
        // field had been left.
        w.onSerialNumberEdited();
        w.techField->setText(QStringLiteral("J. Doe"));
        w.onTechnicianEdited();
        shot(0, QStringLiteral("-0-setup"));
        w.measurementTabs->setCurrentIndex(1);
        w.measureCurrent();
        shot(1, QStringLiteral("-1-current"));
        w.measureLoadCurrent();
        shot(2, QStringLiteral("-2-load"));
        w.measureVoltage();
        shot(3, QStringLiteral("-3-voltage"));
        // New readings are set before the drop step, so the drop page measures other values than
        // the earlier steps did.
        meters[0]->setControl({"reading 0.812"});
        meters[1]->setControl({"reading 0.794"});
        meters[2]->setControl({"reading 1.26"});
        w.measureVoltageDrop();
        shot(4, QStringLiteral("-4-drop"));
        // Queued 600 ms ahead, so the starter's state and LED words change while
        // startCurrentLimitTest is waiting, not before it starts.
        QTimer::singleShot(600, &w, [&] {
            sim.setControl({StarterSim::statusWord("starter-state", 3), StarterSim::statusWord("led-status", 0)});
        });
        w.startCurrentLimitTest();
        w.rampTimeEdit->setText(QStringLiteral("8"));
        w.normalizeRampTime();
        w.fansBox->setChecked(true);
        shot(5, QStringLiteral("-5-limit"));
        w.readStarterSettings();
        shot(6, QStringLiteral("-6-settings"));
        shot(7, QStringLiteral("-7-report"));
        w.requestReportSave();
        w.closeWindow();
        StatusWindow status(program);
        status.prepareToShow();
        // showStatus runs only when readStatus succeeds, but the PDF export is clicked either way.
        if (status.readStatus())
            status.showStatus();
        status.exportButtons[QStringLiteral("PDF")]->click();
        // Quitting 200 ms later lets the events queued by the export run first.
        QTimer::singleShot(200, &app, &QApplication::quit);
    });
    app.exec();
    return 0;
}
