#pragma once

#include "platform/privatefolder.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <utility>
#include <sys/types.h>

namespace kln2 {

// Why a file could not be replaced, for callers that choose their own message.
enum class FileWriteError {
    None,
    NotRegularFile,    // the target is a directory, pipe, device or socket
    ReadOnly,          // the target exists and is not writable ("Permission denied")
    CannotCreate,      // the folder refuses a new file (missing, read-only, full)
    WriteFailed,       // a short write, no space, file too large, or a failed flush or close
    CannotReplace,     // the new file could not be renamed over the target
};

struct FileWriteResult {
    FileWriteError kind = FileWriteError::None;
    QString error;  // the system's reason, e.g. "Permission denied", "No space left on device"

    bool ok() const { return kind == FileWriteError::None; }
    explicit operator bool() const { return ok(); }
};

FileWriteResult writeFilesAtomically(const QList<std::pair<QString, QByteArray>> &files);

// Replaces a file only with a complete new one. The content goes into a temporary file in the
// target's folder (unnamed where the file system allows, so a process killed half-way leaves
// nothing behind); every write, the flush to disk and the close are checked, and only then is
// the file renamed over the target. On any failure the temporary file is removed and the old
// target is untouched.
//
// The target must be a regular file the user may write, or not exist: a read-only file is
// refused rather than replaced, and anything that is not a regular file (a directory, a pipe,
// a device) is refused rather than written through. A symbolic link is followed and the file
// it names is replaced. A new file gets the user's umask; a replaced one keeps its mode.
//
//     AtomicFile file(path);
//     if (!file.open() || !file.write(header) || !file.write(body) || !file.commit())
//         show(file.result().error);      // the destructor has already dropped the partial file
class AtomicFile {
public:
    explicit AtomicFile(QString target);
    ~AtomicFile();
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    // A new file (no target yet) gets this mode instead of 0666 less the umask; the settings
    // file uses it to stay readable by the user only.
    void setNewFileMode(mode_t mode) { m_newMode = mode; }
    // The target lies in a private folder (privatefolder.h): the folder is made when missing and
    // must be the user's alone, else nothing is written and the error says why; a link at the
    // target is replaced, never followed; the new file is readable by the user alone, whatever
    // stood there before.
    void setPrivate() { m_private = true; }

    bool open();
    bool write(const QByteArray &bytes);
    bool write(const char *data, qsizetype size);
    // Flushes to disk, closes and renames over the target.
    bool commit();
    // Drops everything written; the target stays as it was.
    void discard();

    const QString &target() const { return m_target; }
    const FileWriteResult &result() const { return m_result; }
    // The file that commit() put in place.
    const FileIdentity &written() const { return m_written; }

    // Whether `target` may be replaced, without creating anything: the checks open() makes.
    static FileWriteResult checkTarget(const QString &target);

private:
    friend FileWriteResult writeFilesAtomically(const QList<std::pair<QString, QByteArray>> &files);
    bool openPrivateFolder();  // the checks of a private target, and its folder opened
    bool finishWriting();      // flush, fsync, close
    bool linkTemporaryName();  // gives an unnamed temporary file a name in the folder
    bool fail(FileWriteError kind, int errnoValue);
    bool fail(FileWriteError kind, const QString &error);

    QString m_target;          // the file actually replaced (a link followed)
    QString m_folder;
    QString m_temporaryName;   // empty while the temporary file has no name
    int m_fd = -1;
    int m_folderFd = -1;
    std::optional<mode_t> m_existingMode;
    std::optional<mode_t> m_newMode;
    bool m_finished = false;
    bool m_private = false;
    FileIdentity m_written;
    FileWriteResult m_result;
};

// Writes `bytes` as the whole new content of `target` (see AtomicFile).
FileWriteResult writeFileAtomically(const QString &target, const QByteArray &bytes,
                                    std::optional<mode_t> newFileMode = std::nullopt);

// Writes `bytes` as the whole new content of `target` in a private folder (see AtomicFile and
// its setPrivate()); `written`, when given, tells which file was put in place.
FileWriteResult writePrivateFileAtomically(const QString &target, const QByteArray &bytes, FileIdentity *written = nullptr);

// Replaces several files together, all or none: the pages of one export, for example. Every file
// is written completely before the first target is touched; should a rename fail, the targets
// already replaced get their old content back.
FileWriteResult writeFilesAtomically(const QList<std::pair<QString, QByteArray>> &files);

// Reads a file that must be a regular file of at most `maxBytes` bytes. Opening never blocks
// (a pipe or device at the path is refused, not read), and nothing is read from a file that is
// too large. Nothing when the file is missing or refused; `why` then tells which.
enum class FileReadRefusal { None, Missing, NotRegularFile, TooLarge, Unreadable };
std::optional<QByteArray> readRegularFile(const QString &path, qint64 maxBytes, FileReadRefusal *why = nullptr);

}  // namespace kln2
