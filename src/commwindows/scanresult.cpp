/*
 * Shows the series and firmware of an identified drive in a small modal window. The constructor
 * registers the window both as the program-wide instance behind WinV and as the scan-result view.
 * The identification code then fills the two labels and calls ShowScanResult, which blocks in
 * exec. Closing with the button writes the inverse of "Hide Dialog" both to the stored setup
 * settings and to State().ShowScanResults.
 */
#include "commwindows/scanresult.h"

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

TWinV *g_winV = nullptr;

const QString kProgramSection = QStringLiteral("PRG");
const QString kShowScanResultsKey = QStringLiteral("L12");

}  // namespace

TWinV &WinV() {
    if (!g_winV)
        fatalProgramError(QStringLiteral("The scan result window does not exist."));
    return *g_winV;
}

bool HasWinV() { return g_winV != nullptr; }

TWinV::TWinV(QWidget *parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Scan Results"));
    setObjectName(QStringLiteral("WinV"));
    REGIST = new TReg(this);
    REGIST->setPath(kRegSetupPath);

    auto *identity = new QFrame(this);
    identity->setFrameShape(QFrame::StyledPanel);
    DTLABEL = new QLabel(identity);
    FVLABEL = new QLabel(identity);
    QFont strong = DTLABEL->font();
    strong.setBold(true);
    DTLABEL->setFont(strong);
    FVLABEL->setFont(strong);
    auto *form = new QFormLayout(identity);
    form->addRow(QStringLiteral("KLN2 Series:"), DTLABEL);
    form->addRow(QStringLiteral("Firmware Version:"), FVLABEL);

    ShowDialog = new QCheckBox(QStringLiteral("Hide Dialog"), this);
    CloseB = new QPushButton(QStringLiteral("&Close"), this);
    CloseB->setDefault(true);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(ShowDialog);
    bottom->addStretch(1);
    bottom->addWidget(CloseB);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("The following KLN2 has been found:"), this));
    layout->addWidget(identity);
    layout->addLayout(bottom);
    setMinimumWidth(320);

    connect(CloseB, &QPushButton::clicked, this, &TWinV::CloseBClick);
    g_winV = this;
    // Registered as the view without a check, so the most recently built window receives the
    // identification's texts.
    setScanResultView(this);
}

TWinV::~TWinV() {
    // Each registration is undone only while it still names this window.
    if (scanResultView() == this)
        setScanResultView(nullptr);
    if (g_winV == this)
        g_winV = nullptr;
}

void TWinV::SetFirmwareText(const QString &text) { FVLABEL->setText(text); }

void TWinV::SetSeriesText(const QString &text) { DTLABEL->setText(text); }

// Blocks until the window closes. Escape or the title-bar close rejects without storing the box.
void TWinV::ShowScanResult() { exec(); }

void TWinV::showEvent(QShowEvent *event) {
    // The window only shows while results are wanted, so its box starts unticked.
    ShowDialog->setChecked(!State().ShowScanResults);
    QDialog::showEvent(event);
}

void TWinV::CloseBClick() {
    // The box means "hide", so its negation is stored: ticked stores false and turns the window
    // off for later identifications.
    const bool show = !ShowDialog->isChecked();
    // Written to the settings before the state, so the choice also applies at the next start.
    REGIST->WriteBoolean(kProgramSection, kShowScanResultsKey, show);
    State().ShowScanResults = show;
    accept();
}

}  // namespace kln2
