#include "drivemodel/tablebuilder.h"
#include "foundation/fixedpoint.h"
#include "foundation/timevalues.h"

#include "drivemodel/drivemodels.h"
#include "drivemodel/parameterdefinitions.h"
#include "drivemodel/programevents.h"
#include "drivemodel/programstate.h"
#include "drivemodel/parametervalues.h"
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
    QString previousMenu = QStringLiteral("  ");
    // 1 or 2 while that signal group is open.
    int signalGroupCounter = 1;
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
void setRange(ParameterRecord &rec, FixedPoint minimum, FixedPoint maximum, FixedPoint divisor, const QString &units) {
    rec.rangeStep.divisor = divisor;
    if (rec.rangeStep.ranges.empty())
        rec.rangeStep.ranges.resize(1);
    ValueRange &range = rec.rangeStep.ranges.front();
    range.minimum = minimum;
    range.maximum = maximum;
    range.ext = units;
}

// The record that takes the next slot of a table: created on the first build, the one already
// there on a rebuild. Beyond `capacity` the definition tables are broken.
ParameterRecord &takeSlot(int Flag, ParameterTable &table, qint32 &count, int slot, int capacity, const QString &overflow) {
    if (Flag == kFirstBuild) {
        ++count;
        if (count > capacity)
            fatalProgramError(overflow);
        table[slot] = std::make_unique<ParameterRecord>();
    } else {
        if (slot > capacity)
            fatalProgramError(overflow);
        if (!table[slot])
            table[slot] = std::make_unique<ParameterRecord>();
        if (slot > count)
            count = slot;
    }
    return *table[slot];
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Rebuild

void rebuildParameterTables(int Flag) {
    ProgramState &s = programState();
    // The first build comes before any window exists: nobody is told of it.
    if (Flag != kFirstBuild)
        emit programEvents().captionChanged(QStringLiteral("KLN2 Series Dalto Software"));
    applyModelRatings();
    buildParameterTable(Flag);
    if (Flag == kFirstBuild) {
        for (int slot = 1; slot <= s.prmCount; ++slot)
            if (s.prmTable[slot])
                s.prmTable[slot]->valueStr.total = 0;
    }
    buildParameterValueLists(Flag);
    buildSignalTable(Flag);
    buildSignalValueLists(Flag);
    if (s.programStarted)
        emit programEvents().tablesRebuilt();
}

void saveProgramValues() {
    ProgramState &s = programState();
    for (int slot = 1; slot <= s.prmCount; ++slot)
        if (ParameterRecord *rec = s.prmTable[slot].get())
            rec->valueIndex[kTransferColumn] = rec->valueIndex[s.selectedControlMode];
}

void restoreProgramValues() {
    ProgramState &s = programState();
    for (int slot = 1; slot <= s.prmCount; ++slot)
        if (ParameterRecord *rec = s.prmTable[slot].get())
            rec->valueIndex[s.selectedControlMode] = rec->valueIndex[kTransferColumn];
}

QString formatPlaceholders(const QString &Template, const FixedPoint *Values, int LastIndex, int Decimals) {
    QString text = Template;
    for (int k = 1; k <= LastIndex + 1; ++k)
        text.replace(QStringLiteral("%p%1%").arg(k), fixedToStr(Decimals, 1, Values[k - 1]), Qt::CaseInsensitive);
    return text;
}

QString formatVersionNumber(int Decimals, FixedPoint Value) {
    return formatPlaceholders(QStringLiteral("%p1%"), &Value, 0, Decimals);
}

// ---------------------------------------------------------------------------------------------
// Parameters

void beginParameterDefinitions() {
    ProgramState &s = programState();
    s.defineIndex = 0;
    s.nextRegisterAddress = kParameterBaseAddress;
    s.groupCount = 0;
    s.specialRegisters.fill(0xFFFF);
    for (int i = kFirstParameterDependency; i <= kLastParameterDependency; ++i)
        s.dependencySlots[i] = -1;
    builder().previousMenu = QStringLiteral("  ");
}

void defineParameter(int Flag, QChar Menu, QChar Menu_Sub, int Address, const QString &Identifier,
                     const QString &Title, const QString &Units, FixedPoint Default1, FixedPoint Default2,
                     FixedPoint Default3, FixedPoint Default4, FixedPoint Minimum, FixedPoint Maximum,
                     FixedPoint Divisor, bool Visible0, bool Visible1, bool Visible2, bool Visible3,
                     quint8 EditType, quint8 HelpType, bool Running, const FLASHSET &FirmwareSet,
                     bool KvaTotal, bool KvaVoltage, bool MonitorOnly, qint32 Advanced,
                     const FLASHSET &ApplicationSet, FixedPoint StepSize, FixedPoint DisabledValue,
                     const QString &DisabledText, bool IsContinuation, ParameterListId ListId) {
    ProgramState &s = programState();
    const int slot = ++s.defineIndex;
    ParameterRecord &rec = takeSlot(Flag, s.prmTable, s.prmCount, slot, kMaxParameters,
                            QStringLiteral("Maximum number of parameters exceeded!"));

    rec.index = slot;
    rec.num = static_cast<quint16>(slot);
    rec.prmnum = static_cast<quint16>(slot);
    rec.sht = 0;
    rec.menu = Menu;
    rec.menuSub = Menu_Sub;
    rec.prmaddr = static_cast<quint16>(Address);
    rec.parameterId = Identifier;
    rec.saveId = Identifier;
    rec.title = Title;
    rec.valueIndex[0] = Default1;
    rec.valueIndex[1] = Default2;
    rec.valueIndex[2] = Default3;
    rec.valueIndex[3] = Default4;
    setRange(rec, Minimum, Maximum, Divisor, Units);
    rec.visibleM1[0] = Visible0;
    rec.visibleM1[1] = Visible1;
    rec.visibleM1[2] = Visible2;
    rec.visibleM1[3] = Visible3;
    rec.editType = EditType;
    rec.helpType = HelpType;
    rec.flashnoIndex = FirmwareSet;
    rec.running = Running;
    rec.kvaTotal = KvaTotal;
    rec.kvaVoltage = KvaVoltage;
    rec.monitorOnly = MonitorOnly;
    rec.advanced = Advanced;
    rec.applicationId = ApplicationSet;
    rec.engineering = 0;
    rec.stepSize = StepSize;
    rec.disabledValue = DisabledValue;
    rec.disabledText = DisabledText;
    rec.isContinuation = IsContinuation;
    rec.prmListId = ListId;
    rec.mask = 0;
    rec.shift = 0;
    rec.oscListId = oliNone;
    rec.demoModeBase = 0;
    rec.demoModeRange = 0;
    rec.legacyIndex = -1;
    rec.timeFormat = tifNone;
    rec.automaticTimeUnits = ztuSec;
    rec.powerFormat = pofNone;
    rec.refreshPrm = false;

    BuilderState &b = builder();
    if (b.previousMenu.size() != 1 || b.previousMenu.at(0) != Menu) {
        ++s.groupCount;
        b.previousMenu = QString(Menu);
    }
    rec.intTreeMainIndex = s.groupCount;

    rec.valueIndex[kDefaultColumn] = rec.valueIndex[s.selectedControlMode];
    if (Flag != kFirstBuild)
        rec.valueIndex[kTransferColumn] = rec.valueIndex[s.selectedControlMode];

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

void defineNumberedParameter(int Flag, QChar Menu, const QString &Title, const QString &Units,
                             FixedPoint Default, FixedPoint Minimum, FixedPoint Maximum, FixedPoint Divisor,
                             quint8 EditType, const FLASHSET &FirmwareSet, int Flags,
                             const FLASHSET &ApplicationSet, FixedPoint StepSize, FixedPoint DisabledValue,
                             const QString &DisabledText, bool IsContinuation, ParameterListId ListId) {
    ProgramState &s = programState();
    const quint16 address = s.nextRegisterAddress;
    defineParameter(Flag, Menu, QLatin1Char('1'), address, parameterIdentifier(address), Title, Units, Default,
                    Default, Default, Default, Minimum, Maximum, Divisor, true, true, true, true, EditType, 1,
                    (Flags & kDefRunning) != 0, FirmwareSet, (Flags & kDefKvaTotal) != 0,
                    (Flags & kDefKvaVoltage) != 0, (Flags & kDefMonitorOnly) != 0, (Flags & kDefAdvanced) ? 1 : 0,
                    ApplicationSet, StepSize, DisabledValue, DisabledText, IsContinuation, ListId);
    s.nextRegisterAddress = static_cast<quint16>(s.nextRegisterAddress + 1);
}

namespace {
const QString &offText() {
    static const QString text = QStringLiteral("Off");
    return text;
}
}  // namespace

void defineListParameter(int Flag, QChar Menu, const QString &Title, const QString &Units, ParameterListId ListId,
                         FixedPoint Default, FixedPoint Minimum, FixedPoint Maximum, FixedPoint Divisor,
                         const FLASHSET &FirmwareSet, int Flags, const FLASHSET &ApplicationSet) {
    defineNumberedParameter(Flag, Menu, Title, Units, Default, Minimum, Maximum, Divisor, kEditList, FirmwareSet,
                            Flags, ApplicationSet, kFixedOne, -kFixedOne, offText(), false, ListId);
}

void defineValueParameter(int Flag, QChar Menu, const QString &Title, const QString &Units, FixedPoint Default,
                          FixedPoint Minimum, FixedPoint Maximum, FixedPoint Divisor,
                          const FLASHSET &FirmwareSet, int Flags, const FLASHSET &ApplicationSet) {
    defineNumberedParameter(Flag, Menu, Title, Units, Default, Minimum, Maximum, Divisor, kEditNumber, FirmwareSet,
                            Flags, ApplicationSet, kFixedOne, -kFixedOne, offText(), false, pliNone);
}

void defineDisablableParameter(int Flag, QChar Menu, const QString &Title, const QString &Units,
                               FixedPoint Default, FixedPoint Minimum, FixedPoint Maximum, FixedPoint Divisor,
                               FixedPoint DisabledValue, const QString &DisabledText,
                               const FLASHSET &FirmwareSet, int Flags, const FLASHSET &ApplicationSet) {
    defineNumberedParameter(Flag, Menu, Title, Units, Default, Minimum, Maximum, Divisor, kEditDisablable,
                            FirmwareSet, Flags, ApplicationSet, kFixedOne, DisabledValue, DisabledText, false,
                            pliNone);
}

void defineSteppedParameter(int Flag, QChar Menu, const QString &Title, const QString &Units, FixedPoint Default,
                            FixedPoint Minimum, FixedPoint Maximum, FixedPoint Divisor, FixedPoint StepSize,
                            int Flags, const FLASHSET &ApplicationSet) {
    static const FLASHSET all = flashSetAll();
    defineNumberedParameter(Flag, Menu, Title, Units, Default, Minimum, Maximum, Divisor, kEditStepped, all, Flags,
                            ApplicationSet, StepSize, -kFixedOne, offText(), false, pliNone);
}

void skipParameterAddress(int Address) {
    ProgramState &s = programState();
    s.nextRegisterAddress = static_cast<quint16>(Address == -1 ? s.nextRegisterAddress + 1 : Address);
}

void markSpecialRegister(quint32 Mask) {
    ProgramState &s = programState();
    for (int i = 0; i < kSpecialRegisterCount; ++i)
        if (Mask & (1u << i))
            s.specialRegisters[i] = static_cast<quint16>(s.nextRegisterAddress - 1);
}

void registerParameterDependency(std::initializer_list<DependencyIndex> Set) {
    ProgramState &s = programState();
    for (DependencyIndex index : Set)
        if (index >= kFirstParameterDependency && index <= kLastParameterDependency)
            s.dependencySlots[index] = s.defineIndex;
}

// ---------------------------------------------------------------------------------------------
// Signals

void beginSignalDefinitions() {
    ProgramState &s = programState();
    s.defineIndex = 0;
    s.nextRegisterAddress = kSignalBaseAddress;
    for (int i = kFirstSignalDependency; i <= kLastSignalDependency; ++i)
        s.dependencySlots[i] = -1;
    builder().signalGroupCounter = 1;
}

void defineSignal(int Flag, QChar Menu, QChar Menu_Sub, int Address, const QString &Title, const QString &Units,
                  FixedPoint Default1, FixedPoint Default2, FixedPoint Default3, FixedPoint Default4,
                  FixedPoint Minimum, FixedPoint Maximum, FixedPoint Divisor, bool Visible0, bool Visible1,
                  bool Visible2, bool Visible3, quint8 EditType, quint8 HelpType, const FLASHSET &FirmwareSet,
                  FixedPoint DemoModeBase, quint8 DemoModeRange, quint32 DependencySet, bool MonitorOnly,
                  quint16 Mask, quint8 Shift, bool IsContinuation, SignalListId OscListId) {
    static const FLASHSET applications = flashSetRange(1, 9);
    ProgramState &s = programState();
    const int slot = ++s.defineIndex;
    ParameterRecord &rec = takeSlot(Flag, s.signalTable, s.signalCount, slot, kMaxSignals,
                            QStringLiteral("Maximum number of oscilloscope U1/U2 parameters exceeded!"));

    rec.num = static_cast<quint16>(slot);
    rec.prmnum = static_cast<quint16>(slot);
    rec.menu = Menu;
    rec.menuSub = Menu_Sub;
    rec.prmaddr = static_cast<quint16>(Address);
    rec.title = Title;
    rec.valueIndex[0] = Default1;
    rec.valueIndex[1] = Default2;
    rec.valueIndex[2] = Default3;
    rec.valueIndex[3] = Default4;
    setRange(rec, Minimum, Maximum, Divisor, Units);
    rec.visibleM1[0] = Visible0;
    rec.visibleM1[1] = Visible1;
    rec.visibleM1[2] = Visible2;
    rec.visibleM1[3] = Visible3;
    rec.editType = EditType;
    rec.helpType = HelpType;
    rec.flashnoIndex = FirmwareSet;
    rec.demoModeBase = DemoModeBase;
    rec.demoModeRange = DemoModeRange;
    rec.monitorOnly = MonitorOnly;
    rec.mask = Mask;
    rec.shift = Shift;
    rec.isContinuation = IsContinuation;
    rec.oscListId = OscListId;
    rec.advanced = 0;
    rec.applicationId = applications;
    rec.engineering = 0;
    rec.running = false;
    rec.kvaTotal = false;
    rec.kvaVoltage = false;
    rec.disabledText = offText();
    rec.disabledValue = -kFixedOne;
    rec.stepSize = kFixedOne;
    rec.parameterId.clear();
    rec.saveId.clear();
    rec.prmListId = pliNone;
    rec.legacyIndex = -1;
    rec.timeFormat = tifNone;
    rec.automaticTimeUnits = ztuSec;
    rec.powerFormat = pofNone;
    rec.sht = 0;
    rec.dependencies = {deiNone, deiNone};

    for (int index = kFirstSignalDependency; index <= kLastSignalDependency; ++index)
        if (DependencySet & (1u << index))
            s.dependencySlots[index] = slot;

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

void defineNumberedSignal(int Flag, const QString &Title, const QString &Units, FixedPoint Minimum,
                          FixedPoint Maximum, FixedPoint Divisor, quint8 EditType, FixedPoint DemoModeBase,
                          quint8 DemoModeRange, quint32 DependencySet, bool MonitorOnly, quint16 Mask,
                          quint8 Shift, bool IsContinuation, bool Advance, SignalListId OscListId) {
    static const FLASHSET all = flashSetAll();
    ProgramState &s = programState();
    defineSignal(Flag, QLatin1Char('U'), QLatin1Char('1'), s.nextRegisterAddress, Title, Units, Minimum, Minimum,
                 Minimum, Minimum, Minimum, Maximum, Divisor, true, true, true, true, EditType, 1, all,
                 DemoModeBase, DemoModeRange, DependencySet, MonitorOnly, Mask, Shift, IsContinuation, OscListId);
    if (Advance)
        s.nextRegisterAddress = static_cast<quint16>(s.nextRegisterAddress + 1);
}

void defineUnusedSignal(int Flag) {
    defineNumberedSignal(Flag, QStringLiteral("NOT USED"), QString(), 0, kFixedOne, kFixedOne, kSignalPlain, 0, 0, 0,
                         false, 0, 0, false, false, oliNone);
}

void defineCurrentSignal(int Flag, const QString &Title, quint32 DependencySet, FixedPoint Divisor,
                         FixedPoint DemoModeBase) {
    static const QString units = QStringLiteral("A");
    defineNumberedSignal(Flag, Title, units, 0, 65535 * kFixedOne, Divisor, kSignalCurrent, DemoModeBase, 10,
                         DependencySet, false, 0, 0, false, true, oliNone);
}

void defineVoltageSignal(int Flag, const QString &Title, quint32 DependencySet, FixedPoint Divisor,
                         FixedPoint DemoModeBase) {
    static const QString units = QStringLiteral("V");
    defineNumberedSignal(Flag, Title, units, 0, 65535 * kFixedOne, Divisor, kSignalVoltage, DemoModeBase, 5,
                         DependencySet, false, 0, 0, false, true, oliNone);
}

void defineGenericSignal(int Flag, const QString &Title, const QString &Units, quint8 DemoModeRange,
                         FixedPoint Minimum, FixedPoint Maximum, FixedPoint Divisor, FixedPoint DemoModeBase,
                         quint32 DependencySet, bool MonitorOnly, quint16 Mask, quint8 Shift) {
    defineNumberedSignal(Flag, Title, Units, Minimum, Maximum, Divisor, kSignalGeneric, DemoModeBase, DemoModeRange,
                         DependencySet, MonitorOnly, Mask, Shift, false, true, oliNone);
}

void defineListSignal(int Flag, const QString &Title, const QString &Units, SignalListId ListId,
                      FixedPoint Minimum, FixedPoint Maximum, FixedPoint Divisor, FixedPoint DemoModeBase,
                      quint8 DemoModeRange, quint32 DependencySet, bool MonitorOnly, quint16 Mask, quint8 Shift,
                      bool Advance) {
    defineNumberedSignal(Flag, Title, Units, Minimum, Maximum, Divisor, kSignalList, DemoModeBase, DemoModeRange,
                         DependencySet, MonitorOnly, Mask, Shift, false, Advance, ListId);
}

void skipSignalAddress(const QString &Title, int Address) {
    Q_UNUSED(Title);  // names the reserved register for the reader of the definitions only
    skipParameterAddress(Address);
}

void beginSignalGroup(int Address) {
    ProgramState &s = programState();
    const int group = builder().signalGroupCounter;
    if (group == 1 || group == 2) {
        s.signalGroups[group].first = s.defineIndex + 1;
        if (Address != -1)
            s.nextRegisterAddress = static_cast<quint16>(Address);
    }
}

void endSignalGroup() {
    ProgramState &s = programState();
    int &group = builder().signalGroupCounter;
    if (group == 1 || group == 2) {
        s.signalGroups[group].last = s.defineIndex;
        ++group;
    }
}

void setSignalSaveId(const QString &Name, qint32 Position) {
    ProgramState &s = programState();
    const int slot = s.defineIndex;
    if (slot < 1 || slot > s.signalCount || !s.signalTable[slot])
        return;
    ParameterRecord &rec = *s.signalTable[slot];
    const QString name = Name.trimmed();
    if (rec.saveId.isEmpty() && !name.isEmpty()) {
        rec.saveId = name;
        rec.legacyIndex = Position;
    }
}

void setSignalDependency(DependencyIndex Index, DependencyTypeIndex Type) {
    ProgramState &s = programState();
    const int slot = s.defineIndex;
    if (slot < 1 || slot > s.signalCount || !s.signalTable[slot])
        return;
    s.signalTable[slot]->dependencies[Type] = Index;
}

quint32 signalDependencies(std::initializer_list<DependencyIndex> indices) {
    quint32 set = 0;
    for (DependencyIndex index : indices)
        if (index >= kFirstSignalDependency && index <= kLastSignalDependency)
            set |= 1u << index;
    return set;
}

}  // namespace kln2
