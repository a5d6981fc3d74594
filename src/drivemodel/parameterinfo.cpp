#include "drivemodel/parameterinfo.h"

#include "drivemodel/prmpredicates.h"
#include "drivemodel/prmrec.h"
#include "drivemodel/prmvalues.h"
#include "drivemodel/programstate.h"

namespace kln2 {

namespace {

// Column c holds the disabled value, judged from the record given (a copy of a table record)
// and the continuation records behind it in the table.
bool recordDisabledIn(const PRM_REC &rec, int column) {
    if (!IsDisablableType(rec.EDIT_TYPE) || column < 0 || column >= kValueColumns)
        return false;
    if (rec.Value_Index[size_t(column)] != rec.DisabledValue)
        return false;
    int slot = rec.Index;
    if (!ParameterRecord(slot))
        return true;
    while (!StepParameterChain(slot, true)) {
        const PRM_REC *next = ParameterRecord(slot);
        if (next->Value_Index[size_t(column)] != next->DisabledValue)
            return false;
    }
    return true;
}

QString recordText(const PRM_REC &rec, int column) {
    if (rec.EDIT_TYPE == kEditText && ParameterRecord(rec.Index))
        return TextParameterValue(rec.Index, column);
    return QString();
}

}  // namespace

void BuildParameterInfo(const PRM_REC &Record, int Mode, FixedPoint Value, parameter_info &Info) {
    const int c = SettingColumnOf(State().SelectedControlMode);
    const FixedPoint divisor = Record.Range_Step.Divisor;
    const int d = DecimalsOfDivisor(divisor);
    const int slot = Record.Index;

    Info = parameter_info();
    Info.Prm_Number = Record.PARAMETER_ID;
    Info.Prm_Title = Record.Title;
    Info.Prm_Addr = QString::asprintf("%u (%.4Xh)", unsigned(Record.PRMADDR), unsigned(Record.PRMADDR));
    Info.Prm_Display = Record.MONITOR_ONLY ? 2 : 1;
    Info.Number_of_Digits = d;
    Info.Prm_Multiplier = double(divisor) / kFixedOne;
    Info.strMinValue = FixedToStr(d, 0, recordBound(Record, slot, 1, c));
    Info.strMaxValue = FixedToStr(d, 0, recordBound(Record, slot, 2, c));

    const bool disablable = IsDisablableType(Record.EDIT_TYPE);
    const bool isText = Record.EDIT_TYPE == kEditText;
    // The text of a column as modes 0, 3 and 6 show it.
    auto columnText = [&](int column, FixedPoint v, int flag) {
        if (recordDisabledIn(Record, column))
            return Record.DisabledText;
        if (isText)
            return recordText(Record, column);
        return FixedToStr(d, flag, v);
    };

    FixedPoint v = 0;
    QString t;
    switch (Mode) {
    case 0:
        v = Record.Value_Index[size_t(c)];
        t = columnText(c, v, 0);
        break;
    case 1:
        break;
    case 2:
        v = Value;
        t = columnText(c, v, 0);
        break;
    case 3:
        v = Record.Value_Index[kTransferColumn];
        t = columnText(kTransferColumn, v, 0);
        break;
    case 4:
        v = Record.Value_Index[kDefaultColumn];
        if (disablable && v == Record.DisabledValue)
            t = Record.DisabledText;
        else if (isText)
            t = recordText(Record, kDefaultColumn);
        else
            t = FixedToStr(d, 0, v);
        break;
    case 5:
        v = Record.Value_Index[kWorkingColumn];
        t = FixedToStr(d, 0, v);
        break;
    case 6:
        v = Record.Value_Index[size_t(c)];
        t = columnText(c, v, 1);
        break;
    default:
        t = QStringLiteral("0");
        break;
    }
    Info.Prm_Actual_Value = t;
    Info.Prm_Value = t;
    Info.PrmRealActualValue = double(v) / kFixedOne;

    const QString units = recordUnits(Record, c);
    const bool noUnits = Mode == 4 ? (disablable && v == Record.DisabledValue) : recordDisabledIn(Record, c);
    Info.Prm_Unit = noUnits ? QString() : units;
    Info.Prm_Unit_wSp = Info.Prm_Unit.isEmpty() ? QString() : QLatin1Char(' ') + Info.Prm_Unit;

    const FixedPoint low = RangeStepValue(Record.Range_Step, 1);
    const FixedPoint high = RangeStepValue(Record.Range_Step, 2);
    const qint64 wanted = RoundHalfAway(v);
    const DESC_REC &list = Record.ValueSTR;
    const int count = qBound(0, int(list.TOTAL), kMaxListItems);
    int k = 0;
    Info.Prm_Select_Index = 0;
    for (int i = 1; i <= count; ++i) {
        const FixedPoint code = FixedPoint(list.TRVALUE[size_t(i)]) * kFixedOne;
        if (code < low || code > high)
            continue;
        if (k == 0)
            Info.Prm_Select_Index = -1;
        if (list.TRVALUE[size_t(i)] == wanted) {
            Info.Prm_Info = list.STRARRAY[size_t(i)];
            Info.Prm_Select_Index = k;
            break;
        }
        ++k;
    }

    Info.Prm_Search_Str = Record.PARAMETER_ID + QLatin1Char(' ') + Record.Title + QLatin1Char(' ') + t +
                          QLatin1Char(' ') + units + QLatin1Char(' ');
}

}  // namespace kln2
