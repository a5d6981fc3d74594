/*
 * Works out the status window's contents without touching widgets. Fault records become code,
 * text, date and time strings through the fault code tables and the date and time formatters. The
 * indicator and value tables name the model signals that indicatorLit, statusValueText and
 * powerUnitsText read from the transfer column. The demo history fills the fault words in the same
 * layout a poll reads.
 */
#include "diagnostics/statusdisplay.h"

#include "diagnostics/faultcodes.h"
#include "drivemodel/modeltypes.h"
#include "drivemodel/parametervalues.h"
#include "foundation/fixedpoint.h"
#include "foundation/integers.h"

#include <QDate>
#include <QLocale>
#include <QTime>

#include <algorithm>

namespace kln2 {

namespace {

// The fault records carry no year. The working date lies in a leap year so that 29 February
// is a date like any other.
constexpr int kWorkingYear = 2000;

}  // namespace

void setDemoFaultWords(FaultWords &words) {
    // Zeroing first leaves element 0 and word 10 at 0; the nine demo words go to words 1 to 9.
    words.fill(0);
    const quint16 demo[9] = {5, 1515, 1112, 15, 1111, 1111, 0, 0, 101};
    std::copy(std::begin(demo), std::end(demo), words.begin() + 1);
}

QString faultDateText(quint16 word) {
    quint8 day = 0, month = 0, high = 0;
    // The word's decimal groups go to day and month as the month x 100 + day layout gives them;
    // high is not used.
    splitDecimalGroups(word, day, month, high);
    // Day first to the 1st, so that every month can be set; then the day, which keeps the 1st
    // when the month does not have it (31 April).
    QDate date(kWorkingYear, std::clamp<int>(month, 1, 12), 1);
    // Month 0 with day 40 clamps to January 31 and prints Jan 31.
    const QDate withDay(date.year(), date.month(), std::clamp<int>(day, 1, 31));
    if (withDay.isValid())
        date = withDay;
    // The C locale keeps the month abbreviations in English whatever the user's locale.
    return QLocale::c().toString(date, QStringLiteral("MMM d"));
}

QString faultTimeText(quint16 word) {
    quint8 minute = 0, hour = 0, high = 0;
    splitDecimalGroups(word, minute, hour, high);
    // Hour 24 is allowed by the clamp but is no time of day: the hour stays at midnight.
    const int h = std::clamp<int>(hour, 0, 24);
    QTime time(h < 24 ? h : 0, 0);
    // Hour 24 with minute 75 gives 0:00, then 0:59, printed 12:59 AM.
    time.setHMS(time.hour(), std::clamp<int>(minute, 0, 59), 0);
    return QLocale::c().toString(time, QStringLiteral("h:mm AP"));
}

FaultRecordTexts faultRecordOf(const FaultWords &words, int first) {
    FaultRecordTexts r;
    r.code = QStringLiteral("---");
    r.text = QStringLiteral("<none>");
    // Word numbers run 1 to kFaultWordCount: a first of 7 reads words 7, 8 and 9, while a first of
    // 9 keeps its time from word 10 but takes the default date.
    const auto inside = [](int n) { return n >= 1 && n <= kFaultWordCount; };
    // Without a word the date stays at the working value's start, 30 December.
    r.date = faultDateText(inside(first + 2) ? words[size_t(first + 2)] : 1230);
    // A missing time word gives 0, printed 12:00 AM.
    r.time = faultTimeText(inside(first + 1) ? words[size_t(first + 1)] : 0);
    if (inside(first)) {
        faultShortCode(words[size_t(first)], r.code);
        faultText(words[size_t(first)], r.text);
    }
    return r;
}

// clang-format off
const std::array<StatusIndicatorDef, kStatusIndicatorCount> kStatusIndicators{{
    // The starter's LED flags are active-low: a 0 bit lights its LED.
    {"POWERON",      IndicatorKind::Led,     deiLedStatus,           StatusIndicatorDef::BitClear, 128},
    {"OVERCURRENT",  IndicatorKind::Led,     deiLedStatus,           StatusIndicatorDef::BitClear, 1},
    {"PHASELOSS",    IndicatorKind::Led,     deiLedStatus,           StatusIndicatorDef::BitClear, 2},
    {"OVERTEMP",     IndicatorKind::Led,     deiLedStatus,           StatusIndicatorDef::BitClear, 4},
    {"OVERLOAD",     IndicatorKind::Led,     deiLedStatus,           StatusIndicatorDef::BitClear, 8},
    {"SHORTEDSCR",   IndicatorKind::Led,     deiLedStatus,           StatusIndicatorDef::BitClear, 16},
    {"SHUNTTRIP",    IndicatorKind::Led,     deiLedStatus,           StatusIndicatorDef::BitClear, 32},
    {"ATSPEED",      IndicatorKind::Led,     deiLedStatus,           StatusIndicatorDef::BitClear, 64},
    {"STOP",         IndicatorKind::Led,     deiStarterStates,       StatusIndicatorDef::ValueIs, 0},
    {"STARTING",     IndicatorKind::Led,     deiStarterStates,       StatusIndicatorDef::ValueIs, 1},
    {"WAIT_TO_RUN",  IndicatorKind::Led,     deiStarterStates,       StatusIndicatorDef::ValueIs, 2},
    {"RUNNING",      IndicatorKind::Led,     deiStarterStates,       StatusIndicatorDef::ValueIs, 3},
    {"DECELERATION", IndicatorKind::Led,     deiStarterStates,       StatusIndicatorDef::ValueIs, 4},
    {"JOGLED",       IndicatorKind::Led,     deiSystemStateRegister, StatusIndicatorDef::BitClear, 64},
    {"RAMPLED",      IndicatorKind::Led,     deiSystemStateRegister, StatusIndicatorDef::BitClear, 128},
    // The display characters work the other way round: powered while their bit is set.
    {"SCA",          IndicatorKind::Segment, deiSystemStateRegister, StatusIndicatorDef::BitSet, 1},
    {"SCB",          IndicatorKind::Segment, deiSystemStateRegister, StatusIndicatorDef::BitSet, 2},
    {"SCC",          IndicatorKind::Segment, deiSystemStateRegister, StatusIndicatorDef::BitSet, 4},
    // 255 is the starter's "no fault".
    {"FAULT",        IndicatorKind::Led,     deiFaultCode,           StatusIndicatorDef::ValueIsNot, 255},
    {"R1",           IndicatorKind::Led,     deiRelay1,              StatusIndicatorDef::TextClosed, 0},
    {"R2",           IndicatorKind::Led,     deiRelay2,              StatusIndicatorDef::TextClosed, 0},
    {"R3",           IndicatorKind::Led,     deiRelay3,              StatusIndicatorDef::TextClosed, 0},
}};
// clang-format on

bool indicatorLit(const StatusIndicatorDef &indicator, bool demoMode) {
    // Relay indicators test the model's text, not its number: lit only when it reads Closed in any
    // letter case.
    if (indicator.how == StatusIndicatorDef::TextClosed)
        return dependencyValueText(indicator.source, false, demoMode, kTransferColumn)
                   .compare(QStringLiteral("Closed"), Qt::CaseInsensitive) == 0;
    // The model gives fixed-point values; dividing by kFixedOne leaves the whole number that the
    // bit and value tests use, so a starter state of 3 lights RUNNING.
    const qint64 value = dependencyValue(indicator.source, false, demoMode, kTransferColumn) / kFixedOne;
    switch (indicator.how) {
    case StatusIndicatorDef::BitClear: return (value & indicator.operand) == 0;
    case StatusIndicatorDef::BitSet: return (value & indicator.operand) != 0;
    case StatusIndicatorDef::ValueIs: return value == indicator.operand;
    case StatusIndicatorDef::ValueIsNot: return value != indicator.operand;
    // TextClosed was answered above; listing it keeps the switch covering every Test.
    case StatusIndicatorDef::TextClosed: break;
    }
    // Reached only for a how outside the enum.
    return false;
}

// clang-format off
const std::array<StatusValueDef, kStatusValueCount> kStatusValues{{
    {"lblThrmCapa_Valu",     "lblThrmCapa_Unit",     deiThermalCapacity,    "%"},
    {"lblPhasACurr_Valu",    "lblPhasACurr_Unit",    deiPhaseACurrent,      "A."},
    {"lblPhasBCurr_Valu",    "lblPhasBCurr_Unit",    deiPhaseBCurrent,      "A."},
    {"lblPhasCCurr_Valu",    "lblPhasCCurr_Unit",    deiPhaseCCurrent,      "A."},
    {"lblAverCurr_Valu",     "lblAverCurr_Unit",     deiAverageCurrent,     "A."},
    {"lblRMSCurr_Valu",      "lblRMSCurr_Unit",      deiRMSCurrent,         "A."},
    {"lblLineAbVltg_Valu",   "lblLineAbVltg_Unit",   deiLineAbVoltage,      "V."},
    {"lblLineBcVltg_Valu",   "lblLineBcVltg_Unit",   deiLineBcVoltage,      "V."},
    {"lblLineCaVltg_Valu",   "lblLineCaVltg_Unit",   deiLineCaVoltage,      "V."},
    {"lblAverVltg_Valu",     "lblAverVltg_Unit",     deiAverageVoltage,     "V."},
    {"lblGrndFaltCurr_Valu", "lblGrndFaltCurr_Unit", deiGroundFaultCurrent, "A."},
    {"lblPowrFact_Valu",     nullptr,                deiPowerFactor,        ""},
    {"lblKiloMegaWatt_Valu", "lblKiloMegaWatt_Unit", deiKiloMegaWatt,       "kW"},
}};
// clang-format on

QString statusValueText(const StatusValueDef &value, bool demoMode) {
    // Gives the value alone; no units are added here.
    return dependencyValueText(value.source, false, demoMode, kTransferColumn);
}

QString powerUnitsText(bool demoMode) {
    return dependencyUnits(deiKiloMegaWatt, kTransferColumn, QStringLiteral("kW"), demoMode);
}

}  // namespace kln2
