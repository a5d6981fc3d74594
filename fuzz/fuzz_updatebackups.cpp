// Feeds arbitrary bytes to the update installer's backup-list reader as the list found at start,
// for a fixed program folder or, when the input starts with "/", for the folder its first line
// names. The list is the installer's own file, but it is read back as if anyone had written it.
//
// Besides the sanitizers it checks the reader's promises:
// - every path it gives is directly inside the program folder (clean, absolute, no folder
//   between) and names a backup: a name before the backup suffix, no control character (a NUL
//   would end the name early on the disk);
// - no path is given twice, and none that is not a line of the list;
// - an oversized list gives nothing;
// - the paths given, written out as a list, read back the same.

#include "update/updateinstaller.h"

#include <QByteArrayList>
#include <QDir>
#include <QSet>

#include <cstdlib>

namespace {

using namespace kln2;

void check(const QByteArray &list, const QString &programFolder) {
    const QStringList paths = UpdateInstaller::backupsToRemove(list, programFolder);
    if (list.size() > UpdateInstaller::kMaxBackupListBytes && !paths.isEmpty())
        std::abort();
    if (paths.isEmpty())
        return;
    const QString folder = QDir::cleanPath(programFolder);
    const QString suffix = UpdateInstaller::backupSuffix();
    const QByteArrayList split = list.split('\n');
    const QSet<QByteArray> lines(split.cbegin(), split.cend());
    QSet<QString> seen;
    for (const QString &path : paths) {
        if (seen.contains(path) || !lines.contains(path.toUtf8()))
            std::abort();
        seen.insert(path);
        if (!QDir::isAbsolutePath(path) || QDir::cleanPath(path) != path)
            std::abort();
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        const QString parent = slash == 0 ? QStringLiteral("/") : path.left(slash);
        const QString name = path.mid(slash + 1);
        if (parent != folder || name.size() <= suffix.size() || !name.endsWith(suffix) || name == QLatin1String(".."))
            std::abort();
        for (QChar c : path)
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                std::abort();
    }
    const QByteArray again = (paths.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
    if (UpdateInstaller::backupsToRemove(again, programFolder) != paths)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    check(bytes, QStringLiteral("/opt/kln2dalto"));
    if (bytes.startsWith('/')) {
        const qsizetype end = bytes.indexOf('\n');
        const QString folder = QString::fromUtf8(end < 0 ? bytes : bytes.left(end));
        check(end < 0 ? QByteArray() : bytes.mid(end + 1), folder);
    }
    return 0;
}
