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
int readFirmwareRegister(DriveLink &link);
bool readFirmwareRegisterAt(DriveLink &link, int address, quint16 &value, const bool *cancel = nullptr);
int readDriveModel(DriveLink &link, int address, const bool *cancel);
QString formatFirmwareVersion(int firmware);
// Identifies the drive at deviceAddress. A failure is said only for a device that is no KLN2;
// when a read failed, `failure` (when given) receives the link's words for it, for a caller that
// reports it.
void scanDrive(DriveLink &link, int &firmware, int &frameRating, QString *failure = nullptr);
int probeNode(DriveLink &link, int address, const bool *cancel);

// --- Values by dependency index (reads give the value as fixed point)
bool readSpecialParameter(DriveLink &link, int address, const bool *cancel,
                          ModbusOptions options, FixedPoint &value, int index);
bool readSpecialSignal(DriveLink &link, const bool *cancel, ModbusOptions options, FixedPoint &value,
                       int index);
bool readSpecialSignalAt(DriveLink &link, int address, const bool *cancel, ModbusOptions options,
                         FixedPoint &value, int index);
bool readSpecialTableParameter(DriveLink &link, int address, const bool *cancel, ModbusOptions options,
                               FixedPoint &value, int index);
bool writeSpecialParameter(DriveLink &link, int address, const bool *cancel,
                           ModbusOptions options, FixedPoint value, int index);
bool writeSpecialSignal(DriveLink &link, int address, const bool *cancel, ModbusOptions options,
                        FixedPoint value, int index);
bool writeSpecialTableParameter(DriveLink &link, int address, const bool *cancel, ModbusOptions options,
                                FixedPoint value, int index);

// --- Drive commands
// errorWasIgnored: the write failed and the user (or the ignore option) chose to go on.
bool writeFactoryAccessCode(DriveLink &link, bool *errorWasIgnored = nullptr);
// Writes `values` from firstRegister on with one request right after the factory access code,
// the only way the drive takes parameter values: the code unlocks one write. Whenever the write
// must go out again (an attempt retried, the user's Retry, a starter switched off and on
// meanwhile) the code goes out again before it, as before a fresh write. The values go out only
// right after a code the drive took: when the code write fails nothing more is sent, and
// codeIgnored tells whether its error was ignored. The code goes with the write's options and
// cancel flag; `rs` brings them and takes the write's outcome.
bool writeAfterAccessCode(DriveLink &link, int address, quint16 firstRegister, std::span<const quint16> values,
                          ModbusRequest &rs, bool *codeIgnored = nullptr);
void initializeDrive(DriveLink &link, quint8 command);
bool setDriveClock(DriveLink &link, int year, int month, int day, int hour, int minute, int second);
bool isMotorRunning(DriveLink &link, bool &running);
bool commitToNonVolatileMemory();

// --- Channel scaling
void resetChannelScaling(int slot);
void resetCurrentChannelScaling();
bool readChannelScaling(DriveLink &link, int address, int slot, bool copyToAll, const bool *cancel);

// --- Status and scattered reads
void addArrayToRegister(QList<RegisterMapEntry> &map, int &count, quint16 registerIndex, quint16 arrayIndex,
                        int arrayHigh);
bool readScatteredRegisters(DriveLink &link, int address, const QList<RegisterMapEntry> &map, int count, const bool *cancel,
                            std::span<quint16> values);
bool readSignalBlock(DriveLink &link, int address, int block, const bool *cancel);
bool readStatusBlocks(DriveLink &link, int address, int blockMask, const bool *cancel);
bool readSignalDependencies(DriveLink &link, int address, const bool *cancel);

// Registers in one chain (a record and its continuation records): at most this many.
inline constexpr int kMaxChainRegisters = 18;
// Registers one scattered read may span.
inline constexpr int kMaxScatteredSpan = 125;

}  // namespace kln2
