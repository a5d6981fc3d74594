/*
 * Shared vocabulary of the parameter model. FLASHSET bitsets mark which firmware indices or
 * application sets a definition covers, and DependencyIndex values name the signals, parameters
 * and cached scaling values a definition refers to, two per Dependencies array. The list ids and
 * edit-type codes choose how a value is edited or shown. The range and advanced-signal structs
 * nest into a signal's scaling, each operand pairing a dependency index with a constant.
 */
#pragma once

// The small value types and enumerations of the parameter model. The records that use
// them (ParameterRecord, ValueList, FirmwareVersion, DriveModelInfo, ...) have headers of their own.

#include "foundation/fixedpoint.h"

#include <QString>
#include <QtGlobal>

#include <array>
#include <bitset>
#include <vector>

namespace kln2 {

// A set of the indices 0..255: firmware indices (positions in flashTable) or application sets.
using FLASHSET = std::bitset<256>;

// FLASHSET helpers for the sets the definitions use.
FLASHSET flashSetAll();                      // 0..255
// Both ends are inclusive; a first below 0 starts at 0 and a last above 255 stops at 255, so
// flashSetRange(1, 9) holds nine indices and flashSetRange(5, 4) none.
FLASHSET flashSetRange(int first, int last); // first..last
// The all-clear set, the complement of flashSetAll.
inline FLASHSET flashSetNone() { return {}; }

// The quantities that a dependency index names: 1..29 signals, 30..86 parameters,
// 92..100 cached scaling values; 87..91 never resolve.
enum DependencyIndex : quint8 {
    // Lies outside every range below, so it names no quantity.
    deiNone = 0,
    deiDemoMode1 = 1,
    deiDemoMode2 = 2,
    deiDemoMode3 = 3,
    deiDemoMode4 = 4,
    deiFaultCode = 5,
    deiGroundFaultCurrent = 6,
    deiLedStatus = 7,
    deiResetStatus = 8,
    deiPhaseACurrent = 9,
    deiPhaseBCurrent = 10,
    deiPhaseCCurrent = 11,
    deiLineAbVoltage = 12,
    deiLineBcVoltage = 13,
    deiLineCaVoltage = 14,
    deiPowerFactor = 15,
    deiKiloMegaWatt = 16,
    deiAverageCurrent = 17,
    deiAverageVoltage = 18,
    deiShowMwFlag = 19,
    deiRelay1 = 20,
    deiRelay2 = 21,
    deiRelay3 = 22,
    deiStarterStates = 23,
    deiSystemStateRegister = 24,
    deiRMSCurrent = 25,
    deiThermalCapacity = 26,
    // 27..29 fall inside the signal range 1..29 despite names unlike the dei ones.
    PidFb_Addr = 27,
    PidIn_Addr = 28,
    PidOut_Addr = 29,
    // From here to 86 each value names a parameter; buildParameterTable registers a parameter
    // under its index by calling registerParameterDependency right after defining it.
    deiCtValue = 30,
    deiFactoryPassword = 31,
    deiFrameRating = 32,
    deiMotorFla = 33,
    deiMotorFla2 = 34,
    deiOLduringStart = 35,
    deiOLduringRun = 36,
    deiOLReset = 37,
    deiNumberOfTurnsThroughCt = 38,
    deiServiceFactor = 39,
    deiRampSelect = 40,
    deiInitVoltageRamp1 = 41,
    deiInitCurrentRamp1 = 42,
    deiInitAccelTimeRamp1 = 43,
    deiMaxCurrentRamp1 = 44,
    deiInitVoltageRamp2 = 45,
    deiInitCurrentRamp2 = 46,
    deiInitAccelTimeRamp2 = 47,
    deiMaxCurrentRamp2 = 48,
    deiVoltageJog = 49,
    deiVoltageJogTime = 50,
    deiCurrentJog = 51,
    deiKickVoltage = 52,
    deiKickTime = 53,
    deiDecelRamp = 54,
    deiDecelLevel = 55,
    deiDecelShutOffVoltage = 56,
    deiDecelRampTime = 57,
    deiAutoRestartDelayTime = 58,
    deiVoltageInput = 59,
    deiVoltageImbalanceTrip = 60,
    deiVoltageImbalanceTripDelay = 61,
    deiOverVoltageTrip = 62,
    deiOverVoltageTripDelay = 63,
    deiUnderVoltageTriponStart = 64,
    deiUnderVoltageTripStartDelay = 65,
    deiUnderVoltageTriponRun = 66,
    deiUnderVoltageTripDelay = 67,
    deiShortSCRTripDelay = 68,
    deiShuntTripDelay = 69,
    deiCurrentImbalanceTrip = 70,
    deiCurrentImbalanceTripDelay = 71,
    deiOverCurrentTrip = 72,
    deiOverCurrentTripDelay = 73,
    deiUnderCurrentTrip = 74,
    deiUnderCurrentTripDelay = 75,
    deiGroundFaultCurrentTrip = 76,
    deiGroundFaultCurrentTripDelay = 77,
    deiCoastDownLockOutTime = 78,
    deiMaxStartsPerHour = 79,
    deiMinStartsPerHour = 80,
    deiAuxRelay1 = 81,
    deiAuxRelay2 = 82,
    deiAuxRelay3 = 83,
    deiAuxRelayDelayTimer = 84,
    deiSystemClearAndFactoryReset = 85,
    deiTemperatureUnits = 86,
    // None of the parameters buildParameterTable defines registers 87..91, the gap between the
    // parameter and scaling ranges.
    deiPhaseRotationTripDelay = 87,
    deiPhaseLossTripDelay = 88,
    deiPhaseRotationTrip = 89,
    deiAOP01_4mA = 90,
    deiAOP01_20mA = 91,
    // Subtracting kFirstScalingDependency turns these into 0 (Max_AIn1) through 8 (Scaling_Hz),
    // one per kScalingQuantityCount slot.
    Max_AIn1 = 92,
    Max_AIn2 = 93,
    Max_Ct = 94,
    Max_Curr = 95,
    Max_Freq = 96,
    Max_Powr = 97,
    Max_Temp = 98,
    Max_Volt = 99,
    Scaling_Hz = 100,
};

// Ranges of the dependency index kinds.
inline constexpr int kFirstSignalDependency = 1;
inline constexpr int kLastSignalDependency = 29;
inline constexpr int kFirstParameterDependency = 30;
inline constexpr int kLastParameterDependency = 86;
inline constexpr int kFirstScalingDependency = 92;
inline constexpr int kLastScalingDependency = 100;
// 100 - 92 + 1 = 9, one per enumerator from Max_AIn1 to Scaling_Hz.
inline constexpr int kScalingQuantityCount = kLastScalingDependency - kFirstScalingDependency + 1;

// Positions 0 and 1 of the two-element Dependencies array.
enum DependencyTypeIndex : quint8 { dtiDisabler = 0, dtiUnits = 1 };
using Dependencies = std::array<DependencyIndex, 2>;

enum SignalListId : quint8 { oliNone = 0, oliRelayStatus = 1 };

// 0 is pliNone; buildParameterTable passes the other ids to defineListParameter, using
// pliAnalogOutput for both Analog Output and Default Display and pliOverloadClass for both
// overload classes.
enum ParameterListId : quint8 {
    pliNone = 0,
    pliAuxRelaySetting = 1,
    pliBaudRate = 2,
    pliCommunications = 3,
    pliDecelerationRamp = 4,
    pliFactoryReset = 5,
    pliOverloadClass = 6,
    pliOverloadReset = 7,
    pliRampSelect = 8,
    pliRemoteStarterControl = 9,
    pliRunTimerSelection = 10,
    pliServiceFactor = 11,
    pliStartEventMode = 12,
    pliPhaseRotationTrip = 13,
    pliMotorKwTrip = 14,
    pliPowerFactorTripRange = 15,
    pliPowerFactorCurrentDirection = 16,
    pliAnalogOutput = 17,
    pliEnaDisSelect = 18,
};

enum PowerFormat : quint8 { pofNone = 0, pofWatts = 1, pofKilowatts = 2 };

enum TimeFormat : quint8 {
    tifNone = 0,
    tifAutomatic = 1,
    tifAutomatic_AlwaysShowHours = 2,
    tifAutomatic_AlwaysShowMinutes = 3,
    tifHoursAndMinutes = 4,
    tifMinutesAndSeconds = 5,
};

enum AdvancedSignalIndexType : quint8 { aitDivisor = 0, aitMaximum = 1, aitMinimum = 2, aitValue = 3 };

enum AdvancedSignalOrder : quint8 {
    aooDivideThenMultiply = 0,
    aooMaskThenShift = 1,
    aooMultiplyThenDivide = 2,
    aooShiftThenMask = 3,
};

enum InitializeEditMode : quint8 { iemPrmToEdit = 0, iemEditToPrm = 1 };

// Edit-type codes of parameters (EDIT_TYPE).
inline constexpr quint8 kEditNumber = 0;
// The codes are not contiguous: 2..9, 14..22 and 26..29 name no parameter edit type.
inline constexpr quint8 kEditList = 1;
inline constexpr quint8 kEditTimeOfDay = 10;
inline constexpr quint8 kEditDisablable = 11;
inline constexpr quint8 kEditStepped = 12;
inline constexpr quint8 kEditSteppedDisablable = 13;
inline constexpr quint8 kEditMultiRegisterDisablable = 23;
inline constexpr quint8 kEditText = 24;
inline constexpr quint8 kEditMultiRegister = 25;
inline constexpr quint8 kEditTemperature = 30;

// Edit-type codes of signals.
inline constexpr quint8 kSignalPlain = 0;
// A separate code space from the parameter codes: 20 is a list here where a parameter list is 1,
// though both use 30 for temperature.
inline constexpr quint8 kSignalCurrent = 3;
inline constexpr quint8 kSignalFrequency = 4;
inline constexpr quint8 kSignalVoltage = 6;
inline constexpr quint8 kSignalList = 20;
inline constexpr quint8 kSignalGeneric = 21;
inline constexpr quint8 kSignalMultiRegister = 22;
inline constexpr quint8 kSignalTemperature = 30;
inline constexpr quint8 kSignalAnalogIn1 = 31;
inline constexpr quint8 kSignalAnalogIn2 = 32;
inline constexpr quint8 kSignalDuration = 33;
inline constexpr quint8 kSignalMultiRegisterDuration = 34;
inline constexpr quint8 kSignalMultiRegisterPower = 35;
inline constexpr quint8 kSignalAdvanced = 50;

// Flag bits of a parameter definition.
inline constexpr int kDefAdvanced = 1;
// Distinct powers of two that are ORed; buildParameterTable passes kDefKvaTotal | kDefKvaVoltage
// (10) for its model-dependent values and kDefMonitorOnly (4) alone for the ones it marks ro.
inline constexpr int kDefKvaVoltage = 2;
inline constexpr int kDefMonitorOnly = 4;
inline constexpr int kDefKvaTotal = 8;
inline constexpr int kDefRunning = 16;

// Value columns of a record: 0..4 setting columns, 7 transfer (or live value), 8 default,
// 9 working value of the group editor and the wizard.
inline constexpr int kValueColumns = 10;
inline constexpr int kSettingColumns = 5;
inline constexpr int kTransferColumn = 7;
inline constexpr int kDefaultColumn = 8;
inline constexpr int kWorkingColumn = 9;

// One band of allowed values with its own units text; ValueRangeStep groups several bands under
// one divisor.
struct ValueRange {
    FixedPoint minimum = 0;
    FixedPoint maximum = 0;
    QString ext;  // units
};
using ValueRanges = std::vector<ValueRange>;

struct ValueRangeStep {
    FixedPoint divisor = 0;
    ValueRanges ranges;
};

// Picks a quantity by dependency index and which of its figures to take; the defaults are deiNone
// and aitDivisor.
struct AdvancedSignalIndex {
    DependencyIndex index = deiNone;
    AdvancedSignalIndexType indexType = aitDivisor;
};

// getValue / GetValue_Integer live with the value accessors.
struct AdvancedSignalValue {
    AdvancedSignalIndex index;
    FixedPoint value = 0;
};

// Two operands and the order of the two steps applied with them; the default is
// aooDivideThenMultiply.
struct AdvancedSignalOperations {
    AdvancedSignalOrder order = aooDivideThenMultiply;
    AdvancedSignalValue value1;
    AdvancedSignalValue value2;
};

// Both bounds are given as operands, with a dependency index and a constant each.
struct AdvancedSignalRange {
    AdvancedSignalValue maximum;
    AdvancedSignalValue minimum;
};

struct AdvancedSignalUnits {
    AdvancedSignalIndex index;
    QString text;
};

// A signal's fixed display position in the signal selectors and its slot.
struct LegacySignalPosition {
    qint32 legacyIndex = 0;
    qint32 num = 0;
};
using LegacySignalPositions = std::vector<LegacySignalPosition>;

}  // namespace kln2
