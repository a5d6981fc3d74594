#pragma once

#include "drivemodel/programstate.h"
#include "foundation/fixedpoint.h"

#include <QString>

#include <functional>
#include <optional>

namespace kln2 {

struct TextFileReadState;

// Project files (".KLN2S") and drive backups (".KLN2B"): one parameter set with the drive
// model and firmware it belongs to and, when the user asks for it, the project information.
// Both have the same format; only the commands that use them differ.
//
// The reader never touches the program's setting columns: it stages what it reads in the
// transfer column (7) and range-checks the staged set at the end; the caller then copies
// column 7 into the program or compares it with the drive.

// What the project information window gives back when the user accepted it.
struct ProjectInformation {
    QString projectName;
    QString userName;
    QString information;  // the memo's text; any line break ends a line
};

// Shows the project information window (editable) before a save; nothing when the user
// cancelled or closed it. The windows layer installs it; without one the information is left out.
using ProjectInfoEditor = std::function<std::optional<ProjectInformation>()>;
void setProjectInfoEditor(ProjectInfoEditor editor);

// Today's date (the model's clock) in the program's short date format, as files carry it.
QString fileDateText();

// Asks whether to edit the project information, then writes rows 1..prmCount of Table in the
// current setting column. True when the file was written; otherwise the user has been told
// why ("Unable to open file for write access." or "FILE ERROR!") and a previous file of that
// name is unchanged.
bool writeProjectFile(const ParameterTable &table, const QString &fileName);
// The same with the values of Column under the model name of frameRating: a backup of a
// starter's set just read into the transfer column, named after the starter it came from.
bool writeProjectFile(const ParameterTable &table, const QString &fileName, int column, qint32 frameRating);

// Mode 0 reads the header only (values are parsed and their errors shown, but nothing is
// stored); modes 1 (project) and 2 (backup) stage the values in column 7 and check them.
// True when the read ran to the end and found a valid firmware number and a known model in
// fileFlashNumber and fileFrameRating; every other outcome has been shown to the user.
bool readProjectFile(const QString &fileName, ParameterTable &table, int mode);
// The same with a read state of the caller's, which starts afresh and shows afterwards where
// the read ended.
bool readProjectFile(const QString &fileName, ParameterTable &table, int mode, TextFileReadState &reader);

// The kinds of line the reader tells apart.
enum class ProjectLineKind {
    Other,                     // a header, ignored text or content stored by the classifier
    ParameterValue,            // the reader's parsedSaveId and parsedValue hold the line's key and value
    ParameterError,            // "Error in line: n." with OK (skip) and Cancel
    SoftwareVersionError,
    ControlModeError,
    StarterTypeError,
    MisplacedParameterHeader,  // "[PARAMETERS KLN2]" before the firmware number or model
};

// Classifies one raw line in the current section of Reader and stores header and
// project-information content as it goes.
ProjectLineKind classifyProjectLine(TextFileReadState &reader, const QString &line);

// Stores Reader's parsedValue in column 7 of the first row of Table whose saveId is its
// parsedSaveId (letter case ignored); an unknown key is ignored.
void applyProjectValue(ParameterTable &table, const TextFileReadState &reader);

// The column functions of the parameter lines.
QString formatValueField(int decimals, int width, FixedPoint value);  // value, ";", blanks to Width
QString padRight(int width, const QString &text);
QString padRightUnits(const QString &text, int width);

}  // namespace kln2
