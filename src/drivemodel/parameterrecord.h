#pragma once

#include "drivemodel/modeltypes.h"
#include "drivemodel/valuelist.h"
#include "foundation/fixedpoint.h"
#include "foundation/timevalues.h"

#include <QChar>
#include <QString>

#include <array>

namespace kln2 {

// One drive parameter or one monitor/trend signal. A new record starts with every field
// zero, False or empty; the definitions fill it and every rebuild rewrites it in place.
struct ParameterRecord {
    qint32 index = 0;  // slot (parameters; signals leave it 0)
    quint8 sht = 0;
    quint16 num = 0;  // slot
    QChar menu;        // group letter "A".."Q", "U" for signals
    QChar menuSub;    // always "1"
    quint16 prmnum = 0;   // slot
    quint16 prmaddr = 0;  // drive register address
    ValueList valueStr;
    QString parameterId;  // "F001"; empty for signals
    QString title;
    std::array<FixedPoint, kValueColumns> valueIndex{};
    ValueRangeStep rangeStep;
    std::array<bool, kSettingColumns> visibleM1{};
    quint8 editType = 0;
    quint8 helpType = 0;
    FLASHSET flashnoIndex;  // firmware indices in which the entry exists
    bool running = false;
    bool kvaTotal = false;
    bool kvaVoltage = false;
    bool monitorOnly = false;
    qint32 advanced = 0;     // access level; 1 and more need factory access
    FLASHSET applicationId; // member 1: listed in the main parameter grid
    qint32 engineering = 0;
    FixedPoint stepSize = 0;
    FixedPoint disabledValue = 0;
    QString disabledText;
    bool isContinuation = false;
    quint16 mask = 0;
    quint8 shift = 0;
    QString saveId;
    SignalListId oscListId = oliNone;
    ParameterListId prmListId = pliNone;
    FixedPoint demoModeBase = 0;
    quint8 demoModeRange = 0;
    Dependencies dependencies{deiNone, deiNone};
    qint32 legacyIndex = 0;
    TimeFormat timeFormat = tifNone;
    TimeUnits automaticTimeUnits = ztuUsec;
    PowerFormat powerFormat = pofNone;
    AdvancedSignalOperations advancedOscOperations;
    AdvancedSignalValue advancedOscPrecision;
    AdvancedSignalRange advancedOscRange;
    AdvancedSignalUnits advancedOscUnits;
    qint32 intTreeMainIndex = 0;  // group number by first appearance of the group letter
    bool refreshPrm = false;     // a value was stored: the grid redraws the row
};

}  // namespace kln2
