/*
 * Checks that a folder and the folders above it can be changed only by the current user (or the
 * superuser), creates such folders, and removes folder trees without following links or leaving
 * the starting file system. makePrivateFolder builds each missing part of a path, then judges the
 * result with privateFolderProblem, which checks the folders above it through ancestorProblem.
 * removeFolderTree drives the mutual recursion of removeFolderAt and removeEntries through open
 * folder descriptors, so each step works on an entry as the folder holds it. DownloadFolder ties a
 * fresh mkdtemp folder to its own lifetime and removes the tree when it is destroyed.
 */
#include "update/privatefolder.h"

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
#include <sys/stat.h>
#include <unistd.h>

namespace kln2 {

namespace {

// Deeper than any download folder; a tree beyond it is left as it is.
constexpr int kMaxDepth = 64;

// Reads errno, so it must be called straight after the failing call, before anything else can
// change errno.
QString systemError(const QString &path) {
    return QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
}

bool writableByOthers(mode_t mode) { return (mode & (S_IWGRP | S_IWOTH)) != 0; }

// The folders above a private folder: each the user's or the superuser's, and open to others'
// writes only where the sticky bit keeps them from touching the user's entries.
QString ancestorProblem(const QString &parent) {
    // Links are resolved first, so the checks below judge the real folders; realpath's buffer is
    // released with free.
    char *resolved = ::realpath(QFile::encodeName(parent).constData(), nullptr);
    if (!resolved)
        return systemError(parent);
    const QString real = QFile::decodeName(resolved);
    std::free(resolved);
    // For "/home/u" the list becomes "/", "/home", "/home/u", checked from the root down.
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
            return QStringLiteral("%1 belongs to another user (%2)").arg(folder).arg(st.st_uid);
        // A folder like /tmp with mode 1777 passes because of its sticky bit; the same folder with
        // mode 0777 fails.
        if (writableByOthers(st.st_mode) && !(st.st_mode & S_ISVTX))
            return QStringLiteral("others can write %1").arg(folder);
    }
    return {};
}

bool removeEntries(int folder, dev_t device, int depth);

// O_NOFOLLOW makes the open fail on a link, so a link put in a folder's place is never entered;
// the depth check ends the recursion after kMaxDepth levels.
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
    // A folder on another device, such as a mount point inside the tree, is left alone and
    // reported as a failure.
    bool ok = ::fstat(fd, &st) == 0 && st.st_dev == device;
    if (ok) {
        // Entries go only from a folder we may write: the folder is opened up through itself.
        if (st.st_uid == ::geteuid() && (st.st_mode & S_IRWXU) != S_IRWXU)
            ::fchmod(fd, (st.st_mode & 07777) | S_IRWXU);
        ok = removeEntries(fd, device, depth);
    }
    ::close(fd);
    // The folder is removed only if all its entries went; otherwise unlinkat would fail anyway on
    // a non-empty folder.
    return ok && ::unlinkat(parent, name, AT_REMOVEDIR) == 0;
}

bool removeEntries(int folder, dev_t device, int depth) {
    // fdopendir takes over the descriptor it is given and closedir closes it, so a copy is listed
    // while the caller keeps using and closing the original.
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
            // An entry that vanished after the listing counts as removed; any other error marks a
            // failure, but the loop goes on.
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

}  // namespace

// An empty result means the folder passes; any other result is the reason it does not.
QString privateFolderProblem(const QString &path) {
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return QStringLiteral("\"%1\" is not an absolute path").arg(path);
    const QString clean = QDir::cleanPath(path);
    struct stat st {};
    if (::lstat(QFile::encodeName(clean).constData(), &st) != 0)
        return systemError(clean);
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("%1 is a link").arg(clean);
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("%1 is not a folder").arg(clean);
    if (st.st_uid != ::geteuid())
        return QStringLiteral("%1 belongs to another user (%2)").arg(clean).arg(st.st_uid);
    if (writableByOthers(st.st_mode))
        return QStringLiteral("others can write %1").arg(clean);
    // The root has no folder above it; any other path has its parent chain checked.
    return clean == QLatin1String("/") ? QString() : ancestorProblem(QFileInfo(clean).path());
}

QString makePrivateFolder(const QString &path) {
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return QStringLiteral("\"%1\" is not an absolute path").arg(path);
    const QStringList parts = QDir::cleanPath(path).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString prefix;
    for (const QString &part : parts) {
        prefix += QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(prefix);
        // Parts that already exist are accepted as they are if they are folders; the final check
        // decides whether the whole path qualifies.
        if (::mkdir(native.constData(), S_IRWXU) == 0)
            continue;
        struct stat st {};
        if (::stat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
            return systemError(prefix);
    }
    return privateFolderProblem(path);
}

bool removeFolderTree(const QString &path) {
    const QString clean = QDir::cleanPath(path);
    // The root is never removed, and an empty path is refused.
    if (clean.isEmpty() || clean == QLatin1String("/"))
        return false;
    const QFileInfo info(clean);
    const int parent = ::open(QFile::encodeName(info.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0)
        return false;
    const QByteArray name = QFile::encodeName(info.fileName());
    struct stat st {};
    bool ok;
    // A missing entry counts as already removed; an entry that is not a folder is a failure.
    if (::fstatat(parent, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        ok = errno == ENOENT;
    else
        ok = S_ISDIR(st.st_mode) && removeFolderAt(parent, name.constData(), st.st_dev, 0);
    ::close(parent);
    return ok;
}

// mkdtemp needs the pattern to end in "XXXXXX" and fills it in place; if it fails, m_path stays
// empty.
DownloadFolder::DownloadFolder(const QString &pattern) {
    QByteArray native = QFile::encodeName(pattern);
    if (::mkdtemp(native.data()))
        m_path = QFile::decodeName(native);
}

// Only a folder this object created is removed.
DownloadFolder::~DownloadFolder() {
    if (!m_path.isEmpty())
        removeFolderTree(m_path);
}

}  // namespace kln2
