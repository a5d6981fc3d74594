#pragma once

#include "foundation/fixedpoint.h"

#include <QString>
#include <QtGlobal>

namespace kln2 {

struct ParameterRecord;

// The display form of one parameter, as grids and reports show it.
struct ParameterInfo {
    QString prmNumber;
    QString prmTitle;
    QString prmAddr;        // "1001 (03E9h)"
    qint32 prmDisplay = 0;  // 2 read-only, else 1
    QString prmValue;
    QString prmInfo;
    QString prmUnit;
    QString prmUnitWSp;
    QString prmActualValue;
    qint32 prmSelectIndex = 0;
    QString prmSearchStr;
    QString strMinValue;
    QString strMaxValue;
    qint32 numberOfDigits = 0;
    double prmRealActualValue = 0.0;
    double prmMultiplier = 0.0;
};

// The display form of Record (a table record or a copy of one) in the current setting column.
// Mode 0 shows the setting column, 2 Value, 3 the transfer column, 4 the default column, 5 the
// working column, 6 the setting column with a point and no grouping; 1 shows no value.
void buildParameterInfo(const ParameterRecord &record, int mode, FixedPoint value, ParameterInfo &info);

}  // namespace kln2
