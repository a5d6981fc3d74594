/*
 * Turns one parameter record into the ParameterInfo that grids and reports display.
 * buildParameterInfo picks a value by mode and shows it as the disabled text, the record's
 * characters or a number with the divisor's decimals. It then fills in units, bounds and the
 * matching list entry. Disabled state and characters are looked up in the global parameter table
 * through the record's index, so a copy is judged together with the table's continuation records
 * behind it.
 */
#include "drivemodel/parameterinfo.h"
#include "foundation/fixedpoint.h"

#include "drivemodel/parameterpredicates.h"
#include "drivemodel/parameterrecord.h"
#include "drivemodel/parametervalues.h"
#include "drivemodel/programstate.h"

namespace kln2 {

namespace {

// Column c holds the disabled value, judged from the record given (a copy of a table record)
// and the continuation records behind it in the table.
bool recordDisabledIn(const ParameterRecord &rec, int column) {
    // Only disablable types can be disabled, and a column outside 0..kValueColumns-1 is never
    // read.
    if (!isDisablableType(rec.editType) || column < 0 || column >= kValueColumns)
        return false;
    if (rec.valueIndex[size_t(column)] != rec.disabledValue)
        return false;
    // The copy's own value decides the first record. A slot with no table record means the copy
    // stands alone and counts as disabled.
    int slot = rec.index;
    if (!parameterRecord(slot))
        return true;
    // stepParameterChain moves to the next slot and returns true once that slot is not a
    // continuation, so the loop checks every continuation record. Any one of them off its disabled
    // value makes the whole parameter enabled.
    while (!stepParameterChain(slot, true)) {
        const ParameterRecord *next = parameterRecord(slot);
        if (next->valueIndex[size_t(column)] != next->disabledValue)
            return false;
    }
    return true;
}

QString recordText(const ParameterRecord &rec, int column) {
    // The characters are read from the table, not from the copy; without a table record the text
    // is empty.
    if (rec.editType == kEditText && parameterRecord(rec.index))
        return textParameterValue(rec.index, column);
    return QString();
}

}  // namespace

void buildParameterInfo(const ParameterRecord &record, int mode, FixedPoint value, ParameterInfo &info) {
    const int c = settingColumnOf(programState().selectedControlMode);
    const FixedPoint divisor = record.rangeStep.divisor;
    // The shown decimals follow the step divisor, and prmMultiplier is that same divisor as a
    // plain number.
    const int d = decimalsOfDivisor(divisor);
    const int slot = record.index;

    info = ParameterInfo();
    info.prmNumber = record.parameterId;
    info.prmTitle = record.title;
    info.prmAddr = QString::asprintf("%u (%.4Xh)", unsigned(record.prmaddr), unsigned(record.prmaddr));
    info.prmDisplay = record.monitorOnly ? 2 : 1;
    info.numberOfDigits = d;
    info.prmMultiplier = double(divisor) / kFixedOne;
    info.strMinValue = fixedToStr(d, 0, recordBound(record, slot, 1, c));
    info.strMaxValue = fixedToStr(d, 0, recordBound(record, slot, 2, c));

    const bool disablable = isDisablableType(record.editType);
    const bool isText = record.editType == kEditText;
    // The text of a column as modes 0, 3 and 6 show it.
    auto columnText = [&](int column, FixedPoint v, int flag) {
        // Disabled text wins over characters and numbers, so a disabled text parameter shows its
        // disabled text.
        if (recordDisabledIn(record, column))
            return record.disabledText;
        if (isText)
            return recordText(record, column);
        return fixedToStr(d, flag, v);
    };

    FixedPoint v = 0;
    QString t;
    switch (mode) {
    case 0:
        v = record.valueIndex[size_t(c)];
        t = columnText(c, v, 0);
        break;
    // Mode 1 leaves the value at 0 and the text empty.
    case 1:
        break;
    case 2:
        v = value;
        t = columnText(c, v, 0);
        break;
    case 3:
        v = record.valueIndex[kTransferColumn];
        t = columnText(kTransferColumn, v, 0);
        break;
    case 4:
        v = record.valueIndex[kDefaultColumn];
        // The default column is judged on this record alone, without the chain, unlike the other
        // modes.
        if (disablable && v == record.disabledValue)
            t = record.disabledText;
        else if (isText)
            t = recordText(record, kDefaultColumn);
        else
            t = fixedToStr(d, 0, v);
        break;
    case 5:
        // The working column is always shown as a number, even for disabled or text parameters.
        v = record.valueIndex[kWorkingColumn];
        t = fixedToStr(d, 0, v);
        break;
    case 6:
        v = record.valueIndex[size_t(c)];
        t = columnText(c, v, 1);
        break;
    default:
        t = QStringLiteral("0");
        break;
    }
    info.prmActualValue = t;
    info.prmValue = t;
    info.prmRealActualValue = double(v) / kFixedOne;

    const QString units = recordUnits(record, c);
    // Units are dropped when the shown value is the disabled text. Outside mode 4 this is judged
    // on setting column c, even when modes 3 or 5 showed another column.
    const bool noUnits = mode == 4 ? (disablable && v == record.disabledValue) : recordDisabledIn(record, c);
    info.prmUnit = noUnits ? QString() : units;
    info.prmUnitWSp = info.prmUnit.isEmpty() ? QString() : QLatin1Char(' ') + info.prmUnit;

    const FixedPoint low = rangeStepValue(record.rangeStep, 1);
    const FixedPoint high = rangeStepValue(record.rangeStep, 2);
    // List codes are whole numbers, so the value is rounded half away from zero before the
    // comparison.
    const qint64 wanted = roundHalfAway(v);
    const ValueList &list = record.valueStr;
    const int count = qBound(0, int(list.total), kMaxListItems);
    int k = 0;
    info.prmSelectIndex = 0;
    // Items start at index 1. Only codes inside the range step's bounds count, and k is an item's
    // position among those. Once one item is in range and none matches, prmSelectIndex is -1; with
    // none in range it stays 0. Example: codes 0, 1, 2 with bounds 1..2 and value 2 skip 0, pass 1
    // as position 0, and match 2 at position 1.
    for (int i = 1; i <= count; ++i) {
        const FixedPoint code = FixedPoint(list.trvalue[size_t(i)]) * kFixedOne;
        if (code < low || code > high)
            continue;
        if (k == 0)
            info.prmSelectIndex = -1;
        if (list.trvalue[size_t(i)] == wanted) {
            info.prmInfo = list.strarray[size_t(i)];
            info.prmSelectIndex = k;
            break;
        }
        ++k;
    }

    // The search string keeps the units even when prmUnit was dropped.
    info.prmSearchStr = record.parameterId + QLatin1Char(' ') + record.title + QLatin1Char(' ') + t +
                          QLatin1Char(' ') + units + QLatin1Char(' ');
}

}  // namespace kln2
