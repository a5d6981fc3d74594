#include "update/updateinstaller.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

namespace kln2 {

namespace {
const QString kNewSuffix = QStringLiteral(".update-new");
const QString kBackupSuffix = QStringLiteral(".update-backup");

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
        s.target = folder.filePath(QFileInfo(file).fileName());
        s.fresh = s.target + kNewSuffix;
        s.backup = s.target + kBackupSuffix;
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
    if (!backups.isEmpty()) {
        QDir().mkpath(m_privateFolder);
        QFile list(backupListFile(m_privateFolder));
        if (list.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
            list.write((backups.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    }
    return true;
}

void UpdateInstaller::removeBackups(const QString &privateFolder) {
    QFile list(backupListFile(privateFolder));
    if (!list.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    const QStringList paths = QString::fromUtf8(list.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    list.close();
    // Only what an install named as its backup is ever deleted.
    for (const QString &path : paths)
        if (path.endsWith(kBackupSuffix) && QFileInfo(path).isFile())
            QFile::remove(path);
    list.remove();
}

}  // namespace kln2
