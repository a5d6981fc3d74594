// The busy cursor while a command waits on the starter, over the windows of the command: the
// selection window's Scan and the identification after going online. Every way out gives the
// windows their own cursor back.

#include "drivecommandsfixture.h"

#include "commwindows/busycursorwatch.h"

#include <QPushButton>

namespace kln2::test {
namespace {

const QString kSetupTitle = QStringLiteral("Communication Setup");
const QString kConnectedTitle = QStringLiteral("KLN2 Soft Starter Connected?");

class CommandCursor : public CommandsFixture {};

// "KLN2 Version" -> Selection -> Scan: a silent starter keeps the window waiting for seconds with
// every control disabled. The window is modal and made without a parent, so the main window it
// holds shows the wait too.
TEST_F(CommandCursor, SelectionScanWaitsUnderTheBusyCursor) {
    const QString kFirmwareNotSupported = QStringLiteral("Firmware Version not supported by program.");
    const struct {
        const char *name;
        QStringList starter;  // control commands of the simulator
        QString warning;
        Qt::CursorShape ownCursor;
    } rows[] = {
        {"the starter answers", {}, {}, Qt::ArrowCursor},
        {"silent starter", {StarterSim::silence()},
         QStringLiteral("The KLN2 could not be identified.\r\rNo response received."), Qt::CrossCursor},
        {"firmware the program does not know",
         {StarterSim::setRegister(programState().specialRegisters[srRevision2], 135)}, kFirmwareNotSupported,
         Qt::ArrowCursor},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        startSim();
        goOnlineDirect();
        m_sim->setControl(row.starter);
        if (!row.warning.isEmpty())
            prompts().then(pbOk, row.warning);
        DriveSelectionDialog &window = *m_driveSelectionDialog;
        window.setCursor(row.ownCursor);
        m_form->show();
        window.setWindowModality(Qt::ApplicationModal);
        window.show();
        {
            BusyCursorWatch watch(*m_link, prompts(), {&window, m_form.get()});
            window.identifyButton->click();
            EXPECT_GT(watch.looks(), 0);
            EXPECT_TRUE(watch.withoutBusyCursor().isEmpty()) << watch.withoutBusyCursor().join('\n').toStdString();
        }
        EXPECT_EQ(window.cursor().shape(), row.ownCursor);
        EXPECT_FALSE(showsBusyCursor(*m_form));
        EXPECT_TRUE(window.identifyButton->isEnabled());
        EXPECT_TRUE(window.cancelButton->isEnabled());
        window.cancel();
        m_link->closeCommunications();
        m_sim.reset();
    }
}

// Going online with the starter connected: the program identifies it, which waits on it while
// the main window is what the user looks at.
TEST_F(CommandCursor, IdentificationAfterGoingOnlineWaitsUnderTheBusyCursor) {
    for (const bool silent : {false, true}) {
        SCOPED_TRACE(silent ? "silent starter" : "the starter answers");
        startSim();
        m_windows.then(kSetupTitle, setupWindowToSimulator()).then(kConnectedTitle, connectedAnswer(2));
        if (silent) {
            // The setup's Accept only opens the link; the identification then finds nobody.
            m_sim->setControl({StarterSim::silence()});
            m_windows.then(QStringLiteral("Selection"), cancelSelection());
        } else {
            m_windows.then(QStringLiteral("Backup Parameters"), backupAnswer(false));
        }
        {
            BusyCursorWatch watch(*m_link, prompts(), {m_form.get()});
            trigger("OLN");
            EXPECT_GT(watch.looks(), 0);
            EXPECT_TRUE(watch.withoutBusyCursorAtRequests().isEmpty())
                << watch.withoutBusyCursorAtRequests().join('\n').toStdString();
        }
        EXPECT_TRUE(m_windows.scriptDone());
        EXPECT_TRUE(programState().commOnline);
        EXPECT_EQ(m_form->cursor().shape(), Qt::ArrowCursor);
        trigger("OLN");
        m_sim.reset();
    }
}

}  // namespace
}  // namespace kln2::test
