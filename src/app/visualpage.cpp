/*
 * Builds the terminals page: a title, a grid of power connections, a grid of relay, analog and
 * triac outputs, and a column of parameter-group buttons that stay hidden until setGroupCaptions
 * gives them text. Each row's button carries a 1-based "tag" property. Table-backed rows pass it
 * through their click slot to ShowTerminalInfo, which picks the matching entry of
 * ParameterTerminals, RelayTerminals or AnalogTerminals, fills m_dlg1 and shows it modally. Fixed
 * rows show hard-coded text through showFixedInfo with the modify option off. After a modify
 * request the page hands the parameter's slot to m_groupEditor and rebuilds the tooltips.
 */
#include "app/visualpage.h"

#include "app/tdlg1.h"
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

// Lines are separated by carriage returns, the same separator the triac description uses.
const QString kControlPowerText = QStringLiteral(
    "A separate AC control power supply (120 VAC, or 240 VAC optional) powers the soft starter's electronics.\r"
    "Connect it to the terminals marked A1 and A2.\r"
    "This control voltage must be customer supplied.");

// Strips mnemonic markers but keeps escaped ampersands, so "Save && &Quit" becomes "Save & Quit".
QString withoutMnemonics(QString text) {
    // A doubled ampersand stands for a literal one, so it is parked as \x01 before the single
    // markers are removed, then restored.
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

}  // namespace

// Replaces only an empty Text, and only when there is a sender; a slot reached without a button
// keeps the empty string. The caption is used without mnemonic markers, so "&Program" gives
// "Program".
void FallbackButtonCaption(QString &Text, const QAbstractButton *Sender) {
    if (Text.isEmpty() && Sender)
        Text = withoutMnemonics(Sender->text());
}

// m_dlg1 is created once, parented to the page, and reused for every terminal dialog.
VisualPage::VisualPage(QWidget *parent) : QWidget(parent), m_dlg1(new TDlg1(this)) {
    setObjectName(QStringLiteral("VisualPage"));

    auto *title = new QLabel(QStringLiteral("KLN2 Terminals and Connections"), this);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
    titleFont.setBold(true);
    title->setFont(titleFont);
    title->setStyleSheet(QStringLiteral("color: #123866;"));

    auto *power = new QGroupBox(QStringLiteral("Power Connections"), this);
    auto *powerGrid = new QGridLayout(power);
    // All four power rows carry tag 1. Only the Motor FLA row reads a table with it, as entry 0 of
    // ParameterTerminals. The object names set here are what button() and SetTerminalHints look
    // up.
    addTerminal(powerGrid, 0, QStringLiteral("Input Power"), QStringLiteral("R/L1, S/L2, T/L3"), QStringLiteral("Info"), 1,
                &VisualPage::InputPowerClick)
        ->setObjectName(QStringLiteral("InputPower"));
    addTerminal(powerGrid, 1, QStringLiteral("AC Motor Connection"), QStringLiteral("U/T1, V/T2, W/T3"),
                QStringLiteral("Info"), 1, &VisualPage::OutputPowerClick)
        ->setObjectName(QStringLiteral("OutputPower"));
    addTerminal(powerGrid, 2, QStringLiteral("Control Power"), QStringLiteral("A1, A2"), QStringLiteral("Info"), 1,
                &VisualPage::ControlPowerClick)
        ->setObjectName(QStringLiteral("ControlPower"));
    addTerminal(powerGrid, 3, QStringLiteral("Motor FLA"), QStringLiteral("Motor nameplate"),
                QStringLiteral("F01 Motor FLA"), 1, &VisualPage::ParameterClick)
        ->setObjectName(QStringLiteral("F001"));

    auto *outputs = new QGroupBox(QStringLiteral("Control Terminals"), this);
    auto *outputGrid = new QGridLayout(outputs);
    // Relay rows get tags 1..3 and names R1..R3, so a click on R3 reads RelayTerminals()[2]. The
    // third relay is labelled Form-A, the first two Form-C, and the row name comes from the same
    // table the click reads.
    for (int i = 0; i < 3; ++i)
        addTerminal(outputGrid, i, RelayTerminals()[size_t(i)].Name, i == 2 ? QStringLiteral("Form-A") : QStringLiteral("Form-C"),
                    QStringLiteral("Program"), i + 1, &VisualPage::RelayOutputClick)
            ->setObjectName(QStringLiteral("R%1").arg(i + 1));
    // Tag 1 selects AnalogTerminals()[0], the entry whose name labels this row. The object name
    // cxButton2 is not among those SetTerminalHints looks up.
    addTerminal(outputGrid, 3, AnalogTerminals()[0].Name, QStringLiteral("4-20mA"), QStringLiteral("Program"), 1,
                &VisualPage::AnalogOutputClick)
        ->setObjectName(QStringLiteral("cxButton2"));
    addTerminal(outputGrid, 4, QStringLiteral("Optically Isolated Triac Output"), QStringLiteral("Fault indicator"),
                QStringLiteral("Info"), 1, &VisualPage::ISO1Click)
        ->setObjectName(QStringLiteral("ISO1"));

    auto *groups = new QGroupBox(QStringLiteral("Parameter Groups"), this);
    auto *groupColumn = new QVBoxLayout(groups);
    // Group buttons are named G1 upward with tags 1..kGroupButtons and start hidden.
    // m_groupButtons keeps them in tag order, which is the order setGroupCaptions fills them in.
    for (int tag = 1; tag <= kGroupButtons; ++tag) {
        auto *g = new QPushButton(groups);
        g->setObjectName(QStringLiteral("G%1").arg(tag));
        g->setProperty("tag", tag);
        g->setMinimumHeight(32);
        g->hide();
        connect(g, &QPushButton::clicked, this, &VisualPage::GroupClick);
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
    // The left column takes three parts of the spare width and the right column two. Width beyond
    // the boxes' maximum widths collects in the trailing stretch on the right.
    columns->addLayout(left, 3);
    columns->addLayout(right, 2);
    columns->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 16);
    layout->addWidget(title);
    layout->addSpacing(8);
    layout->addLayout(columns, 1);
}

// Adds one row to grid: a bold name, a grey terminal list and an action button, each parented to
// the grid's widget. The button stores tag as a dynamic property that the handler reads back
// through sender(). setAutoDefault(false) keeps it from becoming a default button if the page sits
// inside a dialog. Column 1 takes the stretch, so the name and button columns keep their natural
// width. The button is returned so the caller can name it.
QPushButton *VisualPage::addTerminal(QGridLayout *grid, int row, const QString &name, const QString &terminals,
                                     const QString &caption, int tag, void (VisualPage::*handler)()) {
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
    connect(button, &QPushButton::clicked, this, handler);
    grid->addWidget(nameLabel, row, 0);
    grid->addWidget(terminalLabel, row, 1);
    grid->addWidget(button, row, 2);
    grid->setColumnStretch(1, 1);
    return button;
}

// findChild searches recursively, so it finds buttons inside the group boxes; it returns null when
// no button has that name.
QPushButton *VisualPage::button(const QString &objectName) const { return findChild<QPushButton *>(objectName); }

// Shows the first captions.size() group buttons and hides the rest with empty text. With three
// captions, G1..G3 show them and every later button hides; captions beyond the button count are
// ignored.
void VisualPage::setGroupCaptions(const QStringList &captions) {
    for (int i = 0; i < m_groupButtons.size(); ++i) {
        QPushButton *g = m_groupButtons[i];
        g->setVisible(i < captions.size());
        g->setText(i < captions.size() ? captions[i] : QString());
    }
}

// Paints a vertical gradient, light at the top and darker at the bottom, under the child widgets
// before the base class paints.
void VisualPage::paintEvent(QPaintEvent *event) {
    QPainter painter(this);
    QLinearGradient shade(0, 0, 0, height());
    shade.setColorAt(0, QColor(0xf4, 0xf6, 0xf9));
    shade.setColorAt(1, QColor(0xdd, 0xe3, 0xea));
    painter.fillRect(rect(), shade);
    QWidget::paintEvent(event);
}

// Loads the four values into the one shared dialog and shows it modally. ShowTerminalInfo reads
// modifySettingRequested from this same dialog right after the call.
void VisualPage::ShowConfigurationDialog(const QString &Title, const QString &ProgrammedFor, bool ShowModify,
                                         const QString &Description) {
    m_dlg1->setTerminal(Title, ProgrammedFor, ShowModify, Description);
    showModal(*m_dlg1);
}

// Shows the table entry picked by the clicked button's tag. It then acts on a modify request, and
// any std::exception on the way is swallowed, so the click simply shows nothing.
void VisualPage::ShowTerminalInfo(QAbstractButton *Sender, const TLinkTable *Table, const QString &DefaultName) {
    try {
        // Tags are 1-based. Without a sender the tag is 0, which matches no entry.
        const int i = Sender ? Sender->property("tag").toInt() : 0;
        QString name = DefaultName;
        QString description = DefaultName;
        QString summary;
        bool modify = false;
        const TLinkTableValue *entry = nullptr;
        // A null table or an out-of-range tag leaves DefaultName as both title and description,
        // with no summary and no modify option. For example, RelayOutputClick from R2 has tag 2,
        // so entry is RelayTerminals()[1].
        if (Table && i >= 1 && i <= int(Table->size())) {
            entry = &(*Table)[size_t(i - 1)];
            description = entry->Description;
            summary = TerminalParameterSummary(entry->Identifier);
            name = entry->Name;
            modify = true;
        }
        // These take effect only for an empty name or description; an entry with an empty
        // Description then shows the clicked button's caption instead.
        FallbackButtonCaption(name, Sender);
        FallbackButtonCaption(description, Sender);
        ShowConfigurationDialog(name, summary, modify, description);
        // If no modify was requested, the method ends here, before the tooltips are rebuilt.
        if (!m_dlg1->modifySettingRequested())
            return;
        // With no table entry the slot is 0 and the error branch runs. A slot of 1 or more goes to
        // m_groupEditor when one is set; otherwise nothing opens.
        const int slot = entry ? FindParameterById(entry->Identifier) : 0;
        if (slot < 1) {
            showInformation(QStringLiteral("Error: Related parameter can't be found."));
        } else if (m_groupEditor) {
            m_groupEditor(slot);
        }
        // The tooltips are rebuilt after every modify request, whether or not a parameter was
        // found.
        SetTerminalHints();
    } catch (const std::exception &) {
        // A terminal that cannot be shown is not worth more than the missing window.
    }
}

// Sets the tooltips of F001 and R1..R3 to the summaries of their table entries, and skips any name
// with no matching button. The power, triac and analog buttons get no tooltip from here.
void VisualPage::SetTerminalHints() {
    auto hint = [this](const char *name, const TLinkTableValue &entry) {
        if (QPushButton *b = button(QString::fromLatin1(name)))
            b->setToolTip(TerminalParameterSummary(entry.Identifier));
    };
    hint("F001", ParameterTerminals()[0]);
    hint("R1", RelayTerminals()[0]);
    hint("R2", RelayTerminals()[1]);
    hint("R3", RelayTerminals()[2]);
}

// Used by rows without a table entry: the dialog opens without the modify option, and nothing is
// read back from it.
void VisualPage::showFixedInfo(const QString &Title, const QString &ProgrammedFor, const QString &Description) {
    ShowConfigurationDialog(Title, ProgrammedFor, false, Description);
}

// The table-backed slots pass the clicked button (null when sender() is not a button), the table
// for the row kind and the fallback name.
void VisualPage::ParameterClick() {
    ShowTerminalInfo(qobject_cast<QAbstractButton *>(sender()), &ParameterTerminals(), QStringLiteral("Parameter"));
}

void VisualPage::RelayOutputClick() {
    ShowTerminalInfo(qobject_cast<QAbstractButton *>(sender()), &RelayTerminals(), QStringLiteral("Relay Output"));
}

void VisualPage::AnalogOutputClick() {
    ShowTerminalInfo(qobject_cast<QAbstractButton *>(sender()), &AnalogTerminals(), QStringLiteral("Analog Output"));
}

void VisualPage::InputPowerClick() {
    showFixedInfo(QStringLiteral("Input Power"), QString(),
                  QStringLiteral("Connect three phase input power to R/L1, S/L2 and T/L3."));
}

void VisualPage::OutputPowerClick() {
    showFixedInfo(QStringLiteral("AC Motor Connection"), QString(),
                  QStringLiteral("Connect Motor to U/T1, V/T2 and W/T3."));
}

void VisualPage::ISO1Click() {
    showFixedInfo(QStringLiteral("Optically Isolated Triac Output"),
                  QStringLiteral("\"Any Trip\", duplicating the Relay setting #16"),
                  QStringLiteral("Optically isolated Triac output is dedicated as a fault indicator.\r10 - 250 VAC/DC, 50 mA "
                                 "(maximum)."));
}

void VisualPage::ControlPowerClick() { showFixedInfo(QStringLiteral("Control Power"), QString(), kControlPowerText); }

// Forwards the clicked group button's tag to m_groupOpener. Nothing happens when no opener is set
// or the sender is not a button.
void VisualPage::GroupClick() {
    const auto *g = qobject_cast<QAbstractButton *>(sender());
    if (g && m_groupOpener)
        m_groupOpener(g->property("tag").toInt());
}

}  // namespace kln2
