#include "platform/atomicfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace kln2 {

namespace {

QString systemError(int errnoValue) { return QString::fromLocal8Bit(std::strerror(errnoValue)); }

QByteArray encoded(const QString &path) { return QFile::encodeName(path); }

// The file a path finally names: symbolic links are followed (a few levels, as the kernel does),
// also when the last one dangles, so that the file behind the link is replaced, not the link.
QString followLinks(const QString &path) {
    QString current = QFileInfo(path).absoluteFilePath();
    for (int level = 0; level < 16; ++level) {
        const QFileInfo info(current);
        if (!info.isSymLink())
            return current;
        const QString next = info.symLinkTarget();
        if (next.isEmpty())
            return current;
        current = next;
    }
    return current;
}

bool isTemporaryNameOf(const QString &name, const QString &baseName) {
    // "." + base + "." + eight hex digits + ".tmp" or ".old"
    const qsizetype fixed = 1 + 1 + 8 + 4;
    if (name.size() != baseName.size() + fixed || !name.startsWith(QLatin1Char('.')) ||
        QStringView(name).mid(1, baseName.size()) != baseName || name.at(baseName.size() + 1) != QLatin1Char('.'))
        return false;
    const QStringView tail = QStringView(name).mid(baseName.size() + 2);
    if (!tail.endsWith(u".tmp") && !tail.endsWith(u".old"))
        return false;
    for (QChar c : tail.left(8))
        if (!c.isDigit() && !(c >= QLatin1Char('a') && c <= QLatin1Char('f')))
            return false;
    return true;
}

// What a write of this target left behind when its process was killed at the wrong moment.
void removeStaleTemporaries(int folderFd, const QString &folder, const QString &baseName) {
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names)
        if (isTemporaryNameOf(name, baseName))
            ::unlinkat(folderFd, encoded(name).constData(), 0);
}

QString temporaryNameFor(const QString &baseName, const char *suffix) {
    return QLatin1Char('.') + baseName + QLatin1Char('.') +
           QStringLiteral("%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')) +
           QLatin1String(suffix);
}

// Gives `fd` (an unnamed file opened with O_TMPFILE) a fresh name in `folderFd`.
bool linkUnnamedFile(int fd, int folderFd, const QString &baseName, QString &name, int &errnoValue) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        name = temporaryNameFor(baseName, ".tmp");
        const QByteArray procPath = QByteArray("/proc/self/fd/") + QByteArray::number(fd);
        if (::linkat(AT_FDCWD, procPath.constData(), folderFd, encoded(name).constData(), AT_SYMLINK_FOLLOW) == 0)
            return true;
        if (errno == ENOENT) {
            // No /proc: the direct form needs a capability most users lack, but try it.
            if (::linkat(fd, "", folderFd, encoded(name).constData(), AT_EMPTY_PATH) == 0)
                return true;
        }
        if (errno != EEXIST) {
            errnoValue = errno;
            return false;
        }
    }
    errnoValue = EEXIST;
    return false;
}

}  // namespace

AtomicFile::AtomicFile(QString target) : m_target(std::move(target)) {}

AtomicFile::~AtomicFile() { discard(); }

bool AtomicFile::fail(FileWriteError kind, int errnoValue) { return fail(kind, systemError(errnoValue)); }

bool AtomicFile::fail(FileWriteError kind, const QString &error) {
    if (m_result.ok()) {
        m_result.kind = kind;
        m_result.error = error;
    }
    discard();
    return false;
}

FileWriteResult AtomicFile::checkTarget(const QString &target) {
    FileWriteResult r;
    if (target.isEmpty()) {
        r.kind = FileWriteError::CannotCreate;
        r.error = systemError(ENOENT);
        return r;
    }
    const QString path = followLinks(target);
    struct stat st {};
    if (::stat(encoded(path).constData(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            r.kind = FileWriteError::NotRegularFile;
            r.error = S_ISDIR(st.st_mode) ? systemError(EISDIR) : QStringLiteral("Not a regular file");
            return r;
        }
        // The mode bits count even for root, who may write anything: a file the user made
        // read-only stays as it is.
        if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::faccessat(AT_FDCWD, encoded(path).constData(), W_OK, AT_EACCESS) != 0) {
            r.kind = FileWriteError::ReadOnly;
            r.error = systemError(EACCES);
            return r;
        }
    } else if (errno != ENOENT) {
        r.kind = errno == EACCES ? FileWriteError::ReadOnly : FileWriteError::CannotCreate;
        r.error = systemError(errno);
        return r;
    }
    const QString folder = QFileInfo(path).absolutePath();
    if (::faccessat(AT_FDCWD, encoded(folder).constData(), W_OK | X_OK, AT_EACCESS) != 0) {
        r.kind = FileWriteError::CannotCreate;
        r.error = systemError(errno);
        return r;
    }
    return r;
}

bool AtomicFile::openPrivateFolder() {
    PrivateFolder folder(QFileInfo(m_target).absolutePath());
    if (!folder.isOpen())
        return fail(FileWriteError::CannotCreate, folder.error());
    switch (const int refused = replaceableEntry(folder.handle(), encoded(QFileInfo(m_target).fileName()))) {
    case 0: break;
    case EACCES: return fail(FileWriteError::ReadOnly, refused);
    case EISDIR: return fail(FileWriteError::NotRegularFile, refused);
    case EINVAL: return fail(FileWriteError::NotRegularFile, QStringLiteral("Not a regular file"));
    default: return fail(FileWriteError::CannotCreate, refused);
    }
    m_folder = folder.path();
    m_target = QDir(m_folder).filePath(QFileInfo(m_target).fileName());
    m_folderFd = ::fcntl(folder.handle(), F_DUPFD_CLOEXEC, 0);
    if (m_folderFd < 0)
        return fail(FileWriteError::CannotCreate, errno);
    // Whatever stood there, the new file is the user's alone.
    m_newMode = S_IRUSR | S_IWUSR;
    return true;
}

bool AtomicFile::open() {
    discard();
    m_result = {};
    m_finished = false;
    m_existingMode.reset();
    m_written = {};

    if (m_private) {
        if (!openPrivateFolder())
            return false;
    } else {
        m_result = checkTarget(m_target);
        if (!m_result.ok())
            return false;
        m_target = followLinks(m_target);
        m_folder = QFileInfo(m_target).absolutePath();
        struct stat st {};
        if (::stat(encoded(m_target).constData(), &st) == 0)
            m_existingMode = st.st_mode & 07777;

        m_folderFd = ::open(encoded(m_folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_folderFd < 0)
            return fail(FileWriteError::CannotCreate, errno);
    }
    const QFileInfo info(m_target);

    removeStaleTemporaries(m_folderFd, m_folder, info.fileName());

    const mode_t mode = m_existingMode.value_or(m_newMode.value_or(0666));
    m_fd = ::openat(m_folderFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (m_fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL || errno == ENOENT)) {
        // A file system without unnamed files: a named one, removed again on failure.
        for (int attempt = 0; attempt < 16 && m_fd < 0; ++attempt) {
            m_temporaryName = temporaryNameFor(info.fileName(), ".tmp");
            m_fd = ::openat(m_folderFd, encoded(m_temporaryName).constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
            if (m_fd < 0 && errno != EEXIST)
                break;
        }
        if (m_fd < 0)
            m_temporaryName.clear();
    }
    if (m_fd < 0)
        return fail(FileWriteError::CannotCreate, errno);
    if (m_existingMode)
        ::fchmod(m_fd, *m_existingMode);  // the umask must not narrow a file the user already has
    else if (m_private)
        ::fchmod(m_fd, mode);  // nor leave the user unable to read a private one
    return true;
}

bool AtomicFile::write(const QByteArray &bytes) { return write(bytes.constData(), bytes.size()); }

bool AtomicFile::write(const char *data, qsizetype size) {
    if (m_fd < 0) {
        if (m_result.ok())
            m_result = {FileWriteError::WriteFailed, systemError(EBADF)};
        return false;
    }
    while (size > 0) {
        const ssize_t n = ::write(m_fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(FileWriteError::WriteFailed, errno);
        }
        if (n == 0)
            return fail(FileWriteError::WriteFailed, ENOSPC);
        data += n;
        size -= n;
    }
    return true;
}

bool AtomicFile::finishWriting() {
    if (m_fd < 0) {
        if (m_result.ok())
            m_result = {FileWriteError::WriteFailed, systemError(EBADF)};
        return false;
    }
    if (::fsync(m_fd) != 0 && errno != EINVAL && errno != EROFS)
        return fail(FileWriteError::WriteFailed, errno);
    m_finished = true;
    return true;
}

bool AtomicFile::linkTemporaryName() {
    if (!m_temporaryName.isEmpty())
        return true;
    QString name;
    int error = 0;
    if (!linkUnnamedFile(m_fd, m_folderFd, QFileInfo(m_target).fileName(), name, error))
        return fail(FileWriteError::CannotReplace, error);
    m_temporaryName = name;
    return true;
}

bool AtomicFile::commit() {
    const QByteArray to = encoded(QFileInfo(m_target).fileName());
    if (!finishWriting() || !linkTemporaryName())
        return false;
    // Named and renamed back to back: a process killed between the two leaves a hidden file with
    // the complete new content, which the next write of this target clears away.
    const QByteArray from = encoded(m_temporaryName);
    if (::renameat(m_folderFd, from.constData(), m_folderFd, to.constData()) != 0)
        return fail(FileWriteError::CannotReplace, errno);
    m_temporaryName.clear();
    const int fd = m_fd;
    m_fd = -1;
    struct stat st {};
    if (::fstat(fd, &st) == 0)
        m_written = {st.st_dev, st.st_ino};
    ::close(fd);  // nothing left to lose here: fsync has reported any write error
    ::fsync(m_folderFd);  // the rename itself on disk; nothing to do if the folder refuses
    ::close(m_folderFd);
    m_folderFd = -1;
    return true;
}

void AtomicFile::discard() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temporaryName.isEmpty() && m_folderFd >= 0)
        ::unlinkat(m_folderFd, encoded(m_temporaryName).constData(), 0);
    m_temporaryName.clear();
    if (m_folderFd >= 0) {
        ::close(m_folderFd);
        m_folderFd = -1;
    }
}

FileWriteResult writeFileAtomically(const QString &target, const QByteArray &bytes, std::optional<mode_t> newFileMode) {
    AtomicFile file(target);
    if (newFileMode)
        file.setNewFileMode(*newFileMode);
    if (file.open() && file.write(bytes))
        file.commit();
    return file.result();
}

FileWriteResult writePrivateFileAtomically(const QString &target, const QByteArray &bytes, FileIdentity *written) {
    AtomicFile file(target);
    file.setPrivate();
    if (file.open() && file.write(bytes))
        file.commit();
    if (written)
        *written = file.written();
    return file.result();
}

FileWriteResult writeFilesAtomically(const QList<std::pair<QString, QByteArray>> &files) {
    std::vector<std::unique_ptr<AtomicFile>> written;
    written.reserve(size_t(files.size()));
    for (const auto &[target, bytes] : files) {
        auto file = std::make_unique<AtomicFile>(target);
        if (!file->open() || !file->write(bytes) || !file->finishWriting() || !file->linkTemporaryName())
            return file->result();
        written.push_back(std::move(file));
    }

    // Keep each old target under a second name until every new file is in place.
    struct Swap {
        QByteArray target;
        QByteArray backup;  // empty: there was no old file, or it could not be kept
        bool replaced = false;
    };
    std::vector<Swap> swaps;
    for (const auto &file : written) {
        Swap s;
        s.target = encoded(file->target());
        if (file->m_existingMode) {
            const QString folder = QFileInfo(file->target()).absolutePath();
            for (int attempt = 0; attempt < 16; ++attempt) {
                const QByteArray backup =
                    encoded(folder + QLatin1Char('/') + temporaryNameFor(QFileInfo(file->target()).fileName(), ".old"));
                if (::link(s.target.constData(), backup.constData()) == 0) {
                    s.backup = backup;
                    break;
                }
                if (errno != EEXIST)
                    break;
            }
        }
        swaps.push_back(s);
    }
    FileWriteResult result;
    for (size_t i = 0; i < written.size(); ++i) {
        AtomicFile &file = *written[i];
        const QByteArray from = encoded(file.m_folder + QLatin1Char('/') + file.m_temporaryName);
        const int fd = file.m_fd;
        file.m_fd = -1;
        const bool closed = ::close(fd) == 0 || errno == EINTR;
        if (!closed || ::rename(from.constData(), swaps[i].target.constData()) != 0) {
            result = {closed ? FileWriteError::CannotReplace : FileWriteError::WriteFailed, systemError(errno)};
            break;
        }
        file.m_temporaryName.clear();
        swaps[i].replaced = true;
    }
    for (const Swap &s : swaps) {
        if (!result.ok() && s.replaced) {
            if (!s.backup.isEmpty())
                ::rename(s.backup.constData(), s.target.constData());
            else
                ::unlink(s.target.constData());
        } else if (!s.backup.isEmpty()) {
            ::unlink(s.backup.constData());
        }
    }
    for (auto &file : written)
        if (file->m_folderFd >= 0)
            ::fsync(file->m_folderFd);
    return result;  // the files' destructors remove whatever temporary file is left
}

std::optional<QByteArray> readRegularFile(const QString &path, qint64 maxBytes, FileReadRefusal *why) {
    auto refuse = [why](FileReadRefusal reason) -> std::optional<QByteArray> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    if (why)
        *why = FileReadRefusal::None;
    // Only a regular file is opened at all: opening a device can do something (a watchdog starts
    // counting, a serial line raises its control lines), opening a pipe waits for a writer.
    struct stat before {};
    if (::stat(encoded(path).constData(), &before) != 0)
        return refuse(errno == ENOENT || errno == ENOTDIR ? FileReadRefusal::Missing : FileReadRefusal::Unreadable);
    if (!S_ISREG(before.st_mode))
        return refuse(FileReadRefusal::NotRegularFile);
    if (before.st_size > maxBytes)
        return refuse(FileReadRefusal::TooLarge);
    // The path may name something else by now: O_NONBLOCK keeps a pipe put there from holding
    // the open up, and the checks are made again on what was opened.
    const int fd = ::open(encoded(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return refuse(errno == ENOENT || errno == ENOTDIR ? FileReadRefusal::Missing : FileReadRefusal::Unreadable);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return refuse(FileReadRefusal::Unreadable);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return refuse(FileReadRefusal::NotRegularFile);
    }
    if (st.st_size > maxBytes) {
        ::close(fd);
        return refuse(FileReadRefusal::TooLarge);
    }
    QByteArray bytes;
    bytes.resize(qsizetype(st.st_size));
    qsizetype have = 0;
    for (;;) {
        if (have == bytes.size()) {
            // The file may have grown since fstat; read on up to the limit.
            if (bytes.size() > maxBytes)
                break;
            bytes.resize(std::min<qsizetype>(qsizetype(maxBytes) + 1, bytes.size() + 4096));
        }
        const ssize_t n = ::read(fd, bytes.data() + have, size_t(bytes.size() - have));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            return refuse(FileReadRefusal::Unreadable);
        }
        if (n == 0)
            break;
        have += n;
    }
    ::close(fd);
    if (have > maxBytes)
        return refuse(FileReadRefusal::TooLarge);
    bytes.resize(have);
    return bytes;
}

}  // namespace kln2
