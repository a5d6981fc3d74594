#pragma once

// The program-wide state of the foundations and drive data model: the parameter and signal
// tables, the firmware and model lists, the selection, the link and start-up flags, the
// project information and the option globals. There is exactly one instance, reached through
// State(); InitProgramState() puts every field back to its start value (tests call it to
// begin from a clean program). Fields carry the names the rest of the program knows them by.
//
// Tables are 1-based like the slots that address them: index 0 of PrmTable, SignalTable,
// InverterTable, DependencySlots, NetworkNodes and SignalGroups is never used. A slot is
// valid when it lies in 1..count and holds a record.

#include "drivemodel/flashrec.h"
#include "drivemodel/inforec.h"
#include "drivemodel/inverterrec.h"
#include "drivemodel/modeltypes.h"
#include "drivemodel/prmrec.h"
#include "drivemodel/statrec.h"

#include <QAtomicInt>
#include <QChar>
#include <QLocale>
#include <QString>

#include <array>
#include <memory>

namespace kln2 {

inline constexpr int kMaxParameters = 110;
inline constexpr int kMaxSignals = 26;
inline constexpr int kMaxFlashVersions = 19;  // FlashTable indices 0..18
inline constexpr int kMaxDriveModels = 21;    // InverterTable indices 1..21
inline constexpr int kSpecialRegisterCount = 9;
inline constexpr int kScalingChannels = 6;
inline constexpr int kInfoLineCount = 20;
inline constexpr int kMaxNetworkNodes = 254;

// PrmTable and SignalTable share one type so that the accessors can take either.
using TPrmTable = std::array<std::unique_ptr<PRM_REC>, kMaxParameters + 1>;

// SpecialRegisters entries.
enum TSpecialRegister : quint8 {
    srRevision = 0,
    srLatestFault = 1,
    srRevision2 = 2,
    srMonth = 3,
    srDay = 4,
    srYear = 5,
    srHour = 6,
    srMinute = 7,
    srSecond = 8,
};

// First and last signal slot of a block that the polling loops read together.
struct TSignalGroup {
    qint32 First = 0;
    qint32 Last = 0;
};

// The scaling values read for each polling channel; Values[q - Max_AIn1][c - 1].
struct TScalingCache {
    quint8 Selector = 1;
    std::array<std::array<FixedPoint, kScalingChannels>, kScalingQuantityCount> Values{};
};

// The system locale's number format and copies of its two separators.
struct TNumberFormat {
    QLocale Locale;
    QChar DecimalSeparator = QLatin1Char('.');
    QChar ThousandSeparator = QLatin1Char(',');
};

using TInfoLines = std::array<INFO_REC, kInfoLineCount>;

struct ProgramState {
    // --- Parameter model tables (builders: RebuildParameterTables, BuildFirmwareList, BuildModelList)
    TPrmTable PrmTable;
    qint32 PrmCount = 0;
    TPrmTable SignalTable;  // slots 1..kMaxSignals
    qint32 SignalCount = 0;
    std::array<FLASH_REC, kMaxFlashVersions> FlashTable;
    qint32 FlashCount = 0;
    qint32 HighestFlashIndex = 0;
    std::array<INVERTER_REC, kMaxDriveModels + 1> InverterTable;
    qint32 InverterCount = 0;
    std::array<qint32, kLastParameterDependency + 1> DependencySlots{};  // -1 = not defined
    std::array<quint16, kSpecialRegisterCount> SpecialRegisters{};
    std::array<TSignalGroup, 3> SignalGroups{};  // groups 1 and 2
    TScalingCache ScalingCache;
    FixedPoint MotorFlaMinimum = 0;
    FixedPoint MotorFlaMaximum = 0;

    // --- Selection
    quint8 SelectedControlMode = 0;
    qint32 SelectedFlashIndex = 0;
    quint16 SelectedFlashNumber = 0;
    qint32 SelectedInverterIndex = 0;  // 0-based list position
    qint32 SelectedFrameRating = 0;    // 0 = none

    // --- Builder state
    quint16 DefineIndex = 0;
    quint16 NextRegisterAddress = 0;
    qint32 GroupCount = 0;

    // --- Project
    std::array<bool, 2> ProjectModified{};  // set together
    TNumberFormat NumberFormat;
    std::array<TInfoLines, 2> ProjectInfoLines;
    QString CurrentProjectName;
    QString CurrentUserName;
    quint16 FileFlashNumber = 0;
    qint32 FileFrameRating = 0;
    qint32 FileControlMode = 0;
    qint32 InfoLineCount = 0;
    QString ProgramFolder;  // folder of the executable
    QString TempFolder;     // private per-user folder (mode 0700)
    std::array<QString, 2> CaseTitles;
    QString ProjectFileName;
    QString CommandLineFile;
    bool CommandLineFileValid = false;
    QString SearchText;  // last text of the parameter search

    // --- Program, link and polling state
    bool ProgramStarted = false;
    qint32 DeviceAddress = 1;
    bool OfflineView = false;
    bool CommOnline = false;
    bool KeypadActive = false;
    bool MonitorRunning = false;
    bool TrendRunning = false;
    bool StatusRunning = false;
    bool ScanCancelled = false;
    bool NetworkScanned = false;
    qint32 CustomSampleRate = 10;
    qint32 BusState = 1;  // 1: polling loops may use the link, 2: the keypad owns it
    std::array<STAT_REC, kMaxNetworkNodes + 1> NetworkNodes;  // nodes 1..254
    QAtomicInt TransferBusyCount{0};

    // --- Option globals (stored under PRG; loaded by the program properties)
    bool StandardSoftwareOption = false;   // L1A
    bool AutoScanAfterOnline = false;      // L3
    bool CheckLimitsOnRead = false;        // L27
    qint32 MaxScanNode = 16;               // NSC
    bool ShowWelcomeScreen = true;         // L4
    bool AskStartupQuestions = false;      // L5
    bool OfferBackupAfterOnline = true;    // L26
    bool OpenOverviewAfterRead = true;     // L7
    bool OpenProjectInfoAfterLoad = true;  // L8
    bool OpenOverviewAfterLoad = true;     // L13
    bool ConfirmParameterChange = false;   // L2
    bool ConfirmProgramChange = false;     // L20
    bool ShowScanResults = true;           // L12
    bool AutoIgnoreCommErrors = false;     // L22
    bool FactoryAccess = false;            // L15
    bool TestTabOption = false;            // L31
};

// The one instance.
ProgramState &State();

// Start values of the whole program state, before the first build and before any window.
// Drops the tables' records: the next RebuildParameterTables must be a first build.
void InitProgramState();

// Fills State().NumberFormat from the system locale (part of InitProgramState).
void InitNumberFormat();

}  // namespace kln2
