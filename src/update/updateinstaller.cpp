#include "update/updateinstaller.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QTemporaryFile>

namespace kln2 {

namespace {
const QString kNewSuffix = QStringLiteral(".update-new");
const QString kBackupSuffix = QStringLiteral(".update-backup");
const QString kProbePrefix = QStringLiteral(".update-probe-");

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

struct Step {
    QString source;
    QString target;
    QString fresh;
    QString backup;
    bool hadTarget = false;
    bool replaced = false;
};
}  // namespace

UpdateInstaller::UpdateInstaller(QString programFolder, QString privateFolder)
    : m_programFolder(std::move(programFolder)), m_privateFolder(std::move(privateFolder)) {}

QString UpdateInstaller::backupListFile(const QString &privateFolder) {
    return QDir(privateFolder).filePath(QStringLiteral("update-backups.lst"));
}

QString UpdateInstaller::backupSuffix() { return kBackupSuffix; }

bool UpdateInstaller::installableName(const QString &name) {
    return !name.endsWith(kBackupSuffix) && !name.endsWith(kNewSuffix) && !name.startsWith(kProbePrefix);
}

bool UpdateInstaller::folderWritable() const {
    const QFileInfo info(m_programFolder);
    if (m_programFolder.isEmpty() || !info.isDir() || !info.isWritable())
        return false;
    // The permission bits do not tell the whole story (read-only mounts, the superuser).
    QTemporaryFile probe(QDir(m_programFolder).filePath(QStringLiteral(".update-probe-XXXXXX")));
    return probe.open();
}

bool UpdateInstaller::install(const QStringList &files) {
    m_error.clear();
    if (!folderWritable()) {
        m_error = QStringLiteral("the program folder %1 is not writable").arg(m_programFolder);
        return false;
    }
    const QDir folder(m_programFolder);
    QList<Step> steps;
    auto discardFresh = [&steps] {
        for (const Step &s : steps)
            QFile::remove(s.fresh);
    };

    // Every new file is written beside its target before any target is touched.
    for (const QString &file : files) {
        Step s;
        s.source = file;
        const QString name = QFileInfo(file).fileName();
        if (!installableName(name)) {
            m_error = QStringLiteral("%1 is a name the install keeps for itself").arg(name);
            discardFresh();
            return false;
        }
        s.target = folder.filePath(name);
        s.fresh = s.target + kNewSuffix;
        s.backup = s.target + kBackupSuffix;
        if (QFileInfo(s.target).isDir()) {
            m_error = QStringLiteral("%1 is a folder").arg(s.target);
            discardFresh();
            return false;
        }
        s.hadTarget = QFileInfo::exists(s.target);
        QFile::remove(s.fresh);
        steps.append(s);
        QFile in(file);
        QFile out(s.fresh);
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            m_error = QStringLiteral("cannot write %1").arg(s.fresh);
            discardFresh();
            return false;
        }
        while (!in.atEnd()) {
            const QByteArray chunk = in.read(1 << 16);
            if (chunk.isEmpty() || out.write(chunk) != chunk.size()) {
                m_error = QStringLiteral("cannot write %1").arg(s.fresh);
                out.close();
                discardFresh();
                return false;
            }
        }
        if (!out.flush()) {
            m_error = QStringLiteral("cannot write %1").arg(s.fresh);
            out.close();
            discardFresh();
            return false;
        }
        out.close();
        // A replaced program must stay startable: the new file takes the old one's permissions.
        const QFileDevice::Permissions perms =
            s.hadTarget ? QFileInfo(s.target).permissions()
                        : QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                              QFileDevice::ReadOther;
        QFile::setPermissions(s.fresh, perms);
    }

    auto rollBack = [&steps] {
        for (Step &s : steps) {
            if (!s.replaced)
                continue;
            QFile::remove(s.target);
            if (s.hadTarget)
                QFile::rename(s.backup, s.target);
        }
    };
    for (Step &s : steps) {
        if (s.hadTarget) {
            QFile::remove(s.backup);
            if (!QFile::rename(s.target, s.backup)) {
                m_error = QStringLiteral("cannot move %1 aside").arg(s.target);
                rollBack();
                discardFresh();
                return false;
            }
        }
        s.replaced = true;
        if (!QFile::rename(s.fresh, s.target)) {
            m_error = QStringLiteral("cannot replace %1").arg(s.target);
            rollBack();
            discardFresh();
            return false;
        }
    }

    QStringList backups;
    for (const Step &s : steps)
        if (s.hadTarget)
            backups.append(s.backup);
    // The files are in place; a list that cannot be written only leaves the backups behind.
    if (!backups.isEmpty())
        writeBackupList(backups);
    return true;
}

bool UpdateInstaller::writeBackupList(const QStringList &backups) {
    QDir().mkpath(m_privateFolder);
    const QString path = backupListFile(m_privateFolder);
    // Backups an earlier install listed and no start has removed yet stay listed. The new list
    // replaces the old one as a whole, so nothing is ever written through whatever sits there.
    QStringList all = backupsToRemove(readBackupList(path), m_programFolder);
    for (const QString &b : backups)
        if (!all.contains(b))
            all.append(b);
    // A link or a pipe in its place is not ours: it goes, rather than being written through.
    const QFileInfo info(path);
    if (info.isSymLink() || (info.exists() && !info.isFile()))
        QFile::remove(path);
    QSaveFile list(path);
    if (!list.open(QIODevice::WriteOnly))
        return false;
    list.write((all.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    return list.commit();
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
    const QString path = backupListFile(privateFolder);
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isFile())
        return;
    for (const QString &backup : backupsToRemove(readBackupList(path), programFolder)) {
        const QFileInfo b(backup);
        if (b.isSymLink() || b.isFile())
            QFile::remove(backup);
    }
    QFile::remove(path);
}

}  // namespace kln2
