#include "drivemodel/tablebuilder.h"

#include "drivemodel/drivemodels.h"
#include "drivemodel/parameterdefinitions.h"
#include "drivemodel/programevents.h"
#include "drivemodel/programstate.h"
#include "drivemodel/prmvalues.h"
#include "drivemodel/signaldefinitions.h"
#include "drivemodel/valuelists.h"

#include "platform/fatal.h"

namespace kln2 {

namespace {

constexpr int kParameterBaseAddress = 1001;
constexpr int kSignalBaseAddress = 2000;

// Builder state that only the definition operations see.
struct BuilderState {
    // The letter of the previous parameter definition; starts as a text no letter equals,
    // so the first definition of a build always opens a group.
    QString PreviousMenu = QStringLiteral("  ");
    // 1 or 2 while that signal group is open.
    int SignalGroupCounter = 1;
};

BuilderState &builder() {
    static BuilderState state;
    return state;
}

bool isDisablableType(quint8 editType) {
    return editType == kEditTimeOfDay || editType == kEditDisablable || editType == kEditSteppedDisablable ||
           editType == kEditMultiRegisterDisablable || editType == kEditTemperature;
}

bool isEditBoxType(quint8 editType) {
    return editType == kEditNumber || (editType >= kEditTimeOfDay && editType <= kEditSteppedDisablable) ||
           (editType >= kEditMultiRegisterDisablable && editType <= kEditMultiRegister) ||
           editType == kEditTemperature;
}

bool isSteppedType(quint8 editType) { return editType == kEditStepped || editType == kEditSteppedDisablable; }

QString belowBaseAddress(const QString &title) {
    return QStringLiteral("Memory address for \"") + title + QStringLiteral("\" is below base address.");
}

// Writes the one range of a record: divisor, bounds and units.
void setRange(PRM_REC &rec, FixedPoint minimum, FixedPoint maximum, FixedPoint divisor, const QString &units) {
    rec.Range_Step.Divisor = divisor;
    if (rec.Range_Step.Ranges.empty())
        rec.Range_Step.Ranges.resize(1);
    TPrmRange &range = rec.Range_Step.Ranges.front();
    range.Minimum = minimum;
    range.Maximum = maximum;
    range.Ext = units;
}

// The record that takes the next slot of a table: created on the first build, the one already
// there on a rebuild. Beyond `capacity` the definition tables are broken.
PRM_REC &takeSlot(int Flag, TPrmTable &table, qint32 &count, int slot, int capacity, const QString &overflow) {
    if (Flag == kFirstBuild) {
        ++count;
        if (count > capacity)
            fatalProgramError(overflow);
        table[slot] = std::make_unique<PRM_REC>();
    } else {
        if (slot > capacity)
            fatalProgramError(overflow);
        if (!table[slot])
            table[slot] = std::make_unique<PRM_REC>();
        if (slot > count)
            count = slot;
    }
    return *table[slot];
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Rebuild

void RebuildParameterTables(int Flag) {
    ProgramState &s = State();
    // The first build comes before any window exists: nobody is told of it.
    if (Flag != kFirstBuild)
        emit programEvents().captionChanged(QStringLiteral("KLN2 Series Dalto Software"));
    ApplyModelRatings();
    BuildParameterTable(Flag);
    if (Flag == kFirstBuild) {
        for (int slot = 1; slot <= s.PrmCount; ++slot)
            if (s.PrmTable[slot])
                s.PrmTable[slot]->ValueSTR.TOTAL = 0;
    }
    BuildParameterValueLists(Flag);
    BuildSignalTable(Flag);
    BuildSignalValueLists(Flag);
    if (s.ProgramStarted)
        emit programEvents().tablesRebuilt();
}

void SaveProgramValues() {
    ProgramState &s = State();
    for (int slot = 1; slot <= s.PrmCount; ++slot)
        if (PRM_REC *rec = s.PrmTable[slot].get())
            rec->Value_Index[kTransferColumn] = rec->Value_Index[s.SelectedControlMode];
}

void RestoreProgramValues() {
    ProgramState &s = State();
    for (int slot = 1; slot <= s.PrmCount; ++slot)
        if (PRM_REC *rec = s.PrmTable[slot].get())
            rec->Value_Index[s.SelectedControlMode] = rec->Value_Index[kTransferColumn];
}

QString FormatPlaceholders(const QString &Template, const FixedPoint *Values, int LastIndex, int Decimals) {
    QString text = Template;
    for (int k = 1; k <= LastIndex + 1; ++k)
        text.replace(QStringLiteral("%p%1%").arg(k), FixedToStr(Decimals, 1, Values[k - 1]), Qt::CaseInsensitive);
    return text;
}

QString FormatVersionNumber(int Decimals, FixedPoint Value) {
    return FormatPlaceholders(QStringLiteral("%p1%"), &Value, 0, Decimals);
}

// ---------------------------------------------------------------------------------------------
// Parameters

void BeginParameterDefinitions() {
    ProgramState &s = State();
    s.DefineIndex = 0;
    s.NextRegisterAddress = kParameterBaseAddress;
    s.GroupCount = 0;
    s.SpecialRegisters.fill(0xFFFF);
    for (int i = kFirstParameterDependency; i <= kLastParameterDependency; ++i)
        s.DependencySlots[i] = -1;
    builder().PreviousMenu = QStringLiteral("  ");
}

void DefineParameter(int Flag, QChar Menu, QChar Menu_Sub, int Address, const QString &Identifier,
                     const QString &Title, const QString &Units, FixedPoint Default1, FixedPoint Default2,
                     FixedPoint Default3, FixedPoint Default4, FixedPoint Minimum, FixedPoint Maximum,
                     FixedPoint Divisor, bool Visible0, bool Visible1, bool Visible2, bool Visible3,
                     quint8 EditType, quint8 HelpType, bool Running, const FLASHSET &FirmwareSet,
                     bool KvaTotal, bool KvaVoltage, bool MonitorOnly, qint32 Advanced,
                     const FLASHSET &ApplicationSet, FixedPoint StepSize, FixedPoint DisabledValue,
                     const QString &DisabledText, bool IsContinuation, TPrmListId ListId) {
    ProgramState &s = State();
    const int slot = ++s.DefineIndex;
    PRM_REC &rec = takeSlot(Flag, s.PrmTable, s.PrmCount, slot, kMaxParameters,
                            QStringLiteral("Maximum number of parameters exceeded!"));

    rec.Index = slot;
    rec.Num = static_cast<quint16>(slot);
    rec.PRMNUM = static_cast<quint16>(slot);
    rec.SHT = 0;
    rec.Menu = Menu;
    rec.Menu_Sub = Menu_Sub;
    rec.PRMADDR = static_cast<quint16>(Address);
    rec.PARAMETER_ID = Identifier;
    rec.SaveId = Identifier;
    rec.Title = Title;
    rec.Value_Index[0] = Default1;
    rec.Value_Index[1] = Default2;
    rec.Value_Index[2] = Default3;
    rec.Value_Index[3] = Default4;
    setRange(rec, Minimum, Maximum, Divisor, Units);
    rec.Visible_M1[0] = Visible0;
    rec.Visible_M1[1] = Visible1;
    rec.Visible_M1[2] = Visible2;
    rec.Visible_M1[3] = Visible3;
    rec.EDIT_TYPE = EditType;
    rec.HELP_TYPE = HelpType;
    rec.FLASHNO_INDEX = FirmwareSet;
    rec.RUNNING = Running;
    rec.KVA_TOTAL = KvaTotal;
    rec.KVA_VOLTAGE = KvaVoltage;
    rec.MONITOR_ONLY = MonitorOnly;
    rec.ADVANCED = Advanced;
    rec.APPLICATION_ID = ApplicationSet;
    rec.ENGINEERING = 0;
    rec.StepSize = StepSize;
    rec.DisabledValue = DisabledValue;
    rec.DisabledText = DisabledText;
    rec.IsContinuation = IsContinuation;
    rec.PrmListId = ListId;
    rec.Mask = 0;
    rec.Shift = 0;
    rec.OscListId = oliNone;
    rec.DemoModeBase = 0;
    rec.DemoModeRange = 0;
    rec.LegacyIndex = -1;
    rec.TimeFormat = tifNone;
    rec.AutomaticTimeUnits = ztuSec;
    rec.PowerFormat = pofNone;
    rec.Refresh_Prm = false;

    BuilderState &b = builder();
    if (b.PreviousMenu.size() != 1 || b.PreviousMenu.at(0) != Menu) {
        ++s.GroupCount;
        b.PreviousMenu = QString(Menu);
    }
    rec.intTreeMainIndex = s.GroupCount;

    rec.Value_Index[kDefaultColumn] = rec.Value_Index[s.SelectedControlMode];
    if (Flag != kFirstBuild)
        rec.Value_Index[kTransferColumn] = rec.Value_Index[s.SelectedControlMode];

    const QString number = QString::number(slot);
    if (Address < kParameterBaseAddress)
        fatalProgramError(belowBaseAddress(Title));
    if (Minimum > Maximum)
        fatalProgramError(QStringLiteral("Paramater List Error Min>Max List No. : ") + number);
    if (Divisor == 0)
        fatalProgramError(QStringLiteral("Range Step List Error List No. : ") + number);
    if (Divisor < 0)
        fatalProgramError(QStringLiteral("Range Step List Error List < 0 NO. : ") + number);
    const FixedPoint defaults[4] = {Default1, Default2, Default3, Default4};
    for (int k = 0; k < 4; ++k) {
        const FixedPoint d = defaults[k];
        if ((d < Minimum || d > Maximum) && !(isDisablableType(EditType) && d == DisabledValue))
            fatalProgramError(QStringLiteral("Default Value Control Mode %1 not in Range List Parameter No: ").arg(k + 1) +
                              number);
    }
    if (EditType != kEditList && !isEditBoxType(EditType))
        fatalProgramError(QStringLiteral("Parameter Type is not Valid List Parameter No: ") + number);
    if (isSteppedType(EditType) && StepSize == kFixedOne)
        fatalProgramError(QStringLiteral("Resolution not set for List Type Parameter No: ") + number);
    if (isDisablableType(EditType)) {
        if (DisabledValue == -kFixedOne)
            fatalProgramError(QStringLiteral("Disabled Value not set for List Parameter No: ") + number);
        if (DisabledText.isEmpty())
            fatalProgramError(QStringLiteral("Disabled Text not set for List Parameter No: ") + number);
    }
}

void DefineNumberedParameter(int Flag, QChar Menu, const QString &Title, const QString &Units,
                             FixedPoint Default, FixedPoint Minimum, FixedPoint Maximum, FixedPoint Divisor,
                             quint8 EditType, const FLASHSET &FirmwareSet, int Flags,
                             const FLASHSET &ApplicationSet, FixedPoint StepSize, FixedPoint DisabledValue,
                             const QString &DisabledText, bool IsContinuation, TPrmListId ListId) {
    ProgramState &s = State();
    const quint16 address = s.NextRegisterAddress;
    DefineParameter(Flag, Menu, QLatin1Char('1'), address, parameterIdentifier(address), Title, Units, Default,
                    Default, Default, Default, Minimum, Maximum, Divisor, true, true, true, true, EditType, 1,
                    (Flags & kDefRunning) != 0, FirmwareSet, (Flags & kDefKvaTotal) != 0,
                    (Flags & kDefKvaVoltage) != 0, (Flags & kDefMonitorOnly) != 0, (Flags & kDefAdvanced) ? 1 : 0,
                    ApplicationSet, StepSize, DisabledValue, DisabledText, IsContinuation, ListId);
    s.NextRegisterAddress = static_cast<quint16>(s.NextRegisterAddress + 1);
}

namespace {
const QString &offText() {
    static const QString text = QStringLiteral("Off");
    return text;
}
}  // namespace

void DefineListParameter(int Flag, QChar Menu, const QString &Title, const QString &Units, TPrmListId ListId,
                         FixedPoint Default, FixedPoint Minimum, FixedPoint Maximum, FixedPoint Divisor,
                         const FLASHSET &FirmwareSet, int Flags, const FLASHSET &ApplicationSet) {
    DefineNumberedParameter(Flag, Menu, Title, Units, Default, Minimum, Maximum, Divisor, kEditList, FirmwareSet,
                            Flags, ApplicationSet, kFixedOne, -kFixedOne, offText(), false, ListId);
}

void DefineValueParameter(int Flag, QChar Menu, const QString &Title, const QString &Units, FixedPoint Default,
                          FixedPoint Minimum, FixedPoint Maximum, FixedPoint Divisor,
                          const FLASHSET &FirmwareSet, int Flags, const FLASHSET &ApplicationSet) {
    DefineNumberedParameter(Flag, Menu, Title, Units, Default, Minimum, Maximum, Divisor, kEditNumber, FirmwareSet,
                            Flags, ApplicationSet, kFixedOne, -kFixedOne, offText(), false, pliNone);
}

void DefineDisablableParameter(int Flag, QChar Menu, const QString &Title, const QString &Units,
                               FixedPoint Default, FixedPoint Minimum, FixedPoint Maximum, FixedPoint Divisor,
                               FixedPoint DisabledValue, const QString &DisabledText,
                               const FLASHSET &FirmwareSet, int Flags, const FLASHSET &ApplicationSet) {
    DefineNumberedParameter(Flag, Menu, Title, Units, Default, Minimum, Maximum, Divisor, kEditDisablable,
                            FirmwareSet, Flags, ApplicationSet, kFixedOne, DisabledValue, DisabledText, false,
                            pliNone);
}

void DefineSteppedParameter(int Flag, QChar Menu, const QString &Title, const QString &Units, FixedPoint Default,
                            FixedPoint Minimum, FixedPoint Maximum, FixedPoint Divisor, FixedPoint StepSize,
                            int Flags, const FLASHSET &ApplicationSet) {
    static const FLASHSET all = FlashSetAll();
    DefineNumberedParameter(Flag, Menu, Title, Units, Default, Minimum, Maximum, Divisor, kEditStepped, all, Flags,
                            ApplicationSet, StepSize, -kFixedOne, offText(), false, pliNone);
}

void SkipParameterAddress(int Address) {
    ProgramState &s = State();
    s.NextRegisterAddress = static_cast<quint16>(Address == -1 ? s.NextRegisterAddress + 1 : Address);
}

void MarkSpecialRegister(quint32 Mask) {
    ProgramState &s = State();
    for (int i = 0; i < kSpecialRegisterCount; ++i)
        if (Mask & (1u << i))
            s.SpecialRegisters[i] = static_cast<quint16>(s.NextRegisterAddress - 1);
}

void RegisterParameterDependency(std::initializer_list<TDependencyIndex> Set) {
    ProgramState &s = State();
    for (TDependencyIndex index : Set)
        if (index >= kFirstParameterDependency && index <= kLastParameterDependency)
            s.DependencySlots[index] = s.DefineIndex;
}

// ---------------------------------------------------------------------------------------------
// Signals

void BeginSignalDefinitions() {
    ProgramState &s = State();
    s.DefineIndex = 0;
    s.NextRegisterAddress = kSignalBaseAddress;
    for (int i = kFirstSignalDependency; i <= kLastSignalDependency; ++i)
        s.DependencySlots[i] = -1;
    builder().SignalGroupCounter = 1;
}

void DefineSignal(int Flag, QChar Menu, QChar Menu_Sub, int Address, const QString &Title, const QString &Units,
                  FixedPoint Default1, FixedPoint Default2, FixedPoint Default3, FixedPoint Default4,
                  FixedPoint Minimum, FixedPoint Maximum, FixedPoint Divisor, bool Visible0, bool Visible1,
                  bool Visible2, bool Visible3, quint8 EditType, quint8 HelpType, const FLASHSET &FirmwareSet,
                  FixedPoint DemoModeBase, quint8 DemoModeRange, quint32 DependencySet, bool MonitorOnly,
                  quint16 Mask, quint8 Shift, bool IsContinuation, TOscListId OscListId) {
    static const FLASHSET applications = FlashSetRange(1, 9);
    ProgramState &s = State();
    const int slot = ++s.DefineIndex;
    PRM_REC &rec = takeSlot(Flag, s.SignalTable, s.SignalCount, slot, kMaxSignals,
                            QStringLiteral("Maximum number of oscilloscope U1/U2 parameters exceeded!"));

    rec.Num = static_cast<quint16>(slot);
    rec.PRMNUM = static_cast<quint16>(slot);
    rec.Menu = Menu;
    rec.Menu_Sub = Menu_Sub;
    rec.PRMADDR = static_cast<quint16>(Address);
    rec.Title = Title;
    rec.Value_Index[0] = Default1;
    rec.Value_Index[1] = Default2;
    rec.Value_Index[2] = Default3;
    rec.Value_Index[3] = Default4;
    setRange(rec, Minimum, Maximum, Divisor, Units);
    rec.Visible_M1[0] = Visible0;
    rec.Visible_M1[1] = Visible1;
    rec.Visible_M1[2] = Visible2;
    rec.Visible_M1[3] = Visible3;
    rec.EDIT_TYPE = EditType;
    rec.HELP_TYPE = HelpType;
    rec.FLASHNO_INDEX = FirmwareSet;
    rec.DemoModeBase = DemoModeBase;
    rec.DemoModeRange = DemoModeRange;
    rec.MONITOR_ONLY = MonitorOnly;
    rec.Mask = Mask;
    rec.Shift = Shift;
    rec.IsContinuation = IsContinuation;
    rec.OscListId = OscListId;
    rec.ADVANCED = 0;
    rec.APPLICATION_ID = applications;
    rec.ENGINEERING = 0;
    rec.RUNNING = false;
    rec.KVA_TOTAL = false;
    rec.KVA_VOLTAGE = false;
    rec.DisabledText = offText();
    rec.DisabledValue = -kFixedOne;
    rec.StepSize = kFixedOne;
    rec.PARAMETER_ID.clear();
    rec.SaveId.clear();
    rec.PrmListId = pliNone;
    rec.LegacyIndex = -1;
    rec.TimeFormat = tifNone;
    rec.AutomaticTimeUnits = ztuSec;
    rec.PowerFormat = pofNone;
    rec.SHT = 0;
    rec.Dependencies = {deiNone, deiNone};

    for (int index = kFirstSignalDependency; index <= kLastSignalDependency; ++index)
        if (DependencySet & (1u << index))
            s.DependencySlots[index] = slot;

    const QString number = QString::number(slot);
    if (Address < kSignalBaseAddress)
        fatalProgramError(belowBaseAddress(Title));
    if (Minimum > Maximum)
        fatalProgramError(QStringLiteral("OSCILLOSCOPE LIST ERROR MIN>MAX LIST NO. :") + number);
    if (Divisor == 0)
        fatalProgramError(QStringLiteral("OSCILLOSCOPE RANGE STEP LIST ERROR LIST NO. :") + number);
    static const char *const defaultNames[4] = {"VF", "PG", "FL", "FLPG"};
    const FixedPoint defaults[4] = {Default1, Default2, Default3, Default4};
    for (int k = 0; k < 4; ++k)
        if (defaults[k] < Minimum || defaults[k] > Maximum)
            fatalProgramError(QStringLiteral("OSCILLOSCOPE DEFAULT VALUE %1 not in Range LIST NO :")
                                  .arg(QLatin1String(defaultNames[k])) +
                              number);
}

void DefineNumberedSignal(int Flag, const QString &Title, const QString &Units, FixedPoint Minimum,
                          FixedPoint Maximum, FixedPoint Divisor, quint8 EditType, FixedPoint DemoModeBase,
                          quint8 DemoModeRange, quint32 DependencySet, bool MonitorOnly, quint16 Mask,
                          quint8 Shift, bool IsContinuation, bool Advance, TOscListId OscListId) {
    static const FLASHSET all = FlashSetAll();
    ProgramState &s = State();
    DefineSignal(Flag, QLatin1Char('U'), QLatin1Char('1'), s.NextRegisterAddress, Title, Units, Minimum, Minimum,
                 Minimum, Minimum, Minimum, Maximum, Divisor, true, true, true, true, EditType, 1, all,
                 DemoModeBase, DemoModeRange, DependencySet, MonitorOnly, Mask, Shift, IsContinuation, OscListId);
    if (Advance)
        s.NextRegisterAddress = static_cast<quint16>(s.NextRegisterAddress + 1);
}

void DefineUnusedSignal(int Flag) {
    DefineNumberedSignal(Flag, QStringLiteral("NOT USED"), QString(), 0, kFixedOne, kFixedOne, kSignalPlain, 0, 0, 0,
                         false, 0, 0, false, false, oliNone);
}

void DefineCurrentSignal(int Flag, const QString &Title, quint32 DependencySet, FixedPoint Divisor,
                         FixedPoint DemoModeBase) {
    static const QString units = QStringLiteral("A");
    DefineNumberedSignal(Flag, Title, units, 0, 65535 * kFixedOne, Divisor, kSignalCurrent, DemoModeBase, 10,
                         DependencySet, false, 0, 0, false, true, oliNone);
}

void DefineVoltageSignal(int Flag, const QString &Title, quint32 DependencySet, FixedPoint Divisor,
                         FixedPoint DemoModeBase) {
    static const QString units = QStringLiteral("V");
    DefineNumberedSignal(Flag, Title, units, 0, 65535 * kFixedOne, Divisor, kSignalVoltage, DemoModeBase, 5,
                         DependencySet, false, 0, 0, false, true, oliNone);
}

void DefineGenericSignal(int Flag, const QString &Title, const QString &Units, quint8 DemoModeRange,
                         FixedPoint Minimum, FixedPoint Maximum, FixedPoint Divisor, FixedPoint DemoModeBase,
                         quint32 DependencySet, bool MonitorOnly, quint16 Mask, quint8 Shift) {
    DefineNumberedSignal(Flag, Title, Units, Minimum, Maximum, Divisor, kSignalGeneric, DemoModeBase, DemoModeRange,
                         DependencySet, MonitorOnly, Mask, Shift, false, true, oliNone);
}

void DefineListSignal(int Flag, const QString &Title, const QString &Units, TOscListId ListId,
                      FixedPoint Minimum, FixedPoint Maximum, FixedPoint Divisor, FixedPoint DemoModeBase,
                      quint8 DemoModeRange, quint32 DependencySet, bool MonitorOnly, quint16 Mask, quint8 Shift,
                      bool Advance) {
    DefineNumberedSignal(Flag, Title, Units, Minimum, Maximum, Divisor, kSignalList, DemoModeBase, DemoModeRange,
                         DependencySet, MonitorOnly, Mask, Shift, false, Advance, ListId);
}

void SkipSignalAddress(const QString &Title, int Address) {
    Q_UNUSED(Title);  // names the reserved register for the reader of the definitions only
    SkipParameterAddress(Address);
}

void BeginSignalGroup(int Address) {
    ProgramState &s = State();
    const int group = builder().SignalGroupCounter;
    if (group == 1 || group == 2) {
        s.SignalGroups[group].First = s.DefineIndex + 1;
        if (Address != -1)
            s.NextRegisterAddress = static_cast<quint16>(Address);
    }
}

void EndSignalGroup() {
    ProgramState &s = State();
    int &group = builder().SignalGroupCounter;
    if (group == 1 || group == 2) {
        s.SignalGroups[group].Last = s.DefineIndex;
        ++group;
    }
}

void SetSignalSaveId(const QString &Name, qint32 Position) {
    ProgramState &s = State();
    const int slot = s.DefineIndex;
    if (slot < 1 || slot > s.SignalCount || !s.SignalTable[slot])
        return;
    PRM_REC &rec = *s.SignalTable[slot];
    const QString name = Name.trimmed();
    if (rec.SaveId.isEmpty() && !name.isEmpty()) {
        rec.SaveId = name;
        rec.LegacyIndex = Position;
    }
}

void SetSignalDependency(TDependencyIndex Index, TDependencyTypeIndex Type) {
    ProgramState &s = State();
    const int slot = s.DefineIndex;
    if (slot < 1 || slot > s.SignalCount || !s.SignalTable[slot])
        return;
    s.SignalTable[slot]->Dependencies[Type] = Index;
}

quint32 SignalDependencies(std::initializer_list<TDependencyIndex> indices) {
    quint32 set = 0;
    for (TDependencyIndex index : indices)
        if (index >= kFirstSignalDependency && index <= kLastSignalDependency)
            set |= 1u << index;
    return set;
}

}  // namespace kln2
