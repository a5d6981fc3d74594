/*
 * Builds the "Visual" page from three group boxes (power connections, control terminals and
 * parameter group buttons), laid out in two columns over a painted gradient. Every terminal button
 * carries a "tag" property and is connected to its own slot. Fixed-info buttons show constant
 * texts. Programmable ones go through showTerminalInfo, which uses the tag as a 1-based index into
 * a terminal table and shows the shared configuration dialog. When "Modify Setting" was chosen, it
 * hands the parameter slot to the group editor callback. The page reads parameter values through
 * m_state, a reference that has to outlive it.
 */
#include "drive/visualpage.h"

#include "drive/terminalconfigurationdialog.h"
#include "widgets/modalrunner.h"
#include "platform/promptservice.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

namespace kln2 {

namespace {

// "\r" separates the lines; the configuration dialog turns each one into a line break.
const QString kControlPowerText = QStringLiteral(
    "A separate AC control power supply (120 VAC, or 240 VAC optional) powers the soft starter's electronics.\r"
    "Connect it to the terminals marked A1 and A2.\r"
    "This control voltage must be customer supplied.");

QString withoutMnemonics(QString text) {
    // "&&" is parked in a placeholder so it survives the removal of single marks: "Save && &Exit"
    // becomes "Save & Exit".
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

}  // namespace

void fallbackButtonCaption(QString &text, const QAbstractButton *sender) {
    if (text.isEmpty() && sender)
        text = withoutMnemonics(sender->text());
}

VisualPage::VisualPage(const ProgramState &state, QWidget *parent)
    : QWidget(parent), m_state(state), m_terminalConfigurationDialog(new TerminalConfigurationDialog(this)) {
    setObjectName(QStringLiteral("VisualPage"));

    auto *title = new QLabel(QStringLiteral("KLN2 Terminals and Connections"), this);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
    titleFont.setBold(true);
    title->setFont(titleFont);
    title->setStyleSheet(QStringLiteral("color: #123866;"));

    auto *power = new QGroupBox(QStringLiteral("Power Connections"), this);
    auto *powerGrid = new QGridLayout(power);
    addTerminal(powerGrid, 0, QStringLiteral("Input Power"), QStringLiteral("R/L1, S/L2, T/L3"), QStringLiteral("Info"), 1,
                &VisualPage::showInputPowerInfo)
        ->setObjectName(QStringLiteral("InputPower"));
    addTerminal(powerGrid, 1, QStringLiteral("AC Motor Connection"), QStringLiteral("U/T1, V/T2, W/T3"),
                QStringLiteral("Info"), 1, &VisualPage::showMotorConnectionInfo)
        ->setObjectName(QStringLiteral("OutputPower"));
    addTerminal(powerGrid, 2, QStringLiteral("Control Power"), QStringLiteral("A1, A2"), QStringLiteral("Info"), 1,
                &VisualPage::showControlPowerInfo)
        ->setObjectName(QStringLiteral("ControlPower"));
    // Tag 1 selects parameterTerminals()[0], whose name is empty, so the dialog title falls back
    // to this caption. setTerminalHints finds this button by its object name "F001".
    addTerminal(powerGrid, 3, QStringLiteral("Motor FLA"), QStringLiteral("Motor nameplate"),
                QStringLiteral("F01 Motor FLA"), 1, &VisualPage::showParameterTerminal)
        ->setObjectName(QStringLiteral("F001"));

    auto *outputs = new QGroupBox(QStringLiteral("Control Terminals"), this);
    auto *outputGrid = new QGridLayout(outputs);
    // Buttons R1..R3 carry tags 1..3, which select relayTerminals()[0..2]; the third relay is the
    // Form-A one.
    for (int i = 0; i < 3; ++i)
        addTerminal(outputGrid, i, relayTerminals()[size_t(i)].name, i == 2 ? QStringLiteral("Form-A") : QStringLiteral("Form-C"),
                    QStringLiteral("Program"), i + 1, &VisualPage::showRelayTerminal)
            ->setObjectName(QStringLiteral("R%1").arg(i + 1));
    // Tag 1 selects analogTerminals()[0].
    addTerminal(outputGrid, 3, analogTerminals()[0].name, QStringLiteral("4-20mA"), QStringLiteral("Program"), 1,
                &VisualPage::showAnalogTerminal)
        ->setObjectName(QStringLiteral("AnalogOutput"));
    addTerminal(outputGrid, 4, QStringLiteral("Optically Isolated Triac Output"), QStringLiteral("Fault indicator"),
                QStringLiteral("Info"), 1, &VisualPage::showTriacOutputInfo)
        ->setObjectName(QStringLiteral("ISO1"));

    auto *groups = new QGroupBox(QStringLiteral("Parameter Groups"), this);
    auto *groupColumn = new QVBoxLayout(groups);
    // Group buttons carry tags 1..kGroupButtons and stay hidden until setGroupCaptions gives them
    // a caption. openGroup passes the tag on.
    for (int tag = 1; tag <= kGroupButtons; ++tag) {
        auto *g = new QPushButton(groups);
        g->setObjectName(QStringLiteral("G%1").arg(tag));
        g->setProperty("tag", tag);
        g->setMinimumHeight(32);
        g->hide();
        connect(g, &QPushButton::clicked, this, &VisualPage::openGroup);
        groupColumn->addWidget(g);
        m_groupButtons << g;
    }

    // The page reads from the top left; on a wide screen the boxes keep a readable width.
    for (QGroupBox *box : {power, outputs})
        box->setMaximumWidth(760);
    groups->setMaximumWidth(420);
    auto *columns = new QHBoxLayout;
    columns->setSpacing(16);
    auto *left = new QVBoxLayout;
    left->addWidget(power);
    left->addWidget(outputs);
    left->addStretch(1);
    auto *right = new QVBoxLayout;
    right->addWidget(groups);
    right->addStretch(1);
    // The left column takes three parts of the spare width to the right column's two. The trailing
    // stretch keeps both from spreading across a wide window.
    columns->addLayout(left, 3);
    columns->addLayout(right, 2);
    columns->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 16);
    layout->addWidget(title);
    layout->addSpacing(8);
    layout->addLayout(columns, 1);
}

QPushButton *VisualPage::addTerminal(QGridLayout *grid, int row, const QString &name, const QString &terminals,
                                     const QString &caption, int tag, void (VisualPage::*handler)()) {
    // The grid is already installed on its group box, so its parent widget is the box and the new
    // widgets become the box's children.
    auto *nameLabel = new QLabel(name, grid->parentWidget());
    QFont bold = nameLabel->font();
    bold.setBold(true);
    nameLabel->setFont(bold);
    auto *terminalLabel = new QLabel(terminals, grid->parentWidget());
    terminalLabel->setStyleSheet(QStringLiteral("color: #5a6470;"));
    auto *button = new QPushButton(caption, grid->parentWidget());
    button->setProperty("tag", tag);
    button->setMinimumWidth(130);
    button->setAutoDefault(false);
    // Each button calls the given member slot; the handlers that read a table use the tag set
    // here.
    connect(button, &QPushButton::clicked, this, handler);
    grid->addWidget(nameLabel, row, 0);
    grid->addWidget(terminalLabel, row, 1);
    grid->addWidget(button, row, 2);
    // Setting the same stretch on every row changes nothing after the first call.
    grid->setColumnStretch(1, 1);
    return button;
}

// Searches all descendants and returns the first button with that object name, or nullptr.
QPushButton *VisualPage::button(const QString &objectName) const { return findChild<QPushButton *>(objectName); }

void VisualPage::setGroupCaptions(const QStringList &captions) {
    // With four captions, buttons 1 to 4 are shown with them, and 5 and 6 are hidden with empty
    // text. Captions beyond kGroupButtons are ignored.
    for (int i = 0; i < m_groupButtons.size(); ++i) {
        QPushButton *g = m_groupButtons[i];
        g->setVisible(i < captions.size());
        g->setText(i < captions.size() ? captions[i] : QString());
    }
}

void VisualPage::paintEvent(QPaintEvent *event) {
    QPainter painter(this);
    // The gradient runs from the top edge to the bottom, lighter above.
    QLinearGradient shade(0, 0, 0, height());
    shade.setColorAt(0, QColor(0xf4, 0xf6, 0xf9));
    shade.setColorAt(1, QColor(0xdd, 0xe3, 0xea));
    painter.fillRect(rect(), shade);
    QWidget::paintEvent(event);
}

void VisualPage::showConfigurationDialog(const QString &title, const QString &programmedFor, bool showModify,
                                         const QString &description) {
    m_terminalConfigurationDialog->setTerminal(title, programmedFor, showModify, description);
    showModal(*m_terminalConfigurationDialog);
}

void VisualPage::showTerminalInfo(QAbstractButton *sender, const TerminalTable *table, const QString &defaultName) {
    try {
        // Without a sender the tag is 0, which matches no table entry, so the dialog shows
        // defaultName with no "Modify Setting" button.
        const int i = sender ? sender->property("tag").toInt() : 0;
        QString name = defaultName;
        QString description = defaultName;
        QString summary;
        bool modify = false;
        const TerminalEntry *entry = nullptr;
        // Valid tags run from 1 to the table size of six. A tag past the listed entries reaches an
        // empty entry, which gives empty texts, no summary and, after "Modify Setting", the
        // not-found message.
        if (table && i >= 1 && i <= int(table->size())) {
            entry = &(*table)[size_t(i - 1)];
            description = entry->description;
            summary = terminalParameterSummary(m_state, entry->identifier);
            name = entry->name;
            modify = true;
        }
        // Only empty texts are replaced by the sender's caption; defaultName and table texts stay
        // as they are.
        fallbackButtonCaption(name, sender);
        fallbackButtonCaption(description, sender);
        showConfigurationDialog(name, summary, modify, description);
        // The flag is read after the dialog was shown; a plain close leaves the page unchanged.
        if (!m_terminalConfigurationDialog->modifySettingRequested())
            return;
        const int slot = entry ? findParameterById(m_state, entry->identifier) : 0;
        // findParameterById compares identifiers exactly, so a slot that the case-insensitive
        // summary found can still be missed here.
        if (slot < 1) {
            showInformation(QStringLiteral("Error: Related parameter can't be found."));
        } else if (m_groupEditor) {
            // Nothing happens when no editor is set.
            m_groupEditor(slot);
        }
        // Refreshed after the editor ran, since the programmed values shown in the tooltips may
        // have changed.
        setTerminalHints();
    } catch (const std::exception &) {
        // A terminal that cannot be shown is not worth more than the missing window.
    }
}

void VisualPage::setTerminalHints() {
    // A missing button is skipped, and an empty summary clears the tooltip.
    auto hint = [this](const char *name, const TerminalEntry &entry) {
        if (QPushButton *b = button(QString::fromLatin1(name)))
            b->setToolTip(terminalParameterSummary(m_state, entry.identifier));
    };
    hint("F001", parameterTerminals()[0]);
    hint("R1", relayTerminals()[0]);
    hint("R2", relayTerminals()[1]);
    hint("R3", relayTerminals()[2]);
}

void VisualPage::showFixedInfo(const QString &title, const QString &programmedFor, const QString &description) {
    // Fixed terminals never offer "Modify Setting", and an empty programmedFor shows as "N/A".
    showConfigurationDialog(title, programmedFor, false, description);
}

void VisualPage::showParameterTerminal() {
    showTerminalInfo(qobject_cast<QAbstractButton *>(sender()), &parameterTerminals(), QStringLiteral("Parameter"));
}

void VisualPage::showRelayTerminal() {
    showTerminalInfo(qobject_cast<QAbstractButton *>(sender()), &relayTerminals(), QStringLiteral("Relay Output"));
}

void VisualPage::showAnalogTerminal() {
    showTerminalInfo(qobject_cast<QAbstractButton *>(sender()), &analogTerminals(), QStringLiteral("Analog Output"));
}

void VisualPage::showInputPowerInfo() {
    showFixedInfo(QStringLiteral("Input Power"), QString(),
                  QStringLiteral("Connect three phase input power to R/L1, S/L2 and T/L3."));
}

void VisualPage::showMotorConnectionInfo() {
    showFixedInfo(QStringLiteral("AC Motor Connection"), QString(),
                  QStringLiteral("Connect Motor to U/T1, V/T2 and W/T3."));
}

// The only fixed terminal with a programmed-for text; the other fixed terminals show "N/A".
void VisualPage::showTriacOutputInfo() {
    showFixedInfo(QStringLiteral("Optically Isolated Triac Output"),
                  QStringLiteral("\"Any Trip\", duplicating the Relay setting #16"),
                  QStringLiteral("Optically isolated Triac output is dedicated as a fault indicator.\r10 - 250 VAC/DC, 50 mA "
                                 "(maximum)."));
}

void VisualPage::showControlPowerInfo() { showFixedInfo(QStringLiteral("Control Power"), QString(), kControlPowerText); }

void VisualPage::openGroup() {
    const auto *g = qobject_cast<QAbstractButton *>(sender());
    // Nothing is opened without a sending button or an opener.
    if (g && m_groupOpener)
        m_groupOpener(g->property("tag").toInt());
}

}  // namespace kln2
