/*
 * Answers the main window's service calls by handing each one to whichever collaborator has been
 * set: the drive link reached through the program, the drive commands, the selection dialog or the
 * main form. Every forwarder checks its pointer first. Calls made before the setters run therefore
 * do nothing, answer false or fall back to the AppServices base. The exception is
 * chooseNetworkNode, which answers true unless the link is multi-drop.
 */
#include "app/programservices.h"

#include "drive/drivecommands.h"
#include "project/projectcommands.h"
#include "drive/driveselectiondialog.h"
#include "drive/transferbusyhold.h"
#include "comm/commstate.h"
#include "comm/driveservices.h"
#include "comm/drivelink.h"
#include "comm/program.h"
#include "commwindows/networkscandialog.h"
#include "drivemodel/programstate.h"

#include <QMainWindow>

namespace kln2 {

// Null until setProgram has given a program. Every link question below goes through this, so
// without a program they answer false or do nothing.
DriveLink *ProgramServices::link() const { return m_program ? &m_program->link() : nullptr; }

void ProgramServices::loadBaud() {
    if (DriveLink *l = link())
        l->loadBaud();
}

void ProgramServices::saveBaud() {
    if (DriveLink *l = link())
        l->saveBaud();
}

bool ProgramServices::isMultiDrop() const { return link() && link()->isMultiDrop(); }

bool ProgramServices::isConnected() const { return link() && link()->isConnected(); }

bool ProgramServices::portOpen() const { return m_program && m_program->comm().portOpen; }

void ProgramServices::closeCommunications() {
    if (DriveLink *l = link())
        l->closeCommunications();
}

// Only whether the read succeeded is reported. Without a link the answer is false and nothing is
// read.
bool ProgramServices::readFirmwareRegisterAt(qint32 address, const bool *cancel) {
    quint16 value = 0;
    return link() && kln2::readFirmwareRegisterAt(*link(), address, value, cancel);
}

void ProgramServices::toggleOnline() {
    if (m_commands) {
        m_commands->toggleOnline();
        return;
    }
    // Only the way offline: going online, with its questions, is the drive commands' part.
    if (!m_program || !m_program->state().commOnline)
        return;
    // The hold lives until the function returns, so it spans both the close and the status-bar
    // refresh.
    const TransferBusyHold hold(m_program->state());
    closeCommunications();
    if (m_form)
        m_form->updateStatusBar();
}

// The fallback scan needs both a link and the main form, because the dialog is parented to the
// form's host window.
void ProgramServices::scanNetwork() {
    if (m_commands)
        m_commands->scanNetwork();
    else if (link() && m_form)
        showNetworkScan(m_form->program(), &m_form->hostWindow());
}

void ProgramServices::openProjectFile(const QString &fileName) {
    if (m_form)
        m_form->project().openProjectFile(fileName);
}

bool ProgramServices::saveProjectUnderNewName() {
    return m_form != nullptr && m_form->project().saveProjectUnderNewName();
}

void ProgramServices::showCommunicationSetup() {
    if (m_commands)
        m_commands->showCommunicationSetup();
}

// The selection dialog runs the scan only when a link also exists; otherwise the base class
// answers.
bool ProgramServices::scandriveprocedure(int mode) {
    return m_selection && link() ? m_selection->scandriveprocedure(mode) : AppServices::scandriveprocedure(mode);
}

DriveIdentification ProgramServices::driveIdentification() const {
    return m_selection ? m_selection->identification() : AppServices::driveIdentification();
}

void ProgramServices::transferScanDataToTable() {
    if (m_selection)
        m_selection->transferScanDataToTable();
}

bool ProgramServices::showSelectionWindow() {
    return m_commands ? m_commands->showSelectionWindow() : AppServices::showSelectionWindow();
}

void ProgramServices::runStartupWizard() {
    if (m_form)
        m_form->runStartupWizard();
}

// Without drive commands the answer is true unless the link is multi-drop, and that includes the
// case where there is no program at all.
bool ProgramServices::chooseNetworkNode() { return m_commands ? m_commands->chooseNetworkNode() : !isMultiDrop(); }

void ProgramServices::backupDriveSettings() {
    if (m_commands)
        m_commands->backupDriveSettings();
}

}  // namespace kln2
