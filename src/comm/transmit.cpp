#include "comm/transmit.h"

#include "comm/commhost.h"
#include "comm/commstate.h"
#include "comm/driveservices.h"
#include "comm/factoryaccesscode.h"
#include "comm/drivelink.h"
#include "comm/transferprogress.h"
#include "drivemodel/drivemodels.h"
#include "drivemodel/programstate.h"
#include "drivemodel/prmpredicates.h"
#include "drivemodel/prmvalues.h"
#include "foundation/zanshared.h"
#include "platform/promptservice.h"

#include <QCoreApplication>
#include <QString>

#include <vector>

namespace kln2 {

namespace {

const QString kTransmitInfo = QStringLiteral("Transferring data to the KLN2");
const QString kReceiveInfo = QStringLiteral("Receiving data from the KLN2");
const QString kLinkLost = QStringLiteral("Communication has been lost.");
const QString kNoActivePage = QStringLiteral("This page contains no active parameters.");
const QString kNoRunningPage =
    QStringLiteral("This group/page contains no active parameters that can be changed during running.");

// How many parameters an outcome names before it only counts the rest.
constexpr int kNamedInOutcome = 8;

// After the last block the drive gets a moment before anything else is asked of it.
constexpr quint32 kSettleMs = 250;

TSettleWait &settleWait() {
    static TSettleWait wait;
    return wait;
}

void settle() {
    if (settleWait())
        settleWait()(kSettleMs);
    else
        DelayMs(kSettleMs);
}

quint8 node() { return quint8(State().DeviceAddress); }

// What one transfer did, for its outcome: the requests that went out and the parameters whose
// register failed alone after an ignored error.
struct TransferRecord {
    int attempted = 0;
    int written = 0;  // blocks written (or gone through with errors ignored)
    QList<quint16> skipped;
};

// "F005 Title, F006 Title and 12 more".
QString parameterNames(const QList<quint16> &parameters) {
    QStringList names;
    for (qsizetype i = 0; i < parameters.size() && i < kNamedInOutcome; ++i) {
        const PRM_REC *rec = ParameterRecord(parameters[i]);
        names << (rec ? (rec->PARAMETER_ID + QLatin1Char(' ') + rec->Title).trimmed() : QString::number(parameters[i]));
    }
    QString text = names.join(QStringLiteral(", "));
    if (parameters.size() > kNamedInOutcome)
        text += QStringLiteral(" and %1 more").arg(parameters.size() - kNamedInOutcome);
    return text;
}

void reportWriteOutcome(bool ok, const TransferRecord &record) {
    if (!ok && record.attempted > 0)
        showMessage(PromptKind::Warning, kWriteIncompleteText);
    else if (ok && !record.skipped.isEmpty())
        showMessage(PromptKind::Warning,
                    QStringLiteral("Errors were ignored during the write. The KLN2 did not confirm these parameters: "
                                   "%1. Read the settings back to check them.")
                        .arg(parameterNames(record.skipped)));
}

void reportReadOutcome(bool ok, const TransferRecord &record) {
    if (!ok && record.attempted > 0)
        showMessage(PromptKind::Warning, kReadIncompleteText);
    else if (ok && !record.skipped.isEmpty())
        showMessage(PromptKind::Warning,
                    QStringLiteral("Errors were ignored during the read. These parameters were not read and keep the "
                                   "program's values: %1.")
                        .arg(parameterNames(record.skipped)));
}

bool validRange(int First, int Last) {
    const int count = State().PrmCount;
    return First >= 1 && First <= Last && Last <= count && ParameterRecord(First) && ParameterRecord(Last);
}

bool inGroups(const PRM_REC &rec, const TGroupSet &GroupSet, const TGroupSet &SubGroupSet) {
    return GroupSet.contains(rec.Menu) && SubGroupSet.contains(rec.Menu_Sub);
}

// The progress window of a transfer: shown with its text and bar, hidden on every way out.
void beginProgress(const QString &info, int maximum) {
    if (TransferProgress *progress = transferProgress()) {
        progress->SetBar(0);
        progress->SetStatusMinMax(maximum);
        progress->SetInfo(info);
    }
    ShowStatusWindow();
}

void advanceProgress(int position) {
    if (TransferProgress *progress = transferProgress())
        progress->SetBar(position);
}

// The link went away during a write or read: the window goes first, so that the message stands
// alone on the screen.
void reportLinkLost(bool show) {
    HideStatusWindow();
    QCoreApplication::processEvents();
    if (show)
        showMessage(PromptKind::Information, kLinkLost);
}

std::vector<quint16> registerWords(const QList<quint16> &list, const TTransferRun &run, int Column) {
    std::vector<quint16> words;
    words.reserve(size_t(run.Count));
    for (int i = run.First; i < run.First + run.Count; ++i)
        words.push_back(ParameterToRegister(list[i], Column));
    return words;
}

quint16 firstRegisterOf(const QList<quint16> &list, const TTransferRun &run) {
    return ParameterRecord(list[run.First])->PRMADDR;
}

// A block whose error the user ignored is written again one register at a time. The drive takes
// one write per access code, so each register gets its own code; a register whose write fails
// alone is noted without asking again. The register goes out even when its code write seemed to
// fail: a starter whose answers are wrong may still have taken the code.
bool writeRegistersAlone(DriveLink &Link, quint16 FirstRegister, std::span<const quint16> Values,
                         QList<int> *Unconfirmed) {
    auto &comm = CommStateData();
    const int keySlot = DependencySlotOf(deiFactoryPassword);
    const PRM_REC *key = ParameterRecord(keySlot);
    if (!key)
        return false;
    const quint16 keyWord = FixedToRegister(FixedPoint(kFactoryAccessCode) * ParameterDivisor(keySlot));
    for (size_t i = 0; i < Values.size(); ++i) {
        if (comm.TransferAborted || !State().CommOnline)
            return false;
        const bool code = Link.WriteSingleRegister(node(), key->PRMADDR, keyWord, zmoAutoIgnoreError,
                                                   &comm.TransferAborted);
        if (comm.TransferAborted || !State().CommOnline)
            return false;
        const bool value = Link.WriteSingleRegister(node(), quint16(FirstRegister + i), Values[i], zmoAutoIgnoreError,
                                                    &comm.TransferAborted);
        if ((!code || !value) && Unconfirmed)
            Unconfirmed->append(int(i));
    }
    return !comm.TransferAborted && State().CommOnline;
}

// The record keeps the program's value: what the drive sent for it is not taken.
void keepProgramValue(int slot) { CopyColumnValueRaw(slot, State().SelectedControlMode, kTransferColumn, false); }

void keepProgramValues(const QList<quint16> &list, const TTransferRun &run) {
    for (int i = run.First; i < run.First + run.Count; ++i)
        keepProgramValue(list[i]);
}

// Why a received value cannot be taken; empty when it can.
QString rejectionOf(int slot, int Column) {
    const PRM_REC *rec = ParameterRecord(slot);
    const FixedPoint v = ColumnValue(slot, kTransferColumn, false);
    if (IsEditParameter(slot)) {
        if (State().CheckLimitsOnRead && !IsValueInRange(slot, Column, v))
            return QStringLiteral("Parameter setting out of range");
        return QString();
    }
    if (IsListParameter(slot)) {
        const int position = FindListItem(rec->ValueSTR, v);
        if (position < 0)
            return QStringLiteral("Unknown parameter setting (%1)").arg(v / kFixedOne);
        if (!rec->ValueSTR.ENABLE_A[size_t(position + 1)][size_t(SettingColumnOf(Column))])
            return QStringLiteral("Parameter setting disabled");
    }
    return QString();
}

// Stores the words of one run into column 7 and checks each value. Registers that the drive
// did not answer (failed) keep the program's value without a message.
void ValidateReceivedValues(const QList<quint16> &list, const TTransferRun &run, std::span<const quint16> words,
                            const QList<bool> &failed, int Column, int MessageLevel, bool KeepRejectedValues) {
    for (int k = 0; k < run.Count; ++k) {
        const int slot = list[run.First + k];
        if (k < failed.size() && failed[k]) {
            keepProgramValue(slot);
            continue;
        }
        RegisterToParameter(slot, kTransferColumn, words[size_t(k)]);
        const QString rejection = rejectionOf(slot, Column);
        if (rejection.isEmpty())
            continue;
        if (!KeepRejectedValues)
            keepProgramValue(slot);
        if (MessageLevel >= 2)
            showMessage(PromptKind::Warning, QStringLiteral("%1 for %2\rParameter skipped.")
                                                 .arg(rejection, ParameterRecord(slot)->Title));
    }
}

// Writes the listed slots in runs of consecutive registers under the progress window, then has
// the drive keep them; `record` counts the blocks that went out and notes the parameters the
// drive did not confirm. Nothing more goes out once the user aborted, not even the next access code.
bool writeListedSlots(DriveLink &Link, const QList<quint16> &list, int Column, TransferRecord &record) {
    beginProgress(kTransmitInfo, int(list.size()));
    for (const TTransferRun &run : CutIntoRuns(list)) {
        if (CommStateData().TransferAborted) {
            HideStatusWindow();
            return false;
        }
        const std::vector<quint16> words = registerWords(list, run, Column);
        QList<int> unconfirmed;
        ++record.attempted;
        const bool ok =
            WriteRegisterBlock(Link, State().DeviceAddress, firstRegisterOf(list, run), words, &unconfirmed);
        if (!State().CommOnline) {
            reportLinkLost(true);
            return false;
        }
        if (!ok) {
            HideStatusWindow();
            return false;
        }
        for (const int offset : unconfirmed)
            record.skipped.append(list[run.First + offset]);
        ++record.written;
        advanceProgress(run.First + run.Count);
    }
    CommitToNonVolatileMemory();
    settle();
    HideStatusWindow();
    return true;
}

// The motor's state before a write; a link lost on the way is said as a lost link.
bool readMotorState(DriveLink &Link, bool &running) {
    if (IsMotorRunning(Link, running))
        return true;
    if (!State().CommOnline)
        reportLinkLost(true);
    return false;
}

// Writes the editable parameters First..Last into `record`.
bool transmitRange(DriveLink &Link, const TGroupSet &GroupSet, const TGroupSet &SubGroupSet, int First, int Last, int Column,
                   bool ExcludeKvaTotal, bool ExcludeKvaVoltage, bool NoQuestion, TransferRecord &record) {
    if (!validRange(First, Last))
        return false;
    const ProgramState &state = State();
    auto &comm = CommStateData();
    if (state.ConfirmParameterChange && !NoQuestion
        && ask(PromptKind::Warning, QStringLiteral("Change KLN2 parameter values?"), pbYes | pbCancel) != pbYes)
        return false;
    bool running = false;
    if (!readMotorState(Link, running))
        return false;

    QList<quint16> &list = comm.ParameterList;
    list.clear();
    for (int slot = First; slot <= Last; ++slot) {
        const PRM_REC *rec = ParameterRecord(slot);
        if (!rec || !IsParameterEditable(slot, Column, 1) || !inGroups(*rec, GroupSet, SubGroupSet))
            continue;
        if ((running && !rec->RUNNING) || (ExcludeKvaTotal && rec->KVA_TOTAL)
            || (ExcludeKvaVoltage && rec->KVA_VOLTAGE))
            continue;
        list.append(quint16(slot));
    }

    if (list.isEmpty()) {
        if (comm.ShowTransferMessages) {
            beep();
            showMessage(PromptKind::Warning, running ? kNoRunningPage : kNoActivePage);
        }
        return true;
    }

    return writeListedSlots(Link, list, Column, record);
}

// Puts ShowTransferMessages back on every way out of a whole-set transfer.
class TransferMessagesOff {
public:
    TransferMessagesOff() { CommStateData().ShowTransferMessages = false; }
    ~TransferMessagesOff() { CommStateData().ShowTransferMessages = true; }
    TransferMessagesOff(const TransferMessagesOff &) = delete;
    TransferMessagesOff &operator=(const TransferMessagesOff &) = delete;
};

}  // namespace

const QString kWriteIncompleteText = QStringLiteral(
    "The write was not completed: the KLN2 may hold part of the new settings. Write again or read the settings back.");
const QString kReadIncompleteText =
    QStringLiteral("The read was not completed: the settings read from the KLN2 are incomplete and were not used.");

void SetSettleWait(TSettleWait wait) { settleWait() = std::move(wait); }

const TGroupSet &AllGroups() {
    static const TGroupSet all = [] {
        TGroupSet set;
        for (char c = 'A'; c <= 'Z'; ++c)
            set.insert(QLatin1Char(c));
        for (char c = '0'; c <= '9'; ++c)
            set.insert(QLatin1Char(c));
        return set;
    }();
    return all;
}

QList<TTransferRun> CutIntoRuns(const QList<quint16> &List) {
    QList<TTransferRun> runs;
    int first = 0;
    while (first < List.size()) {
        const quint32 start = ParameterRecord(List[first])->PRMADDR;
        int count = 1;
        while (count < kMaxTransferBlock && first + count < List.size()
               && ParameterRecord(List[first + count])->PRMADDR == start + quint32(count))
            ++count;
        runs.append({first, count});
        first += count;
    }
    return runs;
}

bool WriteRegisterBlock(DriveLink &Link, int Address, quint16 FirstRegister, std::span<const quint16> Values,
                        QList<int> *Unconfirmed) {
    // An ignored error of the code write goes on: the block's own answer tells whether the
    // starter took it, and Ignore there walks the registers.
    bool codeIgnored = false;
    if (!WriteFactoryAccessCode(Link, &codeIgnored) && !codeIgnored)
        return false;
    if (!State().CommOnline)
        return false;
    auto &comm = CommStateData();
    // The block goes straight to the master: when its error is ignored, the walk below (and not
    // the gateway's, which knows nothing of the access code) writes the registers one by one.
    TZanModbus_RequestSettings rs;
    rs.Clear();
    rs.Cancel = &comm.TransferAborted;
    rs.Options = zmoAllowIgnoreError;
    if (Link.Gateway().Master().WriteMultipleRegisters(quint8(Address), FirstRegister, Values, &rs))
        return true;
    if (!rs.ErrorWasIgnored || rs.Cancelled || !State().CommOnline)
        return false;
    return writeRegistersAlone(Link, FirstRegister, Values, Unconfirmed);
}

bool TransmitParameterRange(DriveLink &Link, const TGroupSet &GroupSet, const TGroupSet &SubGroupSet, int First, int Last, int Column,
                            bool ExcludeKvaTotal, bool ExcludeKvaVoltage, bool NoQuestion) {
    TransferRecord record;
    const bool ok = transmitRange(Link, GroupSet, SubGroupSet, First, Last, Column, ExcludeKvaTotal, ExcludeKvaVoltage,
                                  NoQuestion, record);
    reportWriteOutcome(ok, record);
    return ok;
}

bool TransmitAllParameters(DriveLink &Link, int Column, int TransferType) {
    auto &comm = CommStateData();
    const TransferMessagesOff quiet;
    comm.TransferAborted = false;

    bool running = false;
    if (!readMotorState(Link, running))
        return false;
    if (running
        && ask(PromptKind::Confirmation, QStringLiteral("Motor is running, proceed transmitting only enabled parameters?"),
               pbYes | pbNo) != pbYes)
        return false;

    const bool excludeKvaTotal = TransferType == kTransferWithoutKvaTotal;
    const bool excludeKvaVoltage = TransferType == kTransferWithoutKvaVoltage;
    const TGroupSet &all = AllGroups();

    // These quantities define the ranges, units and scaling of others, so they go first.
    const TDependencyIndex firstOnes[] = {deiCtValue, deiFrameRating, deiNumberOfTurnsThroughCt, deiServiceFactor,
                                          deiTemperatureUnits};
    bool ok = true;
    bool asked = false;
    TransferRecord record;
    for (const TDependencyIndex index : firstOnes) {
        const int slot = DependencySlotOf(index);
        if (!ParameterRecord(slot))
            continue;
        // The confirmation goes with the first step that runs.
        ok = transmitRange(Link, all, all, slot, slot, Column, excludeKvaTotal, excludeKvaVoltage, asked, record);
        asked = true;
        if (!ok)
            break;
    }
    if (ok)
        ok = transmitRange(Link, all, all, 1, State().PrmCount, Column, excludeKvaTotal, excludeKvaVoltage, asked, record);
    HideStatusWindow();

    if (ok && running && record.written == 0) {
        beep();
        showMessage(PromptKind::Warning, kNoRunningPage);
        return false;
    }
    reportWriteOutcome(ok, record);
    return ok;
}

namespace {

bool receiveRange(DriveLink &Link, const TGroupSet &GroupSet, const TGroupSet &SubGroupSet, int First, int Last,
                  int Column, int MessageLevel, bool KeepRejectedValues, TransferRecord &record) {
    if (!validRange(First, Last))
        return false;
    auto &comm = CommStateData();
    QList<quint16> &list = comm.ParameterList;
    list.clear();
    for (int slot = First; slot <= Last; ++slot) {
        const PRM_REC *rec = ParameterRecord(slot);
        if (rec && IsParameterAvailable(slot, Column, 0) && inGroups(*rec, GroupSet, SubGroupSet))
            list.append(quint16(slot));
    }
    if (list.isEmpty()) {
        if (MessageLevel >= 2)
            showMessage(PromptKind::Warning, kNoActivePage);
        return true;
    }

    const bool showProgress = MessageLevel > 0;
    const auto hide = [&] {
        if (showProgress)
            HideStatusWindow();
    };
    if (showProgress)
        beginProgress(kReceiveInfo, int(list.size()));

    for (const TTransferRun &run : CutIntoRuns(list)) {
        if (comm.TransferAborted) {
            hide();
            return false;
        }
        std::vector<quint16> words(size_t(run.Count), 0);
        QList<bool> failed;
        bool ignored = false;
        ++record.attempted;
        const bool ok = Link.ReadHoldingRegisters(node(), firstRegisterOf(list, run), words,
                                                  zmoAllowIgnoreError, &comm.TransferAborted, &ignored,
                                                  &failed);
        // A link closed while the error dialog was up leaves the walk with nothing but failed
        // registers; that is a lost link too, whatever the walk says.
        if (!State().CommOnline) {
            keepProgramValues(list, run);
            reportLinkLost(MessageLevel >= 2);
            comm.TransferAborted = true;
            continue;
        }
        if (ok) {
            for (qsizetype k = 0; k < failed.size(); ++k)
                if (failed[k])
                    record.skipped.append(list[run.First + int(k)]);
            ValidateReceivedValues(list, run, words, failed, Column, MessageLevel, KeepRejectedValues);
            if (showProgress)
                advanceProgress(run.First + run.Count);
            continue;
        }
        // Nothing of this run arrived: column 7 must not offer stale values for copying.
        keepProgramValues(list, run);
        for (int k = run.First; k < run.First + run.Count; ++k)
            record.skipped.append(list[k]);
        if (!ignored) {
            hide();
            comm.TransferAborted = true;
            return false;
        }
    }
    // An abort or a lost link after the last request still means the set is not complete.
    if (comm.TransferAborted) {
        hide();
        return false;
    }
    settle();
    hide();
    return true;
}

}  // namespace

bool ReceiveParameterRange(DriveLink &Link, const TGroupSet &GroupSet, const TGroupSet &SubGroupSet, int First,
                           int Last, int Column, int MessageLevel, bool KeepRejectedValues) {
    TransferRecord record;
    return receiveRange(Link, GroupSet, SubGroupSet, First, Last, Column, MessageLevel, KeepRejectedValues, record);
}

bool ReceiveAllParameters(DriveLink &Link, int Column, bool KeepRejectedValues) {
    auto &comm = CommStateData();
    bool ok = false;
    TransferRecord record;
    {
        const TransferMessagesOff quiet;
        comm.TransferAborted = false;
        ok = receiveRange(Link, AllGroups(), AllGroups(), 1, State().PrmCount, Column, 2, KeepRejectedValues, record);
    }
    HideStatusWindow();
    reportReadOutcome(ok, record);
    return ok;
}

void CopyDriveSettingsToProgram() {
    const ProgramState &state = State();
    const int column = state.SelectedControlMode;
    for (int slot = 1; slot <= state.PrmCount; ++slot)
        if (IsParameterAvailable(slot, column, 0))
            CopyColumnValueRaw(slot, kTransferColumn, column, true);
    UpdateMotorFlaLimits();
}

bool TransmitSingleParameter(DriveLink &Link, int Slot, int Column) {
    const ProgramState &state = State();
    auto &comm = CommStateData();
    if (!ParameterRecord(Slot))
        return false;
    if (state.ConfirmParameterChange
        && ask(PromptKind::Warning, QStringLiteral("Change KLN2 parameter value?"), pbYes | pbCancel) != pbYes)
        return false;
    bool running = false;
    if (!readMotorState(Link, running))
        return false;

    QList<quint16> &list = comm.ParameterList;
    list.clear();
    int slot = Slot;
    do {
        const PRM_REC *rec = ParameterRecord(slot);
        const bool modelDependent = rec->KVA_TOTAL || rec->KVA_VOLTAGE;
        if (IsParameterEditable(slot, Column, 1) && (!running || rec->RUNNING)
            && !(comm.ModelIndependentOnly && modelDependent))
            list.append(quint16(slot));
    } while (!StepParameterChain(slot, true));

    if (list.isEmpty()) {
        if (comm.ShowTransferMessages) {
            beep();
            showMessage(PromptKind::Warning, running ? QStringLiteral("This parameter cannot be changed during running.")
                                                     : QStringLiteral("This parameter is currently not active."));
        }
        return true;
    }

    // A chain with a record left out goes as separate requests, each at its own address.
    TransferRecord record;
    const bool ok = writeListedSlots(Link, list, Column, record);
    reportWriteOutcome(ok, record);
    return ok;
}

bool CheckDriveBeforeTransmit(DriveLink &Link, int Mode) {
    const ProgramState &state = State();
    auto &comm = CommStateData();
    comm.ModelIndependentOnly = false;
    if (!state.CommOnline) {
        Link.FormShow();
        Link.open_communications();
    }
    CommHost &host = commHost();
    if (!host.scandriveprocedure(Mode))
        return false;

    if (!state.StandardSoftwareOption) {
        const int driveFirmware = host.ScanFirmware();
        const int selectedFirmware = state.SelectedFlashNumber;
        if (driveFirmware != selectedFirmware) {
            if (driveFirmware < 0 || driveFirmware >= 500 || selectedFirmware >= driveFirmware) {
                showMessage(PromptKind::Warning,
                            QStringLiteral("Firmware Version does not match Firmware Version selected in Program. Use "
                                           "KLN2 setup to change Firmware Version."));
                return false;
            }
            if (ask(PromptKind::Confirmation,
                    QStringLiteral("Firmware Version does not match Firmware Version selected in program. Proceed "
                                   "anyway?"),
                    pbYes | pbNo) != pbYes)
                return false;
        }
    }

    if (state.SelectedFrameRating != 0 && host.ScanFrameRating() != state.SelectedFrameRating) {
        if (ask(PromptKind::Confirmation,
                QStringLiteral("The KLN2 model connected does not match the model selected in program.\rTransmit "
                               "non-KVA dependent parameters only?"),
                pbYes | pbAbort) != pbYes)
            return false;
        if (ask(PromptKind::Warning,
                QStringLiteral("Please take into account that certain parameters (e.g. motor related parameters are "
                               "KLN2 dependent.\rOnce the KLN2 has been programmed, download and save the parameters "
                               "to a file.\r\rContinue?"),
                pbYes | pbAbort) != pbYes)
            return false;
        comm.ModelIndependentOnly = true;
    }
    return true;
}

}  // namespace kln2
