/*
 * Runs a modal dialog that edits one parameter slot of the program. fillControls builds a single
 * tab holding either a line edit or a combo box bound to the slot, and copies the slot and its
 * listed dependencies from the setting column into the working column. Leaving the control, Enter,
 * or picking an item stores the value into the working column and refreshes the dependent working
 * values and the Motor FLA limits. Save and Write both go through storeEdit. Write also sends the
 * prerequisites and then the slot over the link, snapshotting the setting column first and writing
 * that snapshot back afterwards. The dialog holds one reference on transferBusyCount while it is
 * shown, and the destructor releases it if it is still held.
 */
#include "parameters/parametereditor.h"
#include "foundation/fixedpoint.h"

#include "commwindows/busycursor.h"
#include "widgets/closeondeactivation.h"
#include "parameters/printwindow.h"
#include "comm/commhost.h"
#include "comm/commstate.h"
#include "comm/drivelink.h"
#include "comm/program.h"
#include "comm/transferprogress.h"
#include "comm/parametertransfer.h"
#include "drivemodel/drivemodels.h"
#include "drivemodel/parameterdefinitions.h"
#include "drivemodel/programstate.h"
#include "drivemodel/parameterpredicates.h"
#include "drivemodel/parametervalues.h"
#include "widgets/uihelper.h"
#include "platform/promptservice.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QAbstractItemView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace kln2 {

namespace {

// The dependencies whose working values follow the edit, in the order they are refreshed.
constexpr DependencyIndex kRefreshedDependencies[] = {deiCtValue, deiFrameRating, deiMotorFla, deiMotorFla2,
                                                      deiNumberOfTurnsThroughCt, deiServiceFactor};
// The dependencies whose setting values the editor copies into the working column.
constexpr DependencyIndex kCopiedDependencies[] = {deiCtValue, deiFrameRating, deiNumberOfTurnsThroughCt,
                                                   deiServiceFactor, deiTemperatureUnits};
// Written before the Motor FLA, in this order.
constexpr DependencyIndex kMotorFlaPrerequisites[] = {deiCtValue, deiFrameRating, deiNumberOfTurnsThroughCt,
                                                      deiServiceFactor};

// Pixel layout of the single row: the label's top edge, then the control's left edge and top edge.
// The control sits 3 pixels above the label.
constexpr int kRowTop = 20;
constexpr int kControlLeft = 350;
constexpr int kControlTop = 17;

// Each control mode has its own setting column. Every read or store of "the setting column" in
// this file goes through this function, so changing the mode changes which values the editor
// touches.
int settingColumn(const ProgramState &state) { return state.selectedControlMode; }

// Switches the transfer messages off for its lifetime, on again whichever way it ends.
class TransferMessagesOff {
public:
    explicit TransferMessagesOff(CommState &comm) : m_comm(comm) { m_comm.showTransferMessages = false; }
    ~TransferMessagesOff() { m_comm.showTransferMessages = true; }
    // Copying is deleted, so each switch-off is matched by exactly one switch-on.
    TransferMessagesOff(const TransferMessagesOff &) = delete;
    TransferMessagesOff &operator=(const TransferMessagesOff &) = delete;

private:
    CommState &m_comm;
};

// The temperature unit a list item stands for: 1 degrees Celsius, 2 degrees Fahrenheit.
std::optional<FixedPoint> convertTemperature(FixedPoint value, int fromUnit, int toUnit) {
    if (fromUnit == toUnit)
        return value;
    // The offset is scaled by kFixedOne to match the fixed-point value. For example, 100 °C gives
    // 100*9/5 = 180, plus 32 = 212 °F.
    if (fromUnit == 1 && toUnit == 2)
        return value * 9 / 5 + 32 * kFixedOne;
    // For example, 212 °F gives (212-32)*5/9 = 100 °C.
    if (fromUnit == 2 && toUnit == 1)
        return (value - 32 * kFixedOne) * 5 / 9;
    // Any other pair of units gives no value, and the caller leaves that parameter unchanged.
    return std::nullopt;
}

}  // namespace

// The deactivation watcher ends the dialog through reject(), so losing the window runs the same
// Motor FLA limit refresh as Cancel.
ParameterEditor::ParameterEditor(Program &program, QWidget *parent)
    : QDialog(parent),
      m_program(program),
      m_tabs(new QTabWidget(this)),
      m_save(new QPushButton(QStringLiteral("&Save Working Value"), this)),
      m_write(new QPushButton(this)),
      m_default(new QPushButton(QStringLiteral("&Default"), this)),
      m_cancel(new QPushButton(QStringLiteral("&Cancel"), this)),
      m_help(new QPushButton(QStringLiteral("&Help"), this)),
      m_print(new QToolButton(this)),
      m_deactivation(new CloseOnDeactivation(*this, [this] { reject(); })) {
    setObjectName(QStringLiteral("GroupPrm2"));
    setModal(true);
    m_tabs->setObjectName(QStringLiteral("ParameterTabs"));

    m_save->setObjectName(QStringLiteral("SavePrmButton"));
    m_write->setObjectName(QStringLiteral("WriteToDrive"));
    m_write->setText(QStringLiteral("&Write to KLN2 and Save Working Value"));
    m_write->setToolTip(QStringLiteral("Save working value and all dependencies to the KLN2 and project"));
    m_default->setObjectName(QStringLiteral("btnDefault"));
    m_default->setToolTip(QStringLiteral("Set parameter back to default value"));
    m_cancel->setObjectName(QStringLiteral("ESCCANCEL"));
    m_help->setObjectName(QStringLiteral("Help_Button"));
    m_help->setToolTip(QStringLiteral("Get Help !"));
    m_print->setObjectName(QStringLiteral("Print_Button"));
    m_print->setToolTip(QStringLiteral("Print page contents"));
    m_print->setText(QStringLiteral("Print"));
    // If the icon theme has no printer icon, a standard style icon is used instead.
    m_print->setIcon(QIcon::fromTheme(QStringLiteral("document-print"), style()->standardIcon(QStyle::SP_FileDialogContentsView)));
    m_print->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Enter belongs to the edit (it stores the typed value), not to a default button.
    for (QPushButton *button : {m_save, m_write, m_default, m_cancel, m_help})
        button->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_print);
    buttons->addWidget(m_help);
    buttons->addStretch(1);
    buttons->addWidget(m_default);
    buttons->addWidget(m_save);
    buttons->addWidget(m_write);
    buttons->addWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs, 1);
    layout->addLayout(buttons);
    resize(900, 220);

    connect(m_save, &QPushButton::clicked, this, &ParameterEditor::saveParameter);
    connect(m_write, &QPushButton::clicked, this, &ParameterEditor::writeParameterToStarter);
    connect(m_default, &QPushButton::clicked, this, &ParameterEditor::loadDefault);
    connect(m_cancel, &QPushButton::clicked, this, &ParameterEditor::cancel);
    connect(m_help, &QPushButton::clicked, this, &ParameterEditor::showHelp);
    connect(m_print, &QToolButton::clicked, this, &ParameterEditor::printWindow);
}

// Releases the busy reference only if showEvent took it and hideEvent has not yet given it back.
// This keeps the count balanced when the dialog is destroyed while visible.
ParameterEditor::~ParameterEditor() {
    if (m_counted)
        m_program.state().transferBusyCount.deref();
}

// ---------------------------------------------------------------------------------------------
// Building the page

void ParameterEditor::clearPages() {
    // removeTab does not delete its page, so each page is detached and then deleted. The loop
    // always takes index 0 until none are left.
    while (m_tabs->count() > 0) {
        QWidget *page = m_tabs->widget(0);
        m_tabs->removeTab(0);
        delete page;
    }
    // The binding still points at controls that were just deleted, so it is reset. With
    // m_boundCount at 0, Save, Write and Default do nothing.
    m_edit = ParameterBinding{};
    m_boundCount = 0;
    // Nothing bound: Write has nothing to send.
    setControlTag(m_write, 0);
}

void ParameterEditor::fillControls(int slot, bool highlight) {
    (void)highlight;
    // The old page goes first. A slot that is unknown or unavailable therefore leaves an empty
    // editor with Write tagged 0.
    clearPages();
    m_slot = slot;
    setWindowTitle(QStringLiteral("Parameter Overview"));
    const ParameterRecord *rec = parameterRecord(slot);
    if (!rec)
        return;
    m_menu = rec->menu;
    m_menuSub = rec->menuSub;
    const int column = settingColumn(m_program.state());
    // When the parameter is unavailable in the current mode's column, the page stays empty, but
    // m_menu and m_menuSub have already been updated.
    if (!isParameterAvailable(slot, column, 2))
        return;

    // The group key is the menu character followed by the submenu character. It names the page and
    // scroll box and selects the tab title, which is padded with a space on each side.
    const QString group = QString(rec->menu) + QString(rec->menuSub);
    auto *page = new QWidget(m_tabs);
    page->setObjectName(QStringLiteral("GROUP_") + group);
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(page);
    scroll->setObjectName(QStringLiteral("SCROLLBOX_") + group);
    scroll->setWidgetResizable(true);
    auto *area = new QWidget(scroll);
    scroll->setWidget(area);
    pageLayout->addWidget(scroll);
    m_tabs->addTab(page, QLatin1Char(' ') + parameterGroupTitle(group) + QLatin1Char(' '));

    // Continuation records get no name label, only their control.
    if (!rec->isContinuation) {
        auto *label = new QLabel(rec->parameterId + QLatin1Char(' ') + rec->title, area);
        label->setObjectName(QStringLiteral("Lbl_%1").arg(slot));
        label->move(8, kRowTop);
        label->setStyleSheet(QStringLiteral("color: black;"));
    }

    // Tracks the rightmost edge of the controls so the scroll area can be sized to fit them.
    int right = kControlLeft;
    if (isEditParameter(slot)) {
        auto *edit = new QLineEdit(area);
        edit->setObjectName(QStringLiteral("Edt_%1").arg(slot));
        // Text parameters get a 150-pixel box that takes up to 15 characters; numeric ones get 100
        // pixels and 6 characters.
        const bool text = isTextParameter(slot);
        edit->setGeometry(kControlLeft, kControlTop, text ? 150 : 100, edit->sizeHint().height());
        edit->setMaxLength(text ? 15 : 6);
        setControlTag(edit, slot);
        // Two filters are installed. The key handler stores the value through checkRange, and this
        // dialog's eventFilter stores it when focus leaves. Qt runs the filter installed last
        // first.
        edit->installEventFilter(new ParameterEditKeyHandler([this](QObject *sender) { checkRange(sender); }, edit));
        edit->installEventFilter(this);
        auto *units = new QLabel(parameterUnits(slot, column), area);
        units->setObjectName(QStringLiteral("Ext_%1").arg(slot));
        units->move(edit->geometry().right() + 5, kRowTop);
        setControlTag(units, rec->engineering);
        m_edit.editBox = edit;
        m_edit.units = units;
        m_edit.name = edit->objectName();
        right = units->geometry().right();
    } else if (isListParameter(slot)) {
        auto *box = new QComboBox(area);
        box->setObjectName(QStringLiteral("Cmb_%1").arg(slot));
        box->setGeometry(kControlLeft, kControlTop, 400, box->sizeHint().height());
        setControlTag(box, slot);
        box->installEventFilter(this);
        // The popup list gets the filter as well, so typed characters are swallowed whether the
        // closed box or its open list has focus.
        box->view()->installEventFilter(this);
        m_edit.comboBox = box;
        m_edit.name = box->objectName();
        right = box->geometry().right();
    } else {
        // Neither an edit nor a list parameter: no control is built, the area is not resized, and
        // m_boundCount stays 0.
        return;
    }
    // The minimum size is the control's right edge plus 20, by 57 pixels high. The scroll area
    // shows bars when the dialog is narrower than that.
    area->setMinimumSize(right + 20, kControlTop + 40);
    // transmitParameter reads the slot back from this tag via controlTag.
    setControlTag(m_write, slot);
    m_edit.index = slot;
    m_boundCount = 1;

    // The control shows the setting column's value. The slot and each copied dependency that
    // exists are then copied from the setting column into the working column, so every edit starts
    // from the stored settings.
    bindParameterControl(column, m_edit, true, 0);
    copyColumnValue(slot, column, kWorkingColumn, false);
    for (DependencyIndex dependency : kCopiedDependencies)
        if (hasParameterDependency(dependency))
            copyColumnValue(dependencySlotOf(dependency), column, kWorkingColumn, false);

    // Connected after the first fill, so that showing the value is not taken for an edit.
    if (m_edit.comboBox)
        connect(m_edit.comboBox, &QComboBox::currentIndexChanged, this, &ParameterEditor::updateDependenciesField);
}

// ---------------------------------------------------------------------------------------------
// Editing

bool ParameterEditor::eventFilter(QObject *watched, QEvent *event) {
    // The value list is chosen from, never typed into: a typed "2" must not pick the item that
    // starts with it. Arrows, Enter, Esc and F4 still work the list.
    if (event->type() == QEvent::KeyPress && m_edit.comboBox &&
        (watched == m_edit.comboBox || watched == m_edit.comboBox->view())) {
        // Only the first character of the key's text is checked; a printable one ends the event
        // here.
        const QString text = static_cast<QKeyEvent *>(event)->text();
        if (!text.isEmpty() && text.at(0).isPrint())
            return true;
    }
    // Focus loss stores the value, so a typed number takes effect even without Enter.
    if (event->type() == QEvent::FocusOut) {
        if (watched == m_edit.editBox)
            checkRange(watched);
        else if (watched == m_edit.comboBox)
            checkRangeComboBox(watched);
    }
    // All other events, including the non-printable keys, pass to the base class unchanged.
    return QDialog::eventFilter(watched, event);
}

void ParameterEditor::checkRange(QObject *sender) {
    // Only the bound edit is stored. Any other sender is ignored, and so is a null sender.
    if (auto *edit = qobject_cast<QLineEdit *>(sender); edit && edit == m_edit.editBox) {
        storeEditValue(kWorkingColumn, edit, true);
        updateDependencies();
    }
}

void ParameterEditor::checkRangeComboBox(QObject *sender) {
    if (sender && sender == m_edit.comboBox) {
        storeComboValue(kWorkingColumn, sender);
        updateDependencies();
    }
}

// The index is unused. Every selection change stores at once and shows the full item text as the
// tooltip, unlike the line edit, which stores only on Enter or focus loss.
void ParameterEditor::updateDependenciesField(int index) {
    (void)index;
    if (!m_edit.comboBox)
        return;
    m_edit.comboBox->setToolTip(m_edit.comboBox->currentText());
    checkRangeComboBox(m_edit.comboBox);
}

void ParameterEditor::updateDependencies() {
    const int column = settingColumn(m_program.state());
    for (DependencyIndex dependency : kRefreshedDependencies) {
        if (!hasParameterDependency(dependency))
            continue;
        const int slot = dependencySlotOf(dependency);
        // The bound parameter is rebound from the working column, which now holds the edit. Every
        // other dependency is recopied from the setting column. For example, after editing the CT
        // value, the frame rating, turns and service factor working values return to their stored
        // settings.
        if (m_boundCount > 0 && m_edit.index == slot)
            bindParameterControl(kWorkingColumn, m_edit, true, 1);
        else
            copyColumnValue(slot, column, kWorkingColumn, false);
    }
    // The limits are recomputed from the working column. If the bound control is Motor FLA or
    // Motor FLA 2, it is bound again so it follows the new limits.
    updateMotorFlaLimitsInColumn(kWorkingColumn);
    if (m_boundCount > 0 && (m_edit.index == dependencySlotOf(deiMotorFla) ||
                             (hasParameterDependency(deiMotorFla2) && m_edit.index == dependencySlotOf(deiMotorFla2))))
        bindParameterControl(kWorkingColumn, m_edit, true, 0);
}

// Uses the same path as leaving the control, so a value typed but not yet stored is included
// before Save or Write. With nothing bound it does nothing.
void ParameterEditor::commitBoundControl() {
    if (m_boundCount == 0)
        return;
    if (m_edit.editBox)
        checkRange(m_edit.editBox);
    else
        checkRangeComboBox(m_edit.comboBox);
}

void ParameterEditor::temperatureUnitStep() {
    // Acts only when the bound control is the temperature units list.
    if (m_boundCount == 0 || !m_edit.comboBox || !hasParameterDependency(deiTemperatureUnits) ||
        m_edit.index != dependencySlotOf(deiTemperatureUnits))
        return;
    const int slot = m_edit.index;
    const int column = settingColumn(m_program.state());
    const ParameterRecord &rec = *parameterRecord(slot);
    // The old item comes from the setting column, which still holds the previous unit. The new
    // item comes from the combo's selected value, scaled to fixed point.
    const int oldItem = findListItem(rec.valueStr, columnValue(slot, column, false));
    const int newValue = comboSelectedValue(m_edit.comboBox, -1);
    const int newItem = newValue < 0 ? -1 : findListItem(rec.valueStr, FixedPoint(newValue) * kFixedOne);
    // Nothing is converted if either value matches no item or both match the same item.
    if (oldItem < 0 || newItem < 0 || oldItem == newItem)
        return;
    const int oldUnit = rec.valueStr.units[size_t(oldItem + 1)];
    const int newUnit = rec.valueStr.units[size_t(newItem + 1)];
    // A unit of 0 in the list's units table means the item has no temperature unit, so nothing is
    // converted.
    if (oldUnit == 0 || newUnit == 0)
        return;
    // The new unit is stored first; then every temperature parameter in the same column is
    // converted.
    storeColumnValue(slot, column, true, FixedPoint(newValue) * kFixedOne);
    const ProgramState &s = m_program.state();
    // Slots run from 1 to prmCount inclusive. Slots with no record and non-temperature parameters
    // are skipped.
    for (int other = 1; other <= s.prmCount; ++other) {
        const ParameterRecord *temperature = parameterRecord(other);
        if (!temperature || !isTemperatureParameter(other))
            continue;
        const FixedPoint value = columnValue(other, column, false);
        // A parameter sitting at its disabled value keeps that marker instead of being converted.
        if (value == temperature->disabledValue)
            continue;
        // The converted value is clamped to the parameter's range. For example, going from unit 1
        // to unit 2, a value of 40 becomes 104 before clamping.
        if (const auto converted = convertTemperature(value, oldUnit, newUnit))
            storeColumnValue(other, column, true, clampToRange(other, column, *converted));
    }
}

void ParameterEditor::saveControls() {
    // Must run before the bind below. It reads the old unit from the setting column, and once the
    // selection is stored there the old and new units match and nothing would be converted.
    temperatureUnitStep();
    if (m_boundCount > 0)
        bindParameterControl(settingColumn(m_program.state()), m_edit, false, 1);
    refreshMotorFlaLimits();
}

void ParameterEditor::setFields(int mode) {
    if (mode == 1)
        saveControls();
}

bool ParameterEditor::storeEdit() {
    // The working column takes the typed value even if the user then declines the prompt. Only the
    // setting column stays untouched.
    commitBoundControl();
    // The prompt appears only when confirmProgramChange is set. Any answer other than Yes returns
    // false and keeps the dialog open.
    if (m_program.state().confirmProgramChange &&
        ask(PromptKind::Warning, QStringLiteral("Setting will now be changed, continue?"), pbYes | pbCancel) != pbYes)
        return false;
    saveControls();
    updateMotorFlaLimits();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Buttons

void ParameterEditor::saveParameter() {
    // Held for the whole handler, so the confirmation prompt opened here falls inside the
    // deactivation watcher's own-window scope.
    const CloseOnDeactivation::OwnWindowScope own(*m_deactivation);
    // With nothing bound, or when the user declines, the dialog stays open.
    if (m_boundCount == 0 || !storeEdit())
        return;
    updateMotorFlaLimits();
    accept();
}

void ParameterEditor::writeParameterToStarter() {
    const CloseOnDeactivation::OwnWindowScope own(*m_deactivation);
    if (m_boundCount == 0 || !storeEdit())
        return;
    // When offline, Write still stores and closes, but nothing is sent.
    if (m_program.state().commOnline)
        transmitParameter(m_write);
    // The record of the slot that was filled is flagged whether or not anything was sent.
    if (ParameterRecord *rec = parameterRecord(m_slot))
        rec->refreshPrm = true;
    accept();
}

void ParameterEditor::transmitParameter(QObject *sender) {
    const int slot = controlTag(sender);
    const ParameterRecord *rec = parameterRecord(slot);
    if (!rec)
        return;
    // Both refusals come before askGoOnline, so no snapshot is taken and no button is disabled.
    if (rec->monitorOnly) {
        showInformation(QStringLiteral("This parameter cannot be changed through this program."));
        return;
    }
    if (!parameterAccessAllowed(slot)) {
        showInformation(QStringLiteral(
            "You currently do not have permission to edit/transmit parameter in the advanced parameter group.\rCheck "
            "the \"Edit/View advanced parameters\" checkbox to enable this feature."));
        return;
    }
    auto *button = qobject_cast<QPushButton *>(sender);
    const BusyCursor busy(this);
    // Snapshots the setting column and disables the buttons. finishGroupTransmit undoes both even
    // when the drive check refuses.
    askGoOnline(button);
    if (checkDriveBeforeTransmit(m_program.link(), 1)) {
        bool success = true;
        {
            // Messages are off only while the prerequisites are sent; the scope ends before the
            // slot's own send, so that send shows its messages.
            const TransferMessagesOff quiet(m_program.comm());
            if (hasParameterDependency(deiMotorFla) && slot == dependencySlotOf(deiMotorFla)) {
                // For the Motor FLA, the CT value, frame rating, turns through CT and service
                // factor go first, in that order.
                for (DependencyIndex prerequisite : kMotorFlaPrerequisites)
                    if (hasParameterDependency(prerequisite))
                        success = transmitOne(success, dependencySlotOf(prerequisite));
            } else if (isTemperatureParameter(slot) && hasParameterDependency(deiTemperatureUnits)) {
                // A temperature parameter is preceded by the temperature unit setting.
                success = transmitOne(success, dependencySlotOf(deiTemperatureUnits));
            }
        }
        // Because transmitOne passes a false result straight through, the first failed
        // prerequisite also skips this send. The result is not used afterwards.
        transmitOne(success, slot);
    }
    finishGroupTransmit(button);
}

void ParameterEditor::askGoOnline(QPushButton *sender) {
    const ProgramState &s = m_program.state();
    const int column = settingColumn(m_program.state());
    // Index 0 is unused and stays 0; the snapshot holds one entry per slot 1..prmCount.
    m_savedSettings.assign(size_t(s.prmCount) + 1, 0);
    for (int slot = 1; slot <= s.prmCount; ++slot)
        if (const ParameterRecord *rec = parameterRecord(slot))
            m_savedSettings[size_t(slot)] = rec->valueIndex[size_t(column)];
    // The bound control is stored into the setting column before the send, as saveControls does.
    if (m_boundCount > 0)
        bindParameterControl(column, m_edit, false, 1);
    m_program.comm().transferAborted = false;
    // The sender may be null or the Write button itself; null entries are skipped.
    for (QPushButton *button : {m_cancel, m_save, m_write, sender})
        if (button)
            button->setEnabled(false);
}

void ParameterEditor::finishGroupTransmit(QPushButton *sender) {
    hideStatusWindow();
    for (QPushButton *button : {m_cancel, m_save, m_write})
        button->setEnabled(true);
    const ProgramState &s = m_program.state();
    const int column = settingColumn(m_program.state());
    // The tables are the ones the write started with unless something rebuilt them meanwhile.
    if (int(m_savedSettings.size()) == s.prmCount + 1)
        for (int slot = 1; slot <= s.prmCount; ++slot)
            if (ParameterRecord *rec = s.prmTable[size_t(slot)].get())
                rec->valueIndex[size_t(column)] = m_savedSettings[size_t(slot)];
    // Clearing the snapshot means a later finish that took no new snapshot restores nothing.
    m_savedSettings.clear();
    if (sender)
        sender->setEnabled(true);
}

bool ParameterEditor::transmitOne(bool success, int slot) {
    // After a failure, the earlier result passes through unchanged. A slot that is not a parameter
    // slot sends nothing and keeps the current result.
    if (!success || !isParameterSlot(slot))
        return success;
    QList<int> confirmed;
    // Sends the working column's value. The parameters the link reports as confirmed are collected
    // into the list.
    const bool written = transmitSingleParameter(m_program.link(), slot, kWorkingColumn, &confirmed);
    // What the starter confirmed is what it holds now, and its column of the grid says so, word for
    // word as a read would bring it back. The other rows keep what was read or compared.
    for (const int sent : confirmed)
        registerToParameter(sent, kTransferColumn, parameterToRegister(sent, kWorkingColumn));
    return written;
}

void ParameterEditor::loadDefault() {
    if (m_boundCount == 0)
        return;
    // The default reaches only the working column; the setting column waits for Save or Write.
    bindParameterControl(kDefaultColumn, m_edit, true, 0);
    bindParameterControl(kWorkingColumn, m_edit, true, 1);
    // Dependencies and limits then follow the default just as they follow an edit.
    updateDependencies();
    refreshMotorFlaLimits();
}

void ParameterEditor::cancel() { reject(); }

// Cancel, Esc, the close box and the deactivation watcher all end here.
void ParameterEditor::reject() {
    // The limits may follow the working column while the editor is open.
    updateMotorFlaLimits();
    QDialog::reject();
}

void ParameterEditor::showHelp() {
    const CloseOnDeactivation::OwnWindowScope own(*m_deactivation);
    commHost().getHelp(QStringLiteral("Edit_Parameters"));
}

void ParameterEditor::printWindow() {
    const CloseOnDeactivation::OwnWindowScope own(*m_deactivation);
    printWindowContents(this, this, false);
}

// ---------------------------------------------------------------------------------------------
// Showing and closing

void ParameterEditor::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // Shows the window system reports itself, such as restoring from a minimized state, skip the
    // count, title and focus changes.
    if (event->spontaneous())
        return;
    // The flag prevents a second reference when the dialog is shown again without being hidden in
    // between.
    if (!m_counted) {
        m_program.state().transferBusyCount.ref();
        m_counted = true;
    }
    setWindowTitle(QStringLiteral("KLN2 Parameters"));
    raise();
    // The online state is read on each showing: Write appears only when online and Save only when
    // offline.
    const bool online = m_program.state().commOnline;
    m_write->setVisible(online);
    m_save->setVisible(!online);
    if (m_edit.editBox)
        m_edit.editBox->setFocus();
    else if (m_edit.comboBox)
        m_edit.comboBox->setFocus();
}

void ParameterEditor::hideEvent(QHideEvent *event) {
    QDialog::hideEvent(event);
    // Releases the busy reference only on a hide made by the program, which pairs it with the
    // showEvent that took it.
    if (!event->spontaneous() && m_counted) {
        m_program.state().transferBusyCount.deref();
        m_counted = false;
    }
}

}  // namespace kln2
