#include "app/programservices.h"

#include "app/drivecommands.h"
#include "app/projectcommands.h"
#include "app/tctrlmeth.h"
#include "app/tmainform.h"
#include "app/transferbusyhold.h"
#include "comm/commstate.h"
#include "comm/driveservices.h"
#include "comm/drivelink.h"
#include "commwindows/netscan.h"
#include "drivemodel/programstate.h"

namespace kln2 {

void ProgramServices::Load_Baud() {
    if (m_link)
        m_link->Load_Baud();
}

void ProgramServices::Save_Baud() {
    if (m_link)
        m_link->Save_Baud();
}

bool ProgramServices::IsMultiDrop() const { return m_link && m_link->IsMultiDrop(); }

bool ProgramServices::IsConnected() const { return m_link && m_link->IsConnected(); }

bool ProgramServices::PortOpen() const { return CommStateData().PortOpen; }

void ProgramServices::Close_Communications() {
    if (m_link)
        m_link->Close_Communications();
}

bool ProgramServices::ReadFirmwareRegisterAt(qint32 address, const bool *cancel) {
    quint16 value = 0;
    return m_link && kln2::ReadFirmwareRegisterAt(*m_link, address, value, cancel);
}

void ProgramServices::OLNClick() {
    if (m_commands) {
        m_commands->OLNClick();
        return;
    }
    // Only the way offline: going online, with its questions, is the drive commands' part.
    if (!State().CommOnline)
        return;
    const TransferBusyHold hold;
    Close_Communications();
    if (m_form)
        m_form->UpdateStatusBar();
}

void ProgramServices::ScanNetworkClick() {
    if (m_commands)
        m_commands->ScanNetworkClick();
    else if (m_link)
        ShowNetworkScan(*m_link, m_form);
}

void ProgramServices::OpenProjectFile(const QString &fileName) {
    if (m_form)
        m_form->Project().OpenProjectFile(fileName);
}

bool ProgramServices::SaveDriveFile1Click() {
    return m_form != nullptr && m_form->Project().SaveDriveFile1Click();
}

void ProgramServices::SerialSetup1Click() {
    if (m_commands)
        m_commands->SerialSetup1Click();
}

bool ProgramServices::scandriveprocedure(int mode) {
    return m_selection && m_link ? m_selection->scandriveprocedure(mode) : AppServices::scandriveprocedure(mode);
}

DriveIdentification ProgramServices::driveIdentification() const {
    return m_selection ? m_selection->identification() : AppServices::driveIdentification();
}

void ProgramServices::Transfer_ScanData_to_Table() {
    if (m_selection)
        m_selection->Transfer_ScanData_to_Table();
}

bool ProgramServices::ShowSelectionWindow() {
    return m_commands ? m_commands->ShowSelectionWindow() : AppServices::ShowSelectionWindow();
}

void ProgramServices::QuickClick() {
    if (m_form)
        m_form->QuickClick();
}

bool ProgramServices::ChooseNetworkNode() { return m_commands ? m_commands->ChooseNetworkNode() : !IsMultiDrop(); }

void ProgramServices::BackupDriveSettings() {
    if (m_commands)
        m_commands->BackupDriveSettings();
}

}  // namespace kln2
