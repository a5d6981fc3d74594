#pragma once

// Builds the parameter and signal tables from the built-in definitions and rebuilds them
// whenever the selected firmware version or drive model changes. Every definition is checked
// as it is made; a definition that breaks a rule is a programming error of the definition
// tables and ends the program through fatalProgramError.
//
// The definition operations work on programState() and can be called directly (tests feed them
// broken definitions after BeginParameterDefinitions / BeginSignalDefinitions).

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
void rebuildParameterTables(int Flag);

// Column SelectedControlMode into column 7 and back, for every parameter.
void saveProgramValues();
void restoreProgramValues();

// Replaces "%p1%", "%p2%", ... (any letter case) by the values formatted with Decimals decimals.
QString formatPlaceholders(const QString &Template, const FixedPoint *Values, int LastIndex, int Decimals);
QString formatVersionNumber(int Decimals, FixedPoint Value);


// ---- Parameter definitions

// Starts a parameter build: DefineIndex 0, NextRegisterAddress 1001, GroupCount 0, every
// SpecialRegisters entry 65535 and DependencySlots[30..86] -1.
void beginParameterDefinitions();

void defineParameter(int Flag, QChar Menu, QChar Menu_Sub, int Address, const QString &Identifier,
                     const QString &Title, const QString &Units, FixedPoint Default1, FixedPoint Default2,
                     FixedPoint Default3, FixedPoint Default4, FixedPoint Minimum, FixedPoint Maximum,
                     FixedPoint Divisor, bool Visible0, bool Visible1, bool Visible2, bool Visible3,
                     quint8 EditType, quint8 HelpType, bool Running, const FLASHSET &FirmwareSet,
                     bool KvaTotal, bool KvaVoltage, bool MonitorOnly, qint32 Advanced,
                     const FLASHSET &ApplicationSet, FixedPoint StepSize, FixedPoint DisabledValue,
                     const QString &DisabledText, bool IsContinuation, ParameterListId ListId);

void defineNumberedParameter(int Flag, QChar Menu, const QString &Title, const QString &Units,
                             FixedPoint Default, FixedPoint Minimum, FixedPoint Maximum, FixedPoint Divisor,
                             quint8 EditType, const FLASHSET &FirmwareSet, int Flags,
                             const FLASHSET &ApplicationSet, FixedPoint StepSize, FixedPoint DisabledValue,
                             const QString &DisabledText, bool IsContinuation, ParameterListId ListId);

void defineListParameter(int Flag, QChar Menu, const QString &Title, const QString &Units, ParameterListId ListId,
                         FixedPoint Default, FixedPoint Minimum, FixedPoint Maximum, FixedPoint Divisor,
                         const FLASHSET &FirmwareSet, int Flags, const FLASHSET &ApplicationSet);

void defineValueParameter(int Flag, QChar Menu, const QString &Title, const QString &Units, FixedPoint Default,
                          FixedPoint Minimum, FixedPoint Maximum, FixedPoint Divisor,
                          const FLASHSET &FirmwareSet, int Flags, const FLASHSET &ApplicationSet);

void defineDisablableParameter(int Flag, QChar Menu, const QString &Title, const QString &Units,
                               FixedPoint Default, FixedPoint Minimum, FixedPoint Maximum, FixedPoint Divisor,
                               FixedPoint DisabledValue, const QString &DisabledText,
                               const FLASHSET &FirmwareSet, int Flags, const FLASHSET &ApplicationSet);

void defineSteppedParameter(int Flag, QChar Menu, const QString &Title, const QString &Units, FixedPoint Default,
                            FixedPoint Minimum, FixedPoint Maximum, FixedPoint Divisor, FixedPoint StepSize,
                            int Flags, const FLASHSET &ApplicationSet);

// Moves the next register address to Address (-1: one further) without defining anything.
void skipParameterAddress(int Address);
// SpecialRegisters[i] := the address just defined or skipped, for every bit i of Mask.
void markSpecialRegister(quint32 Mask);
// DependencySlots[index] := DefineIndex for every parameter index (30..86) of the set.
void registerParameterDependency(std::initializer_list<DependencyIndex> Set);

// ---- Signal definitions

// Starts a signal build: DefineIndex 0, NextRegisterAddress 2000, group counter 1 and
// DependencySlots[1..29] -1.
void beginSignalDefinitions();

// DependencySet: bit i stands for dependency index i (1..29).
void defineSignal(int Flag, QChar Menu, QChar Menu_Sub, int Address, const QString &Title, const QString &Units,
                  FixedPoint Default1, FixedPoint Default2, FixedPoint Default3, FixedPoint Default4,
                  FixedPoint Minimum, FixedPoint Maximum, FixedPoint Divisor, bool Visible0, bool Visible1,
                  bool Visible2, bool Visible3, quint8 EditType, quint8 HelpType, const FLASHSET &FirmwareSet,
                  FixedPoint DemoModeBase, quint8 DemoModeRange, quint32 DependencySet, bool MonitorOnly,
                  quint16 Mask, quint8 Shift, bool IsContinuation, SignalListId OscListId);

void defineNumberedSignal(int Flag, const QString &Title, const QString &Units, FixedPoint Minimum,
                          FixedPoint Maximum, FixedPoint Divisor, quint8 EditType, FixedPoint DemoModeBase,
                          quint8 DemoModeRange, quint32 DependencySet, bool MonitorOnly, quint16 Mask,
                          quint8 Shift, bool IsContinuation, bool Advance, SignalListId OscListId);

void defineUnusedSignal(int Flag);
void defineCurrentSignal(int Flag, const QString &Title, quint32 DependencySet, FixedPoint Divisor,
                         FixedPoint DemoModeBase);
void defineVoltageSignal(int Flag, const QString &Title, quint32 DependencySet, FixedPoint Divisor,
                         FixedPoint DemoModeBase);
void defineGenericSignal(int Flag, const QString &Title, const QString &Units, quint8 DemoModeRange,
                         FixedPoint Minimum, FixedPoint Maximum, FixedPoint Divisor, FixedPoint DemoModeBase,
                         quint32 DependencySet, bool MonitorOnly, quint16 Mask, quint8 Shift);
void defineListSignal(int Flag, const QString &Title, const QString &Units, SignalListId ListId,
                      FixedPoint Minimum, FixedPoint Maximum, FixedPoint Divisor, FixedPoint DemoModeBase,
                      quint8 DemoModeRange, quint32 DependencySet, bool MonitorOnly, quint16 Mask, quint8 Shift,
                      bool Advance);

void skipSignalAddress(const QString &Title, int Address);
void beginSignalGroup(int Address);
void endSignalGroup();
void setSignalSaveId(const QString &Name, qint32 Position);
void setSignalDependency(DependencyIndex Index, DependencyTypeIndex Type);

// A DependencySet of the given signal indices.
quint32 signalDependencies(std::initializer_list<DependencyIndex> indices);

}  // namespace kln2
