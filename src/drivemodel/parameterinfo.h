#pragma once

#include "foundation/zanshared.h"

#include <QString>
#include <QtGlobal>

namespace kln2 {

struct PRM_REC;

// The display form of one parameter, as grids and reports show it.
struct parameter_info {
    QString Prm_Number;
    QString Prm_Title;
    QString Prm_Addr;        // "1001 (03E9h)"
    qint32 Prm_Display = 0;  // 2 read-only, else 1
    QString Prm_Value;
    QString Prm_Info;
    QString Prm_Unit;
    QString Prm_Unit_wSp;
    QString Prm_Actual_Value;
    qint32 Prm_Select_Index = 0;
    QString Prm_Search_Str;
    QString strMinValue;
    QString strMaxValue;
    qint32 Number_of_Digits = 0;
    double PrmRealActualValue = 0.0;
    double Prm_Multiplier = 0.0;
};

// The display form of Record (a table record or a copy of one) in the current setting column.
// Mode 0 shows the setting column, 2 Value, 3 the transfer column, 4 the default column, 5 the
// working column, 6 the setting column with a point and no grouping; 1 shows no value.
void BuildParameterInfo(const PRM_REC &Record, int Mode, FixedPoint Value, parameter_info &Info);

}  // namespace kln2
