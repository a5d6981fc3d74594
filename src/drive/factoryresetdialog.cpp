/*
 * A modal dialog with four exclusive options for the starter's clear and reset commands. Every
 * show the program makes selects option 0 and resets the choice. Accept asks for confirmation of a
 * checked option 1 to 3 and records it only on Yes, then closes the dialog with Accepted either
 * way. The caller reads resetChoice after the dialog closes.
 */
#include "drive/factoryresetdialog.h"

#include "platform/promptservice.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace kln2 {

namespace {
// The caption order matches the choice numbers, and each button's id in the group is its index.
const char *const kCaptions[] = {"No Reset", "Clear THR and Lockout Timers", "Reset Factory Default Settings",
                                 "Clear kWH"};
}

FactoryResetDialog::FactoryResetDialog(QWidget *parent)
    : QDialog(parent),
      m_accept(new QPushButton(QStringLiteral("&Accept"), this)),
      m_cancel(new QPushButton(QStringLiteral("&Cancel"), this)) {
    setObjectName(QStringLiteral("InitMode"));
    setWindowTitle(QStringLiteral("System Clear / Factory Reset"));
    setModal(true);

    auto *box = new QGroupBox(QStringLiteral("Command"), this);
    auto *boxLayout = new QVBoxLayout(box);
    auto *group = new QButtonGroup(this);
    for (int i = 0; i < 4; ++i) {
        m_options[i] = new QRadioButton(QString::fromLatin1(kCaptions[i]), box);
        m_options[i]->setObjectName(QStringLiteral("Option%1").arg(i));
        group->addButton(m_options[i], i);
        boxLayout->addWidget(m_options[i]);
    }
    m_accept->setObjectName(QStringLiteral("AcceptButton"));
    m_accept->setDefault(true);
    m_cancel->setObjectName(QStringLiteral("CancelButton"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_accept);
    buttons->addWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(box);
    layout->addLayout(buttons);
    setMinimumWidth(340);

    connect(m_accept, &QPushButton::clicked, this, &FactoryResetDialog::confirmReset);
    connect(m_cancel, &QPushButton::clicked, this, &FactoryResetDialog::cancel);
}

void FactoryResetDialog::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    // Programmatic shows clear the earlier choice, so a dialog closed by Cancel or the close box
    // reports 0.
    m_choice = 0;
    m_options[0]->setChecked(true);
    m_options[0]->setFocus();
}

void FactoryResetDialog::confirmReset() {
    // Option 0 needs no question, so the loop starts at 1; the group allows one checked button,
    // and the loop stops at it.
    for (int i = 1; i < 4; ++i) {
        if (!m_options[i]->isChecked())
            continue;
        // The question is the option's caption plus "?", such as "Clear kWH?". A No leaves the
        // choice at 0, but the dialog still closes as accepted.
        if (ask(PromptKind::Confirmation, m_options[i]->text() + QLatin1Char('?'), pbYes | pbNo) == pbYes)
            m_choice = i;
        break;
    }
    accept();
}

void FactoryResetDialog::cancel() { reject(); }

}  // namespace kln2
