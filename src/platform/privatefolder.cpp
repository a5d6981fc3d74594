#include "platform/privatefolder.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kln2 {

namespace {

// Deeper than any download folder; a tree beyond it is left as it is.
constexpr int kMaxDepth = 64;

QString systemError(const QString &path) {
    return QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
}

QString notAbsolute(const QString &path) { return QStringLiteral("\"%1\" is not an absolute path").arg(path); }

bool writableByOthers(mode_t mode) { return (mode & (S_IWGRP | S_IWOTH)) != 0; }

// "belongs to another user (mallory)"; the number where the system knows no name for it.
QString belongsToAnother(const QString &path, uid_t owner) {
    QString who = QString::number(owner);
    struct passwd entry {};
    struct passwd *found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(owner, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        who = QString::fromLocal8Bit(found->pw_name);
    return QStringLiteral("%1 belongs to another user (%2)").arg(path, who);
}

// What is wrong with a folder itself (not the folders above it), from its status.
QString folderProblem(const QString &path, const struct stat &st) {
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("%1 is a link").arg(path);
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("%1 is not a folder").arg(path);
    if (st.st_uid != ::geteuid())
        return belongsToAnother(path, st.st_uid);
    if (writableByOthers(st.st_mode))
        return QStringLiteral("others can write %1").arg(path);
    return {};
}

// Makes the folders of `clean` (an absolute, clean path) that are missing, each for the user alone
// from the moment it exists; a link where a folder should be is not made into one.
QString makeMissingFolders(const QString &clean) {
    QString prefix;
    for (const QString &part : clean.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        prefix += QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(prefix);
        if (::mkdir(native.constData(), S_IRWXU) == 0)
            continue;
        struct stat st {};
        if (::stat(native.constData(), &st) != 0)
            return systemError(prefix);
        if (!S_ISDIR(st.st_mode))
            return QStringLiteral("%1 is not a folder").arg(prefix);
    }
    return {};
}

// The folders above a private folder: each the user's or the superuser's, and open to others'
// writes only where the sticky bit keeps them from touching the user's entries.
QString ancestorProblem(const QString &parent) {
    char *resolved = ::realpath(QFile::encodeName(parent).constData(), nullptr);
    if (!resolved)
        return systemError(parent);
    const QString real = QFile::decodeName(resolved);
    std::free(resolved);
    QStringList prefixes{QStringLiteral("/")};
    QString prefix;
    for (const QString &part : real.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        prefix += QLatin1Char('/') + part;
        prefixes << prefix;
    }
    for (const QString &folder : prefixes) {
        struct stat st {};
        if (::lstat(QFile::encodeName(folder).constData(), &st) != 0)
            return systemError(folder);
        if (!S_ISDIR(st.st_mode))
            return QStringLiteral("%1 is not a folder").arg(folder);
        if (st.st_uid != 0 && st.st_uid != ::geteuid())
            return belongsToAnother(folder, st.st_uid);
        if (writableByOthers(st.st_mode) && !(st.st_mode & S_ISVTX))
            return QStringLiteral("others can write %1").arg(folder);
    }
    return {};
}

bool removeEntries(int folder, dev_t device, int depth);

bool removeFolderAt(int parent, const char *name, dev_t device, int depth) {
    if (depth > kMaxDepth)
        return false;
    int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == EACCES) {
        // A folder of ours that we may not even read: opened up by its own entry, never through
        // a link (the call refuses one).
        if (::fchmodat(parent, name, S_IRWXU, AT_SYMLINK_NOFOLLOW) == 0)
            fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && st.st_dev == device;
    if (ok) {
        // Entries go only from a folder we may write: the folder is opened up through itself.
        if (st.st_uid == ::geteuid() && (st.st_mode & S_IRWXU) != S_IRWXU)
            ::fchmod(fd, (st.st_mode & 07777) | S_IRWXU);
        ok = removeEntries(fd, device, depth);
    }
    ::close(fd);
    return ok && ::unlinkat(parent, name, AT_REMOVEDIR) == 0;
}

bool removeEntries(int folder, dev_t device, int depth) {
    const int listing = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (listing < 0)
        return false;
    DIR *dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return false;
    }
    // The names first: the folder is not changed while it is being read.
    std::vector<QByteArray> names;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    bool ok = true;
    for (const QByteArray &name : names) {
        struct stat st {};
        if (::fstatat(folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = ok && errno == ENOENT;
            continue;
        }
        if (S_ISDIR(st.st_mode))
            ok = removeFolderAt(folder, name.constData(), device, depth + 1) && ok;
        else
            ok = (::unlinkat(folder, name.constData(), 0) == 0 || errno == ENOENT) && ok;
    }
    return ok;
}

// Opens the folder `path` (absolute and clean) when it is private. Opened first and checked
// after: the folder held is the one the checks saw, or the names changed in between and it is not
// used. The descriptor, or -1 with `problem` saying why.
int openChecked(const QString &path, QString &problem) {
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const QString opening = systemError(path);
        // A link or a file in its place says what it is.
        problem = privateFolderProblem(path);
        if (problem.isEmpty())
            problem = opening;
        return -1;
    }
    struct stat held {};
    struct stat named {};
    problem = ::fstat(fd, &held) == 0 ? folderProblem(path, held) : systemError(path);
    if (problem.isEmpty())
        problem = privateFolderProblem(path);
    if (problem.isEmpty() && (::lstat(native.constData(), &named) != 0 || named.st_dev != held.st_dev ||
                              named.st_ino != held.st_ino))
        problem = QStringLiteral("%1 was replaced while it was opened").arg(path);
    if (problem.isEmpty())
        return fd;
    ::close(fd);
    return -1;
}

}  // namespace

QString privateFolderProblem(const QString &path) {
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return notAbsolute(path);
    const QString clean = QDir::cleanPath(path);
    struct stat st {};
    if (::lstat(QFile::encodeName(clean).constData(), &st) != 0)
        return systemError(clean);
    const QString problem = folderProblem(clean, st);
    if (!problem.isEmpty())
        return problem;
    return clean == QLatin1String("/") ? QString() : ancestorProblem(QFileInfo(clean).path());
}

QString makePrivateFolder(const QString &path) {
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return notAbsolute(path);
    const QString problem = makeMissingFolders(QDir::cleanPath(path));
    return problem.isEmpty() ? privateFolderProblem(path) : problem;
}

QString privateFolderRefusal(const QString &folder, const QString &problem) {
    return QStringLiteral("The temporary folder \"%1\" cannot be used: %2. It must be a folder of yours that nobody "
                          "else can change; nothing was written to it.")
        .arg(folder, problem);
}

int replaceableEntry(int folder, const QByteArray &name) {
    struct stat st {};
    if (::fstatat(folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? 0 : errno;
    if (S_ISLNK(st.st_mode))
        return 0;
    if (S_ISDIR(st.st_mode))
        return EISDIR;
    if (!S_ISREG(st.st_mode))
        return EINVAL;
    // The mode bits count even for the superuser, who could write anything.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::faccessat(folder, name.constData(), W_OK, AT_EACCESS) != 0)
        return EACCES;
    return 0;
}

PrivateFolder::PrivateFolder(const QString &path) : m_path(QDir::cleanPath(path)) {
    QString problem = path.isEmpty() || !QDir::isAbsolutePath(path) ? notAbsolute(path) : makeMissingFolders(m_path);
    if (problem.isEmpty())
        m_fd = openChecked(m_path, problem);
    if (!problem.isEmpty())
        m_error = privateFolderRefusal(m_path, problem);
}

PrivateFolder::~PrivateFolder() {
    if (m_fd >= 0)
        ::close(m_fd);
}

int PrivateFolder::createFile(const QString &name, int flags) {
    if (m_fd < 0)
        return -1;
    const QByteArray native = QFile::encodeName(name);
    const QString where = QDir(m_path).filePath(name);
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") || name == QLatin1String("..")) {
        m_error = QStringLiteral("\"%1\" is no file name").arg(name);
        return -1;
    }
    const int refused = replaceableEntry(m_fd, native);
    if (refused != 0) {
        errno = refused;
        m_error = refused == EINVAL ? QStringLiteral("%1: Not a regular file").arg(where) : systemError(where);
        return -1;
    }
    // The old entry goes as it is (a link as a link); the new file is made only where nothing
    // stands, so it can be no file but this one.
    if (::unlinkat(m_fd, native.constData(), 0) != 0 && errno != ENOENT) {
        m_error = systemError(where);
        return -1;
    }
    const int fd = ::openat(m_fd, native.constData(), flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        m_error = systemError(where);
        return -1;
    }
    ::fchmod(fd, S_IRUSR | S_IWUSR);  // a narrow umask must not leave the user unable to read it
    return fd;
}

bool PrivateFolder::holds(const QString &name, const FileIdentity &file) const {
    struct stat st {};
    return m_fd >= 0 && file.isValid() &&
           ::fstatat(m_fd, QFile::encodeName(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
           st.st_dev == file.device && st.st_ino == file.inode && st.st_uid == ::geteuid() &&
           (st.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

bool removeFolderTree(const QString &path) {
    const QString clean = QDir::cleanPath(path);
    if (clean.isEmpty() || clean == QLatin1String("/"))
        return false;
    const QFileInfo info(clean);
    const int parent = ::open(QFile::encodeName(info.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0)
        return false;
    const QByteArray name = QFile::encodeName(info.fileName());
    struct stat st {};
    bool ok;
    if (::fstatat(parent, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        ok = errno == ENOENT;
    else
        ok = S_ISDIR(st.st_mode) && removeFolderAt(parent, name.constData(), st.st_dev, 0);
    ::close(parent);
    return ok;
}

DownloadFolder::DownloadFolder(const QString &pattern) {
    QByteArray native = QFile::encodeName(pattern);
    if (::mkdtemp(native.data()))
        m_path = QFile::decodeName(native);
}

DownloadFolder::~DownloadFolder() {
    if (!m_path.isEmpty())
        removeFolderTree(m_path);
}

}  // namespace kln2
