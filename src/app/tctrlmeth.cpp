/*
 * Lets the user pick the KLN2 model and firmware version, by hand from two lists or by scanning a
 * connected starter, and writes the choice into the shared program state on Accept. FormCreate
 * fills the lists once from the state's firmware and model tables. Each showing then calls
 * FollowSelection, which puts the state's selection into the lists and notes it as the previous
 * pair that Accept compares against and Cancel restores. A scan runs scandriveprocedure, which
 * either moves the lists (mode 0) or only records its finding in m_identification for
 * Transfer_ScanData_to_Table. While shown, the dialog holds one reference on TransferBusyCount,
 * released on hide or destruction.
 */
#include "app/tctrlmeth.h"

#include "app/closeondeactivation.h"

#include "comm/commhost.h"
#include "comm/drivelink.h"
#include "comm/driveservices.h"
#include "drivemodel/drivemodels.h"
#include "drivemodel/driveselection.h"
#include "drivemodel/programstate.h"
#include "drivemodel/tablebuilder.h"
#include "platform/fatal.h"
#include "platform/promptservice.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace kln2 {

namespace {

const QString kFirmwareNotSupported = QStringLiteral("Firmware Version not supported by program.");
const QString kTypeNotSupported = QStringLiteral("KLN2 type not supported by program.");
const QString kModelChanged = QStringLiteral(
    "The KLN2 model has been changed, the program will now setup the software to work with the selected model."
    "\r\rProceed?");
const QString kFirmwareChanged = QStringLiteral(
    "The KLN2 firmware has been changed, the program will now setup the software to work with the selected "
    "firmware.\r\rProceed?");
const QString kNotConnected = QStringLiteral(
    "You are currently not connected to a KLN2.\r\rWould you like to setup and establish communication with the KLN2?");

}  // namespace

// m_deactivation runs FormDeactivate when another window of the program takes over; that path ends
// the dialog with done() and so skips the restore in CANCELClick.
TCtrlMeth::TCtrlMeth(DriveLink &link, QWidget *parent)
    : QDialog(parent), m_link(link), m_deactivation(new CloseOnDeactivation(*this, [this] { FormDeactivate(); })) {
    setObjectName(QStringLiteral("CtrlMeth"));
    setWindowTitle(QStringLiteral("Selection"));
    setModal(true);

    FLASHNO = new QComboBox(this);
    FLASHNO->setObjectName(QStringLiteral("FLASHNO"));
    // The firmware list shows 8 rows before it scrolls and the model list 12.
    FLASHNO->setMaxVisibleItems(8);
    DriveType = new QComboBox(this);
    DriveType->setObjectName(QStringLiteral("DriveType"));
    DriveType->setMaxVisibleItems(12);
    // Styles that open the list as a popup over the box show every item and ignore the limits;
    // the list style keeps them.
    for (QComboBox *box : {FLASHNO, DriveType})
        box->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));

    ModelLabel = new QLabel(this);
    ModelLabel->setObjectName(QStringLiteral("ModelLabel"));
    ModelLabel->setBuddy(DriveType);
    FirmwareLabel = new QLabel(this);
    FirmwareLabel->setObjectName(QStringLiteral("FirmwareLabel"));
    FirmwareLabel->setBuddy(FLASHNO);

    ScanDrive = new QPushButton(QStringLiteral("&Scan"), this);
    ScanDrive->setObjectName(QStringLiteral("ScanDrive"));
    CtrlOK = new QPushButton(QStringLiteral("&Accept"), this);
    CtrlOK->setObjectName(QStringLiteral("CtrlOK"));
    CtrlOK->setDefault(true);
    Cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    Cancel->setObjectName(QStringLiteral("Cancel"));
    Help = new QPushButton(QStringLiteral("&help"), this);
    Help->setObjectName(QStringLiteral("Help"));

    auto *manual = new QGroupBox(QStringLiteral("Manual Selection (Online or Offline)"), this);
    auto *manualText = new QLabel(
        QStringLiteral("Choose the KLN2 model and the firmware version of the starter you want to set up."), manual);
    manualText->setWordWrap(true);
    auto *manualGrid = new QGridLayout(manual);
    manualGrid->addWidget(manualText, 0, 0, 1, 2);
    manualGrid->addWidget(ModelLabel, 1, 0);
    manualGrid->addWidget(DriveType, 1, 1);
    manualGrid->addWidget(FirmwareLabel, 2, 0);
    manualGrid->addWidget(FLASHNO, 2, 1);
    manualGrid->setColumnStretch(1, 1);

    auto *automatic = new QGroupBox(QStringLiteral("Automatic Selection (Online only)"), this);
    auto *automaticText = new QLabel(
        QStringLiteral("Connect the KLN2 and press Scan: the program reads the model and the firmware version "
                       "from the starter and selects them in the lists."),
        automatic);
    automaticText->setWordWrap(true);
    auto *automaticRow = new QHBoxLayout(automatic);
    automaticRow->addWidget(automaticText, 1);
    automaticRow->addWidget(ScanDrive, 0, Qt::AlignVCenter);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Help);
    buttons->addStretch(1);
    buttons->addWidget(CtrlOK);
    buttons->addWidget(Cancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(manual);
    layout->addWidget(automatic);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    setMinimumWidth(480);

    connect(CtrlOK, &QPushButton::clicked, this, &TCtrlMeth::CTRLOKClick);
    connect(Cancel, &QPushButton::clicked, this, &TCtrlMeth::CANCELClick);
    connect(ScanDrive, &QPushButton::clicked, this, &TCtrlMeth::SCANDRIVEClick);
    connect(Help, &QPushButton::clicked, this, &TCtrlMeth::HELPClick);

    // Must come last: FormCreate fills the lists and calls FollowSelection, which needs both combo
    // boxes to exist.
    FormCreate();
}

// Releases the reference FormShow took if the dialog is destroyed without a non-spontaneous hide
// first; m_counted keeps it from being released twice.
TCtrlMeth::~TCtrlMeth() {
    if (m_counted)
        State().TransferBusyCount.deref();
}

void TCtrlMeth::FormCreate() {
    const ProgramState &s = State();
    if (s.FlashCount <= 0)
        fatalProgramError(QStringLiteral("No Firmware Version Available!"));
    if (s.InverterCount <= 0)
        fatalProgramError(QStringLiteral("No KLN2 Models Available!"));
    // Firmware entries are 0-based, so list position i is FlashTable[i]; both lists are capped at
    // the fixed table sizes.
    for (int i = 0; i < std::min<int>(s.FlashCount, kMaxFlashVersions); ++i)
        FLASHNO->addItem(s.FlashTable[size_t(i)].FlashStr);
    // Model entries start at 1: with InverterCount 5 the list holds InverterTable[1..5] at
    // positions 0..4, so list position p stands for model p + 1 everywhere below.
    for (int model = 1; model <= std::min<int>(s.InverterCount, kMaxDriveModels); ++model)
        DriveType->addItem(s.InverterTable[size_t(model)].InvStrDisp);
    ModelLabel->setText(QStringLiteral("KLN2 Selection"));
    FirmwareLabel->setText(QStringLiteral("Firmware Version"));
    FollowSelection();
}

// ---------------------------------------------------------------------------------------------
// The lists and the selection

void TCtrlMeth::FollowSelection() {
    const ProgramState &s = State();
    // The stored selection is forced into the list's range: SelectedFlashIndex 7 with 5 entries
    // becomes 4, and an empty list makes the upper bound max(0, -1) = 0.
    const int flash = std::clamp(s.SelectedFlashIndex, 0, std::max(0, FLASHNO->count() - 1));
    const int model = std::clamp(s.SelectedInverterIndex, 0, std::max(0, DriveType->count() - 1));
    FLASHNO->setCurrentIndex(flash);
    DriveType->setCurrentIndex(model);
    // The noted pair is what CTRLOKClick compares the lists with and what CANCELClick restores.
    m_previousFlashIndex = quint16(flash);
    m_previousModelIndex = quint16(model);
}

void TCtrlMeth::Update_Control_Table_and_Default_settings() {
    ProgramState &s = State();
    // currentIndex is -1 on an empty list, which max turns into 0. SelectedInverterIndex keeps the
    // list position, the same scale FollowSelection reads back.
    const int model = std::max(0, DriveType->currentIndex());
    const int flash = std::max(0, FLASHNO->currentIndex());
    s.SelectedInverterIndex = model;
    // An unchanged pair only refreshes the firmware index and its number from the table. Any
    // change goes through SelectFirmwareAndModel with the 1-based model, so list position 3 is
    // passed as model 4.
    if (model == m_previousModelIndex && flash == m_previousFlashIndex) {
        s.SelectedFlashIndex = flash;
        s.SelectedFlashNumber = quint16(s.FlashTable[size_t(flash)].FlashNum);
    } else {
        SelectFirmwareAndModel(flash, model + 1);
    }
    // Noting the accepted pair makes a later Cancel restore this choice, not the one before it.
    m_previousFlashIndex = quint16(flash);
    m_previousModelIndex = quint16(model);
}

void TCtrlMeth::Transfer_ScanData_to_Table() {
    // The selection in force stays as it is: the lists only show what was found, until the
    // window is next shown with the selection again.
    FollowSelection();
    // Scan positions are applied only where they fit the current list; a position out of range
    // leaves that list at the selection in force.
    if (m_identification.flashIndex < FLASHNO->count())
        FLASHNO->setCurrentIndex(m_identification.flashIndex);
    if (m_identification.modelIndex < DriveType->count())
        DriveType->setCurrentIndex(m_identification.modelIndex);
}

// Returns the first list position whose firmware number equals firmware, or -1 when none does;
// only the entries FormCreate listed are searched.
int TCtrlMeth::flashIndexOf(int firmware) {
    const ProgramState &s = State();
    for (int i = 0; i < std::min<int>(s.FlashCount, kMaxFlashVersions); ++i)
        if (s.FlashTable[size_t(i)].FlashNum == firmware)
            return i;
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Identification

void TCtrlMeth::setIdentificationButtonsEnabled(bool enabled) {
    CtrlOK->setEnabled(enabled);
    Cancel->setEnabled(enabled);
    ScanDrive->setEnabled(enabled);
}

// Mode 0 moves the lists to what was found; any other mode leaves them and records the positions
// in m_identification. Returns true only when both firmware and model were matched, and every
// return re-enables the three buttons.
bool TCtrlMeth::scandriveprocedure(int Mode) {
    ProgramState &s = State();
    DriveIdentification &found = m_identification;
    const CloseOnDeactivation::OwnWindowScope own(*m_deactivation);

    setIdentificationButtonsEnabled(false);
    // Firmware, frame rating and control mode of an earlier scan are cleared before scanning.
    found.firmware = -1;
    found.frameRating = -1;
    found.controlMode = 0;

    int firmware = -1;
    int frameRating = -1;
    kln2::ScanDrive(m_link, firmware, frameRating);
    found.firmware = firmware;
    found.frameRating = frameRating;
    // A negative firmware or frame rating means the scan got no usable answer; nothing is selected
    // and no message is shown here.
    if (firmware < 0 || frameRating < 0) {
        setIdentificationButtonsEnabled(true);
        return false;
    }

    int flash = flashIndexOf(firmware);
    if (flash >= 0) {
        if (Mode == 0)
            FLASHNO->setCurrentIndex(flash);
        found.flashIndex = quint16(flash);
        // A 1500 V unit has firmware of its own that the standard software cannot stand in for.
        if (s.FlashTable[size_t(flash)].boolUnit1500V)
            s.StandardSoftwareOption = false;
    }
    // With the standard software option on, the firmware found is replaced by list entry 0 and
    // reported as firmware 0. The block above may just have switched the option off for a 1500 V
    // unit.
    if (s.StandardSoftwareOption) {
        found.firmware = 0;
        flash = 0;
        if (Mode == 0)
            FLASHNO->setCurrentIndex(0);
        found.flashIndex = 0;
    } else {
        // The same lookup as above, repeated so flash holds the match in this branch too.
        flash = flashIndexOf(firmware);
        if (flash >= 0) {
            if (Mode == 0)
                FLASHNO->setCurrentIndex(flash);
            else
                found.flashIndex = quint16(flash);
        }
    }
    // flash is negative only when the firmware number is in no list entry and the standard option
    // is off.
    if (flash < 0) {
        showMessage(PromptKind::Warning, kFirmwareNotSupported);
        setIdentificationButtonsEnabled(true);
        return false;
    }

    // ModelIndexOf returns a 1-based model, or 0 for no match, so the list position is model - 1.
    const int model = ModelIndexOf(frameRating, 0);
    if (model == 0) {
        showMessage(PromptKind::Warning, kTypeNotSupported);
        setIdentificationButtonsEnabled(true);
        return false;
    }
    if (Mode == 0)
        DriveType->setCurrentIndex(model - 1);
    else
        found.modelIndex = quint16(model - 1);

    setIdentificationButtonsEnabled(true);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Buttons

void TCtrlMeth::CTRLOKClick() {
    m_cancelled = false;
    // Compared with the pair noted at showing, which differs from the list when FormShow moved the
    // firmware list for the standard software.
    const bool flashChanged = FLASHNO->currentIndex() != m_previousFlashIndex;
    const bool modelChanged = DriveType->currentIndex() != m_previousModelIndex;
    if (flashChanged || modelChanged) {
        PromptButton answer;
        {
            const CloseOnDeactivation::OwnWindowScope own(*m_deactivation);
            // When both changed, the firmware message is the one shown. Any answer but Yes leaves
            // the dialog open with nothing stored.
            answer = ask(PromptKind::Warning, flashChanged ? kFirmwareChanged : kModelChanged, pbYes | pbNo);
        }
        if (answer != pbYes)
            return;
    }
    // The state is written before accept(), so whatever acts on the dialog's result sees the new
    // selection.
    Update_Control_Table_and_Default_settings();
    accept();
}

void TCtrlMeth::CANCELClick() {
    ProgramState &s = State();
    m_cancelled = true;
    // Lists and state go back to the pair noted at showing or at the last Accept. QDialog::reject
    // is called directly because reject() itself leads here.
    FLASHNO->setCurrentIndex(m_previousFlashIndex);
    DriveType->setCurrentIndex(m_previousModelIndex);
    s.SelectedFlashIndex = m_previousFlashIndex;
    s.SelectedInverterIndex = m_previousModelIndex;
    QDialog::reject();
}

// Esc and the window's close button arrive here, so they restore the selection like the Cancel
// button.
void TCtrlMeth::reject() { CANCELClick(); }

void TCtrlMeth::SCANDRIVEClick() {
    const CloseOnDeactivation::OwnWindowScope own(*m_deactivation);
    // When offline, the user is asked first. Declining ends the click; accepting runs the
    // communication setup callback if one was set, and the scan follows either way.
    if (!State().CommOnline) {
        if (ask(PromptKind::Confirmation, kNotConnected, pbYes | pbNo) != pbYes)
            return;
        if (m_communicationSetup)
            m_communicationSetup();
    }
    // Every control is disabled during the scan, so the lists cannot be changed while the finding
    // is written into them.
    for (QWidget *w : {static_cast<QWidget *>(CtrlOK), static_cast<QWidget *>(Cancel),
                       static_cast<QWidget *>(ScanDrive), static_cast<QWidget *>(Help),
                       static_cast<QWidget *>(FLASHNO), static_cast<QWidget *>(DriveType)})
        w->setEnabled(false);
    scandriveprocedure(0);
    Help->setEnabled(true);
    CtrlOK->setEnabled(true);
    Cancel->setEnabled(true);
    ScanDrive->setEnabled(true);
    DriveType->setEnabled(true);
    // The firmware list stays disabled while the standard software option is on; the scan may have
    // switched the option off for a 1500 V unit.
    FLASHNO->setEnabled(!State().StandardSoftwareOption);
}

void TCtrlMeth::HELPClick() {
    const CloseOnDeactivation::OwnWindowScope own(*m_deactivation);
    commHost().GetHelp(QStringLiteral("Selecting_Device_Type"));
}

// ---------------------------------------------------------------------------------------------
// Show, close, activation

void TCtrlMeth::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, such as restoring a minimised window; only a
    // show by the program resets the lists.
    if (event->spontaneous())
        return;
    FormShow();
}

void TCtrlMeth::FormShow() {
    // m_counted keeps it to one reference per showing, however many shows arrive before the hide.
    if (!m_counted) {
        State().TransferBusyCount.ref();
        m_counted = true;
    }
    // Set until CTRLOKClick clears it, so every close other than Accept leaves it true.
    m_cancelled = true;
    FollowSelection();
    // Under the standard software the firmware is not the user's choice: the list goes to the
    // "Standard" entry after the entry in force was noted, so Accept sees the change and asks.
    if (State().StandardSoftwareOption) {
        FLASHNO->setEnabled(false);
        FLASHNO->setCurrentIndex(0);
    } else {
        FLASHNO->setEnabled(true);
    }
}

void TCtrlMeth::hideEvent(QHideEvent *event) {
    QDialog::hideEvent(event);
    // Only a hide by the program releases the reference; minimising does not.
    if (!event->spontaneous())
        FormClose();
}

void TCtrlMeth::FormClose() {
    if (m_counted) {
        State().TransferBusyCount.deref();
        m_counted = false;
    }
}

// Calls done() and not reject(), so CANCELClick does not run and m_cancelled keeps the value
// FormShow gave it.
void TCtrlMeth::FormDeactivate() {
    // Another window of the program took over: the window closes as it is, nothing restored.
    QDialog::done(QDialog::Rejected);
}

}  // namespace kln2
