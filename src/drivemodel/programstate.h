#pragma once

// The program-wide state of the foundations and drive data model: the parameter and signal
// tables, the firmware and model lists, the selection, the link and start-up flags, the
// project information and the option globals. There is exactly one instance. The drive model and
// the link below the windows reach it through programState(); the windows, commands and
// controllers are handed it within the program object (comm/program.h). initProgramState() puts
// every field back to its start value (tests call it to begin from a clean program).
//
// Tables are 1-based like the slots that address them: index 0 of prmTable, signalTable,
// inverterTable, dependencySlots, networkNodes and signalGroups is never used. A slot is
// valid when it lies in 1..count and holds a record.

#include "drivemodel/drivemodelinfo.h"
#include "drivemodel/firmwareversion.h"
#include "drivemodel/infoline.h"
#include "drivemodel/modeltypes.h"
#include "drivemodel/networknode.h"
#include "drivemodel/parameterrecord.h"
#include "foundation/fixedpoint.h"

#include <QAtomicInt>
#include <QChar>
#include <QLocale>
#include <QString>

#include <array>
#include <memory>

namespace kln2 {

inline constexpr int kMaxParameters = 110;
inline constexpr int kMaxSignals = 26;
inline constexpr int kMaxFlashVersions = 19;  // flashTable indices 0..18
inline constexpr int kMaxDriveModels = 21;    // inverterTable indices 1..21
inline constexpr int kSpecialRegisterCount = 9;
inline constexpr int kScalingChannels = 6;
inline constexpr int kInfoLineCount = 20;
inline constexpr int kMaxNetworkNodes = 254;

// prmTable and signalTable share one type so that the accessors can take either.
using ParameterTable = std::array<std::unique_ptr<ParameterRecord>, kMaxParameters + 1>;

// specialRegisters entries.
enum SpecialRegister : quint8 {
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
struct SignalGroup {
    qint32 first = 0;
    qint32 last = 0;
};

// The scaling values read for each polling channel; Values[q - Max_AIn1][c - 1].
struct ScalingCache {
    quint8 selector = 1;
    std::array<std::array<FixedPoint, kScalingChannels>, kScalingQuantityCount> values{};
};

// The system locale's number format and copies of its two separators.
struct NumberFormat {
    QLocale locale;
    QChar decimalSeparator = QLatin1Char('.');
    QChar thousandSeparator = QLatin1Char(',');
};

using InfoLines = std::array<InfoLine, kInfoLineCount>;

struct ProgramState {
    // --- Parameter model tables (builders: rebuildParameterTables, buildFirmwareList, buildModelList)
    ParameterTable prmTable;
    qint32 prmCount = 0;
    ParameterTable signalTable;  // slots 1..kMaxSignals
    qint32 signalCount = 0;
    std::array<FirmwareVersion, kMaxFlashVersions> flashTable;
    qint32 flashCount = 0;
    qint32 highestFlashIndex = 0;
    std::array<DriveModelInfo, kMaxDriveModels + 1> inverterTable;
    qint32 inverterCount = 0;
    std::array<qint32, kLastParameterDependency + 1> dependencySlots{};  // -1 = not defined
    std::array<quint16, kSpecialRegisterCount> specialRegisters{};
    std::array<SignalGroup, 3> signalGroups{};  // groups 1 and 2
    ScalingCache scalingCache;
    FixedPoint motorFlaMinimum = 0;
    FixedPoint motorFlaMaximum = 0;

    // --- Selection
    quint8 selectedControlMode = 0;
    qint32 selectedFlashIndex = 0;
    quint16 selectedFlashNumber = 0;
    qint32 selectedInverterIndex = 0;  // 0-based list position
    qint32 selectedFrameRating = 0;    // 0 = none

    // --- Builder state
    quint16 defineIndex = 0;
    quint16 nextRegisterAddress = 0;
    qint32 groupCount = 0;

    // --- Project
    std::array<bool, 2> projectModified{};  // set together
    NumberFormat numberFormat;
    std::array<InfoLines, 2> projectInfoLines;
    QString currentProjectName;
    QString currentUserName;
    quint16 fileFlashNumber = 0;
    qint32 fileFrameRating = 0;
    qint32 fileControlMode = 0;
    qint32 infoLineCount = 0;
    QString programFolder;  // folder of the executable
    QString tempFolder;     // private per-user folder (mode 0700)
    std::array<QString, 2> caseTitles;
    QString projectFileName;
    QString commandLineFile;
    bool commandLineFileValid = false;
    QString searchText;  // last text of the parameter search

    // --- Program, link and polling state
    bool programStarted = false;
    qint32 deviceAddress = 1;
    bool offlineView = false;
    bool commOnline = false;
    bool keypadActive = false;
    bool monitorRunning = false;
    bool trendRunning = false;
    bool statusRunning = false;
    bool scanCancelled = false;
    bool networkScanned = false;
    qint32 customSampleRate = 10;
    qint32 busState = 1;  // 1: polling loops may use the link, 2: the keypad owns it
    std::array<NetworkNode, kMaxNetworkNodes + 1> networkNodes;  // nodes 1..254
    QAtomicInt transferBusyCount{0};

    // --- Option globals (stored under PRG; loaded by the program properties)
    bool standardSoftwareOption = false;   // L1A
    bool autoScanAfterOnline = false;      // L3
    bool checkLimitsOnRead = false;        // L27
    qint32 maxScanNode = 16;               // NSC
    bool showWelcomeScreen = true;         // L4
    bool askStartupQuestions = false;      // L5
    bool offerBackupAfterOnline = true;    // L26
    bool openOverviewAfterRead = true;     // L7
    bool openProjectInfoAfterLoad = true;  // L8
    bool openOverviewAfterLoad = true;     // L13
    bool confirmParameterChange = false;   // L2
    bool confirmProgramChange = false;     // L20
    bool showScanResults = true;           // L12
    bool autoIgnoreCommErrors = false;     // L22
    bool factoryAccess = false;            // L15
    bool testTabOption = false;            // L31
};

// The one instance.
ProgramState &programState();

// Start values of the whole program state, before the first build and before any window.
// Drops the tables' records: the next rebuildParameterTables must be a first build.
void initProgramState();

// Fills programState().numberFormat from the system locale (part of initProgramState).
void initNumberFormat();

}  // namespace kln2
