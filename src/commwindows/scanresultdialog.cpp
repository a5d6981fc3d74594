/*
 * Shows the series and firmware of an identified drive in a small modal window tied to one
 * Program. The constructor registers the dialog as the instance scanResultDialog returns and as
 * the scan-result view. The identification code fills the labels through the view methods and then
 * calls showScanResult, which waits in exec. The Close button stores the inverse of the "Hide
 * Dialog" box in the setup settings and in the program state's showScanResults, which governs
 * later identifications.
 */
#include "commwindows/scanresultdialog.h"

#include "comm/program.h"
#include "drivemodel/programstate.h"
#include "platform/fatal.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kln2 {

namespace {

// Every constructor overwrites it, so the newest dialog wins.
ScanResultDialog *g_winV = nullptr;

const QString kProgramSection = QStringLiteral("PRG");
const QString kShowScanResultsKey = QStringLiteral("L12");

}  // namespace

ScanResultDialog &scanResultDialog() {
    if (!g_winV)
        fatalProgramError(QStringLiteral("The scan result window does not exist."));
    return *g_winV;
}

bool hasScanResultDialog() { return g_winV != nullptr; }

ScanResultDialog::ScanResultDialog(Program &program, QWidget *parent) : QDialog(parent), m_program(program) {
    setWindowTitle(QStringLiteral("Scan Results"));
    setObjectName(QStringLiteral("WinV"));
    settings = new SettingsSection(this);
    settings->setPath(kRegSetupPath);

    auto *identity = new QFrame(this);
    identity->setFrameShape(QFrame::StyledPanel);
    seriesLabel = new QLabel(identity);
    firmwareLabel = new QLabel(identity);
    QFont strong = seriesLabel->font();
    strong.setBold(true);
    seriesLabel->setFont(strong);
    firmwareLabel->setFont(strong);
    auto *form = new QFormLayout(identity);
    form->addRow(QStringLiteral("KLN2 Series:"), seriesLabel);
    form->addRow(QStringLiteral("Firmware Version:"), firmwareLabel);

    showDialog = new QCheckBox(QStringLiteral("Hide Dialog"), this);
    closeButton = new QPushButton(QStringLiteral("&Close"), this);
    closeButton->setDefault(true);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(showDialog);
    bottom->addStretch(1);
    bottom->addWidget(closeButton);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("The following KLN2 has been found:"), this));
    layout->addWidget(identity);
    layout->addLayout(bottom);
    setMinimumWidth(320);

    connect(closeButton, &QPushButton::clicked, this, &ScanResultDialog::storeChoiceAndClose);
    g_winV = this;
    // Installed as the view unconditionally, so later identifications report to the dialog built
    // last.
    setScanResultView(this);
}

ScanResultDialog::~ScanResultDialog() {
    // Each of the two registrations is removed only while it still points at this dialog.
    if (scanResultView() == this)
        setScanResultView(nullptr);
    if (g_winV == this)
        g_winV = nullptr;
}

void ScanResultDialog::setFirmwareText(const QString &text) { firmwareLabel->setText(text); }

void ScanResultDialog::setSeriesText(const QString &text) { seriesLabel->setText(text); }

// Runs modally until closing. Escape or the window's close rejects and leaves the stored choice
// alone.
void ScanResultDialog::showScanResult() { exec(); }

void ScanResultDialog::showEvent(QShowEvent *event) {
    // The window only shows while results are wanted, so its box starts unticked.
    showDialog->setChecked(!m_program.state().showScanResults);
    QDialog::showEvent(event);
}

void ScanResultDialog::storeChoiceAndClose() {
    // The box is worded as "hide", so show is its negation: an unticked box keeps the window
    // coming back.
    const bool show = !showDialog->isChecked();
    // Persisted under the setup path before the in-memory flag changes, so the choice survives a
    // restart.
    settings->writeBoolean(kProgramSection, kShowScanResultsKey, show);
    m_program.state().showScanResults = show;
    accept();
}

}  // namespace kln2
