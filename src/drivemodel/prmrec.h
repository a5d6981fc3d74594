#pragma once

#include "drivemodel/descrec.h"
#include "drivemodel/modeltypes.h"

#include <QChar>
#include <QString>

#include <array>

namespace kln2 {

// One drive parameter or one monitor/trend signal. A new record starts with every field
// zero, False or empty; the definitions fill it and every rebuild rewrites it in place.
struct PRM_REC {
    qint32 Index = 0;  // slot (parameters; signals leave it 0)
    quint8 SHT = 0;
    quint16 Num = 0;  // slot
    QChar Menu;        // group letter "A".."Q", "U" for signals
    QChar Menu_Sub;    // always "1"
    quint16 PRMNUM = 0;   // slot
    quint16 PRMADDR = 0;  // drive register address
    DESC_REC ValueSTR;
    QString PARAMETER_ID;  // "F001"; empty for signals
    QString Title;
    std::array<FixedPoint, kValueColumns> Value_Index{};
    TPrmRangeStep Range_Step;
    std::array<bool, kSettingColumns> Visible_M1{};
    quint8 EDIT_TYPE = 0;
    quint8 HELP_TYPE = 0;
    FLASHSET FLASHNO_INDEX;  // firmware indices in which the entry exists
    bool RUNNING = false;
    bool KVA_TOTAL = false;
    bool KVA_VOLTAGE = false;
    bool MONITOR_ONLY = false;
    qint32 ADVANCED = 0;     // access level; 1 and more need factory access
    FLASHSET APPLICATION_ID; // member 1: listed in the main parameter grid
    qint32 ENGINEERING = 0;
    FixedPoint StepSize = 0;
    FixedPoint DisabledValue = 0;
    QString DisabledText;
    bool IsContinuation = false;
    quint16 Mask = 0;
    quint8 Shift = 0;
    QString SaveId;
    TOscListId OscListId = oliNone;
    TPrmListId PrmListId = pliNone;
    FixedPoint DemoModeBase = 0;
    quint8 DemoModeRange = 0;
    TDependencies Dependencies{deiNone, deiNone};
    qint32 LegacyIndex = 0;
    TTimeFormat TimeFormat = tifNone;
    TZanTimeUnits AutomaticTimeUnits = ztuUsec;
    TPowerFormat PowerFormat = pofNone;
    TAdvancedOscOperations AdvancedOscOperations;
    TAdvancedOscValue AdvancedOscPrecision;
    TAdvancedOscRange AdvancedOscRange;
    TAdvancedOscUnits AdvancedOscUnits;
    qint32 intTreeMainIndex = 0;  // group number by first appearance of the group letter
    bool Refresh_Prm = false;     // a value was stored: the grid redraws the row
};

}  // namespace kln2
