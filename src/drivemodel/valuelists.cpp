/*
 * Fills the value lists of list-type parameters and signals from the built-in tables below.
 * buildParameterValueLists and buildSignalValueLists walk every slot of the program state's tables
 * and pass each record's valueStr to fillParameterValueList or fillSignalValueList. Those pick the
 * table by list id and append its items through addValueListItem. Parameter items are kept only
 * when their code lies in the parameter's range for the selected control mode, while signal items
 * are all kept. A list-type record without a table, or a table on a record that is not list-type,
 * ends in fatalProgramError.
 */
#include "drivemodel/valuelists.h"
#include "foundation/fixedpoint.h"

#include "drivemodel/programstate.h"
#include "drivemodel/parametervalues.h"

#include "platform/fatal.h"

#include <vector>

namespace kln2 {

namespace {

// An explicit code also becomes the base for the -1 items after it, so pliAuxRelaySetting starts
// at 1 and counts up to 32. That is exactly kMaxListItems, so one more item there would reach the
// too-many-items error if all its codes were in range.
struct ListItem {
    int code;  // -1: the previous code + 1
    QString text;
};
using ItemTable = std::vector<ListItem>;

// The built-in parameter lists by ParameterListId (index 0 is empty).
const std::vector<ItemTable> &parameterLists() {
    // Built once on the first call. Each table's position must match its ParameterListId, since
    // fillParameterValueList indexes this vector directly with the id.
    static const std::vector<ItemTable> lists = {
        {},
        // 1 pliAuxRelaySetting
        {{1, QStringLiteral("Run / Stop (Changes on Start Command, resets on Stop)")},
         {-1, QStringLiteral("At Speed / Stop")},
         {-1, QStringLiteral("At Speed / End of Decel")},
         {-1, QStringLiteral("Start / End of Decel")},
         {-1, QStringLiteral("Short SCR Trip")},
         {-1, QStringLiteral("Phase Loss Trip")},
         {-1, QStringLiteral("Shunt Trip")},
         {-1, QStringLiteral("OL (Motor Thermal Overload) Trip")},
         {-1, QStringLiteral("OT (Starter Thermal Over Temperature) Trip")},
         {-1, QStringLiteral("Short Circuit Trip")},
         {-1, QStringLiteral("Current Unbalance Trip")},
         {-1, QStringLiteral("Over Current (Shear-Pin) Trip")},
         {-1, QStringLiteral("Under Current Trip")},
         {-1, QStringLiteral("Ground Fault Trip")},
         {-1, QStringLiteral("Phase Rotation Trip")},
         {-1, QStringLiteral("Voltage Imbalance Trip")},
         {-1, QStringLiteral("Over Voltage Trip")},
         {-1, QStringLiteral("Under Voltage Trip During Start")},
         {-1, QStringLiteral("Under Voltage Trip During Run")},
         {-1, QStringLiteral("Power Factor Trip")},
         {-1, QStringLiteral("Power Trip")},
         {-1, QStringLiteral("Any Trip")},
         {-1, QStringLiteral("Any Trip,  flashing output")},
         {-1, QStringLiteral("Coast Down Time Lockout")},
         {-1, QStringLiteral("Starts Per Hour Lockout")},
         {-1, QStringLiteral("Time Between Starts Lockout")},
         {-1, QStringLiteral("Any Lockout")},
         {-1, QStringLiteral("Run / Stop with On-delay from F062")},
         {-1, QStringLiteral("At Speed / Stop with On-delay from F062")},
         {-1, QStringLiteral("At Speed / End of Decel with On-delay from F062")},
         {-1, QStringLiteral("Start / End of Decel with On-delay from F062")},
         {-1, QStringLiteral("Power Loss (nCP No Control Power) Trip")}},
        // 2 pliBaudRate
        {{0, QStringLiteral("4800")}, {-1, QStringLiteral("9600")}, {-1, QStringLiteral("19200")}},
        // 3 pliCommunications
        {{0, QStringLiteral("0:Disabled")},
         {-1, QStringLiteral("1:Enabled (11 bit format)")},
         {-1, QStringLiteral("2:Enabled (10 bit format)")},
         {-1, QStringLiteral("3:Enabled (11 bit) and Remote Start Control")},
         {-1, QStringLiteral("4:Enabled (10 bit) and Remote Start Control")}},
        // 4 pliDecelerationRamp
        {{0, QStringLiteral("Disabled")}, {-1, QStringLiteral("Enabled with OL")}, {-1, QStringLiteral("Enabled without OL")}},
        // 5 pliFactoryReset
        {{0, QStringLiteral("0:Disabled")},
         {-1, QStringLiteral("1:Clear THR and Lockout Timers")},
         {-1, QStringLiteral("2:Reset to Factory Default")}},
        // 6 pliOverloadClass
        {{5, QStringLiteral("5")},
         {10, QStringLiteral("10")},
         {15, QStringLiteral("15")},
         {20, QStringLiteral("20")},
         {25, QStringLiteral("25")},
         {30, QStringLiteral("30")}},
        // 7 pliOverloadReset
        {{0, QStringLiteral("0:Manual")}, {-1, QStringLiteral("1:Auto")}, {-1, QStringLiteral("2:Disabled Overload")}},
        // 8 pliRampSelect
        {{1, QStringLiteral("VR1-VR2")},
         {-1, QStringLiteral("CR1-CR2")},
         {-1, QStringLiteral("VR1-CR2")},
         {-1, QStringLiteral("CR1-VR2")}},
        // 9 pliRemoteStarterControl
        {{0, QStringLiteral("Disabled")},
         {-1, QStringLiteral("Enabled w/ Start button")},
         {-1, QStringLiteral("Enabled w/ Start button")},
         {-1, QStringLiteral("Enabled w/ Local/Remote (Jog button)")}},
        // 10 pliRunTimerSelection
        {{0, QStringLiteral("Disabled")}, {-1, QStringLiteral("Batch Run Timer")}, {-1, QStringLiteral("Permissive Run Timer")}},
        // 11 pliServiceFactor
        {{100, QStringLiteral("1.00")},
         {105, QStringLiteral("1.05")},
         {110, QStringLiteral("1.10")},
         {115, QStringLiteral("1.15")},
         {120, QStringLiteral("1.20")},
         {125, QStringLiteral("1.25")},
         {130, QStringLiteral("1.30")}},
        // 12 pliStartEventMode
        {{0, QStringLiteral("0:One Shot")},
         {-1, QStringLiteral("1:Loop every day")},
         {-1, QStringLiteral("2:Loop every other day")},
         {-1, QStringLiteral("3:Loop every 3rd day")},
         {-1, QStringLiteral("4:Loop every 4th day")},
         {-1, QStringLiteral("5:Loop every 5th day")},
         {-1, QStringLiteral("6:Loop every 6th day")},
         {-1, QStringLiteral("7:Loop one day per week")},
         {-1, QStringLiteral("8:Single 24hr event")}},
        // 13 pliPhaseRotationTrip
        {{0, QStringLiteral("0:Disabled")}, {-1, QStringLiteral("1:ABC")}, {-1, QStringLiteral("2:ACB")}},
        // 14 pliMotorKwTrip
        {{0, QStringLiteral("0:Disabled")}, {-1, QStringLiteral("1:Over KW Trip")}, {-1, QStringLiteral("2:Under KW Trip")}},
        // 15 pliPowerFactorTripRange
        {{0, QStringLiteral("0:Disabled")},
         {-1, QStringLiteral("1:Lag")},
         {-1, QStringLiteral("2:Lead")},
         {-1, QStringLiteral("3:Lead/lag")}},
        // 16 pliPowerFactorCurrentDirection
        {{0, QStringLiteral("0:Normal")}, {-1, QStringLiteral("1:Reversed")}},
        // 17 pliAnalogOutput
        {{0, QStringLiteral("Off")},
         {-1, QStringLiteral("Phase A Current")},
         {-1, QStringLiteral("Phase B Current")},
         {-1, QStringLiteral("Phase C Current")},
         {-1, QStringLiteral("Ground Fault Current")},
         {-1, QStringLiteral("Phase A Line Voltage")},
         {-1, QStringLiteral("Phase B Line Voltage")},
         {-1, QStringLiteral("Phase C Line Voltage")},
         {-1, QStringLiteral("Power Factor")},
         {-1, QStringLiteral("Power")},
         {-1, QStringLiteral("Average Current Phase ABC")},
         {-1, QStringLiteral("Average Voltage Phase ABC")},
         {-1, QStringLiteral("Thermal Capacity Remaining")}},
        // 18 pliEnaDisSelect
        {{0, QStringLiteral("0:Disabled")}, {-1, QStringLiteral("1:Enabled")}},
    };
    return lists;
}

// Unlike ListItem, every code is explicit, and ext is copied into the list's ext column.
struct SignalListItem {
    int code;
    QString text;
    QString ext;
};

// Indexed by SignalListId the same way as parameterLists, with an empty entry 0.
const std::vector<std::vector<SignalListItem>> &signalLists() {
    static const std::vector<std::vector<SignalListItem>> lists = {
        {},
        // 1 oliRelayStatus
        {{0, QStringLiteral("Open"), QString()}, {1, QStringLiteral("Closed"), QString()}},
    };
    return lists;
}

const QString &noText() {
    static const QString empty;
    return empty;
}

// The parameter table is 1-based. Slots outside 1..prmCount give null, and the fill routines then
// leave the list empty.
ParameterRecord *parameterAt(int slot) {
    ProgramState &s = programState();
    return (slot >= 1 && slot <= s.prmCount) ? s.prmTable[slot].get() : nullptr;
}

// Also bounded by kMaxSignals, so a signalCount above that limit never indexes past it.
ParameterRecord *signalAt(int slot) {
    ProgramState &s = programState();
    return (slot >= 1 && slot <= s.signalCount && slot <= kMaxSignals) ? s.signalTable[slot].get() : nullptr;
}

}  // namespace

// Appends one item at position total after raising it. Positions start at 1, so a caller that
// resets total to 0 overwrites from the first slot.
void addValueListItem(ValueList &list, const QString &text, bool enable0, bool enable1, bool enable2, bool enable3,
                      quint16 code, const QString &ext, qint32 units) {
    // total is raised before the check, so the 33rd item is the one that reaches the error.
    ++list.total;
    if (list.total > kMaxListItems)
        fatalProgramError(QStringLiteral("Parameter too many items listed, max = ") + QString::number(kMaxListItems) +
                          QStringLiteral("!"));
    const int i = list.total;
    list.strarray[i] = text;
    // The first four setting columns take the caller's flags, and the fifth is always false.
    list.enableA[i] = {enable0, enable1, enable2, enable3, false};
    list.trvalue[i] = code;
    list.ext[i] = ext;
    list.units[i] = units;
}

// Empties the list by setting total to 0, so texts from an earlier fill stay in the arrays above
// the new total. An id with no table leaves the list empty, fatally when the record is list-type.
// A missing record also leaves it empty. A valid id on a record that is not list-type fails on its
// first item.
void fillParameterValueList(ValueList &list, ParameterListId listId, int slot) {
    list.total = 0;
    const ParameterRecord *rec = parameterAt(slot);
    const bool isList = rec && rec->editType == kEditList;
    const auto &lists = parameterLists();
    if (listId < 1 || listId >= static_cast<int>(lists.size())) {
        if (isList)
            fatalProgramError(QStringLiteral("Edit type is combo box but no list found for Save ID: ") + rec->saveId);
        return;
    }
    if (!rec)
        return;
    // Items outside the range of the setting column in use are left out.
    const int column = programState().selectedControlMode;
    const FixedPoint minimum = parameterMinimum(slot, column);
    const FixedPoint maximum = parameterMaximum(slot, column);
    int previous = 0;
    for (const ListItem &item : lists[listId]) {
        if (!isList)
            fatalProgramError(QStringLiteral("Error in list for Save ID: ") + rec->saveId);
        // previous starts at 0, so a table opening with -1 numbers from 1. For pliBaudRate the
        // codes come out as 0, 1, 2.
        const int code = item.code == -1 ? previous + 1 : item.code;
        previous = code;
        // The code is scaled to fixed point before comparing. Overload class code 5 becomes 50000,
        // so a parameter ranging 10.0 to 30.0 (100000 to 300000) keeps items 10 through 30 and
        // drops 5.
        const FixedPoint value = FixedPoint(code) * kFixedOne;
        if (value >= minimum && value <= maximum)
            addValueListItem(list, item.text, true, true, true, true, static_cast<quint16>(code), noText(), 0);
    }
}

// Unlike the parameter version, every table item is kept with no range check, and each item brings
// its own ext text.
void fillSignalValueList(ValueList &list, SignalListId listId, int slot) {
    list.total = 0;
    const ParameterRecord *rec = signalAt(slot);
    if (!rec)
        return;
    // The same test appears in buildSignalValueLists, and both must change together.
    const bool isList = rec->editType == kSignalList || (rec->editType == kSignalAdvanced && rec->oscListId != oliNone);
    const auto &lists = signalLists();
    if (listId < 1 || listId >= static_cast<int>(lists.size())) {
        if (isList)
            fatalProgramError(QStringLiteral("Signal type is value list but no list found! Address: ") +
                              QString::number(rec->prmaddr));
        return;
    }
    for (const SignalListItem &item : lists[listId]) {
        if (!isList)
            fatalProgramError(QStringLiteral("Error in list for Address: ") + QString::number(rec->prmaddr));
        addValueListItem(list, item.text, true, true, true, true, static_cast<quint16>(item.code), item.ext, 0);
    }
}

// Refills every parameter slot that holds a record. A non-zero flag first wipes list-type records
// completely through ValueList::clear, removing texts left above the new total; with flag 0, only
// total is reset by the fill. Each record is passed to the fill, so a non-list record carrying a
// list id reaches the fatal error here.
void buildParameterValueLists(int flag) {
    ProgramState &s = programState();
    for (int slot = 1; slot <= s.prmCount; ++slot) {
        ParameterRecord *rec = s.prmTable[slot].get();
        if (!rec)
            continue;
        if (flag != 0 && rec->editType == kEditList)
            rec->valueStr.clear();
        fillParameterValueList(rec->valueStr, rec->prmListId, slot);
    }
}

// Works like buildParameterValueLists for signals, stopping at kMaxSignals even when signalCount
// is larger.
void buildSignalValueLists(int flag) {
    ProgramState &s = programState();
    for (int slot = 1; slot <= s.signalCount && slot <= kMaxSignals; ++slot) {
        ParameterRecord *rec = s.signalTable[slot].get();
        if (!rec)
            continue;
        const bool isList = rec->editType == kSignalList || (rec->editType == kSignalAdvanced && rec->oscListId != oliNone);
        if (flag != 0 && isList)
            rec->valueStr.clear();
        fillSignalValueList(rec->valueStr, rec->oscListId, slot);
    }
}

}  // namespace kln2
