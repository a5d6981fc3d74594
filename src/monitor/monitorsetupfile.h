#pragma once

// The monitor setup file (".KLN2M"): the four signals and meter types of the monitor panel,
// written and read through the program's shared text-file machinery. Plain code: the panel
// hands the writer what its controls show, and the reader what it is to fill (a
// MonitorFileState the panel's controller keeps and applies).

#include "drivemodel/modeltypes.h"
#include "foundation/fixedpoint.h"

#include <QString>

#include <array>

namespace kln2 {

struct ProgramState;
struct TextFileState;

inline constexpr int kMonitorMeters = 4;

// What the panel shows at the time of a save.
struct MonitorSetupContent {
    std::array<QString, kMonitorMeters> signalTexts;  // text of each signal selector
    std::array<QString, kMonitorMeters> nodeTexts;    // text of each node selector
    std::array<int, kMonitorMeters> nodeIndexes{-1, -1, -1, -1};  // item index, -1: none
    std::array<int, kMonitorMeters> signalSlots{-1, -1, -1, -1};  // slot of each selector's item
    std::array<int, kMonitorMeters> meterTypes{};
};

// What the last read left: the slot per channel (never cleared; 0 before the first load) and
// the meter types (x10000).
struct MonitorFileState {
    std::array<int, kMonitorMeters> monitorSignalSlots{};
    std::array<FixedPoint, kMonitorMeters> meterTypesFromFile{};
};

// Writes the file through the shared text file of `files`, with the starter type and firmware
// selected in `state`. Errors do not stop the writing; the first one is reported once ("FILE
// ERROR!") after the file was closed, and then a previous file of that name is unchanged.
bool writeMonitorSetupFile(const ProgramState &state, TextFileState &files, const QString &fileName,
                           const MonitorSetupContent &content);
// The id a channel is saved under: the signal's saveId, or that of slot 1 for no valid slot.
QString monitorSignalSaveId(int slot);

// The kinds of line the reader tells apart.
enum class MonitorLineKind {
    Other,                    // a header, ignored text or content stored by the classifier
    LineError,                // a bad signal or meter line: "Error in line : n !"
    FirmwareLineError,        // "FLASH NO. line Error, file transfer aborted !"
    StarterTypeLineError,     // "KLN2 TYPE line Error, file transfer aborted !"
    MisplacedSignalHeader,    // "[MONITOR SIGNALS KLN2]" before the firmware number or model
};

// Classifies one raw line in the current section (of `files`) and stores the signals and
// meter types it carries in Into; signal ids are looked up in the signal table of `state`.
MonitorLineKind parseMonitorSetupLine(const ProgramState &state, TextFileState &files, const QString &line,
                                      MonitorFileState &into);

// Reads a file into Into (Pass 0 or 1 do the same). True when it was read to its end and held
// a firmware number, a known starter type and a signal line; every other outcome has been
// shown. What a read stopped part way left in Into stays there. The read lets the window's
// events run after each line; an abort asked for in them (fileLoadAbort of `files`) closes the
// file at once and gives False without a word.
bool readMonitorSetupFile(ProgramState &state, TextFileState &files, const QString &fileName, int pass,
                          MonitorFileState &into);

}  // namespace kln2
