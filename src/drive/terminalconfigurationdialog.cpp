/*
 * Shows one terminal's name, description and programmed value as selectable, wrapped labels, with
 * an optional "Modify Setting" button. setTerminal converts the tables' "\r" line breaks and fills
 * the labels before a showing. showEvent clears the modify flag. "Modify Setting" sets the flag
 * and accepts, while "&Close" rejects. The caller reads modifySettingRequested() once the window
 * has closed.
 */
#include "drive/terminalconfigurationdialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kln2 {

namespace {

// "\r\n" is replaced first so it becomes a single line break; replacing lone "\r" first would turn
// "a\r\nb" into "a\n\nb", with a blank line. In this order "a\r\nb\rc" becomes "a\nb\nc".
QString shownLines(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// Row headings are bold and aligned right and to the top, so they line up with the first line of a
// wrapped value.
QLabel *heading(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    label->setAlignment(Qt::AlignRight | Qt::AlignTop);
    return label;
}

}  // namespace

TerminalConfigurationDialog::TerminalConfigurationDialog(QWidget *parent)
    : QDialog(parent),
      m_terminal(new QLabel(this)),
      m_description(new QLabel(this)),
      m_programmedFor(new QLabel(this)),
      m_modify(new QPushButton(QStringLiteral("Modify Setting"), this)),
      m_close(new QPushButton(QStringLiteral("&Close"), this)) {
    setObjectName(QStringLiteral("Dlg1"));
    setWindowTitle(QStringLiteral("Configuration"));
    setModal(true);

    m_terminal->setObjectName(QStringLiteral("TERMINALTEXT"));
    m_description->setObjectName(QStringLiteral("TERMINALDESCRIPTION"));
    m_programmedFor->setObjectName(QStringLiteral("TERMINALPROGRAMMEDFOR"));
    m_modify->setObjectName(QStringLiteral("PRGBUTTON"));
    m_close->setObjectName(QStringLiteral("CloseButton"));
    for (QLabel *value : {m_terminal, m_description, m_programmedFor}) {
        value->setWordWrap(true);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setMinimumWidth(340);
        value->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(12);
    grid->addWidget(heading(QStringLiteral("Terminal: "), this), 0, 0);
    grid->addWidget(m_terminal, 0, 1);
    grid->addWidget(heading(QStringLiteral("Description:"), this), 1, 0);
    grid->addWidget(m_description, 1, 1);
    grid->addWidget(heading(QStringLiteral("Programmed for: "), this), 2, 0);
    grid->addWidget(m_programmedFor, 2, 1);
    grid->setColumnStretch(1, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_modify);
    buttons->addStretch(1);
    buttons->addWidget(m_close);
    // Enter closes the window without asking for the parameter editor.
    m_close->setDefault(true);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addSpacing(10);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_modify, &QPushButton::clicked, this, &TerminalConfigurationDialog::requestModifySetting);
    // Close rejects, so only requestModifySetting accepts the dialog.
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
}

void TerminalConfigurationDialog::setTerminal(const QString &title, const QString &programmedFor, bool showModify,
                        const QString &description) {
    m_terminal->setText(shownLines(title));
    const QString programmed = programmedFor.trimmed();
    // A programmed value that is empty or only whitespace shows as "N/A"; otherwise the trimmed
    // text is shown with its line breaks converted.
    m_programmedFor->setText(programmed.isEmpty() ? QStringLiteral("N/A") : shownLines(programmed));
    m_description->setText(shownLines(description));
    // Hidden for terminals that no parameter programs, so the flag can only be set where the
    // caller offered the button.
    m_modify->setVisible(showModify);
}

void TerminalConfigurationDialog::showEvent(QShowEvent *event) {
    // Reset at every showing, so a close after an earlier "Modify Setting" reads false.
    m_modifyRequested = false;
    QDialog::showEvent(event);
}

void TerminalConfigurationDialog::requestModifySetting() {
    m_modifyRequested = true;
    accept();
}

}  // namespace kln2
