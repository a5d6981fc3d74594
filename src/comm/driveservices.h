#pragma once

// The drive services: what the rest of the program asks of a drive in terms of the parameter
// model (identify it, probe a node, read or write a quantity named by its dependency index,
// reset it, set its clock, read its running state, scaling values and status blocks). Every
// service goes through the drive link it is given and works on the
// program's parameter and signal tables.

#include "comm/zanmodbustypes.h"
#include "drivemodel/programstate.h"

#include <QList>
#include <QString>

#include <span>

namespace kln2 {

class DriveLink;

// One entry of a register map: which element of the caller's value array a register fills.
struct TZanArrayToRegister {
    quint16 ArrayIndex = 0;
    quint16 RegisterIndex = 0;
};

// --- Identification
int ReadFirmwareRegister(DriveLink &Link);
bool ReadFirmwareRegisterAt(DriveLink &Link, int Address, quint16 &Value, const bool *Cancel = nullptr);
int ReadDriveModel(DriveLink &Link, int Address, const bool *Cancel);
QString FormatFirmwareVersion(int Firmware);
void ScanDrive(DriveLink &Link, int &Firmware, int &FrameRating);
int ProbeNode(DriveLink &Link, int Address, const bool *Cancel);

// --- Values by dependency index (reads give the value as fixed point)
bool ReadSpecialParameter(DriveLink &Link, int Address, const bool *Cancel,
                          TZanModbus_Options Options, FixedPoint &Value, int Index);
bool ReadSpecialSignal(DriveLink &Link, const bool *Cancel, TZanModbus_Options Options, FixedPoint &Value,
                       int Index);
bool ReadSpecialSignalAt(DriveLink &Link, int Address, const bool *Cancel, TZanModbus_Options Options,
                         FixedPoint &Value, int Index);
bool ReadSpecialTableParameter(DriveLink &Link, int Address, const bool *Cancel, TZanModbus_Options Options,
                               FixedPoint &Value, int Index);
bool WriteSpecialParameter(DriveLink &Link, int Address, const bool *Cancel,
                           TZanModbus_Options Options, FixedPoint Value, int Index);
bool WriteSpecialSignal(DriveLink &Link, int Address, const bool *Cancel, TZanModbus_Options Options,
                        FixedPoint Value, int Index);
bool WriteSpecialTableParameter(DriveLink &Link, int Address, const bool *Cancel, TZanModbus_Options Options,
                                FixedPoint Value, int Index);

// --- Drive commands
// ErrorWasIgnored: the write failed and the user (or the ignore option) chose to go on.
bool WriteFactoryAccessCode(DriveLink &Link, bool *ErrorWasIgnored = nullptr);
void InitializeDrive(DriveLink &Link, quint8 Command);
bool SetDriveClock(DriveLink &Link, int Year, int Month, int Day, int Hour, int Minute, int Second);
bool IsMotorRunning(DriveLink &Link, bool &Running);
bool CommitToNonVolatileMemory();

// --- Channel scaling
void ResetChannelScaling(int Slot);
void ResetCurrentChannelScaling();
bool ReadChannelScaling(DriveLink &Link, int Address, int Slot, bool CopyToAll, const bool *Cancel);

// --- Status and scattered reads
void AddArrayToRegister(QList<TZanArrayToRegister> &Map, int &Count, quint16 RegisterIndex, quint16 ArrayIndex,
                        int ArrayHigh);
bool ReadScatteredRegisters(DriveLink &Link, int Address, const QList<TZanArrayToRegister> &Map, int Count, const bool *Cancel,
                            std::span<quint16> Values);
bool ReadSignalBlock(DriveLink &Link, int Address, int Block, const bool *Cancel);
bool ReadStatusBlocks(DriveLink &Link, int Address, int BlockMask, const bool *Cancel);
bool ReadSignalDependencies(DriveLink &Link, int Address, const bool *Cancel);

// Registers in one chain (a record and its continuation records): at most this many.
inline constexpr int kMaxChainRegisters = 18;
// Registers one scattered read may span.
inline constexpr int kMaxScatteredSpan = 125;

}  // namespace kln2
