/*
 * Implements the "Data Transfer" dialog, which shows a transfer's progress as a centered label, a
 * bar scaled to 0–100 and an Abort button. Its abort flag is the program's comm().transferAborted,
 * reached through the Program it is given. The constructor fills the transferProgressWindow global
 * and the transfer-progress slot only when each is still empty, and the destructor clears each
 * only if it still points at this window. Abort, Esc and the close box all end by setting that
 * flag; only closing the visible window also beeps and confirms.
 */
#include "commwindows/transferprogresswindow.h"

#include "comm/commstate.h"
#include "comm/program.h"
#include "platform/promptservice.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace kln2 {

TransferProgressWindow *transferProgressWindow = nullptr;

TransferProgressWindow::TransferProgressWindow(Program &program, QWidget *parent)
    : QDialog(parent), m_program(program) {
    setWindowTitle(QStringLiteral("Data Transfer"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // A transfer processes events while it waits for the drive; a click on the main window
    // must not start a second command in the middle of it.
    setWindowModality(Qt::ApplicationModal);

    transferLabel = new QLabel(this);
    transferLabel->setAlignment(Qt::AlignCenter);
    transferLabel->setMinimumWidth(300);

    progressBar = new QProgressBar(this);
    progressBar->setRange(0, 100);
    progressBar->setValue(0);

    cancelButton = new QPushButton(QStringLiteral("&Abort"), this);
    cancelButton->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancelButton);
    buttons->addStretch();

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(transferLabel);
    layout->addWidget(progressBar);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(cancelButton, &QPushButton::clicked, this, &TransferProgressWindow::cancel);

    // A later instance leaves the first registered, and the destructor's checks mean destroying it
    // never unhooks the first.
    if (!transferProgressWindow)
        transferProgressWindow = this;
    if (!transferProgress())
        setTransferProgress(this);
}

TransferProgressWindow::~TransferProgressWindow() {
    if (transferProgress() == this)
        setTransferProgress(nullptr);
    if (transferProgressWindow == this)
        transferProgressWindow = nullptr;
}

void TransferProgressWindow::setInfo(const QString &text) { transferLabel->setText(text); }

void TransferProgressWindow::setStatusMinMax(int max) { m_maximum = max; }

// Position is scaled to a rounded percentage: position 37 of a maximum of 120 is 30.83, shown as
// 31.
void TransferProgressWindow::setBar(int position) {
    // A maximum of zero would divide by zero, so the bar keeps its last value until a count is
    // set.
    if (m_maximum == 0)
        return;
    progressBar->setValue(int(std::lround(double(position) / m_maximum * 100.0)));
}

// Only sets the flag; there is no beep or message here. The transfer ends in its next wait.
void TransferProgressWindow::cancel() { m_program.comm().transferAborted = true; }

// Esc goes through close() so it reaches closeEvent and acts like the close box, rather than
// QDialog's plain hide.
void TransferProgressWindow::reject() { close(); }

void TransferProgressWindow::closeEvent(QCloseEvent *event) {
    // The close is always accepted, so the window always disappears; isVisible() still reads true
    // here because the hide follows the event.
    event->accept();
    // Only a close while a transfer shows the window is the user's abort.
    if (isVisible())
        abortByUser();
}

void TransferProgressWindow::abortByUser() {
    m_program.comm().transferAborted = true;
    beep();
    showMessage(PromptKind::Confirmation, QStringLiteral("Data Transfer Aborted"));
}

void TransferProgressWindow::showProgress() {
    show();
    raise();
    activateWindow();
}

void TransferProgressWindow::hideProgress() { hide(); }

}  // namespace kln2
