/*
 * Builds the modal error dialog and turns its three buttons into an answer. A caller calls Prepare
 * to clear the previous answer and set the message, shows the dialog, then reads Result, which
 * maps the two flags the click slots set to 0, 1 or 3. Each button sets its flag and then closes
 * the dialog. Closing any other way leaves the flags as Prepare cleared them, so Result gives 3.
 */
#include "diagnostics/terrformflash.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kln2 {

TERRFORMFLASH::TERRFORMFLASH(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ERRFORMFLASH"));
    setWindowTitle(QStringLiteral("KLN2 Series Dalto Software"));
    setModal(true);
    auto *caption = new QLabel(QStringLiteral("Error Information:"), this);
    QFont heading = caption->font();
    heading.setBold(true);
    caption->setFont(heading);
    ErrMes = new QLabel(this);
    ErrMes->setObjectName(QStringLiteral("ErrMes"));
    ErrMes->setWordWrap(true);
    ErrMes->setMinimumWidth(320);
    RETRYB = new QPushButton(QStringLiteral("&Retry"), this);
    ABORTB = new QPushButton(QStringLiteral("&Abort"), this);
    IGNORE = new QPushButton(QStringLiteral("&Ignore"), this);
    // Enter must not send the failing command again and again.
    RETRYB->setAutoDefault(false);
    IGNORE->setAutoDefault(false);
    // With Retry and Ignore not auto-default, Enter lands on Abort.
    ABORTB->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(RETRYB);
    buttons->addWidget(ABORTB);
    buttons->addWidget(IGNORE);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(caption);
    layout->addWidget(ErrMes);
    layout->addSpacing(12);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(RETRYB, &QPushButton::clicked, this, &TERRFORMFLASH::RETRYBClick);
    connect(ABORTB, &QPushButton::clicked, this, &TERRFORMFLASH::ABORTBClick);
    connect(IGNORE, &QPushButton::clicked, this, &TERRFORMFLASH::IGNOREClick);
}

void TERRFORMFLASH::Prepare(const QString &message, bool allowIgnore) {
    // Both flags outlive a showing, so each showing must start here or an earlier Retry would be
    // read again.
    MeterIgnore = false;
    MeterRetry = false;
    IGNORE->setEnabled(allowIgnore);
    ErrMes->setText(message);
}

int TERRFORMFLASH::Result() const {
    if (MeterIgnore)
        return 0;
    // Ignore wins over Retry; with neither flag set, Abort, Esc and the close box all give 3.
    return MeterRetry ? 1 : 3;
}

void TERRFORMFLASH::RETRYBClick() {
    MeterRetry = true;
    close();
}

void TERRFORMFLASH::ABORTBClick() {
    MeterRetry = false;
    close();
}

void TERRFORMFLASH::IGNOREClick() {
    // The slot is public and can be called without a click; while Ignore is disabled, such a call
    // changes neither the answer nor the dialog.
    if (!IGNORE->isEnabled())
        return;
    MeterIgnore = true;
    close();
}

}  // namespace kln2
