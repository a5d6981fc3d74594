#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QTime>

namespace kln2 {

// One file the update server offers: the name it is installed under (a base name, never a
// path), its size in bytes and the SHA-256 of its content.
struct UpdateFileEntry {
    QString name;
    qint64 size = 0;
    QByteArray sha256;  // 32 bytes
};

// The update-control file: an INI text that the server publishes beside the update files.
//
//   [Update]
//   Version=1.3.0.0
//   Date=05/12/2026        (dd/mm/yyyy, optional)
//   Time=14:30             (hh:nn, optional)
//   [WhatsNew]
//   Free text up to the next section, taken line by line as it stands.
//   [File1]
//   Name=kln2dalto
//   Size=123456
//   SHA256=<64 hexadecimal digits>
//
// File sections ("File" followed by anything) are taken in the order they appear.
struct UpdateControl {
    QString version;
    QDate date;
    QTime time;
    QString whatsNew;
    QList<UpdateFileEntry> files;
};

struct UpdateControlResult {
    bool ok = false;
    QString error;  // why the text was refused, for the update log
    UpdateControl control;
};

// Largest control file and number of files accepted; anything bigger is not ours.
inline constexpr qsizetype kMaxUpdateControlBytes = 1024 * 1024;
inline constexpr qsizetype kMaxUpdateFiles = 256;
// Longest file name accepted, in bytes: the install adds its own suffixes to the name and a
// file name on the disk takes 255 bytes at most.
inline constexpr qsizetype kMaxUpdateNameBytes = 240;
// Largest single update file accepted.
inline constexpr qint64 kMaxUpdateFileBytes = qint64(1) << 31;

// Reads a control file from the bytes the server sent. Never trusts them: every refusal is a
// result with a reason, not an exception.
UpdateControlResult parseUpdateControl(const QByteArray &bytes);

// The name a file from the server is stored and installed under: its base name, without blanks
// around it. Empty when the name is refused (empty, absolute, with a ".." component, too long or
// with characters no file name takes). A base name is its own base name.
QString updateBaseName(const QString &serverName);

// Compares dotted version numbers ("1.2.0.3"): negative, zero or positive. Missing parts count
// as 0; a text that is no version compares as 0.0.0.0.
int compareVersions(const QString &a, const QString &b);
// True for one to four dot-separated whole numbers of 0..65535.
bool isVersionText(const QString &text);

}  // namespace kln2
