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
    if (!isDisablableType(rec.editType) || column < 0 || column >= kValueColumns)
        return false;
    if (rec.valueIndex[size_t(column)] != rec.disabledValue)
        return false;
    int slot = rec.index;
    if (!parameterRecord(slot))
        return true;
    while (!stepParameterChain(slot, true)) {
        const ParameterRecord *next = parameterRecord(slot);
        if (next->valueIndex[size_t(column)] != next->disabledValue)
            return false;
    }
    return true;
}

QString recordText(const ParameterRecord &rec, int column) {
    if (rec.editType == kEditText && parameterRecord(rec.index))
        return textParameterValue(rec.index, column);
    return QString();
}

}  // namespace

void buildParameterInfo(const ParameterRecord &Record, int Mode, FixedPoint Value, ParameterInfo &Info) {
    const int c = settingColumnOf(programState().selectedControlMode);
    const FixedPoint divisor = Record.rangeStep.divisor;
    const int d = decimalsOfDivisor(divisor);
    const int slot = Record.index;

    Info = ParameterInfo();
    Info.prmNumber = Record.parameterId;
    Info.prmTitle = Record.title;
    Info.prmAddr = QString::asprintf("%u (%.4Xh)", unsigned(Record.prmaddr), unsigned(Record.prmaddr));
    Info.prmDisplay = Record.monitorOnly ? 2 : 1;
    Info.numberOfDigits = d;
    Info.prmMultiplier = double(divisor) / kFixedOne;
    Info.strMinValue = fixedToStr(d, 0, recordBound(Record, slot, 1, c));
    Info.strMaxValue = fixedToStr(d, 0, recordBound(Record, slot, 2, c));

    const bool disablable = isDisablableType(Record.editType);
    const bool isText = Record.editType == kEditText;
    // The text of a column as modes 0, 3 and 6 show it.
    auto columnText = [&](int column, FixedPoint v, int flag) {
        if (recordDisabledIn(Record, column))
            return Record.disabledText;
        if (isText)
            return recordText(Record, column);
        return fixedToStr(d, flag, v);
    };

    FixedPoint v = 0;
    QString t;
    switch (Mode) {
    case 0:
        v = Record.valueIndex[size_t(c)];
        t = columnText(c, v, 0);
        break;
    case 1:
        break;
    case 2:
        v = Value;
        t = columnText(c, v, 0);
        break;
    case 3:
        v = Record.valueIndex[kTransferColumn];
        t = columnText(kTransferColumn, v, 0);
        break;
    case 4:
        v = Record.valueIndex[kDefaultColumn];
        if (disablable && v == Record.disabledValue)
            t = Record.disabledText;
        else if (isText)
            t = recordText(Record, kDefaultColumn);
        else
            t = fixedToStr(d, 0, v);
        break;
    case 5:
        v = Record.valueIndex[kWorkingColumn];
        t = fixedToStr(d, 0, v);
        break;
    case 6:
        v = Record.valueIndex[size_t(c)];
        t = columnText(c, v, 1);
        break;
    default:
        t = QStringLiteral("0");
        break;
    }
    Info.prmActualValue = t;
    Info.prmValue = t;
    Info.prmRealActualValue = double(v) / kFixedOne;

    const QString units = recordUnits(Record, c);
    const bool noUnits = Mode == 4 ? (disablable && v == Record.disabledValue) : recordDisabledIn(Record, c);
    Info.prmUnit = noUnits ? QString() : units;
    Info.prmUnitWSp = Info.prmUnit.isEmpty() ? QString() : QLatin1Char(' ') + Info.prmUnit;

    const FixedPoint low = rangeStepValue(Record.rangeStep, 1);
    const FixedPoint high = rangeStepValue(Record.rangeStep, 2);
    const qint64 wanted = roundHalfAway(v);
    const ValueList &list = Record.valueStr;
    const int count = qBound(0, int(list.total), kMaxListItems);
    int k = 0;
    Info.prmSelectIndex = 0;
    for (int i = 1; i <= count; ++i) {
        const FixedPoint code = FixedPoint(list.trvalue[size_t(i)]) * kFixedOne;
        if (code < low || code > high)
            continue;
        if (k == 0)
            Info.prmSelectIndex = -1;
        if (list.trvalue[size_t(i)] == wanted) {
            Info.prmInfo = list.strarray[size_t(i)];
            Info.prmSelectIndex = k;
            break;
        }
        ++k;
    }

    Info.prmSearchStr = Record.parameterId + QLatin1Char(' ') + Record.title + QLatin1Char(' ') + t +
                          QLatin1Char(' ') + units + QLatin1Char(' ');
}

}  // namespace kln2
