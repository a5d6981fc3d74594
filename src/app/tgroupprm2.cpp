/*
 * Edits one parameter in a modal dialog. FillControls builds a single tab for the slot with either
 * a line edit or a value list, fills it from the selected control mode's column, and copies that
 * value and its dependencies into the working column. Each edit is stored in the working column,
 * and the dependent values and motor FLA limits follow it there. The setting column changes
 * through SaveControls, which Save and Write run; Write also sends the parameter and its
 * prerequisites to the KLN2 when online. While shown, the dialog holds one reference on
 * TransferBusyCount.
 */
#include "app/tgroupprm2.h"

#include "app/busycursor.h"
#include "app/closeondeactivation.h"
#include "app/printwindow.h"
#include "comm/commhost.h"
#include "comm/commstate.h"
#include "comm/drivelink.h"
#include "comm/transferprogress.h"
#include "comm/transmit.h"
#include "drivemodel/drivemodels.h"
#include "drivemodel/parameterdefinitions.h"
#include "drivemodel/programstate.h"
#include "drivemodel/prmpredicates.h"
#include "drivemodel/prmvalues.h"
#include "widgets/zanuihelper.h"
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
constexpr TDependencyIndex kRefreshedDependencies[] = {deiCtValue, deiFrameRating, deiMotorFla, deiMotorFla2,
                                                      deiNumberOfTurnsThroughCt, deiServiceFactor};
// The dependencies whose setting values the editor copies into the working column.
constexpr TDependencyIndex kCopiedDependencies[] = {deiCtValue, deiFrameRating, deiNumberOfTurnsThroughCt,
                                                   deiServiceFactor, deiTemperatureUnits};
// Written before the Motor FLA, in this order.
constexpr TDependencyIndex kMotorFlaPrerequisites[] = {deiCtValue, deiFrameRating, deiNumberOfTurnsThroughCt,
                                                      deiServiceFactor};

// These are positions on the scroll area: the label's top, and the left edge and top of the value
// control, so that label and control share a row.
constexpr int kRowTop = 20;
constexpr int kControlLeft = 350;
constexpr int kControlTop = 17;

// The setting column is the selected control mode; the working column holds the value being
// edited.
int settingColumn() { return State().SelectedControlMode; }

// Switches the transfer messages off for its lifetime, on again whichever way it ends.
class TransferMessagesOff {
public:
    // Wraps the prerequisite transfers in TRClick, so only the edited parameter's own transfer
    // shows messages; the destructor also runs on early return or exception.
    TransferMessagesOff() { CommStateData().ShowTransferMessages = false; }
    ~TransferMessagesOff() { CommStateData().ShowTransferMessages = true; }
    TransferMessagesOff(const TransferMessagesOff &) = delete;
    TransferMessagesOff &operator=(const TransferMessagesOff &) = delete;
};

// The temperature unit a list item stands for: 1 degrees Celsius, 2 degrees Fahrenheit.
std::optional<FixedPoint> convertTemperature(FixedPoint value, int fromUnit, int toUnit) {
    // Values are fixed point, so the 32 degree offset is scaled by kFixedOne: 100 C becomes 100 *
    // 9 / 5 + 32 = 212 F, and back. Any other unit pair gives no value, and the caller then leaves
    // the parameter as it is.
    if (fromUnit == toUnit)
        return value;
    if (fromUnit == 1 && toUnit == 2)
        return value * 9 / 5 + 32 * kFixedOne;
    if (fromUnit == 2 && toUnit == 1)
        return (value - 32 * kFixedOne) * 5 / 9;
    return std::nullopt;
}

}  // namespace

TGroupPrm2::TGroupPrm2(DriveLink &link, QWidget *parent)
    : QDialog(parent),
      m_link(link),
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
    // Falls back to a style icon where the icon theme has no print icon.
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

    connect(m_save, &QPushButton::clicked, this, &TGroupPrm2::SavePrmButtonClick);
    connect(m_write, &QPushButton::clicked, this, &TGroupPrm2::WriteToDriveClick);
    connect(m_default, &QPushButton::clicked, this, &TGroupPrm2::btnDefaultClick);
    connect(m_cancel, &QPushButton::clicked, this, &TGroupPrm2::ESCCANCELClick);
    connect(m_help, &QPushButton::clicked, this, &TGroupPrm2::Help_ButtonClick);
    connect(m_print, &QToolButton::clicked, this, &TGroupPrm2::Print_ButtonClick);
}

TGroupPrm2::~TGroupPrm2() {
    if (m_counted)
        State().TransferBusyCount.deref();
}

// ---------------------------------------------------------------------------------------------
// Building the page

void TGroupPrm2::clearPages() {
    // The pages are deleted, so m_edit is reset next; otherwise it would point at destroyed
    // controls.
    while (m_tabs->count() > 0) {
        QWidget *page = m_tabs->widget(0);
        m_tabs->removeTab(0);
        delete page;
    }
    m_edit = TPrmEdit{};
    m_boundCount = 0;
    // Nothing bound: Write has nothing to send.
    SetControlTag(m_write, 0);
}

// Highlight is unused. The dialog always starts empty. A missing record, a parameter unavailable
// in the setting column, or one that is neither edit nor list leaves no bound control
// (m_boundCount 0), and Save, Write and Default then do nothing.
void TGroupPrm2::FillControls(int Slot, bool Highlight) {
    (void)Highlight;
    clearPages();
    m_slot = Slot;
    setWindowTitle(QStringLiteral("Parameter Overview"));
    const PRM_REC *rec = ParameterRecord(Slot);
    if (!rec)
        return;
    m_menu = rec->Menu;
    m_menuSub = rec->Menu_Sub;
    const int column = settingColumn();
    if (!IsParameterAvailable(Slot, column, 2))
        return;

    // The tab and the scroll area are named after the parameter's menu and submenu characters.
    const QString group = QString(rec->Menu) + QString(rec->Menu_Sub);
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
    m_tabs->addTab(page, QLatin1Char(' ') + ParameterGroupTitle(group) + QLatin1Char(' '));

    // A continuation record gets no title label, only its control.
    if (!rec->IsContinuation) {
        auto *label = new QLabel(rec->PARAMETER_ID + QLatin1Char(' ') + rec->Title, area);
        label->setObjectName(QStringLiteral("Lbl_%1").arg(Slot));
        label->move(8, kRowTop);
        label->setStyleSheet(QStringLiteral("color: black;"));
    }

    int right = kControlLeft;
    if (IsEditParameter(Slot)) {
        auto *edit = new QLineEdit(area);
        edit->setObjectName(QStringLiteral("Edt_%1").arg(Slot));
        const bool text = IsTextParameter(Slot);
        // Text parameters get a wider box that takes 15 characters; numeric ones take 6.
        edit->setGeometry(kControlLeft, kControlTop, text ? 150 : 100, edit->sizeHint().height());
        edit->setMaxLength(text ? 15 : 6);
        SetControlTag(edit, Slot);
        // The key handler stores the typed value through CheckRange; the dialog's own filter
        // handles focus-out and keys.
        edit->installEventFilter(new ParameterEditKeyHandler([this](QObject *sender) { CheckRange(sender); }, edit));
        edit->installEventFilter(this);
        auto *units = new QLabel(ParameterUnits(Slot, column), area);
        units->setObjectName(QStringLiteral("Ext_%1").arg(Slot));
        units->move(edit->geometry().right() + 5, kRowTop);
        // The unit label's tag carries the record's ENGINEERING value, not a slot.
        SetControlTag(units, rec->ENGINEERING);
        m_edit.EditBox = edit;
        m_edit.Units = units;
        m_edit.Name = edit->objectName();
        right = units->geometry().right();
    } else if (IsListParameter(Slot)) {
        auto *box = new QComboBox(area);
        box->setObjectName(QStringLiteral("Cmb_%1").arg(Slot));
        box->setGeometry(kControlLeft, kControlTop, 400, box->sizeHint().height());
        SetControlTag(box, Slot);
        box->installEventFilter(this);
        // The filter is also on the popup view, so typing is blocked in the open list as well.
        box->view()->installEventFilter(this);
        m_edit.ComboBox = box;
        m_edit.Name = box->objectName();
        right = box->geometry().right();
    } else {
        return;
    }
    // Sized to the control's right edge, so the scroll area scrolls instead of cutting the control
    // off.
    area->setMinimumSize(right + 20, kControlTop + 40);
    // The Write button's tag is the slot that TRClick sends.
    SetControlTag(m_write, Slot);
    m_edit.Index = Slot;
    m_boundCount = 1;

    // Fills the single bound control from the setting column.
    BindParameterControl(column, m_edit, true, 0);
    // Editing starts from the value in force: the slot and the dependencies it may affect are
    // copied from the setting column into the working column.
    CopyColumnValue(Slot, column, kWorkingColumn, false);
    for (TDependencyIndex dependency : kCopiedDependencies)
        if (HasParameterDependency(dependency))
            CopyColumnValue(DependencySlotOf(dependency), column, kWorkingColumn, false);

    // Connected after the first fill, so that showing the value is not taken for an edit.
    if (m_edit.ComboBox)
        connect(m_edit.ComboBox, &QComboBox::currentIndexChanged, this, &TGroupPrm2::UpdateDependencies_Field);
}

// ---------------------------------------------------------------------------------------------
// Editing

bool TGroupPrm2::eventFilter(QObject *watched, QEvent *event) {
    // The value list is chosen from, never typed into: a typed "2" must not pick the item that
    // starts with it. Arrows, Enter, Esc and F4 still work the list.
    if (event->type() == QEvent::KeyPress && m_edit.ComboBox &&
        (watched == m_edit.ComboBox || watched == m_edit.ComboBox->view())) {
        const QString text = static_cast<QKeyEvent *>(event)->text();
        if (!text.isEmpty() && text.at(0).isPrint())
            return true;
    }
    // Leaving a control stores its value in the working column, so moving elsewhere does not lose
    // an edit.
    if (event->type() == QEvent::FocusOut) {
        if (watched == m_edit.EditBox)
            CheckRange(watched);
        else if (watched == m_edit.ComboBox)
            CheckRange_ComboBox(watched);
    }
    return QDialog::eventFilter(watched, event);
}

void TGroupPrm2::CheckRange(QObject *Sender) {
    // Any sender other than the bound edit is ignored.
    if (auto *edit = qobject_cast<QLineEdit *>(Sender); edit && edit == m_edit.EditBox) {
        StoreEditValue(kWorkingColumn, edit, true);
        UpdateDependencies();
    }
}

void TGroupPrm2::CheckRange_ComboBox(QObject *Sender) {
    if (Sender && Sender == m_edit.ComboBox) {
        StoreComboValue(kWorkingColumn, Sender);
        UpdateDependencies();
    }
}

// The tooltip shows the full item text, which the 400 pixel box may cut off. Every change of item
// is stored at once.
void TGroupPrm2::UpdateDependencies_Field(int index) {
    (void)index;
    if (!m_edit.ComboBox)
        return;
    m_edit.ComboBox->setToolTip(m_edit.ComboBox->currentText());
    CheckRange_ComboBox(m_edit.ComboBox);
}

// For each refreshed dependency present, the bound control's value is stored if the control is
// that dependency; otherwise the setting value is copied in. The working column thus holds the
// edit plus the values in force. The motor FLA limits are then computed from that column, and a
// bound motor FLA control is filled again from it.
void TGroupPrm2::UpdateDependencies() {
    const int column = settingColumn();
    for (TDependencyIndex dependency : kRefreshedDependencies) {
        if (!HasParameterDependency(dependency))
            continue;
        const int slot = DependencySlotOf(dependency);
        if (m_boundCount > 0 && m_edit.Index == slot)
            BindParameterControl(kWorkingColumn, m_edit, true, 1);
        else
            CopyColumnValue(slot, column, kWorkingColumn, false);
    }
    UpdateMotorFlaLimitsInColumn(kWorkingColumn);
    if (m_boundCount > 0 && (m_edit.Index == DependencySlotOf(deiMotorFla) ||
                             (HasParameterDependency(deiMotorFla2) && m_edit.Index == DependencySlotOf(deiMotorFla2))))
        BindParameterControl(kWorkingColumn, m_edit, true, 0);
}

void TGroupPrm2::CommitBoundControl() {
    // Stores the control's content without waiting for a focus-out, so Save and Write act on the
    // last typed value.
    if (m_boundCount == 0)
        return;
    if (m_edit.EditBox)
        CheckRange(m_edit.EditBox);
    else
        CheckRange_ComboBox(m_edit.ComboBox);
}

void TGroupPrm2::TemperatureUnitStep() {
    // Runs only when the bound control is the temperature units list.
    if (m_boundCount == 0 || !m_edit.ComboBox || !HasParameterDependency(deiTemperatureUnits) ||
        m_edit.Index != DependencySlotOf(deiTemperatureUnits))
        return;
    const int slot = m_edit.Index;
    const int column = settingColumn();
    const PRM_REC &rec = *ParameterRecord(slot);
    // The old unit comes from the setting column, which still holds the value in force; the new
    // one comes from the list's selection.
    const int oldItem = FindListItem(rec.ValueSTR, ColumnValue(slot, column, false));
    const int newValue = ComboSelectedValue(m_edit.ComboBox, -1);
    const int newItem = newValue < 0 ? -1 : FindListItem(rec.ValueSTR, FixedPoint(newValue) * kFixedOne);
    if (oldItem < 0 || newItem < 0 || oldItem == newItem)
        return;
    // Units is indexed by item + 1; a unit of 0 on either side means no conversion.
    const int oldUnit = rec.ValueSTR.Units[size_t(oldItem + 1)];
    const int newUnit = rec.ValueSTR.Units[size_t(newItem + 1)];
    if (oldUnit == 0 || newUnit == 0)
        return;
    // The new unit goes into the setting column first. Then every temperature parameter in that
    // column is converted and clamped to its range, so 40 C becomes 104 F. A parameter at its
    // DisabledValue keeps it, so that value is not converted as a temperature.
    StoreColumnValue(slot, column, true, FixedPoint(newValue) * kFixedOne);
    const ProgramState &s = State();
    for (int other = 1; other <= s.PrmCount; ++other) {
        const PRM_REC *temperature = ParameterRecord(other);
        if (!temperature || !IsTemperatureParameter(other))
            continue;
        const FixedPoint value = ColumnValue(other, column, false);
        if (value == temperature->DisabledValue)
            continue;
        if (const auto converted = convertTemperature(value, oldUnit, newUnit))
            StoreColumnValue(other, column, true, ClampToRange(other, column, *converted));
    }
}

void TGroupPrm2::SaveControls() {
    // Must run before the bind below. It compares the unit in the setting column with the list,
    // and after the bind both would agree and nothing would be converted.
    TemperatureUnitStep();
    if (m_boundCount > 0)
        BindParameterControl(settingColumn(), m_edit, false, 1);
    RefreshMotorFlaLimits();
}

void TGroupPrm2::set_fields(int Mode) {
    // Only mode 1 saves; other modes do nothing.
    if (Mode == 1)
        SaveControls();
}

bool TGroupPrm2::StoreEdit() {
    CommitBoundControl();
    // With ConfirmProgramChange set, any answer but Yes returns false. The working column then
    // holds the edit, but the setting column does not.
    if (State().ConfirmProgramChange &&
        ask(PromptKind::Warning, QStringLiteral("Setting will now be changed, continue?"), pbYes | pbCancel) != pbYes)
        return false;
    SaveControls();
    UpdateMotorFlaLimits();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Buttons

void TGroupPrm2::SavePrmButtonClick() {
    const CloseOnDeactivation::OwnWindowScope own(*m_deactivation);
    // With nothing bound, or with the change declined, the dialog stays open.
    if (m_boundCount == 0 || !StoreEdit())
        return;
    UpdateMotorFlaLimits();
    accept();
}

void TGroupPrm2::WriteToDriveClick() {
    const CloseOnDeactivation::OwnWindowScope own(*m_deactivation);
    if (m_boundCount == 0 || !StoreEdit())
        return;
    // Offline, the edit is only saved to the setting column; Refresh_Prm is set on the record
    // either way.
    if (State().CommOnline)
        TRClick(m_write);
    if (PRM_REC *rec = ParameterRecord(m_slot))
        rec->Refresh_Prm = true;
    accept();
}

void TGroupPrm2::TRClick(QObject *Sender) {
    // The sender's tag is the slot that FillControls gave the Write button.
    const int slot = ControlTag(Sender);
    const PRM_REC *rec = ParameterRecord(slot);
    if (!rec)
        return;
    if (rec->MONITOR_ONLY) {
        showInformation(QStringLiteral("This parameter cannot be changed through this program."));
        return;
    }
    if (!ParameterAccessAllowed(slot)) {
        showInformation(QStringLiteral(
            "You currently do not have permission to edit/transmit parameter in the advanced parameter group.\rCheck "
            "the \"Edit/View advanced parameters\" checkbox to enable this feature."));
        return;
    }
    auto *button = qobject_cast<QPushButton *>(Sender);
    const BusyCursor busy(this);
    // Snapshots the value indices and disables the buttons; FinishGroupTransmit below undoes both
    // whether or not the drive check passes.
    AskGoOnline(button);
    if (CheckDriveBeforeTransmit(m_link, 1)) {
        bool success = true;
        {
            const TransferMessagesOff quiet;
            // For the motor FLA, the prerequisites go first in their array order; for a
            // temperature parameter, the units go first. Messages stay off for these sends.
            if (HasParameterDependency(deiMotorFla) && slot == DependencySlotOf(deiMotorFla)) {
                for (TDependencyIndex prerequisite : kMotorFlaPrerequisites)
                    if (HasParameterDependency(prerequisite))
                        success = TransmitOne(success, DependencySlotOf(prerequisite));
            } else if (IsTemperatureParameter(slot) && HasParameterDependency(deiTemperatureUnits)) {
                success = TransmitOne(success, DependencySlotOf(deiTemperatureUnits));
            }
        }
        // Sent last, with messages on; after a failed prerequisite, TransmitOne skips it.
        TransmitOne(success, slot);
    }
    FinishGroupTransmit(button);
}

void TGroupPrm2::AskGoOnline(QPushButton *Sender) {
    const ProgramState &s = State();
    const int column = settingColumn();
    // Index 0 is unused because slots start at 1. Each record's Value_Index for the setting column
    // is kept for FinishGroupTransmit to put back.
    m_savedSettings.assign(size_t(s.PrmCount) + 1, 0);
    for (int slot = 1; slot <= s.PrmCount; ++slot)
        if (const PRM_REC *rec = ParameterRecord(slot))
            m_savedSettings[size_t(slot)] = rec->Value_Index[size_t(column)];
    if (m_boundCount > 0)
        BindParameterControl(column, m_edit, false, 1);
    CommStateData().TransferAborted = false;
    // Sender may be one of these buttons already, or null; both cases are handled.
    for (QPushButton *button : {m_cancel, m_save, m_write, Sender})
        if (button)
            button->setEnabled(false);
}

void TGroupPrm2::FinishGroupTransmit(QPushButton *Sender) {
    HideStatusWindow();
    for (QPushButton *button : {m_cancel, m_save, m_write})
        button->setEnabled(true);
    const ProgramState &s = State();
    const int column = settingColumn();
    // The tables are the ones the write started with unless something rebuilt them meanwhile.
    if (int(m_savedSettings.size()) == s.PrmCount + 1)
        for (int slot = 1; slot <= s.PrmCount; ++slot)
            if (PRM_REC *rec = s.PrmTable[size_t(slot)].get())
                rec->Value_Index[size_t(column)] = m_savedSettings[size_t(slot)];
    m_savedSettings.clear();
    if (Sender)
        Sender->setEnabled(true);
}

bool TGroupPrm2::TransmitOne(bool Success, int Slot) {
    // Chains a sequence of sends. Once one send fails, false is passed through and nothing more is
    // sent. A value that is not a parameter slot is skipped with Success unchanged. The working
    // column is what gets sent.
    if (!Success || !IsParameterSlot(Slot))
        return Success;
    return TransmitSingleParameter(m_link, Slot, kWorkingColumn);
}

void TGroupPrm2::btnDefaultClick() {
    if (m_boundCount == 0)
        return;
    // The default reaches only the working column; the setting column waits for Save or Write.
    BindParameterControl(kDefaultColumn, m_edit, true, 0);
    BindParameterControl(kWorkingColumn, m_edit, true, 1);
    UpdateDependencies();
    RefreshMotorFlaLimits();
}

void TGroupPrm2::ESCCANCELClick() { reject(); }

// This runs on every path through reject: Cancel, Esc and a takeover by another window.
void TGroupPrm2::reject() {
    // The limits may follow the working column while the editor is open.
    UpdateMotorFlaLimits();
    QDialog::reject();
}

void TGroupPrm2::Help_ButtonClick() {
    const CloseOnDeactivation::OwnWindowScope own(*m_deactivation);
    commHost().GetHelp(QStringLiteral("Edit_Parameters"));
}

void TGroupPrm2::Print_ButtonClick() {
    const CloseOnDeactivation::OwnWindowScope own(*m_deactivation);
    PrintWindowContents(this, this, false);
}

// ---------------------------------------------------------------------------------------------
// Showing and closing

void TGroupPrm2::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    // One reference per showing, released in hideEvent or the destructor.
    if (!m_counted) {
        State().TransferBusyCount.ref();
        m_counted = true;
    }
    setWindowTitle(QStringLiteral("KLN2 Parameters"));
    raise();
    const bool online = State().CommOnline;
    // Online, only Write is offered; offline, only Save.
    m_write->setVisible(online);
    m_save->setVisible(!online);
    if (m_edit.EditBox)
        m_edit.EditBox->setFocus();
    else if (m_edit.ComboBox)
        m_edit.ComboBox->setFocus();
}

void TGroupPrm2::hideEvent(QHideEvent *event) {
    QDialog::hideEvent(event);
    // Minimising does not release the reference.
    if (!event->spontaneous() && m_counted) {
        State().TransferBusyCount.deref();
        m_counted = false;
    }
}

}  // namespace kln2
