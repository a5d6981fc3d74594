#pragma once

#include "drivemodel/modeltypes.h"
#include "drivemodel/textfile.h"

#include <QString>
#include <QStringView>

namespace kln2 {

// The machinery that the project, backup, monitor-setup and trend files share: the one
// text-file variable through which all of them go (so at most one is open at a time), the
// section flags of the reader at work, the raw line just classified and the abort flag of the
// read loop.

// The section a reader is in; headers switch it, and at most one is current.
enum class TFileSection : quint8 {
    None,  // before the first header, or a section without a flag of its own
    StarterType,
    ControlMode,
    FirmwareNumber,
    Parameters,
    FileInfo,
    ProjectName,
    UserName,
    Info,
    MonitorSignals,
    MeterTypeSetup,
    TrendSignals,
    MinScaling,
    MaxScaling,
    ScaleActive,
    Units,
    Data,
};

struct TFileSectionFlags {
    TFileSection Current = TFileSection::None;
    bool FirmwareNumberSeen = false;
    bool StarterTypeSeen = false;
    // Used by the monitor-setup and trend files.
    bool SignalsSeen = false;
    bool MeterTypesSeen = false;
    bool MinScalingSeen = false;
    bool MaxScalingSeen = false;
    bool UnitsSeen = false;
    bool ScaleActiveSeen = false;
};

// The state of the file readers. One instance, reached through FileState().
struct TextFileState {
    TextFile SharedTextFile;
    TFileSectionFlags FileSectionFlags;
    QString FileLineText;    // the raw line just classified: not trimmed, not upper-cased
    bool FileLoadAbort = false;
    QString ParsedSaveId;    // key and value of the last parameter line parsed
    FixedPoint ParsedValue = 0;
};

TextFileState &FileState();

// Everything but SharedTextFile back to its start value, as every read begins.
void ResetFileReaderState();

// When Code is not 0: the warning "FILE ERROR!" (OK) and True. Otherwise False, silently.
bool CheckFileError(int Code);

// The form in which lines are classified: blanks and control characters trimmed at both ends,
// the letters a..z turned into A..Z and nothing else changed.
QString FileClassifyCopy(QStringView raw);

// Content lines of the sections that all the program's files have. Each stores its result in
// the program state and sets the section's seen flag; False means a line error.
// "[STARTER TYPE]": a model name (FileFrameRating); an empty copy is ignored.
bool ReadStarterTypeContent(const QString &copy);
// "[FLASH NO.]": a firmware number (FileFlashNumber) of at most 6 characters once blanks are
// removed. It must start with a digit and stay within 0..65535; reading stops at the first
// character that is no digit ("401abc" is 401). An empty copy is ignored.
bool ReadFirmwareNumberContent(const QString &copy);

}  // namespace kln2
