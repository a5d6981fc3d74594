#include "update/updateinstaller.h"

#include "platform/privatefolder.h"
#include "update/updatecontrol.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kln2 {

namespace {
const QString kNewSuffix = QStringLiteral(".update-new");
const QString kBackupSuffix = QStringLiteral(".update-backup");
const QString kProbePrefix = QStringLiteral(".update-probe-");
constexpr qint64 kCopyChunk = 1 << 16;

QString reason() { return QString::fromLocal8Bit(std::strerror(errno)); }

// Renames within one folder only when the new name is free: whatever appeared under it is left
// alone. Where the file system cannot say so itself, the name is looked at first.
int renameNoReplace(int folder, const char *from, const char *to) {
    if (::renameat2(folder, from, folder, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    struct stat st {};
    if (::fstatat(folder, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::renameat(folder, from, folder, to);
}

bool fileOrLink(const struct stat &st) { return S_ISREG(st.st_mode) || S_ISLNK(st.st_mode); }

// The backup list as it is on the disk, when it is a regular file of ours; empty otherwise. A
// pipe or a link in its place is not opened (a pipe would block the start, a link would lead
// elsewhere).
QByteArray readBackupList(const QString &path) {
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isFile())
        return {};
    QFile list(path);
    if (!list.open(QIODevice::ReadOnly))
        return {};
    // One byte beyond the limit tells an oversized list from one that just fits.
    return list.read(UpdateInstaller::kMaxBackupListBytes + 1);
}

bool writeAll(int fd, const char *data, qint64 size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}
}  // namespace

UpdateInstaller::UpdateInstaller(QString programFolder, QString privateFolder)
    : m_programFolder(std::move(programFolder)), m_privateFolder(std::move(privateFolder)) {}

UpdateInstaller::~UpdateInstaller() {
    if (m_folder >= 0)
        ::close(m_folder);
}

QString UpdateInstaller::backupListFile(const QString &privateFolder) {
    return QDir(privateFolder).filePath(QStringLiteral("update-backups.lst"));
}

QString UpdateInstaller::backupSuffix() { return kBackupSuffix; }

bool UpdateInstaller::installableName(const QString &name) {
    // Compared without case: on a folder that ignores it, "TOOL.UPDATE-NEW" is tool's new copy.
    return !name.endsWith(kBackupSuffix, Qt::CaseInsensitive) && !name.endsWith(kNewSuffix, Qt::CaseInsensitive) &&
           !name.startsWith(kProbePrefix, Qt::CaseInsensitive);
}

bool UpdateInstaller::sameNameIgnoringCase(const QString &a, const QString &b) {
    return a.toCaseFolded() == b.toCaseFolded();
}

bool UpdateInstaller::folderWritable() const {
    const QFileInfo info(m_programFolder);
    if (m_programFolder.isEmpty() || !info.isDir() || !info.isWritable())
        return false;
    // The permission bits do not tell the whole story (read-only mounts, the superuser).
    QTemporaryFile probe(QDir(m_programFolder).filePath(QStringLiteral(".update-probe-XXXXXX")));
    return probe.open();
}

bool UpdateInstaller::openFolder() {
    if (m_folder >= 0)
        return true;
    m_folder = ::open(QFile::encodeName(m_programFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_folder < 0)
        m_error = QStringLiteral("cannot open the program folder %1: %2").arg(m_programFolder, reason());
    return m_folder >= 0;
}

bool UpdateInstaller::plan(const QList<InstallFile> &files, QList<Step> &steps) {
    steps.clear();
    if (!openFolder())
        return false;
    for (const InstallFile &file : files) {
        const QString &name = file.name;
        if (name.isEmpty() || updateBaseName(name) != name || name == QLatin1String("..")) {
            m_error = QStringLiteral("\"%1\" is not a file name").arg(name);
            return false;
        }
        if (!installableName(name)) {
            m_error = QStringLiteral("%1 is a name the install keeps for itself").arg(name);
            return false;
        }
        for (const Step &other : steps) {
            // Their new copies and backups would be one file on a folder that ignores case.
            if (sameNameIgnoringCase(other.name, name)) {
                m_error = QStringLiteral("%1 and %2 differ only in case").arg(other.name, name);
                return false;
            }
        }
        Step s;
        s.name = name;
        s.target = QFile::encodeName(name);
        s.fresh = QFile::encodeName(name + kNewSuffix);
        s.backup = QFile::encodeName(name + kBackupSuffix);
        const QString where = QDir(m_programFolder).filePath(name);
        struct stat st {};
        if (::fstatat(m_folder, s.target.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) {
                m_error = QStringLiteral("%1: %2").arg(where, reason());
                return false;
            }
        } else if (S_ISREG(st.st_mode)) {
            s.old = Entry::File;
            s.mode = st.st_mode & 0777;
        } else if (S_ISLNK(st.st_mode)) {
            // The link itself is moved aside; only a link that leads to a folder stands for one.
            s.old = Entry::Link;
            struct stat led {};
            if (::fstatat(m_folder, s.target.constData(), &led, 0) == 0) {
                if (S_ISDIR(led.st_mode)) {
                    m_error = QStringLiteral("%1 is a link to a folder").arg(where);
                    return false;
                }
                if (S_ISREG(led.st_mode))
                    s.mode = led.st_mode & 0777;
            }
        } else if (S_ISDIR(st.st_mode)) {
            m_error = QStringLiteral("%1 is a folder").arg(where);
            return false;
        } else {
            m_error = QStringLiteral("%1 is not a file").arg(where);
            return false;
        }
        // The new copy's and the backup's names are the install's own: a file or a link left
        // there by an earlier install goes, anything else stops the install.
        for (const QByteArray &own : {s.fresh, s.backup}) {
            if (::fstatat(m_folder, own.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !fileOrLink(st)) {
                m_error = QStringLiteral("%1 is in the way").arg(QDir(m_programFolder).filePath(QFile::decodeName(own)));
                return false;
            }
        }
        steps.append(s);
    }
    return true;
}

bool UpdateInstaller::check(const QList<InstallFile> &files) {
    m_error.clear();
    QList<Step> steps;
    return plan(files, steps);
}

bool UpdateInstaller::stillOurs(const QByteArray &name, const Step &step) const {
    struct stat st {};
    return ::fstatat(m_folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
           st.st_dev == step.freshDevice && st.st_ino == step.freshInode;
}

bool UpdateInstaller::copyVerified(const InstallFile &file, Step &step) {
    const int in = ::open(QFile::encodeName(file.source).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (in < 0 || ::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        m_error = QStringLiteral("cannot read the download %1").arg(file.source);
        if (in >= 0)
            ::close(in);
        return false;
    }
    const int out = ::openat(m_folder, step.fresh.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                             S_IRUSR | S_IWUSR);
    if (out < 0 || ::fstat(out, &st) != 0) {
        m_error = QStringLiteral("cannot write %1: %2").arg(QFile::decodeName(step.fresh), reason());
        ::close(in);
        if (out >= 0)
            ::close(out);
        return false;
    }
    step.freshMade = true;
    step.freshDevice = st.st_dev;
    step.freshInode = st.st_ino;
    // The SHA-256 is taken of the very bytes written into the program folder: whatever happened
    // to the download since it was checked, only what matches goes in.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray chunk(kCopyChunk, Qt::Uninitialized);
    qint64 total = 0;
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(in, chunk.data(), size_t(chunk.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            m_error = QStringLiteral("cannot read the download %1: %2").arg(file.source, reason());
            ok = false;
            break;
        }
        if (n == 0)
            break;
        total += n;
        if (total > file.size)
            break;
        hash.addData(QByteArrayView(chunk.constData(), n));
        if (!writeAll(out, chunk.constData(), n)) {
            m_error = QStringLiteral("cannot write %1: %2").arg(QFile::decodeName(step.fresh), reason());
            ok = false;
            break;
        }
    }
    ::close(in);
    if (ok && (total != file.size || hash.result() != file.sha256)) {
        m_mismatch = true;
        m_error = QStringLiteral("%1 no longer matches the control file").arg(file.source);
        ok = false;
    }
    // A replaced program must stay startable: the new file takes the old one's permissions.
    if (ok && (::fchmod(out, step.mode) != 0 || ::fsync(out) != 0)) {
        m_error = QStringLiteral("cannot write %1: %2").arg(QFile::decodeName(step.fresh), reason());
        ok = false;
    }
    if (::close(out) != 0 && ok) {
        m_error = QStringLiteral("cannot write %1: %2").arg(QFile::decodeName(step.fresh), reason());
        ok = false;
    }
    return ok;
}

bool UpdateInstaller::undo(QList<Step> &steps) {
    bool all = true;
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
        Step &s = *it;
        if (s.placed) {
            // Only the file the install put there is taken away; should anything else stand there
            // by now, it stays, and so does the backup.
            if (!stillOurs(s.target, s)) {
                all = false;
                continue;
            }
            const bool back = s.movedAside ? ::renameat(m_folder, s.backup.constData(), m_folder, s.target.constData()) == 0
                                           : ::unlinkat(m_folder, s.target.constData(), 0) == 0;
            all = all && back;
            s.placed = !back;
            s.movedAside = s.movedAside && !back;
            s.freshMade = s.freshMade && !back;
            continue;
        }
        if (s.movedAside) {
            const bool back = renameNoReplace(m_folder, s.backup.constData(), s.target.constData()) == 0;
            all = all && back;
            s.movedAside = !back;
        }
        if (s.freshMade && stillOurs(s.fresh, s)) {
            ::unlinkat(m_folder, s.fresh.constData(), 0);
            s.freshMade = false;
        }
    }
    ::fsync(m_folder);
    return all;
}

bool UpdateInstaller::install(const QList<InstallFile> &files) {
    m_error.clear();
    m_mismatch = false;
    m_installed.clear();
    m_listWritten = false;
    if (!folderWritable()) {
        m_error = QStringLiteral("the program folder %1 is not writable").arg(m_programFolder);
        return false;
    }
    QList<Step> steps;
    if (!plan(files, steps))
        return false;
    for (const Step &s : steps) {
        struct stat st {};
        for (const QByteArray &own : {s.fresh, s.backup})
            if (::fstatat(m_folder, own.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && fileOrLink(st))
                ::unlinkat(m_folder, own.constData(), 0);
    }

    // Every new file is written beside its target before any target is touched.
    for (qsizetype i = 0; i < steps.size(); ++i) {
        if (!copyVerified(files.at(i), steps[i])) {
            undo(steps);
            return false;
        }
    }
    for (Step &s : steps) {
        if (s.old != Entry::None) {
            if (renameNoReplace(m_folder, s.target.constData(), s.backup.constData()) != 0) {
                m_error = QStringLiteral("cannot move %1 aside: %2").arg(s.name, reason());
                undo(steps);
                return false;
            }
            s.movedAside = true;
        }
        if (renameNoReplace(m_folder, s.fresh.constData(), s.target.constData()) != 0) {
            m_error = QStringLiteral("cannot replace %1: %2").arg(s.name, reason());
            undo(steps);
            return false;
        }
        s.placed = true;
    }
    ::fsync(m_folder);

    m_listBefore = listedBackups();
    QStringList backups = m_listBefore;
    for (const Step &s : steps) {
        const QString backup = QDir(m_programFolder).filePath(QFile::decodeName(s.backup));
        if (s.movedAside && !backups.contains(backup))
            backups.append(backup);
    }
    // The files are in place; a list that cannot be written only leaves the backups behind.
    if (backups != m_listBefore)
        m_listWritten = writeBackupList(backups);
    m_installed = steps;
    return true;
}

bool UpdateInstaller::rollBack() {
    if (m_installed.isEmpty())
        return false;
    const bool all = undo(m_installed);
    m_installed.clear();
    if (m_listWritten)
        writeBackupList(m_listBefore);
    m_listWritten = false;
    return all;
}

QStringList UpdateInstaller::listedBackups() const {
    if (!privateFolderProblem(m_privateFolder).isEmpty())
        return {};
    return backupsToRemove(readBackupList(backupListFile(m_privateFolder)), m_programFolder);
}

bool UpdateInstaller::writeBackupList(const QStringList &list) {
    // The list decides what a later start deletes: it is kept only where nobody else can write.
    if (!makePrivateFolder(m_privateFolder).isEmpty())
        return false;
    const QString path = backupListFile(m_privateFolder);
    // A link or a pipe in its place is not ours: it goes, rather than being written through.
    const QFileInfo info(path);
    if (info.isSymLink() || (info.exists() && !info.isFile()))
        QFile::remove(path);
    if (list.isEmpty())
        return QFile::remove(path) || !QFileInfo::exists(path);
    // The new list replaces the old one as a whole, so nothing is ever written through whatever
    // sits there.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write((list.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    return file.commit();
}

QStringList UpdateInstaller::backupsToRemove(const QByteArray &list, const QString &programFolder) {
    if (list.size() > kMaxBackupListBytes || !QDir::isAbsolutePath(programFolder))
        return {};
    QString folder = QDir::cleanPath(programFolder);
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    QStringList paths;
    QSet<QString> seen;
    for (const QByteArray &line : list.split('\n')) {
        const QString path = QString::fromUtf8(line);
        // Only the name as listed: bytes that are no UTF-8 would come back as another name, and
        // the disk would read a name with a NUL only up to it.
        bool control = false;
        for (QChar c : path)
            control = control || c.unicode() < 0x20 || c.unicode() == 0x7f;
        if (control || path.toUtf8() != line || !path.startsWith(folder))
            continue;
        // Directly inside the folder: no "..", no sub-folder, no linked folder on the way.
        const QString name = path.mid(folder.size());
        if (name.contains(QLatin1Char('/')) || !name.endsWith(kBackupSuffix) || name.size() == kBackupSuffix.size())
            continue;
        if (!seen.contains(path)) {
            seen.insert(path);
            paths.append(path);
        }
    }
    return paths;
}

void UpdateInstaller::removeBackups(const QString &privateFolder, const QString &programFolder) {
    // A list in a folder others could write is not the installer's.
    if (!privateFolderProblem(privateFolder).isEmpty())
        return;
    const QString path = backupListFile(privateFolder);
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isFile())
        return;
    const int folder = ::open(QFile::encodeName(programFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        for (const QString &backup : backupsToRemove(readBackupList(path), programFolder)) {
            // A backup is the entry the install moved aside: a file, or a link as a link.
            const QByteArray name = QFile::encodeName(QFileInfo(backup).fileName());
            struct stat st {};
            if (::fstatat(folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && fileOrLink(st))
                ::unlinkat(folder, name.constData(), 0);
        }
        ::close(folder);
    }
    QFile::remove(path);
}

}  // namespace kln2
