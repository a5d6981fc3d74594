// Started by hand under Xvfb: the test tool against three simulated bench meters and the
// simulated starter, every step run as an operator would, with a picture of each page saved.
//
//     testtool_probe OUTPUT_PREFIX

#include "../comm/driveservices_peers.h"
#include "commwindows/errform.h"
#include "commwindows/nodepicker.h"
#include "commwindows/scanresult.h"
#include "meter_sim.h"

#include "diagnostics/statuspoll.h"
#include "diagnostics/tfrmtesttool.h"
#include "diagnostics/tstatfault.h"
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

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: testtool_probe OUTPUT_PREFIX\n");
        return 2;
    }
    const QString prefix = QString::fromLocal8Bit(argv[1]);
    startModelFor(18, 21);
    ScriptedPromptService prompts;
    prompts.setObserver([](const Prompt &p, PromptButton) {
        std::fprintf(stderr, "prompt: %s\n", p.text.toUtf8().constData());
    });
    PromptServiceGuard guard(&prompts);
    ScriptedFileDialogService files;
    files.then(prefix + QStringLiteral("-report.pdf")).then(prefix + QStringLiteral("-status.pdf"));
    FileDialogServiceGuard filesGuard(&files);
    TErrForm errForm;
    TWinV winV;
    TNwT nwT;
    DriveLink link;

    const auto signal = [](int index) {
        return State().SignalTable[size_t(State().DependencySlots[size_t(index)])]->PRMADDR;
    };
    StarterSim::Setup simSetup;
    simSetup.model = 21;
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
    if (!sim.start() || !link.Gateway().Open(SimulatorLinkSettings(sim, simSetup, 500))) {
        std::fprintf(stderr, "no simulated starter: %s\n", sim.errorText().toUtf8().constData());
        return 1;
    }
    State().CommOnline = true;
    const std::array<const char *, 3> amps = {"1.249", "1.252", "1.250"};
    std::array<std::unique_ptr<MeterSim>, 3> meters;
    for (int i = 0; i < 3; ++i) {
        meters[size_t(i)] = std::make_unique<MeterSim>(
            QStringList{"--current", amps[size_t(i)], "--voltage", QString::number(480.4 + i)});
        if (!meters[size_t(i)]->start()) {
            std::fprintf(stderr, "%s\n", meters[size_t(i)]->errorText().toUtf8().constData());
            return 1;
        }
    }

    TfrmtestTool w;
    w.Meters.Timings.tickMs = 2;
    w.show();
    const auto shot = [&](int page, const QString &name) {
        w.MeasurementTabs->setCurrentIndex(page);
        QApplication::processEvents();
        w.grab().save(prefix + name + QStringLiteral(".png"));
    };
    QTimer::singleShot(300, &w, [&] {
        for (int n = 1; n <= 3; ++n)
            w.ComPort[size_t(n)]->setCurrentText(meters[size_t(n - 1)]->masterPath());
        w.SerialField->setText(QStringLiteral("A1/2"));
        w.SerialFieldExit();
        w.TechField->setText(QStringLiteral("J. Doe"));
        w.TechFieldExit();
        shot(0, QStringLiteral("-0-setup"));
        w.MeasurementTabs->setCurrentIndex(1);
        w.btnCurrentMeasurementClick();
        shot(1, QStringLiteral("-1-current"));
        w.btnLoadMeasurementClick();
        shot(2, QStringLiteral("-2-load"));
        w.btnVoltageMeasurementClick();
        shot(3, QStringLiteral("-3-voltage"));
        meters[0]->setControl({"reading 0.812"});
        meters[1]->setControl({"reading 0.794"});
        meters[2]->setControl({"reading 1.26"});
        w.btnVoltageDropClick();
        shot(4, QStringLiteral("-4-drop"));
        QTimer::singleShot(600, &w, [&] {
            sim.setControl({StarterSim::statusWord("starter-state", 3), StarterSim::statusWord("led-status", 0)});
        });
        w.btnStartCLClick();
        w.RTBPCLOSE->setText(QStringLiteral("8"));
        w.RTBPCLOSEExit();
        w.FAN_CB->setChecked(true);
        shot(5, QStringLiteral("-5-limit"));
        w.btnReadSettingClick();
        shot(6, QStringLiteral("-6-settings"));
        shot(7, QStringLiteral("-7-report"));
        w.Link2Click();
        w.F3OKClick();
        TStatFault status;
        status.FormShow();
        if (status.ReadStatus())
            status.ShowStatus();
        status.ExportButtons[QStringLiteral("PDF")]->click();
        QTimer::singleShot(200, &app, &QApplication::quit);
    });
    app.exec();
    return 0;
}
