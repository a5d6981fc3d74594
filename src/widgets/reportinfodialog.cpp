/*
 * Builds the "Report Info" dialog around a plain-text memo. It keeps the memo within kMaxLines
 * lines of kMaxLineLength characters by rolling back any edit that exceeds them. The program's
 * single window is held in a QPointer, so reportInfoDialog and reportInformationLines see null
 * once it is destroyed.
 */
#include "widgets/reportinfodialog.h"

#include "platform/promptservice.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kln2 {

namespace {

QPointer<ReportInfoDialog> &theWindow() {
    static QPointer<ReportInfoDialog> window;
    return window;
}

// Empty text splits into one empty line and passes; 21 lines, or any line of 81 characters, fails.
bool withinBounds(const QString &text) {
    const QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.size() > ReportInfoDialog::kMaxLines)
        return false;
    for (const QString &line : lines)
        if (line.size() > ReportInfoDialog::kMaxLineLength)
            return false;
    return true;
}

}  // namespace

ReportInfoDialog *reportInfoDialog() { return theWindow().data(); }

void setReportInfoDialog(ReportInfoDialog *window) { theWindow() = window; }

QStringList reportInformationLines() {
    const ReportInfoDialog *window = reportInfoDialog();
    return window ? window->lines() : QStringList();
}

ReportInfoDialog::ReportInfoDialog(QWidget *parent)
    : QDialog(parent),
      m_userBlock(new QPlainTextEdit(this)),
      m_accept(new QPushButton(QStringLiteral("&Accept"), this)),
      m_cancel(new QPushButton(QStringLiteral("&Cancel"), this)) {
    setObjectName(QStringLiteral("UserInformation2"));
    setWindowTitle(QStringLiteral("Report Info"));
    setModal(true);

    m_userBlock->setObjectName(QStringLiteral("USERBLOCK"));
    m_userBlock->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_userBlock->setTabChangesFocus(true);
    QFont memoFont(QStringLiteral("Monospace"));
    memoFont.setStyleHint(QFont::TypeWriter);
    m_userBlock->setFont(memoFont);
    const QFontMetrics metrics(memoFont);
    // The memo is wide enough for kMaxLineLength + 2, i.e. 82, 'M' characters of the monospace
    // font, and 12 lines tall.
    m_userBlock->setMinimumSize(metrics.horizontalAdvance(QString(kMaxLineLength + 2, QLatin1Char('M'))),
                                metrics.lineSpacing() * 12);

    auto *label = new QLabel(QStringLiteral("Information"), this);
    label->setBuddy(m_userBlock);
    m_accept->setObjectName(QStringLiteral("AcceptButton"));
    m_cancel->setObjectName(QStringLiteral("CancelButton"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_accept);
    buttons->addWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_userBlock, 1);
    layout->addLayout(buttons);

    connect(m_accept, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_userBlock, &QPlainTextEdit::textChanged, this, &ReportInfoDialog::keepMemoInBounds);
}

QStringList ReportInfoDialog::lines() const {
    const QString text = m_userBlock->toPlainText();
    // Empty text gives no lines at all rather than one empty line.
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

void ReportInfoDialog::keepMemoInBounds() {
    // setPlainText below emits textChanged again; this flag stops that nested call from checking
    // the restored text.
    if (m_restoring)
        return;
    const QString text = m_userBlock->toPlainText();
    if (withinBounds(text)) {
        // The last text that passed and its cursor position are what an overlong edit is rolled
        // back to.
        m_validMemo = text;
        m_validCursor = m_userBlock->textCursor().position();
        return;
    }
    // A line or character beyond the bounds is taken back, as the report could not keep it.
    m_restoring = true;
    m_userBlock->setPlainText(m_validMemo);
    QTextCursor cursor = m_userBlock->textCursor();
    // Clamped so the cursor cannot point past the end of the restored text.
    cursor.setPosition(qMin(m_validCursor, int(m_validMemo.size())));
    m_userBlock->setTextCursor(cursor);
    m_restoring = false;
    beep();
}

}  // namespace kln2
