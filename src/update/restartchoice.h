#pragma once

#include <QString>
#include <QStringList>

namespace kln2 {

// The path this program was started by, as the system was asked to start it: the name the user,
// his shell (after its PATH lookup) or his desktop gave, made absolute against the working folder
// of the start. A link stays the link it is (the running file is /proc/self/exe); argv[0], which
// whoever starts a program may set as he likes, plays no part. Empty when the system does not
// say. Taken the first time it is asked.
QString programStartPath();

// The program an update starts once its files are in place, or why none can be told.
struct RestartChoice {
    QString program;   // the path to start; empty when the update must not be installed
    QString refusal;   // why, when `program` is empty
};

// Chooses the program to start after `installed` (base names) were put into `programFolder`:
// the entry of the program folder through which `startPath` leads to `runningProgram` (the file
// this program runs from). That is the name the user starts the program by; where the update
// replaced it, or the link or file it leads to, it is the new program, and never the old file a
// replaced link led to.
//
// Refused, before anything is installed, when starting that name would not start what the update
// put in place of this program: the update replaces another name that leads to this program
// (a link beside the file it was started by), or the way the program was started cannot be
// followed to the running file any more while the update replaces a name that leads to it other
// than the running file's own.
RestartChoice chooseRestartProgram(const QString &startPath, const QString &runningProgram, const QString &programFolder,
                                   const QStringList &installed);

}  // namespace kln2
