// Feeds arbitrary bytes to the recent-documents reader as the file in the user's data folder,
// the way the main window loads it at start, then saves and loads the lists again.
//
// Besides the sanitizers it checks the reader's promises:
// - each list holds at most ten entries, no entry twice, and only files and folders that exist;
// - every entry carries its caption, path and picture, and the pinned flag as a flag;
// - lists saved and loaded again are the same lists, pinned flags included;
// - a file the program wrote once is written again byte for byte;
// - a file read as nothing is kept aside byte for byte before it is replaced, and only such a file;
// - the lists saved to a fresh file read back the same.

#include "project/recentdocuments.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTemporaryDir>

#include <cstdlib>
#include <utility>

namespace {

using namespace kln2;

QString &folder() {
    static QString name;
    return name;
}

QString pathIn(const char *name) { return folder() + QLatin1Char('/') + QLatin1String(name); }

QByteArray bytesOf(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        std::abort();
    return f.readAll();
}

struct Galleries {
    RecentGallery documents, current, paths;
    RecentDocuments controller{&documents, &current, &paths};
};

using Entries = QList<std::pair<QString, bool>>;  // path, pinned

Entries entriesOf(const QStandardItemModel &group, int picture) {
    if (group.rowCount() > RecentDocuments::kMaxItems)
        std::abort();
    Entries out;
    QSet<QString> seen;
    for (int i = 0; i < group.rowCount(); ++i) {
        const QStandardItem *item = group.item(i);
        const QString path = item->data(RecentGallery::HintRole).toString();
        if (path.isEmpty() || seen.contains(path) || !QFileInfo::exists(path))
            std::abort();
        seen.insert(path);
        if (item->data(RecentGallery::ImageIndexRole).toInt() != picture || item->text().isEmpty())
            std::abort();
        const QVariant pinned = item->data(RecentGallery::PinnedRole);
        if (pinned.typeId() != QMetaType::Bool)
            std::abort();
        out.append({path, pinned.toBool()});
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // Every save flushes to disk: in memory where the machine offers it, so the runs stay quick.
    static QTemporaryDir dir(QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                                 ? QStringLiteral("/dev/shm/kln2-fuzz-recent-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/kln2-fuzz-recent-XXXXXX"));
    if (!dir.isValid())
        std::abort();
    folder() = dir.path();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    {
        QFile file(pathIn("input.ini"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    Galleries first;
    first.controller.loadFromIniFile(pathIn("input.ini"));
    const Entries documents = entriesOf(*first.controller.documents(), 0);
    const Entries folders = entriesOf(*first.controller.folders(), 1);

    // Saved over the file it came from, as the program does at its end. A file with lines that
    // were not read is kept aside first, as it was.
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    QString keptAs;
    if (!first.controller.saveToIniFile(pathIn("input.ini"), &keptAs))
        std::abort();
    if (!keptAs.isEmpty()) {
        if (keptAs != pathIn("input.ini.unreadable") || bytesOf(keptAs) != input)
            std::abort();
        QFile::remove(keptAs);
    }
    const QByteArray once = bytesOf(pathIn("input.ini"));

    Galleries second;
    second.controller.loadFromIniFile(pathIn("input.ini"));
    if (entriesOf(*second.controller.documents(), 0) != documents || entriesOf(*second.controller.folders(), 1) != folders)
        std::abort();
    // What the program wrote is read, so it is never kept aside.
    if (!second.controller.saveToIniFile(pathIn("input.ini"), &keptAs) || bytesOf(pathIn("input.ini")) != once ||
        !keptAs.isEmpty())
        std::abort();

    // A list of its own in a fresh file reads back the same, whatever the other file held.
    QFile::remove(pathIn("fresh.ini"));
    if (!second.controller.saveToIniFile(pathIn("fresh.ini")))
        std::abort();
    Galleries third;
    third.controller.loadFromIniFile(pathIn("fresh.ini"));
    if (entriesOf(*third.controller.documents(), 0) != documents || entriesOf(*third.controller.folders(), 1) != folders)
        std::abort();
    return 0;
}
