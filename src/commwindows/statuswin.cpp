/*
 * Implements the "Data Transfer" dialog, which shows a transfer's progress as a centered label, a
 * bar scaled to 0–100 and an Abort button. The constructor takes the StatusWin global and the
 * transfer-progress slot only when each is still empty, and the destructor releases only what
 * still points at it. Abort, Esc and the close box all set CommStateData().TransferAborted. Only a
 * close of the visible window also beeps and shows a confirmation.
 */
#include "commwindows/statuswin.h"

#include "comm/commstate.h"
#include "platform/promptservice.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace kln2 {

TStatusWin *StatusWin = nullptr;

TStatusWin::TStatusWin(QWidget *parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Data Transfer"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // A transfer processes events while it waits for the drive; a click on the main window
    // must not start a second command in the middle of it.
    setWindowModality(Qt::ApplicationModal);

    Transfer_Label = new QLabel(this);
    Transfer_Label->setAlignment(Qt::AlignCenter);
    Transfer_Label->setMinimumWidth(300);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);

    Cancel = new QPushButton(QStringLiteral("&Abort"), this);
    Cancel->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Cancel);
    buttons->addStretch();

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Transfer_Label);
    layout->addWidget(ProgressBar1);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(Cancel, &QPushButton::clicked, this, &TStatusWin::CancelClick);

    // A second instance leaves the first one registered, and the destructor's matching checks mean
    // destroying the second never unhooks the first.
    if (!StatusWin)
        StatusWin = this;
    if (!transferProgress())
        setTransferProgress(this);
}

TStatusWin::~TStatusWin() {
    if (transferProgress() == this)
        setTransferProgress(nullptr);
    if (StatusWin == this)
        StatusWin = nullptr;
}

void TStatusWin::SetInfo(const QString &text) { Transfer_Label->setText(text); }

void TStatusWin::SetStatusMinMax(int Max) { m_maximum = Max; }

// Position is scaled to a rounded percentage: Position 37 of a maximum of 120 is 30.83, shown as
// 31.
void TStatusWin::SetBar(int Position) {
    // With no maximum set the division would be by zero, so the bar keeps its last value.
    if (m_maximum == 0)
        return;
    ProgressBar1->setValue(int(std::lround(double(Position) / m_maximum * 100.0)));
}

// The button only sets the flag; unlike the close box it neither beeps nor shows a message.
void TStatusWin::CancelClick() { CommStateData().TransferAborted = true; }

// Sends Esc through close() so it reaches closeEvent and counts as an abort, rather than QDialog's
// plain hide.
void TStatusWin::reject() { close(); }

void TStatusWin::closeEvent(QCloseEvent *event) {
    // The close is always accepted, so the window always goes away; isVisible() is read before the
    // hide happens.
    event->accept();
    // Only a close while a transfer shows the window is the user's abort.
    if (isVisible())
        abortByUser();
}

void TStatusWin::abortByUser() {
    CommStateData().TransferAborted = true;
    beep();
    showMessage(PromptKind::Confirmation, QStringLiteral("Data Transfer Aborted"));
}

void TStatusWin::ShowProgress() {
    show();
    raise();
    activateWindow();
}

void TStatusWin::HideProgress() { hide(); }

}  // namespace kln2
