/*
 * Runs a modal five-step quick setup of the main motor, ramp, trip and relay parameters. Rows from
 * kRowMap become labelled line edits or combo boxes on the first four pages; the last page holds
 * two "GO" buttons. A non-spontaneous show adds to the shared transferBusyCount and, once the
 * program has started, binds each defined row to its parameter slot in the column for the selected
 * control mode. Typed values are stored in kWorkingColumn when the user presses Enter or focus
 * leaves the edit. The GO commands write every bound control back and then offer to write to the
 * starter or save the project. Hiding the dialog or destroying it releases the count.
 */
#include "parameters/startupwizard.h"
#include "foundation/textroutines.h"

#include "parameters/printwindow.h"
#include "comm/commhost.h"
#include "comm/program.h"
#include "drivemodel/programstate.h"
#include "drivemodel/parameterpredicates.h"
#include "drivemodel/parametervalues.h"
#include "widgets/uihelper.h"
#include "platform/promptservice.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

namespace kln2 {

namespace {

// Edit rows get a six-character line edit followed by a units label; List rows get a combo box.
enum class Kind { Edit, List };

// The wizard's rows in the order they are bound; `box` splits the ramp page in its two halves.
struct RowDefinition {
    // Index into kPages, from 0 to 3; no row goes on the confirmation page.
    int page;
    // The object name of the row's control; its title label and units label add "Label" and "Ext"
    // to it.
    const char *name;
    Kind kind;
    DependencyIndex parameter;
    // Shown only until bindWizardField replaces it with the parameter's id and title.
    const char *designerTitle;
    // Read only for page 1: 0 is the ramp page's own grid, while 1 and 2 are the "Start Ramp 1"
    // and "Start Ramp 2" group boxes.
    int box;
};

// The order matters: rows are appended to their grids in this order, and m_bound keeps it for the
// write-back.
constexpr RowDefinition kRowMap[] = {
    {0, "SP1_001", Kind::Edit, deiMotorFla, "Motor FLA", 0},
    {0, "SP1_002", Kind::List, deiServiceFactor, "Service Factor", 0},
    {0, "SP1_003", Kind::List, deiOLduringStart, "Overload Class During Start", 0},
    {0, "SP1_004", Kind::List, deiOLduringRun, "Overload Class During Run", 0},
    {0, "SP1_005", Kind::List, deiOLReset, "Overload Reset", 0},
    {1, "SP2_001", Kind::List, deiRampSelect, "Ramp Select", 0},
    {1, "SP2_003", Kind::Edit, deiInitVoltageRamp1, "Initial Voltage", 1},
    {1, "SP2_004", Kind::Edit, deiInitCurrentRamp1, "Initial Current", 1},
    {1, "SP2_005", Kind::Edit, deiInitAccelTimeRamp1, "Accel Ramp Time", 1},
    {1, "SP2_006", Kind::Edit, deiMaxCurrentRamp1, "Max Current Limit", 1},
    {1, "SP2_011", Kind::Edit, deiInitVoltageRamp2, "Initial Voltage", 2},
    {1, "SP2_012", Kind::Edit, deiInitCurrentRamp2, "Initial Current", 2},
    {1, "SP2_013", Kind::Edit, deiInitAccelTimeRamp2, "Accel Ramp Time", 2},
    {1, "SP2_014", Kind::Edit, deiMaxCurrentRamp2, "Max Current Limit", 2},
    {2, "SP3_001", Kind::Edit, deiCurrentImbalanceTrip, "Current Imbalance Trip", 0},
    {2, "SP3_002", Kind::Edit, deiCurrentImbalanceTripDelay, "Current Imbalance Trip Delay", 0},
    {2, "SP3_003", Kind::Edit, deiOverCurrentTrip, "Over Current Trip", 0},
    {2, "SP3_004", Kind::Edit, deiOverCurrentTripDelay, "Over Current Trip Delay", 0},
    {2, "SP3_005", Kind::Edit, deiUnderCurrentTrip, "Under Current Trip", 0},
    {2, "SP3_006", Kind::Edit, deiUnderCurrentTripDelay, "Under Current Trip Delay", 0},
    {2, "SP3_007", Kind::Edit, deiGroundFaultCurrentTrip, "Ground Fault Current Trip", 0},
    {2, "SP3_008", Kind::Edit, deiGroundFaultCurrentTripDelay, "Ground Fault Current Trip Delay", 0},
    {3, "SP4_001", Kind::List, deiAuxRelay1, "Aux Relay 1", 0},
    {3, "SP4_002", Kind::List, deiAuxRelay2, "Aux Relay 2", 0},
    {3, "SP4_003", Kind::List, deiAuxRelay3, "Aux Relay 3", 0},
    {3, "SP4_004", Kind::Edit, deiAuxRelayDelayTimer, "Aux Relay Delay Timer", 0},
};

struct PageText {
    const char *caption;
    const char *heading;
};
// Indexed by page number; the fifth entry is the confirmation page.
constexpr PageText kPages[] = {
    {"Step 1", "Basic Configuration / Motor Data"},
    {"Step 2", "Ramp Configuration"},
    {"Step 3", "Alarm / Trip Configuration"},
    {"Step 4", "Relay Outputs Configuration"},
    {"Step 5", "Confirmation"},
};
// Index of the confirmation page: nextPage stops here, and the Next button is hidden here.
constexpr int kLastPage = 4;

// Both GO commands end with this question, through askExit.
const QString kExitQuestion = QStringLiteral("Would you like to exit the startup wizard?");

// The parameter tables' column for the selected control mode. The wizard loads its controls from
// this column and writes them back to it.
int settingColumn(const ProgramState &state) { return state.selectedControlMode; }

// The heading is 1.25 times the label's normal size: for example, 8 pt becomes 10 pt.
QLabel *heading(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.25);
    label->setFont(font);
    return label;
}

}  // namespace

// The buttons are children of m_buttonPanel, so printWizard can hide all of them at once.
StartupWizard::StartupWizard(Program &program, QWidget *parent)
    : QDialog(parent),
      m_program(program),
      m_pages(new QTabWidget(this)),
      m_buttonPanel(new QWidget(this)),
      m_next(new QPushButton(QStringLiteral("&Next Step"), m_buttonPanel)),
      m_back(new QPushButton(QStringLiteral("&Back Step"), m_buttonPanel)),
      m_print(new QPushButton(QStringLiteral("&Print Page"), m_buttonPanel)),
      m_help(new QPushButton(QStringLiteral("&Help"), m_buttonPanel)),
      m_close(new QPushButton(QStringLiteral("&Close"), m_buttonPanel)) {
    setObjectName(QStringLiteral("QuickSetup"));
    setWindowTitle(QStringLiteral("Start-up Wizard"));
    setModal(true);
    m_pages->setObjectName(QStringLiteral("WizardPages"));
    m_buttonPanel->setObjectName(QStringLiteral("ButtonPanel"));
    m_next->setObjectName(QStringLiteral("NextPage"));
    m_back->setObjectName(QStringLiteral("BackStepButton"));
    m_print->setObjectName(QStringLiteral("SpeedButton36"));
    m_help->setObjectName(QStringLiteral("Help"));
    m_close->setObjectName(QStringLiteral("F3OK"));
    // Enter in an edit stores the value; it presses no button.
    for (QPushButton *button : {m_next, m_back, m_print, m_help, m_close})
        button->setAutoDefault(false);

    // The pages are built before currentChanged is connected, so adding the first tab does not
    // call onPageChanged too early.
    buildPages();

    auto *buttons = new QHBoxLayout(m_buttonPanel);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addWidget(m_print);
    buttons->addWidget(m_help);
    buttons->addStretch(1);
    buttons->addWidget(m_back);
    buttons->addWidget(m_next);
    buttons->addWidget(m_close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_pages, 1);
    layout->addWidget(m_buttonPanel);
    resize(860, 540);

    connect(m_next, &QPushButton::clicked, this, &StartupWizard::nextPage);
    connect(m_back, &QPushButton::clicked, this, &StartupWizard::previousPage);
    connect(m_print, &QPushButton::clicked, this, &StartupWizard::printWizard);
    connect(m_help, &QPushButton::clicked, this, &StartupWizard::showHelp);
    connect(m_close, &QPushButton::clicked, this, &StartupWizard::closeWindow);
    connect(m_pages, &QTabWidget::currentChanged, this, &StartupWizard::onPageChanged);
}

StartupWizard::~StartupWizard() {
    if (m_counted)
        m_program.state().transferBusyCount.deref();
}

// Builds in four passes: first the five pages with their headings, then the grids, then the
// kRowMap rows, then each step page's footer. The footer is added last so that it sits below every
// row.
void StartupWizard::buildPages() {
    QList<QGridLayout *> grids;
    for (int p = 0; p <= kLastPage; ++p) {
        auto *page = new QWidget(m_pages);
        page->setObjectName(QStringLiteral("Step%1").arg(p + 1));
        auto *layout = new QVBoxLayout(page);
        layout->setContentsMargins(18, 14, 18, 14);
        layout->addWidget(heading(QString::fromLatin1(kPages[p].heading), page));
        m_pages->addTab(page, QString::fromLatin1(kPages[p].caption));
    }

    // The grids the rows go into: one per step page, the ramp page's two halves in group boxes.
    auto newGrid = [](QWidget *parent) {
        auto *grid = new QGridLayout;
        grid->setHorizontalSpacing(12);
        grid->setVerticalSpacing(6);
        grid->setColumnStretch(0, 1);
        grid->setColumnMinimumWidth(1, 110);
        grid->setColumnMinimumWidth(2, 60);
        (void)parent;
        return grid;
    };
    QGridLayout *stepGrids[4];
    QGridLayout *rampGrids[3];
    // Only the four step pages get a row grid; the confirmation page is filled at the end of this
    // function.
    for (int p = 0; p < 4; ++p) {
        auto *pageLayout = static_cast<QVBoxLayout *>(m_pages->widget(p)->layout());
        stepGrids[p] = newGrid(m_pages->widget(p));
        pageLayout->addLayout(stepGrids[p]);
    }
    // Ramp Select (box 0) goes in page 1's own grid, above the two ramp group boxes.
    rampGrids[0] = stepGrids[1];
    const char *rampTitles[] = {"Start Ramp 1 Configuration", "Start Ramp 2 Configuration"};
    for (int r = 0; r < 2; ++r) {
        auto *box = new QGroupBox(QString::fromLatin1(rampTitles[r]), m_pages->widget(1));
        rampGrids[r + 1] = newGrid(box);
        box->setLayout(rampGrids[r + 1]);
        m_pages->widget(1)->layout()->addWidget(box);
    }

    for (const RowDefinition &def : kRowMap) {
        QWidget *page = m_pages->widget(def.page);
        // For example, SP2_011 (page 1, box 2) goes in the "Start Ramp 2" box, and SP3_001 goes in
        // stepGrids[2].
        QGridLayout *grid = def.page == 1 ? rampGrids[def.box] : stepGrids[def.page];
        Row row;
        row.page = def.page;
        row.name = QString::fromLatin1(def.name);
        row.parameter = def.parameter;
        row.title = new QLabel(QString::fromLatin1(def.designerTitle), page);
        row.title->setObjectName(row.name + QStringLiteral("Label"));
        // Each row goes below the rows already in its grid, so rows appear in the order of
        // kRowMap.
        const int line = grid->rowCount();
        grid->addWidget(row.title, line, 0);
        if (def.kind == Kind::Edit) {
            row.edit = new QLineEdit(page);
            row.edit->setObjectName(row.name);
            row.edit->setMaxLength(6);
            row.edit->setFixedWidth(110);
            // The dialog's eventFilter stores the value when Enter is pressed or focus leaves the
            // edit, and drops keys that cannot be part of a number.
            row.edit->installEventFilter(this);
            row.units = new QLabel(page);
            row.units->setObjectName(row.name + QStringLiteral("Ext"));
            // The units follow the edit closely, whatever width the lists give the column.
            auto *cell = new QHBoxLayout;
            cell->setSpacing(8);
            cell->addWidget(row.edit);
            cell->addWidget(row.units);
            cell->addStretch(1);
            grid->addLayout(cell, line, 1, 1, 2);
        } else {
            row.combo = new QComboBox(page);
            row.combo->setObjectName(row.name);
            // The box is as wide as its longest entry (the list of the row's parameter), so that
            // the one chosen shows whole; an explicit minimum width would let the layout squeeze
            // it below that.
            row.combo->setMinimumContentsLength(36);
            row.combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
            row.combo->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
            grid->addWidget(row.combo, line, 1, 1, 2);
        }
        m_rows.append(row);
    }

    // The stretch keeps the rows at the top and pushes the "Next Step" hint to the bottom of each
    // step page.
    for (int p = 0; p < 4; ++p) {
        auto *pageLayout = static_cast<QVBoxLayout *>(m_pages->widget(p)->layout());
        pageLayout->addStretch(1);
        pageLayout->addWidget(new QLabel(QStringLiteral("Click on \"Next Step\" to proceed."), m_pages->widget(p)));
    }

    // The confirmation page and its two "GO" buttons.
    QWidget *confirm = m_pages->widget(kLastPage);
    auto *confirmLayout = static_cast<QVBoxLayout *>(confirm->layout());
    // Each GO button sits to the left of a bold title and a wrapped description. Both texts are
    // HTML-escaped before they go into the rich-text label.
    auto addGo = [&](const QString &name, const QString &title, const QString &description) {
        auto *row = new QHBoxLayout;
        auto *go = new QPushButton(QStringLiteral("GO"), confirm);
        go->setObjectName(name);
        go->setAutoDefault(false);
        go->setFixedSize(70, 44);
        auto *text = new QLabel(QStringLiteral("<b>%1</b><br>%2").arg(title.toHtmlEscaped(), description.toHtmlEscaped()),
                                confirm);
        text->setWordWrap(true);
        row->addWidget(go, 0, Qt::AlignTop);
        row->addWidget(text, 1);
        confirmLayout->addSpacing(10);
        confirmLayout->addLayout(row);
        return go;
    };
    m_transmit = addGo(QStringLiteral("TransmitButton"), QStringLiteral("Transfer and write parameters to the starter"),
                       QStringLiteral("This option will transfer all parameters from the quick setup steps to the "
                                      "standard parameter list and to the starter."));
    m_savePara = addGo(QStringLiteral("SavePara"), QStringLiteral("Transfer and save parameters"),
                       QStringLiteral("This option will transfer all parameters from the quick setup steps to the "
                                      "standard parameter list and to disk (save)."));
    confirmLayout->addStretch(1);
    connect(m_transmit, &QPushButton::clicked, this, &StartupWizard::transmitParameters);
    connect(m_savePara, &QPushButton::clicked, this, &StartupWizard::saveToProgram);
}

// ---------------------------------------------------------------------------------------------
// Binding

void StartupWizard::bindWizardField(const Row &row) {
    // The control is tagged with the parameter slot, and the units label gets the slot's units for
    // the control-mode column. The placeholder title is replaced with the record's id and title.
    // The binding is kept in m_bound for checkRange and write-back, and bindParameterControl is
    // called with mode 0. The last call passes the control-mode column and kWorkingColumn, the
    // column that typed values are stored in.
    const int slot = dependencySlotOf(row.parameter);
    const int column = settingColumn(m_program.state());
    QWidget *control = row.edit ? static_cast<QWidget *>(row.edit) : static_cast<QWidget *>(row.combo);
    setControlTag(control, slot);
    if (row.units)
        row.units->setText(parameterUnits(slot, column));
    const ParameterRecord *rec = parameterRecord(slot);
    row.title->setText(rec->parameterId + QLatin1Char(' ') + rec->title);
    ParameterBinding bound;
    bound.comboBox = row.combo;
    bound.editBox = row.edit;
    bound.index = slot;
    bound.name = row.name;
    bound.units = row.units;
    m_bound.append(bound);
    bindParameterControl(column, bound, true, 0);
    copyColumnValue(slot, column, kWorkingColumn, false);
}

// Loading clears m_bound first, so showing the wizard again does not bind any row twice. A row
// whose parameter has no dependency stays unbound and keeps its placeholder title and empty
// control.
void StartupWizard::setFields(InitializeEditMode mode) {
    if (mode == iemPrmToEdit) {
        m_bound.clear();
        for (const Row &row : m_rows)
            if (hasParameterDependency(row.parameter))
                bindWizardField(row);
        return;
    }
    // The bound controls in the order they were bound; a row the tables do not define is skipped.
    const int column = settingColumn(m_program.state());
    // Each edit's current text is stored first, so a value typed without Enter or leaving the
    // field is still included. bindParameterControl is then called with mode 1, unlike the 0 used
    // when loading.
    for (const ParameterBinding &bound : m_bound) {
        if (bound.editBox)
            storeEditValue(kWorkingColumn, bound.editBox, true);
        bindParameterControl(column, bound, true, 1);
    }
}

// Only bound edits are stored; Enter or focus-out in an unbound row's edit does nothing.
void StartupWizard::checkRange(QLineEdit *edit) {
    for (const ParameterBinding &bound : m_bound)
        if (bound.editBox == edit) {
            storeEditValue(kWorkingColumn, edit, true);
            return;
        }
}

// Focus-out stores the value and still passes the event on. Enter stores the value and is
// consumed. A single printable character typed without Ctrl or Alt must pass keyFilter, or it is
// dropped. For example, with ',' as the decimal separator, '.' is blocked but '-' and digits pass.
// Ctrl and Alt keys, such as paste, are not filtered.
bool StartupWizard::eventFilter(QObject *watched, QEvent *event) {
    auto *edit = qobject_cast<QLineEdit *>(watched);
    if (edit && event->type() == QEvent::FocusOut)
        checkRange(edit);
    if (edit && event->type() == QEvent::KeyPress) {
        const auto *keyEvent = static_cast<QKeyEvent *>(event);
        if (keyEvent->key() == Qt::Key_Return || keyEvent->key() == Qt::Key_Enter) {
            checkRange(edit);
            return true;
        }
        if (keyEvent->key() != Qt::Key_Backspace && keyEvent->text().size() == 1 && keyEvent->text().at(0).isPrint() &&
            !(keyEvent->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            QChar key = keyEvent->text().at(0);
            // The set is built on each key press, so a change of number format applies at once.
            const CharSet allowed =
                makeCharSet(QStringLiteral("-0123456789") + m_program.state().numberFormat.decimalSeparator);
            if (!keyFilter(key, allowed))
                return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// The two "GO" buttons

bool StartupWizard::askExit() { return ask(PromptKind::Confirmation, kExitQuestion, pbYes | pbNo) == pbYes; }

// When offline, it offers the communication setup. It then returns without transferring, even when
// the setup succeeded; in that case it only asks the user to press GO again.
void StartupWizard::transmitParameters() {
    if (!m_program.state().commOnline) {
        if (ask(PromptKind::Information,
                QStringLiteral("This option is only available when communication with the KLN2 has been "
                               "established!\r\rWould you like to setup communication now?"),
                pbYes | pbNo) != pbYes)
            return;
        if (m_commands.showCommunicationSetup)
            m_commands.showCommunicationSetup();
        if (m_program.state().commOnline)
            showInformation(QStringLiteral("Please click GO and try again."));
        return;
    }
    if (ask(PromptKind::Warning, QStringLiteral("Settings will now be transfered to program memory!, Continue?"),
            pbYes | pbCancel) != pbYes)
        return;
    // The values reach program memory before the starter question, so answering No still keeps
    // them. Writing to the starter needs both a Yes and a set writeToStarter callback.
    setFields(iemEditToPrm);
    if (ask(PromptKind::Information, QStringLiteral("Transfer settings to starter?"), pbYes | pbNo) == pbYes &&
        m_commands.writeToStarter)
        m_commands.writeToStarter();
    if (askExit())
        accept();
}

// Unlike transmitParameters, this needs no connection. The values are written back before the save
// question, and the save runs only if the callback is set.
void StartupWizard::saveToProgram() {
    if (ask(PromptKind::Warning, QStringLiteral("Settings will be transfered to program memory, continue?"),
            pbYes | pbCancel) != pbYes)
        return;
    setFields(iemEditToPrm);
    if (ask(PromptKind::Information, QStringLiteral("Save setup to disk?"), pbYes | pbNo) == pbYes &&
        m_commands.saveProjectUnderNewName)
        m_commands.saveProjectUnderNewName();
    if (askExit())
        accept();
}

// ---------------------------------------------------------------------------------------------
// Pages, print, help, close

void StartupWizard::nextPage() {
    // Both page moves stay within pages 0 to kLastPage.
    if (m_pages->currentIndex() < kLastPage)
        m_pages->setCurrentIndex(m_pages->currentIndex() + 1);
}

void StartupWizard::previousPage() {
    if (m_pages->currentIndex() > 0)
        m_pages->setCurrentIndex(m_pages->currentIndex() - 1);
}

// Next is hidden on the confirmation page, where only the GO buttons lead on.
void StartupWizard::onPageChanged(int page) { m_next->setVisible(page != kLastPage); }

// The buttons are left out of the printout and shown again after it.
void StartupWizard::printWizard() {
    m_buttonPanel->hide();
    printWindowContents(this, this, true);
    m_buttonPanel->show();
}

void StartupWizard::showHelp() { commHost().getHelp(QStringLiteral("QuickSetup")); }

// Close asks nothing: the question whether to leave belongs to the end of the two "GO"
// commands, and what was typed without a "GO" was never meant for the program memory.
void StartupWizard::closeWindow() { QDialog::reject(); }

// Escape and the window's close box both call reject, so they also close without asking.
void StartupWizard::reject() { closeWindow(); }

// Spontaneous shows, such as restoring from minimized, keep the current page and what was typed.
// m_counted keeps a second non-spontaneous show from adding to the busy count twice. Fields are
// loaded only when programStarted is set.
void StartupWizard::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    if (!m_counted) {
        m_program.state().transferBusyCount.ref();
        m_counted = true;
    }
    m_pages->setCurrentIndex(0);
    onPageChanged(0);
    if (m_program.state().programStarted)
        setFields(iemPrmToEdit);
}

// Minimizing is a spontaneous hide and keeps the count held. Accepting or rejecting releases it
// here, and the destructor releases it if the dialog is destroyed while still counted.
void StartupWizard::hideEvent(QHideEvent *event) {
    QDialog::hideEvent(event);
    if (!event->spontaneous() && m_counted) {
        m_program.state().transferBusyCount.deref();
        m_counted = false;
    }
}

}  // namespace kln2
