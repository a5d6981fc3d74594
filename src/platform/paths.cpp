#include "platform/paths.h"

#include "platform/privatefolder.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>

namespace kln2::paths {

namespace {
const QString kAppFolder = QStringLiteral("kln2dalto");
}  // namespace

QString settingsFile() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return base + QLatin1Char('/') + kAppFolder + QStringLiteral("/kln2dalto.ini");
}

QString dataFolder() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString folder = base + QLatin1Char('/') + kAppFolder;
    makePrivateFolder(folder);
    // Set on the folder itself: a link planted in its place does not hand its target the mode.
    ::fchmodat(AT_FDCWD, QFile::encodeName(folder).constData(), S_IRWXU, AT_SYMLINK_NOFOLLOW);
    return folder;
}

QString privateTempFolder() {
    // The cache folder survives a restart, unlike the runtime folder, and is the user's own.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    // Made for the user alone; whether it is private is checked where a file goes into it
    // (PrivateFolder), which refuses it when it is not.
    const QString folder = base + QLatin1Char('/') + kAppFolder + QStringLiteral("/tmp");
    makePrivateFolder(folder);
    return folder;
}

QString shareFolder() {
    const QByteArray overridden = qgetenv("KLN2_SHARE_DIR");
    if (!overridden.isEmpty())
        return QString::fromLocal8Bit(overridden);
    return QStringLiteral(KLN2_SHARE_DIR);
}

}  // namespace kln2::paths
