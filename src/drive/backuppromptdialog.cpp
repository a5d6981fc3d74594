/*
 * Shows a modal question asking whether to back up the starter's parameters, with a save icon, an
 * explanatory note and Yes/No buttons. Each showing sets the question text and clears the answer
 * flag. "Yes" sets the flag, then accepts. "No", Esc or closing the window rejects and leaves the
 * flag false, so the caller reads backupAccepted() after the modal showing ends.
 */
#include "drive/backuppromptdialog.h"

#include "widgets/lastresorthandler.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace kln2 {

BackupPromptDialog::BackupPromptDialog(QWidget *parent)
    : QDialog(parent),
      m_question(new QLabel(this)),
      m_yes(new QPushButton(QStringLiteral("&Yes"), this)),
      m_no(new QPushButton(QStringLiteral("&No"), this)) {
    LastResortHandler::install(QStringLiteral(" Program Aborted!"));
    setObjectName(QStringLiteral("BackupView"));
    setWindowTitle(QStringLiteral("Backup Parameters"));
    setModal(true);

    m_question->setObjectName(QStringLiteral("QuestionLabel"));
    m_question->setWordWrap(true);
    m_question->setMinimumWidth(360);
    QFont bold = m_question->font();
    bold.setBold(true);
    m_question->setFont(bold);
    auto *note = new QLabel(QStringLiteral("A backup can help you recover your setup in case of system failure."), this);
    note->setWordWrap(true);
    note->setMinimumWidth(360);
    m_yes->setObjectName(QStringLiteral("YesButton"));
    m_no->setObjectName(QStringLiteral("NoButton"));
    // As the default button, Yes is chosen when the user presses Enter.
    m_yes->setDefault(true);

    auto *icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_DialogSaveButton).pixmap(40, 40));
    icon->setAlignment(Qt::AlignTop);

    auto *text = new QVBoxLayout;
    text->addWidget(m_question);
    text->addWidget(note);
    auto *top = new QHBoxLayout;
    top->addWidget(icon);
    top->addLayout(text, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_yes);
    buttons->addWidget(m_no);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addSpacing(10);
    layout->addLayout(buttons);
    // The fixed-size constraint sizes the dialog to its layout's hint. The 360-pixel minimum of
    // the word-wrapped labels sets the width, and the user cannot resize the window.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_yes, &QAbstractButton::clicked, this, &BackupPromptDialog::answerYes);
    connect(m_no, &QAbstractButton::clicked, this, &BackupPromptDialog::answerNo);
}

void BackupPromptDialog::showEvent(QShowEvent *event) {
    // The one question the program asks is about the starter's parameters.
    m_question->setText(QStringLiteral("Would you like to make a backup copy of the KLN2 parameters before continuing?"));
    // Cleared on every showing, so a dialog shown again starts unanswered and never reports an
    // earlier Yes.
    m_accepted = false;
    QDialog::showEvent(event);
}

void BackupPromptDialog::answerYes() {
    // Set before accept() so the flag is already true when the modal showing returns.
    m_accepted = true;
    accept();
}

void BackupPromptDialog::answerNo() { reject(); }

}  // namespace kln2
