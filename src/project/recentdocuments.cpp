#include "project/recentdocuments.h"

#include "platform/atomicfile.h"
#include "platform/inistore.h"
#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardItem>
#include <QStandardItemModel>

#include <algorithm>
#include <optional>
#include <utility>

namespace kln2 {

namespace {

const QString kDocumentsSection = QStringLiteral("RecentDocuments");
const QString kPathsSection = QStringLiteral("RecentPaths");
const QString kCountKey = QStringLiteral("Count");
const QString kPinnedSuffix = QStringLiteral("Pinned");

// The list's file as it stands on disk: nothing when it is missing, not a regular file, too large
// or unreadable (`why` says which).
std::optional<QByteArray> readListFile(const QString &fileName, FileReadRefusal *why) {
    return readRegularFile(fileName, RecentDocuments::kMaxFileBytes, why);
}

QString readString(const IniDocument &ini, const QString &section, const QString &key) {
    return ini.raw(section, key).value_or(QString());
}

qint64 readInteger(const IniDocument &ini, const QString &section, const QString &key, qint64 def) {
    bool ok = false;
    const qint64 v = readString(ini, section, key).trimmed().toLongLong(&ok);
    return ok ? v : def;
}

// A path is stored escaped as the settings are, so that a line break in it stays in its entry.
// A list written before paths were escaped holds them as they are: such a path is taken as it
// stands when only that names an existing file.
QString storedPath(const IniDocument &ini, const QString &section, const QString &key) {
    const QString raw = readString(ini, section, key);
    const QString decoded = IniStore::decodeValue(raw).value_or(QString());
    if (!decoded.isEmpty() && !decoded.contains(QChar(0)) && QFileInfo::exists(decoded))
        return decoded;
    if (raw != decoded && !raw.isEmpty() && !raw.contains(QChar(0)) && QFileInfo::exists(raw))
        return raw;
    return QString();
}

// "/home/ann/projects/pump.KLN2S" is shown as "home » ann » projects » pump.KLN2S".
QString describePath(const QString &path) {
    QStringList parts = QDir::toNativeSeparators(path).split(QDir::separator());
    if (parts.size() > 1 && parts.first().isEmpty())
        parts.removeFirst();
    return parts.join(QStringLiteral(" » "));
}

QString captionOf(const QString &path) {
    const QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? path : name;
}

void loadGroup(QStandardItemModel &group, int imageIndex, const IniDocument &ini, const QString &section) {
    group.clear();
    // A damaged or edited file may claim any count: only the entries the list can hold are read.
    const qint64 stored = readInteger(ini, section, kCountKey, 0);
    const int count = int(std::clamp<qint64>(stored, 0, RecentDocuments::kMaxItems));
    for (int n = count - 1; n >= 0; --n) {
        // A name with a NUL character names no file (and the file system is not asked).
        const QString path = storedPath(ini, section, QString::number(n));
        if (path.isEmpty())
            continue;
        RecentDocuments::addItem(group, imageIndex, path);
        group.item(0)->setData(readInteger(ini, section, QString::number(n) + kPinnedSuffix, 0) != 0,
                               RecentGallery::PinnedRole);
    }
}

void saveGroup(const QStandardItemModel &group, IniDocument &ini, const QString &section) {
    ini.removeGroup(section);
    ini.setRaw(section, kCountKey, QString::number(group.rowCount()));
    for (int i = 0; i < group.rowCount(); ++i) {
        const QStandardItem *item = group.item(i);
        ini.setRaw(section, QString::number(i), IniStore::encodeValue(item->data(RecentGallery::HintRole).toString()));
        ini.setRaw(section, QString::number(i) + kPinnedSuffix,
                   item->data(RecentGallery::PinnedRole).toBool() ? QStringLiteral("1") : QStringLiteral("0"));
    }
}

}  // namespace

RecentGallery::RecentGallery(QObject *parent) : QObject(parent) {}

QStandardItemModel *RecentGallery::addGroup() {
    auto *group = new QStandardItemModel(this);
    m_groups.append(group);
    return group;
}

RecentDocuments::RecentDocuments(RecentGallery *aRecentDocuments,
                                                       RecentGallery *aCurrentFolder, RecentGallery *aRecentPaths)
    : m_fRecentDocuments(aRecentDocuments), m_fCurrentFolder(aCurrentFolder), m_fRecentPaths(aRecentPaths) {
    m_fCurrentFolder->tag = 1;
    m_fRecentDocuments->tag = 0;
    m_fRecentDocuments->addGroup();
    m_fRecentPaths->tag = 1;
    m_fRecentPaths->addGroup();
}

QString RecentDocuments::recentDocumentsFileName() {
    return QDir(paths::dataFolder()).filePath(QStringLiteral("KLN2DALTO_RecentDocuments.ini"));
}

QStandardItemModel *RecentDocuments::documents() const { return m_fRecentDocuments->group(0); }

QStandardItemModel *RecentDocuments::folders() const { return m_fRecentPaths->group(0); }

void RecentDocuments::loadFromIniFile(const QString &aFileName) {
    const std::optional<QByteArray> bytes = readListFile(aFileName, nullptr);
    const IniDocument ini = bytes ? IniDocument::parse(*bytes) : IniDocument();
    loadGroup(*documents(), m_fRecentDocuments->tag, ini, kDocumentsSection);
    loadGroup(*folders(), m_fRecentPaths->tag, ini, kPathsSection);
    m_stored = entries();
}

FileWriteResult RecentDocuments::saveToIniFile(const QString &aFileName, QString *keptAs) const {
    if (keptAs)
        keptAs->clear();
    // Sections of other programs in the file are kept: it is read again and only our two change.
    FileReadRefusal why = FileReadRefusal::None;
    const std::optional<QByteArray> bytes = readListFile(aFileName, &why);
    // What could not be read is not replaced; a pipe or device is not written through.
    if (why == FileReadRefusal::TooLarge)
        return {FileWriteError::CannotReplace, QStringLiteral("the file is too large to be read")};
    if (why == FileReadRefusal::Unreadable)
        return {FileWriteError::CannotReplace, QStringLiteral("the file cannot be read")};
    IniDocument ini = bytes ? IniDocument::parse(*bytes) : IniDocument();
    // A file with lines that could not be read is not replaced before it is kept aside: what
    // those lines held would be lost.
    if (bytes && ini.linesDropped()) {
        FileWriteResult notKept;
        const std::optional<QString> copy = keepUnreadableFileAside(aFileName, *bytes, &notKept);
        if (!copy)
            return {FileWriteError::CannotReplace, QStringLiteral("its content could not be kept aside (%1)").arg(notKept.error)};
        if (keptAs)
            *keptAs = *copy;
    }
    saveGroup(*documents(), ini, kDocumentsSection);
    saveGroup(*folders(), ini, kPathsSection);
    const FileWriteResult written = writeFileAtomically(aFileName, ini.text());
    if (written)
        m_stored = entries();
    return written;
}

RecentDocuments::Entries RecentDocuments::entries() const {
    Entries out;
    for (const QStandardItemModel *group : {documents(), folders()}) {
        for (int i = 0; i < group->rowCount(); ++i)
            out.append(std::pair(group->item(i)->data(RecentGallery::HintRole).toString(),
                                 group->item(i)->data(RecentGallery::PinnedRole).toBool()));
        out.append(std::pair(QString(), false));  // between the groups
    }
    return out;
}

bool RecentDocuments::changedSinceStored() const { return entries() != m_stored; }

QString RecentDocuments::notSavedText(const QString &aFileName, const QString &reason) {
    return QStringLiteral("The list of recent documents could not be saved to %1: %2.").arg(aFileName, reason);
}

QString RecentDocuments::keptAsideText(const QString &aFileName, const QString &copyName) {
    return QStringLiteral("The list of recent documents in %1 could not be read in full. The file as it was is kept as %2.")
        .arg(aFileName, copyName);
}

void RecentDocuments::add(const QString &aFileName) {
    const QFileInfo info(aFileName);
    addItem(*documents(), m_fRecentDocuments->tag, info.absoluteFilePath());
    addItem(*folders(), m_fRecentPaths->tag, info.absolutePath());
}

int RecentDocuments::findItem(const QStandardItemModel &group, const QString &path) {
    for (int i = 0; i < group.rowCount(); ++i)
        if (group.item(i)->data(RecentGallery::HintRole).toString() == path)
            return i;
    return -1;
}

void RecentDocuments::addItem(QStandardItemModel &group, int imageIndex, const QString &path) {
    int row = findItem(group, path);
    if (row < 0) {
        auto *item = new QStandardItem(captionOf(path));
        item->setEditable(false);
        item->setData(path, RecentGallery::HintRole);
        item->setToolTip(path);
        item->setData(describePath(path), RecentGallery::DescriptionRole);
        item->setData(imageIndex, RecentGallery::ImageIndexRole);
        item->setData(false, RecentGallery::PinnedRole);
        group.appendRow(item);
        row = group.rowCount() - 1;
    }
    if (row != 0)
        group.insertRow(0, group.takeRow(row));
    // The entry that was tenth goes; the oldest one at the bottom stays.
    while (group.rowCount() > kMaxItems)
        group.removeRow(kMaxItems - 1);
}

}  // namespace kln2
