#include "comm/parametertransfer.h"

#include "comm/commhost.h"
#include "comm/commstate.h"
#include "comm/drivelink.h"
#include "comm/driveservices.h"
#include "comm/transferprogress.h"
#include "drivemodel/drivemodels.h"
#include "drivemodel/parameterpredicates.h"
#include "drivemodel/parametervalues.h"
#include "drivemodel/programstate.h"
#include "foundation/delay.h"
#include "foundation/fixedpoint.h"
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

SettleWait &settleWait() {
    static SettleWait wait;
    return wait;
}

void settle() {
    if (settleWait())
        settleWait()(kSettleMs);
    else
        delayMs(kSettleMs);
}

quint8 node() { return quint8(programState().deviceAddress); }

// What one transfer did, for its outcome: the requests that went out and the parameters whose
// register failed alone after an ignored error.
struct TransferRecord {
    int attempted = 0;
    int written = 0;  // blocks written (or gone through with errors ignored)
    QList<quint16> skipped;
    QList<int> confirmed;  // the parameters the drive confirmed, so holds now
};

// "F005 Title, F006 Title and 12 more".
QString parameterNames(const QList<quint16> &parameters) {
    QStringList names;
    for (qsizetype i = 0; i < parameters.size() && i < kNamedInOutcome; ++i) {
        const ParameterRecord *rec = parameterRecord(parameters[i]);
        names << (rec ? (rec->parameterId + QLatin1Char(' ') + rec->title).trimmed() : QString::number(parameters[i]));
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

bool validRange(int first, int last) {
    const int count = programState().prmCount;
    return first >= 1 && first <= last && last <= count && parameterRecord(first) && parameterRecord(last);
}

bool inGroups(const ParameterRecord &rec, const GroupSet &groups, const GroupSet &subGroups) {
    return groups.contains(rec.menu) && subGroups.contains(rec.menuSub);
}

// The progress window of a transfer: shown with its text and bar, hidden on every way out.
void beginProgress(const QString &info, int maximum) {
    if (TransferProgress *progress = transferProgress()) {
        progress->setBar(0);
        progress->setStatusMinMax(maximum);
        progress->setInfo(info);
    }
    showStatusWindow();
}

void advanceProgress(int position) {
    if (TransferProgress *progress = transferProgress())
        progress->setBar(position);
}

// The link went away during a write or read: the window goes first, so that the message stands
// alone on the screen.
void reportLinkLost(bool show) {
    hideStatusWindow();
    QCoreApplication::processEvents();
    if (show)
        showMessage(PromptKind::Information, kLinkLost);
}

// The register words of every listed slot, worked out in one pass before the first request: a
// pass between two requests would meet the tables cold after every wait.
std::vector<quint16> registerWords(const QList<quint16> &list, int column) {
    std::vector<quint16> words;
    words.reserve(size_t(list.size()));
    for (const quint16 slot : list)
        words.push_back(parameterToRegister(slot, column));
    return words;
}

quint16 firstRegisterOf(const QList<quint16> &list, const TransferRun &run) {
    return parameterRecord(list[run.first])->prmaddr;
}

// A block whose error the user ignored (its own or its code's) is written one register at a
// time. The drive takes one write per access code, so each register goes out right after a code
// of its own that the drive took, and a register sent again (its answer lost) gets it again. A
// register whose code or write fails alone is not asked about again: it is noted, and a register
// whose code failed is not sent at all, as the drive would refuse it.
bool writeRegistersAlone(DriveLink &link, int address, quint16 firstRegister, std::span<const quint16> values,
                         QList<int> *unconfirmed) {
    auto &comm = commStateData();
    for (size_t i = 0; i < values.size(); ++i) {
        if (comm.transferAborted || !programState().commOnline)
            return false;
        ModbusRequest rs;
        rs.clear();
        rs.cancel = &comm.transferAborted;
        rs.options = zmoAutoIgnoreError;
        if (!writeAfterAccessCode(link, address, quint16(firstRegister + i), values.subspan(i, 1), rs) && unconfirmed)
            unconfirmed->append(int(i));
    }
    return !comm.transferAborted && programState().commOnline;
}

// The record keeps the program's value: what the drive sent for it is not taken.
void keepProgramValue(int slot) { copyColumnValueRaw(slot, programState().selectedControlMode, kTransferColumn, false); }

void keepProgramValues(const QList<quint16> &list, const TransferRun &run) {
    for (int i = run.first; i < run.first + run.count; ++i)
        keepProgramValue(list[i]);
}

// Why a received value cannot be taken; empty when it can.
QString rejectionOf(int slot, int column) {
    const ParameterRecord *rec = parameterRecord(slot);
    const FixedPoint v = columnValue(slot, kTransferColumn, false);
    if (isEditParameter(slot)) {
        if (programState().checkLimitsOnRead && !isValueInRange(slot, column, v))
            return QStringLiteral("Parameter setting out of range");
        return QString();
    }
    if (isListParameter(slot)) {
        const int position = findListItem(rec->valueStr, v);
        if (position < 0)
            return QStringLiteral("Unknown parameter setting (%1)").arg(v / kFixedOne);
        if (!rec->valueStr.enableA[size_t(position + 1)][size_t(settingColumnOf(column))])
            return QStringLiteral("Parameter setting disabled");
    }
    return QString();
}

// Stores the words of one run into column 7 and checks each value. Registers that the drive
// did not answer (failed) keep the program's value without a message.
void validateReceivedValues(const QList<quint16> &list, const TransferRun &run, std::span<const quint16> words,
                            const QList<bool> &failed, int column, int messageLevel, bool keepRejectedValues) {
    for (int k = 0; k < run.count; ++k) {
        const int slot = list[run.first + k];
        if (k < failed.size() && failed[k]) {
            keepProgramValue(slot);
            continue;
        }
        registerToParameter(slot, kTransferColumn, words[size_t(k)]);
        const QString rejection = rejectionOf(slot, column);
        if (rejection.isEmpty())
            continue;
        if (!keepRejectedValues)
            keepProgramValue(slot);
        if (messageLevel >= 2)
            showMessage(PromptKind::Warning, QStringLiteral("%1 for %2\rParameter skipped.")
                                                 .arg(rejection, parameterRecord(slot)->title));
    }
}

// Writes the listed slots in runs of consecutive registers under the progress window, then has
// the drive keep them; `record` counts the blocks that went out and notes the parameters the
// drive did not confirm. Nothing more goes out once the user aborted, not even the next access code.
bool writeListedSlots(DriveLink &link, const QList<quint16> &list, int column, TransferRecord &record) {
    beginProgress(kTransmitInfo, int(list.size()));
    const std::vector<quint16> words = registerWords(list, column);
    for (const TransferRun &run : cutIntoRuns(list)) {
        if (commStateData().transferAborted) {
            hideStatusWindow();
            return false;
        }
        QList<int> unconfirmed;
        ++record.attempted;
        const bool ok = writeRegisterBlock(link, programState().deviceAddress, firstRegisterOf(list, run),
                                           std::span<const quint16>(words).subspan(size_t(run.first), size_t(run.count)),
                                           &unconfirmed);
        if (!programState().commOnline) {
            reportLinkLost(true);
            return false;
        }
        if (!ok) {
            hideStatusWindow();
            return false;
        }
        for (const int offset : unconfirmed)
            record.skipped.append(list[run.first + offset]);
        for (int offset = 0; offset < run.count; ++offset)
            if (!unconfirmed.contains(offset))
                record.confirmed.append(list[run.first + offset]);
        ++record.written;
        advanceProgress(run.first + run.count);
    }
    commitToNonVolatileMemory();
    settle();
    hideStatusWindow();
    return true;
}

// The motor's state before a write; a link lost on the way is said as a lost link.
bool readMotorState(DriveLink &link, bool &running) {
    if (isMotorRunning(link, running))
        return true;
    if (!programState().commOnline)
        reportLinkLost(true);
    return false;
}

// Writes the editable parameters First..Last into `record`.
bool transmitRange(DriveLink &link, const GroupSet &groups, const GroupSet &subGroups, int first, int last, int column,
                   bool excludeKvaTotal, bool excludeKvaVoltage, bool noQuestion, TransferRecord &record) {
    if (!validRange(first, last))
        return false;
    const ProgramState &state = programState();
    auto &comm = commStateData();
    if (state.confirmParameterChange && !noQuestion
        && ask(PromptKind::Warning, QStringLiteral("Change KLN2 parameter values?"), pbYes | pbCancel) != pbYes)
        return false;
    bool running = false;
    if (!readMotorState(link, running))
        return false;

    QList<quint16> &list = comm.parameterList;
    list.clear();
    for (int slot = first; slot <= last; ++slot) {
        const ParameterRecord *rec = parameterRecord(slot);
        if (!rec || !isParameterEditable(slot, column, 1) || !inGroups(*rec, groups, subGroups))
            continue;
        if ((running && !rec->running) || (excludeKvaTotal && rec->kvaTotal)
            || (excludeKvaVoltage && rec->kvaVoltage))
            continue;
        list.append(quint16(slot));
    }

    if (list.isEmpty()) {
        if (comm.showTransferMessages) {
            beep();
            showMessage(PromptKind::Warning, running ? kNoRunningPage : kNoActivePage);
        }
        return true;
    }

    return writeListedSlots(link, list, column, record);
}

// Puts showTransferMessages back on every way out of a whole-set transfer.
class TransferMessagesOff {
public:
    TransferMessagesOff() { commStateData().showTransferMessages = false; }
    ~TransferMessagesOff() { commStateData().showTransferMessages = true; }
    TransferMessagesOff(const TransferMessagesOff &) = delete;
    TransferMessagesOff &operator=(const TransferMessagesOff &) = delete;
};

}  // namespace

const QString kWriteIncompleteText = QStringLiteral(
    "The write was not completed: the KLN2 may hold part of the new settings. Write again or read the settings back.");
const QString kReadIncompleteText =
    QStringLiteral("The read was not completed: the settings read from the KLN2 are incomplete and were not used.");

void setSettleWait(SettleWait wait) { settleWait() = std::move(wait); }

const GroupSet &allGroups() {
    static const GroupSet all = [] {
        GroupSet set;
        for (char c = 'A'; c <= 'Z'; ++c)
            set.insert(QLatin1Char(c));
        for (char c = '0'; c <= '9'; ++c)
            set.insert(QLatin1Char(c));
        return set;
    }();
    return all;
}

QList<TransferRun> cutIntoRuns(const QList<quint16> &list) {
    QList<TransferRun> runs;
    int first = 0;
    while (first < list.size()) {
        const quint32 start = parameterRecord(list[first])->prmaddr;
        int count = 1;
        while (count < kMaxTransferBlock && first + count < list.size()
               && parameterRecord(list[first + count])->prmaddr == start + quint32(count))
            ++count;
        runs.append({first, count});
        first += count;
    }
    return runs;
}

bool writeRegisterBlock(DriveLink &link, int address, quint16 firstRegister, std::span<const quint16> values,
                        QList<int> *unconfirmed) {
    auto &comm = commStateData();
    ModbusRequest rs;
    rs.clear();
    rs.cancel = &comm.transferAborted;
    rs.options = zmoAllowIgnoreError;
    bool codeIgnored = false;
    if (writeAfterAccessCode(link, address, firstRegister, values, rs, &codeIgnored))
        return true;
    // Ignore goes on the same way whichever of the two failed: the block sent alone after a code
    // that failed would be refused by a starter that did not take that code (one just switched on
    // again, say). The gateway's own walk knows nothing of the access code.
    const bool ignored = codeIgnored || (rs.errorWasIgnored && !rs.cancelled);
    if (!ignored || comm.transferAborted || !programState().commOnline)
        return false;
    return writeRegistersAlone(link, address, firstRegister, values, unconfirmed);
}

bool transmitParameterRange(DriveLink &link, const GroupSet &groups, const GroupSet &subGroups, int first, int last, int column,
                            bool excludeKvaTotal, bool excludeKvaVoltage, bool noQuestion) {
    TransferRecord record;
    const bool ok = transmitRange(link, groups, subGroups, first, last, column, excludeKvaTotal, excludeKvaVoltage,
                                  noQuestion, record);
    reportWriteOutcome(ok, record);
    return ok;
}

bool transmitAllParameters(DriveLink &link, int column, int transferType) {
    auto &comm = commStateData();
    const TransferMessagesOff quiet;
    comm.transferAborted = false;

    bool running = false;
    if (!readMotorState(link, running))
        return false;
    if (running
        && ask(PromptKind::Confirmation, QStringLiteral("Motor is running, proceed transmitting only enabled parameters?"),
               pbYes | pbNo) != pbYes)
        return false;

    const bool excludeKvaTotal = transferType == kTransferWithoutKvaTotal;
    const bool excludeKvaVoltage = transferType == kTransferWithoutKvaVoltage;
    const GroupSet &all = allGroups();

    // These quantities define the ranges, units and scaling of others, so they go first.
    const DependencyIndex firstOnes[] = {deiCtValue, deiFrameRating, deiNumberOfTurnsThroughCt, deiServiceFactor,
                                          deiTemperatureUnits};
    bool ok = true;
    bool asked = false;
    TransferRecord record;
    for (const DependencyIndex index : firstOnes) {
        const int slot = dependencySlotOf(index);
        if (!parameterRecord(slot))
            continue;
        // The confirmation goes with the first step that runs.
        ok = transmitRange(link, all, all, slot, slot, column, excludeKvaTotal, excludeKvaVoltage, asked, record);
        asked = true;
        if (!ok)
            break;
    }
    if (ok)
        ok = transmitRange(link, all, all, 1, programState().prmCount, column, excludeKvaTotal, excludeKvaVoltage, asked, record);
    hideStatusWindow();

    if (ok && running && record.written == 0) {
        beep();
        showMessage(PromptKind::Warning, kNoRunningPage);
        return false;
    }
    reportWriteOutcome(ok, record);
    return ok;
}

namespace {

bool receiveRange(DriveLink &link, const GroupSet &groups, const GroupSet &subGroups, int first, int last,
                  int column, int messageLevel, bool keepRejectedValues, TransferRecord &record) {
    if (!validRange(first, last))
        return false;
    auto &comm = commStateData();
    QList<quint16> &list = comm.parameterList;
    list.clear();
    for (int slot = first; slot <= last; ++slot) {
        const ParameterRecord *rec = parameterRecord(slot);
        if (rec && isParameterAvailable(slot, column, 0) && inGroups(*rec, groups, subGroups))
            list.append(quint16(slot));
    }
    if (list.isEmpty()) {
        if (messageLevel >= 2)
            showMessage(PromptKind::Warning, kNoActivePage);
        return true;
    }

    const bool showProgress = messageLevel > 0;
    const auto hide = [&] {
        if (showProgress)
            hideStatusWindow();
    };
    if (showProgress)
        beginProgress(kReceiveInfo, int(list.size()));

    for (const TransferRun &run : cutIntoRuns(list)) {
        if (comm.transferAborted) {
            hide();
            return false;
        }
        std::vector<quint16> words(size_t(run.count), 0);
        QList<bool> failed;
        bool ignored = false;
        ++record.attempted;
        const bool ok = link.readHoldingRegisters(node(), firstRegisterOf(list, run), words,
                                                  zmoAllowIgnoreError, &comm.transferAborted, &ignored,
                                                  &failed);
        // A link closed while the error dialog was up leaves the walk with nothing but failed
        // registers; that is a lost link too, whatever the walk says.
        if (!programState().commOnline) {
            keepProgramValues(list, run);
            reportLinkLost(messageLevel >= 2);
            comm.transferAborted = true;
            continue;
        }
        if (ok) {
            for (qsizetype k = 0; k < failed.size(); ++k)
                if (failed[k])
                    record.skipped.append(list[run.first + int(k)]);
            validateReceivedValues(list, run, words, failed, column, messageLevel, keepRejectedValues);
            if (showProgress)
                advanceProgress(run.first + run.count);
            continue;
        }
        // Nothing of this run arrived: column 7 must not offer stale values for copying.
        keepProgramValues(list, run);
        for (int k = run.first; k < run.first + run.count; ++k)
            record.skipped.append(list[k]);
        if (!ignored) {
            hide();
            comm.transferAborted = true;
            return false;
        }
    }
    // An abort or a lost link after the last request still means the set is not complete.
    if (comm.transferAborted) {
        hide();
        return false;
    }
    settle();
    hide();
    return true;
}

}  // namespace

bool receiveParameterRange(DriveLink &link, const GroupSet &groups, const GroupSet &subGroups, int first,
                           int last, int column, int messageLevel, bool keepRejectedValues) {
    TransferRecord record;
    return receiveRange(link, groups, subGroups, first, last, column, messageLevel, keepRejectedValues, record);
}

bool receiveAllParameters(DriveLink &link, int column, bool keepRejectedValues) {
    auto &comm = commStateData();
    bool ok = false;
    TransferRecord record;
    {
        const TransferMessagesOff quiet;
        comm.transferAborted = false;
        ok = receiveRange(link, allGroups(), allGroups(), 1, programState().prmCount, column, 2, keepRejectedValues, record);
    }
    hideStatusWindow();
    reportReadOutcome(ok, record);
    return ok;
}

void copyDriveSettingsToProgram() {
    const ProgramState &state = programState();
    const int column = state.selectedControlMode;
    for (int slot = 1; slot <= state.prmCount; ++slot)
        if (isParameterAvailable(slot, column, 0))
            copyColumnValueRaw(slot, kTransferColumn, column, true);
    updateMotorFlaLimits();
}

bool transmitSingleParameter(DriveLink &link, int firstSlot, int column, QList<int> *confirmed) {
    const ProgramState &state = programState();
    auto &comm = commStateData();
    if (!parameterRecord(firstSlot))
        return false;
    if (state.confirmParameterChange
        && ask(PromptKind::Warning, QStringLiteral("Change KLN2 parameter value?"), pbYes | pbCancel) != pbYes)
        return false;
    bool running = false;
    if (!readMotorState(link, running))
        return false;

    QList<quint16> &list = comm.parameterList;
    list.clear();
    int slot = firstSlot;
    do {
        const ParameterRecord *rec = parameterRecord(slot);
        const bool modelDependent = rec->kvaTotal || rec->kvaVoltage;
        if (isParameterEditable(slot, column, 1) && (!running || rec->running)
            && !(comm.modelIndependentOnly && modelDependent))
            list.append(quint16(slot));
    } while (!stepParameterChain(slot, true));

    if (list.isEmpty()) {
        if (comm.showTransferMessages) {
            beep();
            showMessage(PromptKind::Warning, running ? QStringLiteral("This parameter cannot be changed during running.")
                                                     : QStringLiteral("This parameter is currently not active."));
        }
        return true;
    }

    // A chain with a record left out goes as separate requests, each at its own address.
    TransferRecord record;
    const bool ok = writeListedSlots(link, list, column, record);
    if (confirmed)
        *confirmed = record.confirmed;
    reportWriteOutcome(ok, record);
    return ok;
}

bool checkDriveBeforeTransmit(DriveLink &link, int mode) {
    const ProgramState &state = programState();
    auto &comm = commStateData();
    comm.modelIndependentOnly = false;
    if (!state.commOnline) {
        link.prepareToShow();
        link.openCommunications();
    }
    CommHost &host = commHost();
    if (!host.scandriveprocedure(mode))
        return false;

    if (!state.standardSoftwareOption) {
        const int driveFirmware = host.scanFirmware();
        const int selectedFirmware = state.selectedFlashNumber;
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

    if (state.selectedFrameRating != 0 && host.scanFrameRating() != state.selectedFrameRating) {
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
        comm.modelIndependentOnly = true;
    }
    return true;
}

}  // namespace kln2
