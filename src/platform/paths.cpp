#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>

namespace kln2::paths {

namespace {
const QString kAppFolder = QStringLiteral("kln2dalto");

QString ensureFolder(const QString &path, QFileDevice::Permissions perms) {
    // Each missing folder is made for the user alone from the start: there is no moment in which
    // another user could create his entries in it.
    QString prefix = QDir::isAbsolutePath(path) ? QString() : QStringLiteral(".");
    for (const QString &part : QDir::cleanPath(path).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        prefix += QLatin1Char('/') + part;
        ::mkdir(QFile::encodeName(prefix).constData(), S_IRWXU);
    }
    // Set on the folder itself: a link planted in its place does not hand its target the mode.
    const int bits = int(perms.toInt());
    const mode_t mode = mode_t(((bits >> 12) & 7) << 6 | ((bits >> 4) & 7) << 3 | (bits & 7));
    ::fchmodat(AT_FDCWD, QFile::encodeName(path).constData(), mode, AT_SYMLINK_NOFOLLOW);
    return path;
}
}  // namespace

QString settingsFile() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return base + QLatin1Char('/') + kAppFolder + QStringLiteral("/kln2dalto.ini");
}

QString dataFolder() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return ensureFolder(base + QLatin1Char('/') + kAppFolder,
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QString privateTempFolder() {
    // The cache folder survives a restart, unlike the runtime folder, and is the user's own.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return ensureFolder(base + QLatin1Char('/') + kAppFolder + QStringLiteral("/tmp"),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QString shareFolder() {
    const QByteArray overridden = qgetenv("KLN2_SHARE_DIR");
    if (!overridden.isEmpty())
        return QString::fromLocal8Bit(overridden);
    return QStringLiteral(KLN2_SHARE_DIR);
}

}  // namespace kln2::paths
