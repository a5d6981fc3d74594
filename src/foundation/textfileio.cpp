/*
 * Opens, reads, closes and copies small text files through QFile. The open helpers reset the given
 * QFile and check the path before opening. readTextLine pulls one length-limited line at a time
 * and can trim it and require a prefix. closeTextFile flushes and reports any error, and
 * copyFileSafe copies in chunks through QSaveFile.
 */
#include "foundation/textfileio.h"
#include "foundation/textroutines.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace kln2 {

namespace {
// A line is kept up to this length; the rest of a longer one is skipped, so that a damaged
// file cannot take all memory.
constexpr qsizetype kMaxLineBytes = 64 * 1024;
// Number of bytes copyFileSafe reads and writes per step.
constexpr qint64 kCopyChunk = 64 * 1024;
}  // namespace

bool openTextForRead(const QString &fileName, QFile &file) {
    // Any file already open on this QFile is closed first, so after a failed open the QFile is
    // left closed.
    if (file.isOpen())
        file.close();
    // Rejects an empty name and any path that is not a regular file, such as a directory or a
    // missing path.
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile())
        return false;
    file.setFileName(fileName);
    return file.open(QIODevice::ReadOnly);
}

bool openTextForWrite(const QString &fileName, QFile &file) {
    if (file.isOpen())
        file.close();
    if (fileName.isEmpty() || QFileInfo(fileName).isDir())
        return false;
    file.setFileName(fileName);
    // Truncate empties an existing file, and a missing file is created.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate);
}

bool readTextLine(QFile &file, QString &line, const QString &prefix, quint8 flags) {
    line.clear();
    if (!file.isOpen() || file.atEnd())
        return false;
    QByteArray bytes;
    bool ended = false;
    // Reads byte by byte up to LF. Bytes past the limit are dropped but still consumed, so the
    // next call starts at the following line.
    while (!ended && !file.atEnd()) {
        char c;
        if (!file.getChar(&c))
            break;
        if (c == '\n')
            ended = true;
        else if (bytes.size() < kMaxLineBytes)
            bytes.append(c);
    }
    // Only a CR that was kept within the length limit is removed. A last line with no LF is still
    // returned as a line.
    if (bytes.endsWith('\r'))
        bytes.chop(1);
    line = QString::fromLatin1(bytes);
    const bool trim = flags & 2;
    // Trimming before the prefix test keeps leading blanks from hiding the prefix. The second trim
    // removes blanks left after the prefix.
    if (trim)
        line = trimBlanks(line);
    if (flags & 1) {
        if (!removePrefix(line, prefix)) {
            line.clear();
            return false;
        }
        if (trim)
            line = trimBlanks(line);
    }
    return true;
}

bool closeTextFile(QFile &file) {
    if (!file.isOpen())
        return false;
    bool ok = true;
    // Only a file opened for writing has buffered data to flush. The error is checked before and
    // after close, so a failure while closing also gives false.
    if (file.openMode() & QIODevice::WriteOnly)
        ok = file.flush();
    ok = ok && file.error() == QFileDevice::NoError;
    file.close();
    return ok && file.error() == QFileDevice::NoError;
}

bool copyFileSafe(const QString &source, const QString &target, bool failIfExists) {
    if (source.isEmpty() || target.isEmpty())
        return false;
    if (failIfExists && QFileInfo::exists(target))
        return false;
    if (!QFileInfo(source).isFile() || QFileInfo(target).isDir())
        return false;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(kCopyChunk);
        // An empty chunk with no error is not a failure. cancelWriting makes the later commit
        // return false, so a failed read or write leaves the target untouched.
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError) {
            out.cancelWriting();
            break;
        }
        if (out.write(chunk) != chunk.size()) {
            out.cancelWriting();
            break;
        }
    }
    // The commit replaces the target only at this point; the source's permissions are then applied
    // to it.
    if (!out.commit())
        return false;
    QFile::setPermissions(target, QFile::permissions(source));
    return true;
}

}  // namespace kln2
