/*
 * A modal Retry/Abort/Ignore dialog for bench meter errors: prepare() clears the earlier answer
 * and sets the message, a button slot records the choice in meterRetry or meterIgnore and closes,
 * and result() turns the two flags into a number. Closing any other way leaves both flags false,
 * which result() reports as Abort.
 */
#include "diagnostics/metererrordialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kln2 {

MeterErrorDialog::MeterErrorDialog(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ERRFORMFLASH"));
    setWindowTitle(QStringLiteral("KLN2 Series Dalto Software"));
    setModal(true);
    auto *caption = new QLabel(QStringLiteral("Error Information:"), this);
    QFont heading = caption->font();
    heading.setBold(true);
    caption->setFont(heading);
    messageLabel = new QLabel(this);
    messageLabel->setObjectName(QStringLiteral("ErrMes"));
    messageLabel->setWordWrap(true);
    messageLabel->setMinimumWidth(320);
    retryButton = new QPushButton(QStringLiteral("&Retry"), this);
    abortButton = new QPushButton(QStringLiteral("&Abort"), this);
    ignoreButton = new QPushButton(QStringLiteral("&Ignore"), this);
    // Enter must not send the failing command again and again.
    retryButton->setAutoDefault(false);
    ignoreButton->setAutoDefault(false);
    // With Abort as the default button, Enter answers Abort.
    abortButton->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(retryButton);
    buttons->addWidget(abortButton);
    buttons->addWidget(ignoreButton);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(caption);
    layout->addWidget(messageLabel);
    layout->addSpacing(12);
    layout->addLayout(buttons);
    // The dialog cannot be resized; its size follows the layout, so a longer wrapped message makes
    // it taller.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(retryButton, &QPushButton::clicked, this, &MeterErrorDialog::retry);
    connect(abortButton, &QPushButton::clicked, this, &MeterErrorDialog::abortOperation);
    connect(ignoreButton, &QPushButton::clicked, this, &MeterErrorDialog::ignoreError);
}

void MeterErrorDialog::prepare(const QString &message, bool allowIgnore) {
    // Both flags are reset so that an answer from the dialog's last showing is not read again.
    meterIgnore = false;
    meterRetry = false;
    ignoreButton->setEnabled(allowIgnore);
    messageLabel->setText(message);
}

int MeterErrorDialog::result() const {
    // Ignore is tested first, so it wins even if meterRetry was also set.
    if (meterIgnore)
        return 0;
    return meterRetry ? 1 : 3;
}

void MeterErrorDialog::retry() {
    meterRetry = true;
    close();
}

void MeterErrorDialog::abortOperation() {
    meterRetry = false;
    close();
}

void MeterErrorDialog::ignoreError() {
    // The slot can be called without the button; a disabled Ignore is then not recorded and the
    // dialog stays open.
    if (!ignoreButton->isEnabled())
        return;
    meterIgnore = true;
    close();
}

}  // namespace kln2
