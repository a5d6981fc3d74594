/*
 * Shows the Retry, Abort or Ignore choice after a communication error and leaves the answer in the
 * shared comm state for the code that asked. Each button writes its flag and closes the dialog, so
 * the modal run in ShowError returns with the answer set. The constructor makes the first instance
 * the global ErrForm and installs it as the error prompt only when none is installed yet; the
 * destructor clears each of these only where it still points at this instance.
 */
#include "commwindows/errform.h"

#include "comm/commstate.h"
#include "platform/promptservice.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kln2 {

TErrForm *ErrForm = nullptr;

TErrForm::TErrForm(QWidget *parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Error Detected"));
    setModal(true);

    Label1 = new QLabel(QStringLiteral("Communication Error"), this);
    QFont heading = Label1->font();
    heading.setBold(true);
    // The heading is drawn bold at 1.2 times the label's font size, e.g. 10 pt becomes 12 pt.
    heading.setPointSizeF(heading.pointSizeF() * 1.2);
    Label1->setFont(heading);
    Label1->setAlignment(Qt::AlignCenter);

    ErrMes2 = new QLabel(this);
    ErrMes2->setAlignment(Qt::AlignCenter);
    ErrMes2->setWordWrap(true);
    ErrMes2->setMinimumWidth(320);

    RetryB = new QPushButton(QStringLiteral("&Retry"), this);
    AbortB = new QPushButton(QStringLiteral("&Abort"), this);
    Ignore = new QPushButton(QStringLiteral("&Ignore"), this);
    // Enter must not start the same failing request again and again.
    RetryB->setAutoDefault(false);
    Ignore->setAutoDefault(false);
    // Abort is the button Enter presses.
    AbortB->setDefault(true);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(RetryB);
    buttons->addWidget(AbortB);
    buttons->addWidget(Ignore);
    buttons->addStretch();

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addSpacing(8);
    layout->addWidget(ErrMes2);
    layout->addSpacing(12);
    layout->addLayout(buttons);
    // The dialog's size follows its contents, so a longer message grows it; the 320 minimum width
    // with word wrap keeps short messages from making it narrow.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(RetryB, &QPushButton::clicked, this, &TErrForm::RETRYBClick);
    connect(AbortB, &QPushButton::clicked, this, &TErrForm::ABORTBClick);
    connect(Ignore, &QPushButton::clicked, this, &TErrForm::IGNOREClick);

    if (!ErrForm)
        ErrForm = this;
    // A prompt installed earlier, such as a scripted one, is kept.
    if (!installedCommErrorPrompt())
        setCommErrorPrompt(this);
}

TErrForm::~TErrForm() {
    // A prompt installed after this one stays in place.
    if (installedCommErrorPrompt() == this)
        setCommErrorPrompt(nullptr);
    if (ErrForm == this)
        ErrForm = nullptr;
}

void TErrForm::RETRYBClick() {
    CommStateData().ErrRetry = true;
    close();
}

void TErrForm::ABORTBClick() {
    CommStateData().ErrRetry = false;
    close();
}

void TErrForm::IGNOREClick() {
    // Ignore leaves ErrRetry as the caller cleared it.
    CommStateData().ErrIgnore = true;
    close();
}

void TErrForm::ShowError(const QString &message, bool allowIgnore) {
    ErrMes2->setText(message);
    Ignore->setEnabled(allowIgnore);
    // Without windows the same question goes to the installed prompt service, and exec is not run.
    if (promptService().showsWindows())
        exec();
    else
        AskCommErrorByPrompt(message, allowIgnore);
}

}  // namespace kln2
