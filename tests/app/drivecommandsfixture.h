#pragma once

// What the selection-window and drive-command tests share: the program's start values for a
// chosen firmware and model, the windows the program body keeps for the link, a simulated
// starter and a link to it with short waits, and small readers of the program's values and the
// simulator's request log.

#include "drive/backuppromptdialog.h"
#include "drive/drivecommands.h"
#include "drive/driveselectiondialog.h"
#include "app/mainwindow.h"
#include "parameters/parametergridmodel.h"
#include "parameters/parametergridpage.h"
#include "comm/programmodules.h"
#include "app/programservices.h"
#include "drive/starterconnecteddialog.h"
#include "app/statuspanel.h"
#include "comm/commstate.h"
#include "comm/drivelink.h"
#include "commwindows/commerrordialog.h"
#include "commwindows/communicationsetupdialog.h"
#include "commwindows/nodepickerdialog.h"
#include "commwindows/scanresultdialog.h"
#include "drivemodel/driveselection.h"
#include "drivemodel/parametervalues.h"
#include "drivemodel/programstate.h"
#include "drivemodel/tablebuilder.h"
#include "foundation/fixedpoint.h"
#include "platform/filedialogservice.h"
#include "support/simlink.h"
#include "support/starter_sim.h"
#include "support/testsupport.h"
#include "widgets/modalrunner.h"
#include "support/testprogram.h"

#include <QJsonArray>
#include <QAction>
#include <QCommandLinkButton>
#include <QJsonObject>
#include <QTimer>
#include <QTreeWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include <memory>

namespace kln2::test {

// Firmware entries and models the tests use.
inline constexpr int kFirmware400 = 17;
inline constexpr int kFirmware401 = 18;
inline constexpr int kKln2_150 = 10;
inline constexpr int kKln2_361 = 14;

class DriveFixture : public IsolatedTest {
protected:
    void SetUp() override {
        initProgramModules();
        select(kFirmware401, kKln2_361);
        programState().showScanResults = false;
        prompts().setStrict(true);
        m_link = std::make_unique<DriveLink>();
        m_program = std::make_unique<TestProgram>(*m_link);
        m_errorDialog = std::make_unique<CommErrorDialog>(m_program->program());
        m_scanResult = std::make_unique<ScanResultDialog>(m_program->program());
        m_nodePicker = std::make_unique<NodePickerDialog>(m_program->program());
        m_serialSetup = std::make_unique<CommunicationSetupDialog>(m_program->program());
        m_driveSelectionDialog = std::make_unique<DriveSelectionDialog>(*m_program);
    }

    void TearDown() override {
        EXPECT_TRUE(prompts().mismatches().isEmpty()) << prompts().mismatches().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(prompts().scriptDone()) << "questions scripted but never asked";
        EXPECT_TRUE(m_windows.mismatches().isEmpty()) << m_windows.mismatches().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(m_windows.scriptDone()) << "windows scripted but never shown";
    }

    // The selection as the program makes it: firmware entry and model (1-based), tables rebuilt.
    static void select(int flashIndex, int model) {
        EXPECT_TRUE(selectFirmwareAndModel(flashIndex, model));
    }

    static StarterSim::Setup nodesSetup(QList<int> nodes) {
        StarterSim::Setup setup;
        setup.nodes = nodes;
        return setup;
    }

    StarterSim &startSim(StarterSim::Setup setup = {}) {
        m_sim = std::make_unique<StarterSim>(setup);
        EXPECT_TRUE(m_sim->start()) << m_sim->errorText().toStdString();
        return *m_sim;
    }

    // Opens the link to the simulator as the setup window would, with short waits, and marks the
    // program online. A multi-drop link is the Ethernet network interface.
    void goOnlineDirect(bool multiDrop = false) {
        DriveLinkSettings settings = m_link->settings();
        settings.medium = 1;
        settings.tcpInterface = multiDrop ? 14 : 4;
        m_link->setSettings(settings);
        StarterSim::Setup tcp;
        tcp.medium = StarterSim::Medium::Tcp;
        ASSERT_TRUE(m_link->gateway().open(simulatorLinkSettings(*m_sim, tcp, 60)));
        programState().commOnline = true;
        commStateData().portOpen = true;
    }

    // What the user does in the communication setup window to reach the simulator over TCP.
    ModalScript::Action setupWindowToSimulator(bool multiDrop = false, int address = 1) {
        return [this, multiDrop, address](QDialog &) {
            CommunicationSetupDialog &w = *m_serialSetup;
            w.pages->setCurrentIndex(1);
            (multiDrop ? w.modbusTcpMultiDropRadio : w.modbusTcpRadio)->setChecked(true);
            w.ipAddressEdit->setText(QStringLiteral("127.0.0.1"));
            w.portEdit->setText(QString::number(m_sim->port()));
            w.transmitDelayIp->setText(QStringLiteral("0"));
            w.responseDelayIp->setText(QStringLiteral("10"));
            w.address->setText(QString::number(address));
            w.okButton->click();
        };
    }

    // The slot of the parameter with that file key ("F013"); fails the test when there is none.
    static int slotOf(const QString &saveId) {
        const ProgramState &s = programState();
        for (int slot = 1; slot <= s.prmCount; ++slot)
            if (s.prmTable[size_t(slot)] && s.prmTable[size_t(slot)]->saveId == saveId)
                return slot;
        ADD_FAILURE() << "no parameter " << saveId.toStdString();
        return 0;
    }
    static int addressOf(const QString &saveId) { return programState().prmTable[size_t(slotOf(saveId))]->prmaddr; }
    static FixedPoint whole(qint64 value) { return value * kFixedOne; }
    static FixedPoint programValue(const QString &saveId) { return columnValue(slotOf(saveId), 0, false); }
    static FixedPoint driveValue(const QString &saveId) { return columnValue(slotOf(saveId), kTransferColumn, false); }
    // A change of the program memory as the user makes it (the project becomes modified).
    static void edit(const QString &saveId, FixedPoint value) { storeColumnValue(slotOf(saveId), 0, true, value); }

    // The simulator's requests from `from` on, as "node:function:address" texts.
    QStringList requestsFrom(int from = 0) const {
        QStringList out;
        const auto all = m_sim->requests();
        for (int i = from; i < all.size(); ++i)
            out << QStringLiteral("%1:%2:%3")
                       .arg(all[i][QStringLiteral("node")].toInt())
                       .arg(all[i][QStringLiteral("function")].toInt())
                       .arg(all[i][QStringLiteral("address")].toInt());
        return out;
    }
    // Every register the writes from `from` on set, with the last value written to it.
    QMap<int, int> writtenRegisters(int from = 0) const {
        QMap<int, int> out;
        const auto all = m_sim->requests();
        for (int i = from; i < all.size(); ++i) {
            if (all[i][QStringLiteral("function")].toInt() != 16 || all[i][QStringLiteral("reply")].toString() != "ok")
                continue;
            const int first = all[i][QStringLiteral("address")].toInt();
            const QJsonArray values = all[i][QStringLiteral("values")].toArray();
            for (int k = 0; k < values.size(); ++k)
                out[first + k] = values[k].toInt();
        }
        return out;
    }
    int requestCount() const { return int(m_sim->requests().size()); }

    ModalScript m_windows;
    std::unique_ptr<DriveLink> m_link;
    // What every window of the fixture is handed: the program-wide parts over the fixture's link.
    std::unique_ptr<TestProgram> m_program;
    std::unique_ptr<CommErrorDialog> m_errorDialog;
    std::unique_ptr<ScanResultDialog> m_scanResult;
    std::unique_ptr<NodePickerDialog> m_nodePicker;
    std::unique_ptr<CommunicationSetupDialog> m_serialSetup;
    std::unique_ptr<DriveSelectionDialog> m_driveSelectionDialog;
    std::unique_ptr<StarterSim> m_sim;
};

// The main window with the program's services and its drive commands over the fixture's windows,
// its heartbeat stopped so that only the commands talk to the simulator.
class CommandsFixture : public DriveFixture {
protected:
    void SetUp() override {
        DriveFixture::SetUp();
        m_services.setSelectionWindow(m_driveSelectionDialog.get());
        m_services.setProgram(&m_program->program());
        m_form = std::make_unique<MainWindow>(*m_program, m_services);
        m_form->heartbeatTimer()->stop();
        m_services.setMainForm(m_form.get());
        m_connectedWindow = std::make_unique<StarterConnectedDialog>();
        m_form->setConnectedWindow(m_connectedWindow.get());
        m_commands = new DriveCommands(*m_program, *m_form, *m_driveSelectionDialog);
        m_services.setDriveCommands(m_commands);
        programState().programStarted = true;
    }

    void TearDown() override {
        DriveFixture::TearDown();
        EXPECT_TRUE(m_files.mismatches().isEmpty()) << m_files.mismatches().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(m_files.scriptDone()) << "file dialogs scripted but never shown";
        m_services.setDriveCommands(nullptr);
        m_services.setSelectionWindow(nullptr);
        m_form->setConnectedWindow(nullptr);
        m_services.setMainForm(nullptr);
        m_services.setProgram(nullptr);
        m_form.reset();
        m_connectedWindow.reset();
    }

    // A command as the user gives it: its button (or key).
    void trigger(const char *name) {
        QAction *action = m_form->command(QString::fromLatin1(name));
        ASSERT_NE(action, nullptr) << name;
        ASSERT_TRUE(action->isEnabled()) << name;
        action->trigger();
    }

    static ModalScript::Action connectedAnswer(int answer) {
        return [answer](QDialog &d) {
            auto &w = static_cast<StarterConnectedDialog &>(d);
            if (answer == 2)
                w.yesButton()->click();
            else if (answer == 1)
                w.noButton()->click();
            else
                w.reject();
        };
    }
    static ModalScript::Action backupAnswer(bool yes) {
        return [yes](QDialog &d) {
            auto &w = static_cast<BackupPromptDialog &>(d);
            (yes ? w.yesButton() : w.noButton())->click();
        };
    }
    ModalScript::Action cancelSelection() {
        return [this](QDialog &) { m_driveSelectionDialog->cancelButton->click(); };
    }

    ParameterGridModel &grid() const { return *m_form->parameters()->gridModel(); }
    int gridRowOf(const QString &saveId) const { return grid().rowOfSlot(slotOf(saveId)); }
    QString gridCell(const QString &saveId, ParameterGridModel::Column column) const {
        return grid().cell(gridRowOf(saveId), column);
    }
    // The starter's cell is marked as differing from the program's.
    bool markedDifferent(const QString &saveId) const {
        const QModelIndex cell = grid().index(gridRowOf(saveId), ParameterGridModel::DriveSetting);
        return grid().data(cell, Qt::BackgroundRole).isValid();
    }

    ProgramServices m_services;
    ScriptedFileDialogService m_files;
    FileDialogServiceGuard m_filesGuard{&m_files};
    std::unique_ptr<MainWindow> m_form;
    std::unique_ptr<StarterConnectedDialog> m_connectedWindow;
    DriveCommands *m_commands = nullptr;
};

}  // namespace kln2::test
