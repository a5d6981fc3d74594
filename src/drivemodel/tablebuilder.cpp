/*
 * Builds the parameter and signal tables in the program state from long runs of define calls, and
 * rebuilds them in place when the model changes. A build opens with beginParameterDefinitions or
 * beginSignalDefinitions, which reset the shared slot counter defineIndex and the register
 * counter. Each define call takes the next slot through takeSlot, fills the whole record, advances
 * the register and then checks the record, ending the program through fatalProgramError on any
 * inconsistency. The helpers that act on the item just defined read defineIndex, so they must
 * follow its definition. rebuildParameterTables runs the builders in a fixed order and announces
 * the result.
 */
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

// Parameter registers count up from here; a definition below it is a fatal error.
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

// Created on first use and kept for the whole process; only the begin functions reset its fields.
BuilderState &builder() {
    static BuilderState state;
    return state;
}

// Types whose value may be the disabled value instead of lying in range; defineParameter lets
// their default equal disabledValue and demands a disabled value and text for them.
bool isDisablableType(quint8 editType) {
    return editType == kEditTimeOfDay || editType == kEditDisablable || editType == kEditSteppedDisablable ||
           editType == kEditMultiRegisterDisablable || editType == kEditTemperature;
}

// Relies on the numeric order of the edit-type constants: each range takes in every type between
// its two ends.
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
    // The divisor belongs to the record; only the first range is created or overwritten.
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
ParameterRecord &takeSlot(int flag, ParameterTable &table, qint32 &count, int slot, int capacity, const QString &overflow) {
    // First build: count rises by one per definition and every slot gets a fresh record, so slots
    // fill 1, 2, 3 as defineIndex rises, and with capacity 3 the fourth definition ends the
    // program.
    if (flag == kFirstBuild) {
        ++count;
        if (count > capacity)
            fatalProgramError(overflow);
        table[slot] = std::make_unique<ParameterRecord>();
    } else {
        // Rebuild: an existing record is reused in place and keeps any field the define call does
        // not write; count only grows to the highest slot seen, so five definitions against a
        // count of 8 leave it at 8.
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

void rebuildParameterTables(int flag) {
    ProgramState &s = programState();
    // The first build comes before any window exists: nobody is told of it.
    if (flag != kFirstBuild)
        emit programEvents().captionChanged(QStringLiteral("KLN2 Series Dalto Software"));
    // The order is fixed: ratings, parameters, their value lists, signals, their value lists, and
    // only then the event.
    applyModelRatings();
    buildParameterTable(flag);
    // Only the first build clears the value-string totals; a rebuild keeps them.
    if (flag == kFirstBuild) {
        for (int slot = 1; slot <= s.prmCount; ++slot)
            if (s.prmTable[slot])
                s.prmTable[slot]->valueStr.total = 0;
    }
    buildParameterValueLists(flag);
    buildSignalTable(flag);
    buildSignalValueLists(flag);
    // tablesRebuilt is emitted only once programStarted is set.
    if (s.programStarted)
        emit programEvents().tablesRebuilt();
}

void saveProgramValues() {
    ProgramState &s = programState();
    // Copies the selected control mode's column into the transfer column of every record, skipping
    // empty slots; restoreProgramValues below copies it back the other way.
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

QString formatPlaceholders(const QString &Template, const FixedPoint *values, int lastIndex, int decimals) {
    QString text = Template;
    // Replaces %p1% up to %p<lastIndex+1>% with values[0..lastIndex], letter case ignored, each
    // formatted with Decimals places; values must hold lastIndex + 1 entries. "%p1%" never matches
    // inside "%p10%" because of its closing percent sign.
    for (int k = 1; k <= lastIndex + 1; ++k)
        text.replace(QStringLiteral("%p%1%").arg(k), fixedToStr(decimals, 1, values[k - 1]), Qt::CaseInsensitive);
    return text;
}

QString formatVersionNumber(int decimals, FixedPoint value) {
    // A single value through the same path: template %p1% with lastIndex 0.
    return formatPlaceholders(QStringLiteral("%p1%"), &value, 0, decimals);
}

// ---------------------------------------------------------------------------------------------
// Parameters

void beginParameterDefinitions() {
    ProgramState &s = programState();
    // Slots start again from 1, registers from 1001 and menu groups from 0.
    s.defineIndex = 0;
    s.nextRegisterAddress = kParameterBaseAddress;
    s.groupCount = 0;
    // Every special register holds 0xFFFF until markSpecialRegister records an address for it.
    s.specialRegisters.fill(0xFFFF);
    // -1 means no parameter slot carries that dependency yet; registerParameterDependency fills
    // these in.
    for (int i = kFirstParameterDependency; i <= kLastParameterDependency; ++i)
        s.dependencySlots[i] = -1;
    // A text no single letter equals, so the first definition always opens group 1.
    builder().previousMenu = QStringLiteral("  ");
}

void defineParameter(int flag, QChar menu, QChar menuSub, int address, const QString &identifier,
                     const QString &title, const QString &units, FixedPoint default1, FixedPoint default2,
                     FixedPoint default3, FixedPoint default4, FixedPoint minimum, FixedPoint maximum,
                     FixedPoint divisor, bool visible0, bool visible1, bool visible2, bool visible3,
                     quint8 editType, quint8 helpType, bool running, const FLASHSET &firmwareSet,
                     bool kvaTotal, bool kvaVoltage, bool monitorOnly, qint32 advanced,
                     const FLASHSET &applicationSet, FixedPoint stepSize, FixedPoint disabledValue,
                     const QString &disabledText, bool isContinuation, ParameterListId listId) {
    ProgramState &s = programState();
    // The slot is the define counter plus one; on a first build takeSlot also raises prmCount to
    // it.
    const int slot = ++s.defineIndex;
    ParameterRecord &rec = takeSlot(flag, s.prmTable, s.prmCount, slot, kMaxParameters,
                            QStringLiteral("Maximum number of parameters exceeded!"));

    // index, num and prmnum all start as the slot number.
    rec.index = slot;
    rec.num = static_cast<quint16>(slot);
    rec.prmnum = static_cast<quint16>(slot);
    rec.sht = 0;
    rec.menu = menu;
    rec.menuSub = menuSub;
    rec.prmaddr = static_cast<quint16>(address);
    rec.parameterId = identifier;
    // saveId starts as the identifier; project files look values up by it.
    rec.saveId = identifier;
    rec.title = title;
    // Columns 0 to 3 hold the defaults of the four control modes.
    rec.valueIndex[0] = default1;
    rec.valueIndex[1] = default2;
    rec.valueIndex[2] = default3;
    rec.valueIndex[3] = default4;
    setRange(rec, minimum, maximum, divisor, units);
    rec.visibleM1[0] = visible0;
    rec.visibleM1[1] = visible1;
    rec.visibleM1[2] = visible2;
    rec.visibleM1[3] = visible3;
    rec.editType = editType;
    rec.helpType = helpType;
    rec.flashnoIndex = firmwareSet;
    rec.running = running;
    rec.kvaTotal = kvaTotal;
    rec.kvaVoltage = kvaVoltage;
    rec.monitorOnly = monitorOnly;
    rec.advanced = advanced;
    rec.applicationId = applicationSet;
    rec.engineering = 0;
    rec.stepSize = stepSize;
    rec.disabledValue = disabledValue;
    rec.disabledText = disabledText;
    rec.isContinuation = isContinuation;
    rec.prmListId = listId;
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
    // A new group opens whenever the menu letter differs from the previous definition's: menus A,
    // A, B, A give groups 1, 1, 2, 3.
    if (b.previousMenu.size() != 1 || b.previousMenu.at(0) != menu) {
        ++s.groupCount;
        b.previousMenu = QString(menu);
    }
    rec.intTreeMainIndex = s.groupCount;

    // The default column takes the selected control mode's default; a rebuild also resets the
    // transfer column to it, while a first build leaves that column untouched.
    rec.valueIndex[kDefaultColumn] = rec.valueIndex[s.selectedControlMode];
    if (flag != kFirstBuild)
        rec.valueIndex[kTransferColumn] = rec.valueIndex[s.selectedControlMode];

    const QString number = QString::number(slot);
    // The checks run after the record is filled; each failure ends the program and names the slot
    // number.
    if (address < kParameterBaseAddress)
        fatalProgramError(belowBaseAddress(title));
    if (minimum > maximum)
        fatalProgramError(QStringLiteral("Paramater List Error Min>Max List No. : ") + number);
    if (divisor == 0)
        fatalProgramError(QStringLiteral("Range Step List Error List No. : ") + number);
    if (divisor < 0)
        fatalProgramError(QStringLiteral("Range Step List Error List < 0 NO. : ") + number);
    const FixedPoint defaults[4] = {default1, default2, default3, default4};
    for (int k = 0; k < 4; ++k) {
        const FixedPoint d = defaults[k];
        // A default outside min..max passes only for a disablable type whose default is its
        // disabled value: with min 1, max 10 and disabledValue 0, a default of 0 passes for
        // kEditDisablable and fails for kEditNumber.
        if ((d < minimum || d > maximum) && !(isDisablableType(editType) && d == disabledValue))
            fatalProgramError(QStringLiteral("Default Value Control Mode %1 not in Range List Parameter No: ").arg(k + 1) +
                              number);
    }
    // Only the list type and the edit-box types are accepted.
    if (editType != kEditList && !isEditBoxType(editType))
        fatalProgramError(QStringLiteral("Parameter Type is not Valid List Parameter No: ") + number);
    // Every definer but the stepped one passes kFixedOne as step, so a stepped type still carrying
    // it counts as having no step set.
    if (isSteppedType(editType) && stepSize == kFixedOne)
        fatalProgramError(QStringLiteral("Resolution not set for List Type Parameter No: ") + number);
    if (isDisablableType(editType)) {
        // -kFixedOne is the disabled value the definers without a disabled state pass, so it
        // counts as unset.
        if (disabledValue == -kFixedOne)
            fatalProgramError(QStringLiteral("Disabled Value not set for List Parameter No: ") + number);
        if (disabledText.isEmpty())
            fatalProgramError(QStringLiteral("Disabled Text not set for List Parameter No: ") + number);
    }
}

void defineNumberedParameter(int flag, QChar menu, const QString &title, const QString &units,
                             FixedPoint Default, FixedPoint minimum, FixedPoint maximum, FixedPoint divisor,
                             quint8 editType, const FLASHSET &firmwareSet, int flags,
                             const FLASHSET &applicationSet, FixedPoint stepSize, FixedPoint disabledValue,
                             const QString &disabledText, bool isContinuation, ParameterListId listId) {
    // Takes the next register as both address and identifier and copies the one default into all
    // four control-mode columns; help type is always 1 and kDefAdvanced becomes 1 or 0.
    ProgramState &s = programState();
    const quint16 address = s.nextRegisterAddress;
    defineParameter(flag, menu, QLatin1Char('1'), address, parameterIdentifier(address), title, units, Default,
                    Default, Default, Default, minimum, maximum, divisor, true, true, true, true, editType, 1,
                    (flags & kDefRunning) != 0, firmwareSet, (flags & kDefKvaTotal) != 0,
                    (flags & kDefKvaVoltage) != 0, (flags & kDefMonitorOnly) != 0, (flags & kDefAdvanced) ? 1 : 0,
                    applicationSet, stepSize, disabledValue, disabledText, isContinuation, listId);
    // The register advances only after the definition, so markSpecialRegister sees this parameter
    // at the counter minus one.
    s.nextRegisterAddress = static_cast<quint16>(s.nextRegisterAddress + 1);
}

namespace {
// Disabled text for the definers that have no disabled state of their own.
const QString &offText() {
    static const QString text = QStringLiteral("Off");
    return text;
}
}  // namespace

void defineListParameter(int flag, QChar menu, const QString &title, const QString &units, ParameterListId listId,
                         FixedPoint Default, FixedPoint minimum, FixedPoint maximum, FixedPoint divisor,
                         const FLASHSET &firmwareSet, int flags, const FLASHSET &applicationSet) {
    defineNumberedParameter(flag, menu, title, units, Default, minimum, maximum, divisor, kEditList, firmwareSet,
                            flags, applicationSet, kFixedOne, -kFixedOne, offText(), false, listId);
}

void defineValueParameter(int flag, QChar menu, const QString &title, const QString &units, FixedPoint Default,
                          FixedPoint minimum, FixedPoint maximum, FixedPoint divisor,
                          const FLASHSET &firmwareSet, int flags, const FLASHSET &applicationSet) {
    defineNumberedParameter(flag, menu, title, units, Default, minimum, maximum, divisor, kEditNumber, firmwareSet,
                            flags, applicationSet, kFixedOne, -kFixedOne, offText(), false, pliNone);
}

void defineDisablableParameter(int flag, QChar menu, const QString &title, const QString &units,
                               FixedPoint Default, FixedPoint minimum, FixedPoint maximum, FixedPoint divisor,
                               FixedPoint disabledValue, const QString &disabledText,
                               const FLASHSET &firmwareSet, int flags, const FLASHSET &applicationSet) {
    defineNumberedParameter(flag, menu, title, units, Default, minimum, maximum, divisor, kEditDisablable,
                            firmwareSet, flags, applicationSet, kFixedOne, disabledValue, disabledText, false,
                            pliNone);
}

void defineSteppedParameter(int flag, QChar menu, const QString &title, const QString &units, FixedPoint Default,
                            FixedPoint minimum, FixedPoint maximum, FixedPoint divisor, FixedPoint stepSize,
                            int flags, const FLASHSET &applicationSet) {
    // Stepped parameters apply to every firmware set.
    static const FLASHSET all = flashSetAll();
    defineNumberedParameter(flag, menu, title, units, Default, minimum, maximum, divisor, kEditStepped, all, flags,
                            applicationSet, stepSize, -kFixedOne, offText(), false, pliNone);
}

void skipParameterAddress(int address) {
    ProgramState &s = programState();
    // -1 skips one register; any other value moves the counter to that address, forward or back.
    s.nextRegisterAddress = static_cast<quint16>(address == -1 ? s.nextRegisterAddress + 1 : address);
}

void markSpecialRegister(quint32 mask) {
    ProgramState &s = programState();
    // Each set bit i records the register of the parameter just defined; mask 0b101 marks special
    // registers 0 and 2.
    for (int i = 0; i < kSpecialRegisterCount; ++i)
        if (mask & (1u << i))
            s.specialRegisters[i] = static_cast<quint16>(s.nextRegisterAddress - 1);
}

void registerParameterDependency(std::initializer_list<DependencyIndex> set) {
    ProgramState &s = programState();
    // Indices outside the parameter range are dropped; the slot recorded is the last parameter
    // defined, so the call must follow its definition.
    for (DependencyIndex index : set)
        if (index >= kFirstParameterDependency && index <= kLastParameterDependency)
            s.dependencySlots[index] = s.defineIndex;
}

// ---------------------------------------------------------------------------------------------
// Signals

void beginSignalDefinitions() {
    ProgramState &s = programState();
    // The same shared counters as the parameter build, now from register 2000; signal groups
    // restart at 1.
    s.defineIndex = 0;
    s.nextRegisterAddress = kSignalBaseAddress;
    for (int i = kFirstSignalDependency; i <= kLastSignalDependency; ++i)
        s.dependencySlots[i] = -1;
    builder().signalGroupCounter = 1;
}

void defineSignal(int flag, QChar menu, QChar menuSub, int address, const QString &title, const QString &units,
                  FixedPoint default1, FixedPoint default2, FixedPoint default3, FixedPoint default4,
                  FixedPoint minimum, FixedPoint maximum, FixedPoint divisor, bool visible0, bool visible1,
                  bool visible2, bool visible3, quint8 editType, quint8 helpType, const FLASHSET &firmwareSet,
                  FixedPoint demoModeBase, quint8 demoModeRange, quint32 dependencySet, bool monitorOnly,
                  quint16 mask, quint8 shift, bool isContinuation, SignalListId oscListId) {
    // Every signal applies to application sets 1 through 9.
    static const FLASHSET applications = flashSetRange(1, 9);
    ProgramState &s = programState();
    const int slot = ++s.defineIndex;
    // Signals go to their own table and count, with their own capacity.
    ParameterRecord &rec = takeSlot(flag, s.signalTable, s.signalCount, slot, kMaxSignals,
                            QStringLiteral("Maximum number of oscilloscope U1/U2 parameters exceeded!"));

    rec.num = static_cast<quint16>(slot);
    rec.prmnum = static_cast<quint16>(slot);
    rec.menu = menu;
    rec.menuSub = menuSub;
    rec.prmaddr = static_cast<quint16>(address);
    rec.title = title;
    rec.valueIndex[0] = default1;
    rec.valueIndex[1] = default2;
    rec.valueIndex[2] = default3;
    rec.valueIndex[3] = default4;
    setRange(rec, minimum, maximum, divisor, units);
    rec.visibleM1[0] = visible0;
    rec.visibleM1[1] = visible1;
    rec.visibleM1[2] = visible2;
    rec.visibleM1[3] = visible3;
    rec.editType = editType;
    rec.helpType = helpType;
    rec.flashnoIndex = firmwareSet;
    rec.demoModeBase = demoModeBase;
    rec.demoModeRange = demoModeRange;
    rec.monitorOnly = monitorOnly;
    rec.mask = mask;
    rec.shift = shift;
    rec.isContinuation = isContinuation;
    rec.oscListId = oscListId;
    rec.advanced = 0;
    rec.applicationId = applications;
    rec.engineering = 0;
    rec.running = false;
    rec.kvaTotal = false;
    rec.kvaVoltage = false;
    rec.disabledText = offText();
    rec.disabledValue = -kFixedOne;
    rec.stepSize = kFixedOne;
    // Signals have no identifier and start each build without a save key, so setSignalSaveId can
    // name them again on a rebuild.
    rec.parameterId.clear();
    rec.saveId.clear();
    rec.prmListId = pliNone;
    rec.legacyIndex = -1;
    rec.timeFormat = tifNone;
    rec.automaticTimeUnits = ztuSec;
    rec.powerFormat = pofNone;
    rec.sht = 0;
    // Both dependencies start empty; setSignalDependency fills one after the definition.
    rec.dependencies = {deiNone, deiNone};

    // Each bit set in dependencySet points that dependency at this slot; a later signal with the
    // same bit takes it over.
    for (int index = kFirstSignalDependency; index <= kLastSignalDependency; ++index)
        if (dependencySet & (1u << index))
            s.dependencySlots[index] = slot;

    const QString number = QString::number(slot);
    if (address < kSignalBaseAddress)
        fatalProgramError(belowBaseAddress(title));
    if (minimum > maximum)
        fatalProgramError(QStringLiteral("OSCILLOSCOPE LIST ERROR MIN>MAX LIST NO. :") + number);
    if (divisor == 0)
        fatalProgramError(QStringLiteral("OSCILLOSCOPE RANGE STEP LIST ERROR LIST NO. :") + number);
    // Labels of the four default columns in the error text.
    static const char *const defaultNames[4] = {"VF", "PG", "FL", "FLPG"};
    const FixedPoint defaults[4] = {default1, default2, default3, default4};
    for (int k = 0; k < 4; ++k)
        if (defaults[k] < minimum || defaults[k] > maximum)
            fatalProgramError(QStringLiteral("OSCILLOSCOPE DEFAULT VALUE %1 not in Range LIST NO :")
                                  .arg(QLatin1String(defaultNames[k])) +
                              number);
}

void defineNumberedSignal(int flag, const QString &title, const QString &units, FixedPoint minimum,
                          FixedPoint maximum, FixedPoint divisor, quint8 editType, FixedPoint demoModeBase,
                          quint8 demoModeRange, quint32 dependencySet, bool monitorOnly, quint16 mask,
                          quint8 shift, bool isContinuation, bool advance, SignalListId oscListId) {
    static const FLASHSET all = flashSetAll();
    ProgramState &s = programState();
    // All four defaults are the minimum, so once min <= max has passed, the default check in
    // defineSignal always holds.
    defineSignal(flag, QLatin1Char('U'), QLatin1Char('1'), s.nextRegisterAddress, title, units, minimum, minimum,
                 minimum, minimum, minimum, maximum, divisor, true, true, true, true, editType, 1, all,
                 demoModeBase, demoModeRange, dependencySet, monitorOnly, mask, shift, isContinuation, oscListId);
    // List signals sharing one register pass no advance, so the next definition reads the same
    // register.
    if (advance)
        s.nextRegisterAddress = static_cast<quint16>(s.nextRegisterAddress + 1);
}

void defineUnusedSignal(int flag) {
    // Range 0 to 1 with divisor one and no advance, so it takes a slot but no register.
    defineNumberedSignal(flag, QStringLiteral("NOT USED"), QString(), 0, kFixedOne, kFixedOne, kSignalPlain, 0, 0, 0,
                         false, 0, 0, false, false, oliNone);
}

void defineCurrentSignal(int flag, const QString &title, quint32 dependencySet, FixedPoint divisor,
                         FixedPoint demoModeBase) {
    static const QString units = QStringLiteral("A");
    // Currents cover 0 to 65535 whole units with demo range 10; voltages below use 5.
    defineNumberedSignal(flag, title, units, 0, 65535 * kFixedOne, divisor, kSignalCurrent, demoModeBase, 10,
                         dependencySet, false, 0, 0, false, true, oliNone);
}

void defineVoltageSignal(int flag, const QString &title, quint32 dependencySet, FixedPoint divisor,
                         FixedPoint demoModeBase) {
    static const QString units = QStringLiteral("V");
    defineNumberedSignal(flag, title, units, 0, 65535 * kFixedOne, divisor, kSignalVoltage, demoModeBase, 5,
                         dependencySet, false, 0, 0, false, true, oliNone);
}

void defineGenericSignal(int flag, const QString &title, const QString &units, quint8 demoModeRange,
                         FixedPoint minimum, FixedPoint maximum, FixedPoint divisor, FixedPoint demoModeBase,
                         quint32 dependencySet, bool monitorOnly, quint16 mask, quint8 shift) {
    defineNumberedSignal(flag, title, units, minimum, maximum, divisor, kSignalGeneric, demoModeBase, demoModeRange,
                         dependencySet, monitorOnly, mask, shift, false, true, oliNone);
}

void defineListSignal(int flag, const QString &title, const QString &units, SignalListId listId,
                      FixedPoint minimum, FixedPoint maximum, FixedPoint divisor, FixedPoint demoModeBase,
                      quint8 demoModeRange, quint32 dependencySet, bool monitorOnly, quint16 mask, quint8 shift,
                      bool advance) {
    defineNumberedSignal(flag, title, units, minimum, maximum, divisor, kSignalList, demoModeBase, demoModeRange,
                         dependencySet, monitorOnly, mask, shift, false, advance, listId);
}

void skipSignalAddress(const QString &title, int address) {
    Q_UNUSED(title);  // names the reserved register for the reader of the definitions only
    // Goes through the parameter helper because both builds share the one register counter.
    skipParameterAddress(address);
}

void beginSignalGroup(int address) {
    ProgramState &s = programState();
    // Only groups 1 and 2 are recorded; a third begin does nothing. The group's first slot is the
    // one the next definition takes, and an address other than -1 moves the register counter
    // there.
    const int group = builder().signalGroupCounter;
    if (group == 1 || group == 2) {
        s.signalGroups[group].first = s.defineIndex + 1;
        if (address != -1)
            s.nextRegisterAddress = static_cast<quint16>(address);
    }
}

void endSignalGroup() {
    ProgramState &s = programState();
    // Closes the open group at the last slot defined and moves on; once the counter reaches 3,
    // begin and end both do nothing.
    int &group = builder().signalGroupCounter;
    if (group == 1 || group == 2) {
        s.signalGroups[group].last = s.defineIndex;
        ++group;
    }
}

void setSignalSaveId(const QString &givenName, qint32 position) {
    ProgramState &s = programState();
    // Names the signal just defined; nothing happens when that slot holds no signal. Blank names
    // are ignored, and only an empty saveId is written, so a second call cannot rename it. The
    // position is stored as legacyIndex with the name.
    const int slot = s.defineIndex;
    if (slot < 1 || slot > s.signalCount || !s.signalTable[slot])
        return;
    ParameterRecord &rec = *s.signalTable[slot];
    const QString name = givenName.trimmed();
    if (rec.saveId.isEmpty() && !name.isEmpty()) {
        rec.saveId = name;
        rec.legacyIndex = position;
    }
}

void setSignalDependency(DependencyIndex index, DependencyTypeIndex type) {
    ProgramState &s = programState();
    // Sets one dependency, by type, of the signal just defined; a slot outside the table is
    // ignored.
    const int slot = s.defineIndex;
    if (slot < 1 || slot > s.signalCount || !s.signalTable[slot])
        return;
    s.signalTable[slot]->dependencies[type] = index;
}

quint32 signalDependencies(std::initializer_list<DependencyIndex> indices) {
    // One bit per index; indices outside the signal range are dropped, so a parameter dependency
    // listed here has no effect.
    quint32 set = 0;
    for (DependencyIndex index : indices)
        if (index >= kFirstSignalDependency && index <= kLastSignalDependency)
            set |= 1u << index;
    return set;
}

}  // namespace kln2
