#pragma once

// The transfer of parameter values, over the link it is given, between the program's parameter
// table and the drive at deviceAddress: writing a range, the whole set or one parameter, and
// reading a range or the whole set back with validation. Lists of parameters go out in runs of consecutive registers
// (at most 18 a request), each write preceded by the factory access code; the progress window
// (see TransferProgress) shows while a transfer runs and its Abort ends the transfer at the next block.
//
// Writes send the values of the given setting column; reads store into value column 7 (the
// transfer column), which the caller then copies (copyDriveSettingsToProgram) or compares.
// Every routine returns True only when what it was asked to do really happened.
//
// A transfer ends with an outcome the user can act on: a write that was aborted or failed once
// something had gone out warns that the starter may hold part of the new settings; a whole-set
// read that did not complete says its values were not used; and when errors were ignored, the
// parameters that the starter did not confirm (write) or did not send (read) are named.

#include <QChar>
#include <QList>
#include <QString>
#include <QSet>
#include <QtGlobal>

#include <functional>
#include <span>

namespace kln2 {

class DriveLink;

// A set of group letters (`Menu`) or sub-group characters (`Menu_Sub`).
using GroupSet = QSet<QChar>;
// Every group and sub-group character a definition uses; the whole-set transfers pass it.
const GroupSet &allGroups();

// Transfer types of a whole-set write.
inline constexpr int kTransferAll = 0;
inline constexpr int kTransferWithoutKvaTotal = 4;
inline constexpr int kTransferWithoutKvaVoltage = 5;

// Registers one request carries at most.
inline constexpr int kMaxTransferBlock = 18;

// One request of a transfer: entries First .. First + Count - 1 of a parameter list.
struct TransferRun {
    int first = 0;
    int count = 0;
};

// Cuts a list of parameter slots into runs: a run grows while the next entry's register follows
// the run's last one and it holds fewer than kMaxTransferBlock entries. Every entry lands in
// exactly one run, in list order.
QList<TransferRun> cutIntoRuns(const QList<quint16> &list);

bool transmitAllParameters(DriveLink &link, int column, int transferType);
// With keepRejectedValues a value that fails validation stays in column 7 as received (the
// warning still shows), so that a comparison shows the difference; otherwise column 7 takes the
// program's value and copying keeps it.
bool receiveAllParameters(DriveLink &link, int column, bool keepRejectedValues = false);
void copyDriveSettingsToProgram();

bool transmitParameterRange(DriveLink &link, const GroupSet &groups, const GroupSet &subGroups, int first,
                            int last, int column, bool excludeKvaTotal, bool excludeKvaVoltage, bool noQuestion);
// messageLevel 0: silent; above 0: with the progress window; 2 and more: with the dialogs.
bool receiveParameterRange(DriveLink &link, const GroupSet &groups, const GroupSet &subGroups, int first,
                           int last, int column, int messageLevel, bool keepRejectedValues = false);
// `confirmed`, when given, receives the parameters whose write the drive confirmed (also those of
// the blocks that went out before a failure).
bool transmitSingleParameter(DriveLink &link, int slot, int column, QList<int> *confirmed = nullptr);
// Before a single write: online, drive identified, firmware and model checked with the user.
// When the model differs and the user chose to go on, the following single writes leave out the
// model-dependent parameters (modelIndependentOnly).
bool checkDriveBeforeTransmit(DriveLink &link, int mode);

// How a transfer waits the pause that the drive gets after its last block (DelayMs by default).
// The benchmark installs one that counts the pause apart from the requests; nullptr restores
// the default.
using SettleWait = std::function<void(quint32 ms)>;
void setSettleWait(SettleWait wait);

// The factory access code, then the values from firstRegister on with the transfer's options;
// the values go out only when the drive took the code right before them. True when the write
// succeeded or its error, or its code's, was ignored: then each register was written alone, each
// right after a code of its own. Unconfirmed receives the offsets (from firstRegister) of the
// registers whose code or write alone failed.
bool writeRegisterBlock(DriveLink &link, int address, quint16 firstRegister, std::span<const quint16> values,
                        QList<int> *unconfirmed = nullptr);

// The texts of the transfers' outcomes.
extern const QString kWriteIncompleteText;
extern const QString kReadIncompleteText;

}  // namespace kln2
