/*
 * Builds the modal Retry/Abort/Ignore dialog and writes the chosen button into the program's
 * communication state, where the code that raised the error reads it after showError returns. Each
 * button handler sets one flag and closes the dialog. The constructor makes the first instance
 * both the global commErrorDialog and the installed error prompt. The destructor undoes only the
 * registrations that still point at this instance.
 */
#include "commwindows/commerrordialog.h"

#include "comm/commstate.h"
#include "comm/program.h"
#include "platform/promptservice.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kln2 {

CommErrorDialog *commErrorDialog = nullptr;

CommErrorDialog::CommErrorDialog(Program &program, QWidget *parent) : QDialog(parent), m_program(program) {
    setWindowTitle(QStringLiteral("Error Detected"));
    setModal(true);

    titleLabel = new QLabel(QStringLiteral("Communication Error"), this);
    QFont heading = titleLabel->font();
    heading.setBold(true);
    // The heading is the label's own font, made bold and 1.2 times its size.
    heading.setPointSizeF(heading.pointSizeF() * 1.2);
    titleLabel->setFont(heading);
    titleLabel->setAlignment(Qt::AlignCenter);

    messageLabel = new QLabel(this);
    messageLabel->setAlignment(Qt::AlignCenter);
    messageLabel->setWordWrap(true);
    messageLabel->setMinimumWidth(320);

    retryButton = new QPushButton(QStringLiteral("&Retry"), this);
    abortButton = new QPushButton(QStringLiteral("&Abort"), this);
    ignoreButton = new QPushButton(QStringLiteral("&Ignore"), this);
    // Enter must not start the same failing request again and again.
    retryButton->setAutoDefault(false);
    ignoreButton->setAutoDefault(false);
    // Abort is the default, so pressing Enter ends the operation instead of retrying.
    abortButton->setDefault(true);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(retryButton);
    buttons->addWidget(abortButton);
    buttons->addWidget(ignoreButton);
    buttons->addStretch();

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(titleLabel);
    layout->addSpacing(8);
    layout->addWidget(messageLabel);
    layout->addSpacing(12);
    layout->addLayout(buttons);
    // The dialog takes the size hint of each message it shows and the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(retryButton, &QPushButton::clicked, this, &CommErrorDialog::retry);
    connect(abortButton, &QPushButton::clicked, this, &CommErrorDialog::abortOperation);
    connect(ignoreButton, &QPushButton::clicked, this, &CommErrorDialog::ignoreError);

    // Only the first instance registers itself. A later one neither replaces it nor clears it when
    // destroyed.
    if (!commErrorDialog)
        commErrorDialog = this;
    if (!installedCommErrorPrompt())
        setCommErrorPrompt(this);
}

CommErrorDialog::~CommErrorDialog() {
    if (installedCommErrorPrompt() == this)
        setCommErrorPrompt(nullptr);
    if (commErrorDialog == this)
        commErrorDialog = nullptr;
}

void CommErrorDialog::retry() {
    m_program.comm().errRetry = true;
    close();
}

void CommErrorDialog::abortOperation() {
    // Abort only clears errRetry; errIgnore stays as the caller cleared it, so both read False.
    m_program.comm().errRetry = false;
    close();
}

void CommErrorDialog::ignoreError() {
    m_program.comm().errIgnore = true;
    close();
}

void CommErrorDialog::showError(const QString &message, bool allowIgnore) {
    messageLabel->setText(message);
    ignoreButton->setEnabled(allowIgnore);
    // exec() blocks until a button or the close box ends the dialog, so the flags hold the answer
    // by the time showError returns. Without windows the same question goes through
    // askCommErrorByPrompt.
    if (promptService().showsWindows())
        exec();
    else
        askCommErrorByPrompt(message, allowIgnore);
}

}  // namespace kln2
