#pragma once

// The drive services: what the rest of the program asks of a drive in terms of the parameter
// model (identify it, probe a node, read or write a quantity named by its dependency index,
// reset it, set its clock, read its running state, scaling values and status blocks). Every
// service goes through the drive link it is given and works on the
// program's parameter and signal tables.

#include "comm/modbustypes.h"
#include "drivemodel/programstate.h"
#include "foundation/fixedpoint.h"

#include <QList>
#include <QString>

#include <span>

namespace kln2 {

class DriveLink;

// One entry of a register map: which element of the caller's value array a register fills.
struct RegisterMapEntry {
    quint16 arrayIndex = 0;
    quint16 registerIndex = 0;
};

// --- Identification
int readFirmwareRegister(DriveLink &Link);
bool readFirmwareRegisterAt(DriveLink &Link, int Address, quint16 &Value, const bool *Cancel = nullptr);
int readDriveModel(DriveLink &Link, int Address, const bool *Cancel);
QString formatFirmwareVersion(int Firmware);
void scanDrive(DriveLink &Link, int &Firmware, int &FrameRating);
int probeNode(DriveLink &Link, int Address, const bool *Cancel);

// --- Values by dependency index (reads give the value as fixed point)
bool readSpecialParameter(DriveLink &Link, int Address, const bool *Cancel,
                          ModbusOptions Options, FixedPoint &Value, int Index);
bool readSpecialSignal(DriveLink &Link, const bool *Cancel, ModbusOptions Options, FixedPoint &Value,
                       int Index);
bool readSpecialSignalAt(DriveLink &Link, int Address, const bool *Cancel, ModbusOptions Options,
                         FixedPoint &Value, int Index);
bool readSpecialTableParameter(DriveLink &Link, int Address, const bool *Cancel, ModbusOptions Options,
                               FixedPoint &Value, int Index);
bool writeSpecialParameter(DriveLink &Link, int Address, const bool *Cancel,
                           ModbusOptions Options, FixedPoint Value, int Index);
bool writeSpecialSignal(DriveLink &Link, int Address, const bool *Cancel, ModbusOptions Options,
                        FixedPoint Value, int Index);
bool writeSpecialTableParameter(DriveLink &Link, int Address, const bool *Cancel, ModbusOptions Options,
                                FixedPoint Value, int Index);

// --- Drive commands
// ErrorWasIgnored: the write failed and the user (or the ignore option) chose to go on.
bool writeFactoryAccessCode(DriveLink &Link, bool *ErrorWasIgnored = nullptr);
void initializeDrive(DriveLink &Link, quint8 Command);
bool setDriveClock(DriveLink &Link, int Year, int Month, int Day, int Hour, int Minute, int Second);
bool isMotorRunning(DriveLink &Link, bool &Running);
bool commitToNonVolatileMemory();

// --- Channel scaling
void resetChannelScaling(int Slot);
void resetCurrentChannelScaling();
bool readChannelScaling(DriveLink &Link, int Address, int Slot, bool CopyToAll, const bool *Cancel);

// --- Status and scattered reads
void addArrayToRegister(QList<RegisterMapEntry> &Map, int &Count, quint16 RegisterIndex, quint16 ArrayIndex,
                        int ArrayHigh);
bool readScatteredRegisters(DriveLink &Link, int Address, const QList<RegisterMapEntry> &Map, int Count, const bool *Cancel,
                            std::span<quint16> Values);
bool readSignalBlock(DriveLink &Link, int Address, int Block, const bool *Cancel);
bool readStatusBlocks(DriveLink &Link, int Address, int BlockMask, const bool *Cancel);
bool readSignalDependencies(DriveLink &Link, int Address, const bool *Cancel);

// Registers in one chain (a record and its continuation records): at most this many.
inline constexpr int kMaxChainRegisters = 18;
// Registers one scattered read may span.
inline constexpr int kMaxScatteredSpan = 125;

}  // namespace kln2
