#pragma once

// What the selection-window and drive-command tests share: the program's start values for a
// chosen firmware and model, the windows the program body keeps for the link, a simulated
// starter and a link to it with short waits, and small readers of the program's values and the
// simulator's request log.

#include "app/drivecommands.h"
#include "app/parametergridmodel.h"
#include "app/parametergridpage.h"
#include "app/programmodules.h"
#include "app/programservices.h"
#include "app/statuspanel.h"
#include "app/tbackupview.h"
#include "app/tconnectedwindow.h"
#include "app/tctrlmeth.h"
#include "app/tmainform.h"
#include "comm/commstate.h"
#include "comm/drivelink.h"
#include "commwindows/serialsetup.h"
#include "commwindows/errform.h"
#include "commwindows/nodepicker.h"
#include "commwindows/scanresult.h"
#include "drivemodel/driveselection.h"
#include "drivemodel/programstate.h"
#include "drivemodel/prmvalues.h"
#include "drivemodel/tablebuilder.h"
#include "platform/filedialogservice.h"
#include "widgets/modalrunner.h"
#include "support/simlink.h"
#include "support/starter_sim.h"
#include "support/testsupport.h"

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
        InitProgramModules();
        select(kFirmware401, kKln2_361);
        State().ShowScanResults = false;
        prompts().setStrict(true);
        errForm = std::make_unique<TErrForm>();
        winV = std::make_unique<TWinV>();
        nwT = std::make_unique<TNwT>();
        link = std::make_unique<DriveLink>();
        serialSetup = std::make_unique<TSerialSetup>(*link);
        ctrlMeth = std::make_unique<TCtrlMeth>(*link);
    }

    void TearDown() override {
        EXPECT_TRUE(prompts().mismatches().isEmpty()) << prompts().mismatches().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(prompts().scriptDone()) << "questions scripted but never asked";
        EXPECT_TRUE(windows.mismatches().isEmpty()) << windows.mismatches().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(windows.scriptDone()) << "windows scripted but never shown";
    }

    // The selection as the program makes it: firmware entry and model (1-based), tables rebuilt.
    static void select(int flashIndex, int model) {
        EXPECT_TRUE(SelectFirmwareAndModel(flashIndex, model));
    }

    static StarterSim::Setup nodesSetup(QList<int> nodes) {
        StarterSim::Setup setup;
        setup.nodes = nodes;
        return setup;
    }

    StarterSim &startSim(StarterSim::Setup setup = {}) {
        sim = std::make_unique<StarterSim>(setup);
        EXPECT_TRUE(sim->start()) << sim->errorText().toStdString();
        return *sim;
    }

    // Opens the link to the simulator as the setup window would, with short waits, and marks the
    // program online. A multi-drop link is the Ethernet network interface.
    void goOnlineDirect(bool multiDrop = false) {
        DriveLinkSettings settings = link->settings();
        settings.Medium = 1;
        settings.TcpInterface = multiDrop ? 14 : 4;
        link->setSettings(settings);
        StarterSim::Setup tcp;
        tcp.medium = StarterSim::Medium::Tcp;
        ASSERT_TRUE(link->Gateway().Open(SimulatorLinkSettings(*sim, tcp, 60)));
        State().CommOnline = true;
        CommStateData().PortOpen = true;
    }

    // What the user does in the communication setup window to reach the simulator over TCP.
    ModalScript::Action setupWindowToSimulator(bool multiDrop = false, int address = 1) {
        return [this, multiDrop, address](QDialog &) {
            TSerialSetup &w = *serialSetup;
            w.Pages->setCurrentIndex(1);
            (multiDrop ? w.optModbTcp_Mult : w.optModbTcp)->setChecked(true);
            w.IpAddr->setText(QStringLiteral("127.0.0.1"));
            w.FixedPort502->setText(QString::number(sim->port()));
            w.Transmit_Delay_Ip->setText(QStringLiteral("0"));
            w.Response_Delay_Ip->setText(QStringLiteral("10"));
            w.Address->setText(QString::number(address));
            w.OkBtn->click();
        };
    }

    // The slot of the parameter with that file key ("F013"); fails the test when there is none.
    static int slotOf(const QString &saveId) {
        const ProgramState &s = State();
        for (int slot = 1; slot <= s.PrmCount; ++slot)
            if (s.PrmTable[size_t(slot)] && s.PrmTable[size_t(slot)]->SaveId == saveId)
                return slot;
        ADD_FAILURE() << "no parameter " << saveId.toStdString();
        return 0;
    }
    static int addressOf(const QString &saveId) { return State().PrmTable[size_t(slotOf(saveId))]->PRMADDR; }
    static FixedPoint whole(qint64 value) { return value * kFixedOne; }
    static FixedPoint programValue(const QString &saveId) { return ColumnValue(slotOf(saveId), 0, false); }
    static FixedPoint driveValue(const QString &saveId) { return ColumnValue(slotOf(saveId), kTransferColumn, false); }
    // A change of the program memory as the user makes it (the project becomes modified).
    static void edit(const QString &saveId, FixedPoint value) { StoreColumnValue(slotOf(saveId), 0, true, value); }

    // The simulator's requests from `from` on, as "node:function:address" texts.
    QStringList requestsFrom(int from = 0) const {
        QStringList out;
        const auto all = sim->requests();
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
        const auto all = sim->requests();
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
    int requestCount() const { return int(sim->requests().size()); }

    ModalScript windows;
    std::unique_ptr<TErrForm> errForm;
    std::unique_ptr<TWinV> winV;
    std::unique_ptr<TNwT> nwT;
    std::unique_ptr<DriveLink> link;
    std::unique_ptr<TSerialSetup> serialSetup;
    std::unique_ptr<TCtrlMeth> ctrlMeth;
    std::unique_ptr<StarterSim> sim;
};

// The main window with the program's services and its drive commands over the fixture's windows,
// its heartbeat stopped so that only the commands talk to the simulator.
class CommandsFixture : public DriveFixture {
protected:
    void SetUp() override {
        DriveFixture::SetUp();
        services.setDriveLink(link.get());
        services.setSelectionWindow(ctrlMeth.get());
        form = std::make_unique<TMainForm>(services);
        form->Timer2()->stop();
        services.setMainForm(form.get());
        connectedWindow = std::make_unique<TConnectedWindow>();
        form->setConnectedWindow(connectedWindow.get());
        commands = new DriveCommands(*form, *ctrlMeth, *link);
        services.setDriveCommands(commands);
        State().ProgramStarted = true;
    }

    void TearDown() override {
        DriveFixture::TearDown();
        EXPECT_TRUE(files.mismatches().isEmpty()) << files.mismatches().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(files.scriptDone()) << "file dialogs scripted but never shown";
        services.setDriveCommands(nullptr);
        services.setSelectionWindow(nullptr);
        form->setConnectedWindow(nullptr);
        services.setMainForm(nullptr);
        form.reset();
        connectedWindow.reset();
    }

    // A command as the user gives it: its button (or key).
    void trigger(const char *name) {
        QAction *action = form->command(QString::fromLatin1(name));
        ASSERT_NE(action, nullptr) << name;
        ASSERT_TRUE(action->isEnabled()) << name;
        action->trigger();
    }

    static ModalScript::Action connectedAnswer(int answer) {
        return [answer](QDialog &d) {
            auto &w = static_cast<TConnectedWindow &>(d);
            if (answer == 2)
                w.YesButton()->click();
            else if (answer == 1)
                w.NoButton()->click();
            else
                w.reject();
        };
    }
    static ModalScript::Action backupAnswer(bool yes) {
        return [yes](QDialog &d) {
            auto &w = static_cast<TBackupView &>(d);
            (yes ? w.YesButton() : w.NoButton())->click();
        };
    }
    ModalScript::Action cancelSelection() {
        return [this](QDialog &) { ctrlMeth->Cancel->click(); };
    }

    ParameterGridModel &grid() const { return *form->Parameters()->gridModel(); }
    int gridRowOf(const QString &saveId) const { return grid().rowOfSlot(slotOf(saveId)); }
    QString gridCell(const QString &saveId, ParameterGridModel::Column column) const {
        return grid().cell(gridRowOf(saveId), column);
    }
    // The starter's cell is marked as differing from the program's.
    bool markedDifferent(const QString &saveId) const {
        const QModelIndex cell = grid().index(gridRowOf(saveId), ParameterGridModel::DriveSetting);
        return grid().data(cell, Qt::BackgroundRole).isValid();
    }

    ProgramServices services;
    ScriptedFileDialogService files;
    FileDialogServiceGuard filesGuard{&files};
    std::unique_ptr<TMainForm> form;
    std::unique_ptr<TConnectedWindow> connectedWindow;
    DriveCommands *commands = nullptr;
};

}  // namespace kln2::test
