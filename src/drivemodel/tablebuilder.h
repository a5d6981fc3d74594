#pragma once

// Builds the parameter and signal tables from the built-in definitions and rebuilds them
// whenever the selected firmware version or drive model changes. Every definition is checked
// as it is made; a definition that breaks a rule is a programming error of the definition
// tables and ends the program through fatalProgramError.
//
// The definition operations work on programState() and can be called directly (tests feed them
// broken definitions after beginParameterDefinitions / beginSignalDefinitions).

#include "drivemodel/modeltypes.h"
#include "foundation/fixedpoint.h"

#include <QChar>
#include <QString>

#include <initializer_list>

namespace kln2 {

// The kind of a build: the first one creates the records, every later one rewrites them.
inline constexpr int kFirstBuild = 0;
inline constexpr int kRebuild = 1;

// Rebuilds every table for the selected firmware and model and resets the program values
// (columns 0..3 and, after the first build, 7) to the new defaults. Every rebuild after the
// first sets the program's caption (captionChanged) and, once the program has started, says
// that the tables were rebuilt (tablesRebuilt).
void rebuildParameterTables(int flag);

// Column selectedControlMode into column 7 and back, for every parameter.
void saveProgramValues();
void restoreProgramValues();

// Replaces "%p1%", "%p2%", ... (any letter case) by the values formatted with Decimals decimals.
QString formatPlaceholders(const QString &Template, const FixedPoint *values, int lastIndex, int decimals);
QString formatVersionNumber(int decimals, FixedPoint value);


// ---- Parameter definitions

// Starts a parameter build: defineIndex 0, nextRegisterAddress 1001, groupCount 0, every
// specialRegisters entry 65535 and dependencySlots[30..86] -1.
void beginParameterDefinitions();

void defineParameter(int flag, QChar menu, QChar menuSub, int address, const QString &identifier,
                     const QString &title, const QString &units, FixedPoint default1, FixedPoint default2,
                     FixedPoint default3, FixedPoint default4, FixedPoint minimum, FixedPoint maximum,
                     FixedPoint divisor, bool visible0, bool visible1, bool visible2, bool visible3,
                     quint8 editType, quint8 helpType, bool running, const FLASHSET &firmwareSet,
                     bool kvaTotal, bool kvaVoltage, bool monitorOnly, qint32 advanced,
                     const FLASHSET &applicationSet, FixedPoint stepSize, FixedPoint disabledValue,
                     const QString &disabledText, bool isContinuation, ParameterListId listId);

void defineNumberedParameter(int flag, QChar menu, const QString &title, const QString &units,
                             FixedPoint Default, FixedPoint minimum, FixedPoint maximum, FixedPoint divisor,
                             quint8 editType, const FLASHSET &firmwareSet, int flags,
                             const FLASHSET &applicationSet, FixedPoint stepSize, FixedPoint disabledValue,
                             const QString &disabledText, bool isContinuation, ParameterListId listId);

void defineListParameter(int flag, QChar menu, const QString &title, const QString &units, ParameterListId listId,
                         FixedPoint Default, FixedPoint minimum, FixedPoint maximum, FixedPoint divisor,
                         const FLASHSET &firmwareSet, int flags, const FLASHSET &applicationSet);

void defineValueParameter(int flag, QChar menu, const QString &title, const QString &units, FixedPoint Default,
                          FixedPoint minimum, FixedPoint maximum, FixedPoint divisor,
                          const FLASHSET &firmwareSet, int flags, const FLASHSET &applicationSet);

void defineDisablableParameter(int flag, QChar menu, const QString &title, const QString &units,
                               FixedPoint Default, FixedPoint minimum, FixedPoint maximum, FixedPoint divisor,
                               FixedPoint disabledValue, const QString &disabledText,
                               const FLASHSET &firmwareSet, int flags, const FLASHSET &applicationSet);

void defineSteppedParameter(int flag, QChar menu, const QString &title, const QString &units, FixedPoint Default,
                            FixedPoint minimum, FixedPoint maximum, FixedPoint divisor, FixedPoint stepSize,
                            int flags, const FLASHSET &applicationSet);

// Moves the next register address to Address (-1: one further) without defining anything.
void skipParameterAddress(int address);
// specialRegisters[i] := the address just defined or skipped, for every bit i of Mask.
void markSpecialRegister(quint32 mask);
// dependencySlots[index] := defineIndex for every parameter index (30..86) of the set.
void registerParameterDependency(std::initializer_list<DependencyIndex> set);

// ---- Signal definitions

// Starts a signal build: defineIndex 0, nextRegisterAddress 2000, group counter 1 and
// dependencySlots[1..29] -1.
void beginSignalDefinitions();

// dependencySet: bit i stands for dependency index i (1..29).
void defineSignal(int flag, QChar menu, QChar menuSub, int address, const QString &title, const QString &units,
                  FixedPoint default1, FixedPoint default2, FixedPoint default3, FixedPoint default4,
                  FixedPoint minimum, FixedPoint maximum, FixedPoint divisor, bool visible0, bool visible1,
                  bool visible2, bool visible3, quint8 editType, quint8 helpType, const FLASHSET &firmwareSet,
                  FixedPoint demoModeBase, quint8 demoModeRange, quint32 dependencySet, bool monitorOnly,
                  quint16 mask, quint8 shift, bool isContinuation, SignalListId oscListId);

void defineNumberedSignal(int flag, const QString &title, const QString &units, FixedPoint minimum,
                          FixedPoint maximum, FixedPoint divisor, quint8 editType, FixedPoint demoModeBase,
                          quint8 demoModeRange, quint32 dependencySet, bool monitorOnly, quint16 mask,
                          quint8 shift, bool isContinuation, bool advance, SignalListId oscListId);

void defineUnusedSignal(int flag);
void defineCurrentSignal(int flag, const QString &title, quint32 dependencySet, FixedPoint divisor,
                         FixedPoint demoModeBase);
void defineVoltageSignal(int flag, const QString &title, quint32 dependencySet, FixedPoint divisor,
                         FixedPoint demoModeBase);
void defineGenericSignal(int flag, const QString &title, const QString &units, quint8 demoModeRange,
                         FixedPoint minimum, FixedPoint maximum, FixedPoint divisor, FixedPoint demoModeBase,
                         quint32 dependencySet, bool monitorOnly, quint16 mask, quint8 shift);
void defineListSignal(int flag, const QString &title, const QString &units, SignalListId listId,
                      FixedPoint minimum, FixedPoint maximum, FixedPoint divisor, FixedPoint demoModeBase,
                      quint8 demoModeRange, quint32 dependencySet, bool monitorOnly, quint16 mask, quint8 shift,
                      bool advance);

void skipSignalAddress(const QString &title, int address);
void beginSignalGroup(int address);
void endSignalGroup();
void setSignalSaveId(const QString &name, qint32 position);
void setSignalDependency(DependencyIndex index, DependencyTypeIndex type);

// A dependencySet of the given signal indices.
quint32 signalDependencies(std::initializer_list<DependencyIndex> indices);

}  // namespace kln2
