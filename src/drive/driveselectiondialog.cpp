/*
 * A modal window that fills two lists from the program state's firmware and model tables, keeps
 * them on the selection in force and writes them back into that state on Accept.
 * m_previousFlashIndex and m_previousModelIndex hold the entries noted when the window was shown
 * or last followed the selection: Accept compares the lists against them, Cancel restores them,
 * and an Accept that changes them rebuilds the tables. scandriveprocedure asks the connected
 * starter for its firmware and frame rating, maps them to list entries and keeps the result in
 * m_identification. While shown, the window holds one reference on transferBusyCount, released
 * when it hides or is destroyed.
 */
#include "drive/driveselectiondialog.h"

#include "widgets/closeondeactivation.h"

#include "comm/commhost.h"
#include "comm/drivelink.h"
#include "comm/program.h"
#include "comm/driveservices.h"
#include "commwindows/busycursor.h"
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

// The messages use "\r\r" between paragraphs; kNotIdentified takes the link's failure text or
// kOffline as its %1.
const QString kFirmwareNotSupported = QStringLiteral("Firmware Version not supported by program.");
const QString kTypeNotSupported = QStringLiteral("KLN2 type not supported by program.");
const QString kModelChanged = QStringLiteral(
    "The KLN2 model has been changed, the program will now setup the software to work with the selected model."
    "\r\rProceed?");
const QString kFirmwareChanged = QStringLiteral(
    "The KLN2 firmware has been changed, the program will now setup the software to work with the selected "
    "firmware.\r\rProceed?");
const QString kNotIdentified = QStringLiteral("The KLN2 could not be identified.\r\r%1\r\rThe lists show the selection in force.");
const QString kOffline = QStringLiteral("You are currently not connected to a KLN2.");
// Built on kOffline, so the two messages open with the same sentence.
const QString kNotConnected = kOffline + QStringLiteral("\r\rWould you like to setup and establish communication with the KLN2?");

}  // namespace

// The deactivation helper is set up with onDeactivated as its callback before any widget exists,
// since every prompt below opens inside one of its scopes.
DriveSelectionDialog::DriveSelectionDialog(Program &program, QWidget *parent)
    : QDialog(parent), m_program(program), m_deactivation(new CloseOnDeactivation(*this, [this] { onDeactivated(); })) {
    setObjectName(QStringLiteral("CtrlMeth"));
    setWindowTitle(QStringLiteral("Selection"));
    setModal(true);

    firmwareBox = new QComboBox(this);
    firmwareBox->setObjectName(QStringLiteral("FLASHNO"));
    firmwareBox->setMaxVisibleItems(8);
    modelBox = new QComboBox(this);
    modelBox->setObjectName(QStringLiteral("DriveType"));
    modelBox->setMaxVisibleItems(12);
    // Styles that open the list as a popup over the box show every item and ignore the limits;
    // the list style keeps them.
    for (QComboBox *box : {firmwareBox, modelBox})
        box->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));

    modelLabel = new QLabel(this);
    modelLabel->setObjectName(QStringLiteral("ModelLabel"));
    modelLabel->setBuddy(modelBox);
    firmwareLabel = new QLabel(this);
    firmwareLabel->setObjectName(QStringLiteral("FirmwareLabel"));
    firmwareLabel->setBuddy(firmwareBox);

    identifyButton = new QPushButton(QStringLiteral("&Scan"), this);
    identifyButton->setObjectName(QStringLiteral("ScanDrive"));
    acceptButton = new QPushButton(QStringLiteral("&Accept"), this);
    acceptButton->setObjectName(QStringLiteral("CtrlOK"));
    acceptButton->setDefault(true);
    cancelButton = new QPushButton(QStringLiteral("&Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("Cancel"));
    helpButton = new QPushButton(QStringLiteral("&help"), this);
    helpButton->setObjectName(QStringLiteral("Help"));

    auto *manual = new QGroupBox(QStringLiteral("Manual Selection (Online or Offline)"), this);
    auto *manualText = new QLabel(
        QStringLiteral("Choose the KLN2 model and the firmware version of the starter you want to set up."), manual);
    manualText->setWordWrap(true);
    auto *manualGrid = new QGridLayout(manual);
    manualGrid->addWidget(manualText, 0, 0, 1, 2);
    manualGrid->addWidget(modelLabel, 1, 0);
    manualGrid->addWidget(modelBox, 1, 1);
    manualGrid->addWidget(firmwareLabel, 2, 0);
    manualGrid->addWidget(firmwareBox, 2, 1);
    manualGrid->setColumnStretch(1, 1);

    auto *automatic = new QGroupBox(QStringLiteral("Automatic Selection (Online only)"), this);
    auto *automaticText = new QLabel(
        QStringLiteral("Connect the KLN2 and press Scan: the program reads the model and the firmware version "
                       "from the starter and selects them in the lists."),
        automatic);
    automaticText->setWordWrap(true);
    auto *automaticRow = new QHBoxLayout(automatic);
    automaticRow->addWidget(automaticText, 1);
    automaticRow->addWidget(identifyButton, 0, Qt::AlignVCenter);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(helpButton);
    buttons->addStretch(1);
    buttons->addWidget(acceptButton);
    buttons->addWidget(cancelButton);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(manual);
    layout->addWidget(automatic);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    setMinimumWidth(480);

    connect(acceptButton, &QPushButton::clicked, this, &DriveSelectionDialog::acceptSelection);
    connect(cancelButton, &QPushButton::clicked, this, &DriveSelectionDialog::cancel);
    connect(identifyButton, &QPushButton::clicked, this, &DriveSelectionDialog::identifyStarter);
    connect(helpButton, &QPushButton::clicked, this, &DriveSelectionDialog::showHelp);

    // Runs after every widget exists, because it fills both lists and then moves them onto the
    // selection.
    setUpWindow();
}

// A window destroyed while still counted as shown gives back its reference here, so
// transferBusyCount does not stay raised.
DriveSelectionDialog::~DriveSelectionDialog() {
    if (m_counted)
        m_program.state().transferBusyCount.deref();
}

// Empty firmware or model tables end the program, since both lists and the index arithmetic below
// need at least one entry.
void DriveSelectionDialog::setUpWindow() {
    const ProgramState &s = m_program.state();
    if (s.flashCount <= 0)
        fatalProgramError(QStringLiteral("No Firmware Version Available!"));
    if (s.inverterCount <= 0)
        fatalProgramError(QStringLiteral("No KLN2 Models Available!"));
    // The firmware list row equals the flashTable index, starting at 0 and capped at
    // kMaxFlashVersions.
    for (int i = 0; i < std::min<int>(s.flashCount, kMaxFlashVersions); ++i)
        firmwareBox->addItem(s.flashTable[size_t(i)].flashStr);
    // The model list starts at inverterTable entry 1, so row r shows table entry r + 1; with
    // inverterCount 3, rows 0..2 show entries 1..3. This is why the table index is row + 1 when
    // the selection is applied and row = model - 1 after a scan.
    for (int model = 1; model <= std::min<int>(s.inverterCount, kMaxDriveModels); ++model)
        modelBox->addItem(s.inverterTable[size_t(model)].invStrDisp);
    modelLabel->setText(QStringLiteral("KLN2 Selection"));
    firmwareLabel->setText(QStringLiteral("Firmware Version"));
    followSelection();
}

// ---------------------------------------------------------------------------------------------
// The lists and the selection

void DriveSelectionDialog::followSelection() {
    const ProgramState &s = m_program.state();
    // The stored indices are clamped into the lists; a selectedFlashIndex of 9 with five entries
    // shows row 4. With an empty list the upper bound is max(0, -1) = 0, so the clamp still has a
    // valid range.
    const int flash = std::clamp(s.selectedFlashIndex, 0, std::max(0, firmwareBox->count() - 1));
    const int model = std::clamp(s.selectedInverterIndex, 0, std::max(0, modelBox->count() - 1));
    firmwareBox->setCurrentIndex(flash);
    modelBox->setCurrentIndex(model);
    // These become the entries Accept compares against and Cancel goes back to.
    m_previousFlashIndex = quint16(flash);
    m_previousModelIndex = quint16(model);
}

// Applies the lists' rows without asking; acceptSelection asks first, and other callers own that
// choice.
void DriveSelectionDialog::updateControlTableAndDefaultSettings() {
    ProgramState &s = m_program.state();
    // A list with no current entry reports -1, which is treated as row 0 so the table lookups stay
    // in range.
    const int model = std::max(0, modelBox->currentIndex());
    const int flash = std::max(0, firmwareBox->currentIndex());
    s.selectedInverterIndex = model;
    // When neither row moved, only the firmware index and its number are refreshed and the tables
    // are left as they are; any change goes through selectFirmwareAndModel, which is passed the
    // model's table index (row + 1).
    if (model == m_previousModelIndex && flash == m_previousFlashIndex) {
        s.selectedFlashIndex = flash;
        s.selectedFlashNumber = quint16(s.flashTable[size_t(flash)].flashNum);
    } else {
        selectFirmwareAndModel(flash, model + 1);
    }
    // The applied rows become the new baseline, so a second call with unchanged lists takes the
    // no-rebuild branch.
    m_previousFlashIndex = quint16(flash);
    m_previousModelIndex = quint16(model);
}

void DriveSelectionDialog::transferScanDataToTable() {
    // The selection in force stays as it is: the lists only show what was found, until the
    // window is next shown with the selection again.
    followSelection();
    // Each identified index moves its list only when it lies inside the list; otherwise that list
    // stays on the selection that followSelection just set.
    if (m_identification.flashIndex < firmwareBox->count())
        firmwareBox->setCurrentIndex(m_identification.flashIndex);
    if (m_identification.modelIndex < modelBox->count())
        modelBox->setCurrentIndex(m_identification.modelIndex);
}

// Linear search over the same capped range the firmware list was filled from, so a found index is
// always a valid list row.
int DriveSelectionDialog::flashIndexOf(int firmware) const {
    const ProgramState &s = m_program.state();
    for (int i = 0; i < std::min<int>(s.flashCount, kMaxFlashVersions); ++i)
        if (s.flashTable[size_t(i)].flashNum == firmware)
            return i;
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Identification

void DriveSelectionDialog::setIdentificationButtonsEnabled(bool enabled) {
    // Only the three action buttons are toggled; Help stays usable while a scan runs.
    acceptButton->setEnabled(enabled);
    cancelButton->setEnabled(enabled);
    identifyButton->setEnabled(enabled);
}

// Every exit restores the buttons: through refuse on failure, or at the end on success.
bool DriveSelectionDialog::scandriveprocedure(int mode) {
    ProgramState &s = m_program.state();
    DriveIdentification &found = m_identification;
    const CloseOnDeactivation::OwnWindowScope own(*m_deactivation);
    // A silent starter keeps the window waiting for seconds.
    const BusyCursor busy(windowsWaitingWith(this));

    // The previous result is cleared before the request, so a starter that does not answer leaves
    // firmware and frameRating at -1 rather than an older scan's values.
    setIdentificationButtonsEnabled(false);
    found.firmware = -1;
    found.frameRating = -1;
    found.controlMode = 0;

    // A failed Scan leaves nothing in the lists for Accept to apply: neither an earlier scan's
    // starter nor a firmware this one reported before it was refused. Its reason is said with the
    // lists already back on the selection; the other callers say it in their own words.
    const auto refuse = [&](const QString &reason) {
        if (mode == 0)
            showSelectionInForce();
        if (!reason.isEmpty())
            showMessage(PromptKind::Warning, reason);
        setIdentificationButtonsEnabled(true);
        return false;
    };

    // These stay -1 unless scanDrive sets them, and the check below then treats the starter as
    // silent.
    int firmware = -1;
    int frameRating = -1;
    QString linkFailure;
    // Read before the scan, so the message reflects whether a link was up when the request went
    // out.
    const bool wasOnline = s.commOnline;
    kln2::scanDrive(m_program.link(), firmware, frameRating, &linkFailure);
    found.firmware = firmware;
    found.frameRating = frameRating;
    if (firmware < 0 || frameRating < 0) {
        // A missing value of either kind counts as no answer. Mode 1, or a failure with no text,
        // refuses without a message; otherwise the text is the link's failure when online, or the
        // offline sentence when not.
        if (mode != 0 || linkFailure.isEmpty())
            return refuse(QString());
        // Without a link the request could not even go out; that is the reason to give.
        return refuse(kNotIdentified.arg(wasOnline ? linkFailure : kOffline));
    }

    // The first lookup places a known firmware in the list or the identification, and lets its
    // table entry switch off the standard software before that option is tested below; the switch
    // stays in program state after the scan.
    int flash = flashIndexOf(firmware);
    if (flash >= 0) {
        if (mode == 0)
            firmwareBox->setCurrentIndex(flash);
        found.flashIndex = quint16(flash);
        // A 1500 V unit has firmware of its own that the standard software cannot stand in for.
        if (s.flashTable[size_t(flash)].boolUnit1500V)
            s.standardSoftwareOption = false;
    }
    // Under the standard software the starter's own number is replaced by 0 and entry 0 is used,
    // so even a firmware missing from the table is accepted; a starter reporting an unlisted
    // number still gets flash 0 here.
    if (s.standardSoftwareOption) {
        found.firmware = 0;
        flash = 0;
        if (mode == 0)
            firmwareBox->setCurrentIndex(0);
        found.flashIndex = 0;
    } else {
        // The lookup is repeated because the firmware entry is only final once the standard
        // software question is settled; flash stays -1 only on this path, for a number not in the
        // table.
        flash = flashIndexOf(firmware);
        if (flash >= 0) {
            if (mode == 0)
                firmwareBox->setCurrentIndex(flash);
            else
                found.flashIndex = quint16(flash);
        }
    }
    if (flash < 0)
        return refuse(kFirmwareNotSupported);

    // modelIndexOf returns a model table index, and 0 means the frame rating matches no model.
    const int model = modelIndexOf(frameRating, 0);
    if (model == 0)
        return refuse(kTypeNotSupported);
    // The table index is turned into a list row; model 3 becomes row 2.
    if (mode == 0)
        modelBox->setCurrentIndex(model - 1);
    else
        found.modelIndex = quint16(model - 1);

    // The success path re-enables the same three buttons that refuse would have restored.
    setIdentificationButtonsEnabled(true);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Buttons

void DriveSelectionDialog::acceptSelection() {
    // Set before the question, so a No leaves the window open but no longer counted as cancelled.
    m_cancelled = false;
    // Under the standard software the firmware list was moved to entry 0 after its entry was
    // noted, so a noted nonzero entry makes this comparison report a change and the question is
    // asked.
    const bool flashChanged = firmwareBox->currentIndex() != m_previousFlashIndex;
    const bool modelChanged = modelBox->currentIndex() != m_previousModelIndex;
    if (flashChanged || modelChanged) {
        PromptButton answer;
        {
            const CloseOnDeactivation::OwnWindowScope own(*m_deactivation);
            // The firmware question is chosen when both changed; the scope is held only while the
            // prompt is up.
            answer = ask(PromptKind::Warning, flashChanged ? kFirmwareChanged : kModelChanged, pbYes | pbNo);
        }
        // Any answer other than Yes keeps the window open with the lists as the user left them.
        if (answer != pbYes)
            return;
    }
    // The selection is written before the dialog closes, so the caller sees it once exec returns
    // Accepted.
    updateControlTableAndDefaultSettings();
    accept();
}

void DriveSelectionDialog::cancel() {
    ProgramState &s = m_program.state();
    // Both lists and the stored indices go back to the noted entries, undoing any change made by a
    // Scan or by hand.
    m_cancelled = true;
    firmwareBox->setCurrentIndex(m_previousFlashIndex);
    modelBox->setCurrentIndex(m_previousModelIndex);
    s.selectedFlashIndex = m_previousFlashIndex;
    s.selectedInverterIndex = m_previousModelIndex;
    QDialog::reject();
}

void DriveSelectionDialog::reject() { cancel(); }

void DriveSelectionDialog::identifyStarter() {
    const CloseOnDeactivation::OwnWindowScope own(*m_deactivation);
    // When offline the user is asked first; a Yes runs the communication setup, if one was
    // installed, and the scan still runs whether or not a link came up, reporting its own failure.
    if (!m_program.state().commOnline) {
        if (ask(PromptKind::Confirmation, kNotConnected, pbYes | pbNo) != pbYes)
            return;
        if (m_communicationSetup)
            m_communicationSetup();
    }
    // All six controls are disabled, including Help and both lists, because this wider set is more
    // than scandriveprocedure toggles itself.
    for (QWidget *w : {static_cast<QWidget *>(acceptButton), static_cast<QWidget *>(cancelButton),
                       static_cast<QWidget *>(identifyButton), static_cast<QWidget *>(helpButton),
                       static_cast<QWidget *>(firmwareBox), static_cast<QWidget *>(modelBox)})
        w->setEnabled(false);
    scandriveprocedure(0);
    // The controls come back whatever the scan returned; its failures were already reported inside
    // it.
    helpButton->setEnabled(true);
    acceptButton->setEnabled(true);
    cancelButton->setEnabled(true);
    identifyButton->setEnabled(true);
    modelBox->setEnabled(true);
    // Read after the scan, which may have switched off the standard software for a 1500 V unit and
    // so made the firmware list choosable again.
    firmwareBox->setEnabled(!m_program.state().standardSoftwareOption);
}

void DriveSelectionDialog::showHelp() {
    const CloseOnDeactivation::OwnWindowScope own(*m_deactivation);
    commHost().getHelp(QStringLiteral("Selecting_Device_Type"));
}

// ---------------------------------------------------------------------------------------------
// Show, close, activation

void DriveSelectionDialog::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // Shows the window system makes on its own, such as restoring from minimised, are skipped, so
    // the lists are not reset under the user.
    if (event->spontaneous())
        return;
    prepareToShow();
}

void DriveSelectionDialog::prepareToShow() {
    // m_counted keeps each showing to one reference, which hideEvent or the destructor gives back.
    if (!m_counted) {
        m_program.state().transferBusyCount.ref();
        m_counted = true;
    }
    // Stays true until Accept, so any other way out reads as cancelled.
    m_cancelled = true;
    // followSelection notes the entries in force first; only then may showSelectionInForce move
    // the firmware list to "Standard", so Accept sees that as a change.
    followSelection();
    showSelectionInForce();
    firmwareBox->setEnabled(!m_program.state().standardSoftwareOption);
}

void DriveSelectionDialog::showSelectionInForce() {
    // The lists go back to the noted entries without renoting them, unlike followSelection.
    firmwareBox->setCurrentIndex(m_previousFlashIndex);
    modelBox->setCurrentIndex(m_previousModelIndex);
    // Under the standard software the firmware is not the user's choice: the list goes to the
    // "Standard" entry after the entry in force was noted, so Accept sees the change and asks.
    if (m_program.state().standardSoftwareOption)
        firmwareBox->setCurrentIndex(0);
}

void DriveSelectionDialog::hideEvent(QHideEvent *event) {
    QDialog::hideEvent(event);
    // As with showEvent, only hides made by the program release the reference.
    if (!event->spontaneous())
        cleanUpOnClose();
}

void DriveSelectionDialog::cleanUpOnClose() {
    if (m_counted) {
        m_program.state().transferBusyCount.deref();
        m_counted = false;
    }
}

// done() bypasses reject() and cancel(), so neither the lists nor the stored indices are restored,
// and selectionCancelled stays true from prepareToShow.
void DriveSelectionDialog::onDeactivated() {
    // Another window of the program took over: the window closes as it is, nothing restored.
    QDialog::done(QDialog::Rejected);
}

}  // namespace kln2
