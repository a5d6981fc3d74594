/*
 * Shows and edits the project information held in the program state: a project name, a user name
 * and a memo of at most kMaxLines lines of kMaxLineLength characters. Each showing marks the
 * window cancelled and refills it from the state; Accept and Close store the fields back and clear
 * that mark. Every memo change is checked, and an edit that breaks the bounds is replaced by the
 * last valid text and cursor. While the window exists, it is the project-file writer's editor: it
 * is shown modally and returns the fields, or nothing when cancelled.
 */
#include "project/projectinformationdialog.h"

#include "widgets/lastresorthandler.h"
#include "comm/program.h"
#include "drivemodel/programstate.h"
#include "drivemodel/projectfile.h"
#include "widgets/modalrunner.h"
#include "platform/promptservice.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QVBoxLayout>

namespace kln2 {

namespace {

// Splitting on LF counts a trailing line break as one more, empty line: 20 lines followed by a
// line break give 21 parts and are refused.
bool withinBounds(const QString &text) {
    const QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.size() > ProjectInformationDialog::kMaxLines)
        return false;
    for (const QString &line : lines)
        if (line.size() > ProjectInformationDialog::kMaxLineLength)
            return false;
    return true;
}

}  // namespace

ProjectInformationDialog::ProjectInformationDialog(Program &program, QWidget *parent)
    : QDialog(parent),
      m_state(program.state()),
      m_projectName(new QLineEdit(this)),
      m_userName(new QLineEdit(this)),
      m_userBlock(new QPlainTextEdit(this)),
      m_accept(new QPushButton(QStringLiteral("&Accept"), this)),
      m_cancel(new QPushButton(QStringLiteral("&Cancel"), this)),
      m_close(new QPushButton(QStringLiteral("&Close"), this)) {
    LastResortHandler::install(QStringLiteral(" Program Aborted!"));
    setObjectName(QStringLiteral("UserInformation"));
    setWindowTitle(QStringLiteral("Project Information"));
    setModal(true);

    m_projectName->setObjectName(QStringLiteral("ProjectName"));
    m_userName->setObjectName(QStringLiteral("UserName"));
    m_userBlock->setObjectName(QStringLiteral("USERBLOCK"));
    m_userBlock->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_userBlock->setTabChangesFocus(true);
    QFont memoFont(QStringLiteral("Monospace"));
    memoFont.setStyleHint(QFont::TypeWriter);
    m_userBlock->setFont(memoFont);
    const QFontMetrics metrics(memoFont);
    // The memo is wide enough for kMaxLineLength + 2 wide glyphs, so a full 80-character line fits
    // without scrolling, and tall enough for 12 lines.
    m_userBlock->setMinimumSize(metrics.horizontalAdvance(QString(kMaxLineLength + 2, QLatin1Char('M'))),
                                metrics.lineSpacing() * 12);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Project Name"), m_projectName);
    form->addRow(QStringLiteral("User Name"), m_userName);
    auto *infoLabel = new QLabel(QStringLiteral("Information"), this);
    infoLabel->setBuddy(m_userBlock);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_accept);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_close);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(infoLabel);
    layout->addWidget(m_userBlock, 1);
    layout->addLayout(buttons);

    connect(m_accept, &QPushButton::clicked, this, &ProjectInformationDialog::acceptInformation);
    connect(m_close, &QPushButton::clicked, this, &ProjectInformationDialog::acceptInformation);
    connect(m_cancel, &QPushButton::clicked, this, &ProjectInformationDialog::cancel);
    connect(m_userBlock, &QPlainTextEdit::textChanged, this, &ProjectInformationDialog::keepMemoInBounds);

    // The project-file writer asks whether to change the information before it saves.
    setProjectInfoEditor([this]() -> std::optional<ProjectInformation> {
        // showEvent has set m_cancelled, so only Accept or Close, through acceptInformation, lets
        // the fields be returned.
        showModal(*this);
        if (m_cancelled)
            return std::nullopt;
        // The memo's LF line ends become CR LF in what the writer receives; the program state
        // keeps its lines as they are.
        return ProjectInformation{m_projectName->text(), m_userName->text(),
                                   m_userBlock->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"))};
    });
}

// The editor lambda captures this window, so it is cleared before the window goes.
ProjectInformationDialog::~ProjectInformationDialog() { setProjectInfoEditor({}); }

void ProjectInformationDialog::showEvent(QShowEvent *event) {
    // Set before anything else, so that Escape, Cancel or closing the window leaves the showing
    // counted as cancelled.
    m_cancelled = true;
    fillProjectInfoDialog();
    m_close->setVisible(m_viewOnly);
    m_accept->setVisible(!m_viewOnly);
    m_cancel->setVisible(!m_viewOnly);
    (m_viewOnly ? m_close : m_accept)->setDefault(true);
    QDialog::showEvent(event);
}

void ProjectInformationDialog::fillProjectInfoDialog() {
    const ProgramState &s = m_state;
    QStringList lines;
    // Each line is cut to kMaxLineLength characters, so the shown memo keeps the line-length
    // bound.
    for (const InfoLine &line : s.projectInfoLines[0])
        lines << line.line.left(kMaxLineLength);
    // The unused lines at the end are not shown as empty lines to type below.
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    // setPlainText emits textChanged; the flag keeps keepMemoInBounds from checking text set by
    // the code itself.
    m_restoring = true;
    m_userBlock->setPlainText(lines.join(QLatin1Char('\n')));
    m_restoring = false;
    m_validMemo = m_userBlock->toPlainText();
    QTextCursor start = m_userBlock->textCursor();
    start.movePosition(QTextCursor::Start);
    m_userBlock->setTextCursor(start);
    m_validCursor = 0;
    m_projectName->setText(s.currentProjectName);
    m_userName->setText(s.currentUserName);
}

void ProjectInformationDialog::storeProjectInfoDialog() {
    ProgramState &s = m_state;
    const QStringList lines = m_userBlock->toPlainText().split(QLatin1Char('\n'));
    // Every one of the kMaxLines slots is written, so lines past the end of a shorter memo are
    // cleared, not left from before; the row must hold at least kMaxLines entries.
    for (int i = 0; i < kMaxLines; ++i)
        s.projectInfoLines[0][size_t(i)].line = i < lines.size() ? lines[i] : QString();
    s.currentProjectName = m_projectName->text();
    s.currentUserName = m_userName->text();
}

void ProjectInformationDialog::acceptInformation() {
    storeProjectInfoDialog();
    m_cancelled = false;
    accept();
}

void ProjectInformationDialog::cancel() { reject(); }

void ProjectInformationDialog::keepMemoInBounds() {
    if (m_restoring)
        return;
    const QString text = m_userBlock->toPlainText();
    if (withinBounds(text)) {
        m_validMemo = text;
        // The cursor is recorded with the text, so a refused edit puts it back where the last
        // valid edit left it.
        m_validCursor = m_userBlock->textCursor().position();
        return;
    }
    m_restoring = true;
    m_userBlock->setPlainText(m_validMemo);
    QTextCursor cursor = m_userBlock->textCursor();
    // qMin keeps the restored cursor within the restored text.
    cursor.setPosition(qMin(m_validCursor, int(m_validMemo.size())));
    m_userBlock->setTextCursor(cursor);
    m_restoring = false;
    beep();
}

}  // namespace kln2
