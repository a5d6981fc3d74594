#pragma once

#include <QString>

namespace kln2 {

// Where the program keeps its files on Linux, in place of the Windows folders.
namespace paths {

// The user's settings file (settings store), under $XDG_CONFIG_HOME.
QString settingsFile();
// The user's data folder (recent documents, recovery file), under $XDG_DATA_HOME; created on demand.
QString dataFolder();
// A private per-user folder (mode 0700) that survives a restart: recording temp file, mail exports,
// scratch files. Made when missing, never through a link; files go into it only through
// PrivateFolder (privatefolder.h), which refuses it when anyone else could change it.
QString privateTempFolder();
// Read-only files that come with the install (help topics, PDF documents).
QString shareFolder();

}  // namespace paths
}  // namespace kln2
