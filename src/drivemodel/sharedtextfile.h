#pragma once

#include "drivemodel/modeltypes.h"
#include "drivemodel/textfile.h"
#include "foundation/fixedpoint.h"

#include <QString>
#include <QStringView>

namespace kln2 {

// The machinery that the project, backup, monitor-setup and trend files share: the one
// text-file variable through which all of them go (so at most one is open at a time; a trend
// recording holds it from its header to its end), and the working state of one read: the
// section flags, the raw line just classified and the abort flag of the read loop.

// The section a reader is in; headers switch it, and at most one is current.
enum class FileSection : quint8 {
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

struct FileSectionFlags {
    FileSection current = FileSection::None;
    bool firmwareNumberSeen = false;
    bool starterTypeSeen = false;
    // Used by the monitor-setup and trend files.
    bool signalsSeen = false;
    bool meterTypesSeen = false;
    bool minScalingSeen = false;
    bool maxScalingSeen = false;
    bool unitsSeen = false;
    bool scaleActiveSeen = false;
};

// The working state of one read, owned by whoever reads the file; a read begins with a fresh one.
struct TextFileReadState {
    FileSectionFlags fileSectionFlags;
    QString fileLineText;    // the raw line just classified: not trimmed, not upper-cased
    bool fileLoadAbort = false;
    QString parsedSaveId;    // key and value of the last parameter line parsed
    FixedPoint parsedValue = 0;
};

// The shared text-file variable, with the read state of the trend and monitor-setup readers,
// which keep theirs here. One instance, reached through FileState().
struct TextFileState : TextFileReadState {
    TextFile sharedTextFile;
};

TextFileState &fileState();

// The read state of FileState() back to its start value, as every trend or monitor-setup read
// begins; sharedTextFile is left alone.
void resetFileReaderState();

// When Code is not 0: the warning "FILE ERROR!" (OK) and True. Otherwise False, silently.
bool checkFileError(int code);

// The form in which lines are classified: blanks and control characters trimmed at both ends,
// the letters a..z turned into A..Z and nothing else changed.
QString fileClassifyCopy(QStringView raw);

// Content lines of the sections that all the program's files have. Each stores its result in
// the program state and sets the section's seen flag in Flags; False means a line error.
// "[STARTER TYPE]": a model name (fileFrameRating); an empty copy is ignored.
bool readStarterTypeContent(FileSectionFlags &flags, const QString &copy);
// "[FLASH NO.]": a firmware number (fileFlashNumber) of at most 6 characters once blanks are
// removed. It must start with a digit and stay within 0..65535; reading stops at the first
// character that is no digit ("401abc" is 401). An empty copy is ignored.
bool readFirmwareNumberContent(FileSectionFlags &flags, const QString &copy);
// The same with the flags of FileState(), for the readers that keep their state there.
bool readStarterTypeContent(const QString &copy);
bool readFirmwareNumberContent(const QString &copy);

}  // namespace kln2
