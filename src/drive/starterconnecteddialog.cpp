/*
 * Builds the modal "starter connected?" question: an icon, two wrapped labels and two command-link
 * buttons in a fixed-size window. setTexts only stores the texts, and each showing renders them
 * through displayText, so new texts take effect at the next showing. Each showing resets the
 * answer to 0. Either button records its answer (1 for "&No", 2 for "&Yes") and accepts, so the
 * dialog's accept/reject result does not tell the two apart and callers read answer().
 */
#include "drive/starterconnecteddialog.h"

#include "drive/displaytext.h"
#include "widgets/lastresorthandler.h"

#include <QCommandLinkButton>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

namespace kln2 {

StarterConnectedDialog::StarterConnectedDialog(QWidget *parent)
    : QDialog(parent),
      m_question(new QLabel(this)),
      m_note(new QLabel(this)),
      m_yes(new QCommandLinkButton(QStringLiteral("&Yes"), QStringLiteral("Continue and start scanning..."), this)),
      m_no(new QCommandLinkButton(QStringLiteral("&No"), QStringLiteral("No, continue to selection window"), this)) {
    LastResortHandler::install(QStringLiteral(" Program Aborted!"));
    setObjectName(QStringLiteral("ConnectedWindow"));
    setWindowTitle(QStringLiteral("KLN2 Soft Starter Connected?"));
    setModal(true);

    m_question->setObjectName(QStringLiteral("QuestionLabel"));
    m_question->setWordWrap(true);
    // Plain text, so any markup-like characters in the question show as they are.
    m_question->setTextFormat(Qt::PlainText);
    m_question->setMinimumWidth(380);
    m_note->setObjectName(QStringLiteral("NoteLabel"));
    m_note->setWordWrap(true);
    m_note->setTextFormat(Qt::PlainText);
    m_yes->setObjectName(QStringLiteral("YesButton"));
    m_no->setObjectName(QStringLiteral("NoButton"));
    // Enter picks "&Yes".
    m_yes->setDefault(true);

    auto *icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(48, 48));
    icon->setAlignment(Qt::AlignTop);

    auto *text = new QVBoxLayout;
    text->addWidget(m_question);
    text->addWidget(m_note);
    auto *top = new QHBoxLayout;
    top->addWidget(icon);
    top->addLayout(text, 1);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addSpacing(8);
    layout->addWidget(m_yes);
    layout->addWidget(m_no);
    // The window takes the layout's size and cannot be resized by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_yes, &QAbstractButton::clicked, this, &StarterConnectedDialog::answerYes);
    connect(m_no, &QAbstractButton::clicked, this, &StarterConnectedDialog::answerNo);
}

void StarterConnectedDialog::setTexts(const QString &question, const QString &note) {
    m_questionText = question;
    m_noteText = note;
}

void StarterConnectedDialog::showEvent(QShowEvent *event) {
    // The texts are rendered here rather than in setTexts, so texts set between showings still
    // apply.
    m_question->setText(displayText(m_questionText));
    m_note->setText(displayText(m_noteText));
    // Cleared so that a close or Escape without a button leaves 0 rather than the previous
    // showing's answer.
    m_answer = 0;
    QDialog::showEvent(event);
}

void StarterConnectedDialog::answerYes() {
    m_answer = 2;
    accept();
}

void StarterConnectedDialog::answerNo() {
    m_answer = 1;
    accept();
}

}  // namespace kln2
