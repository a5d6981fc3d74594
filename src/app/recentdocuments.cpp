/*
 * Keeps two most-recent lists, one of document paths and one of their folders, as
 * QStandardItemModel groups held by RecentGallery objects, and stores both in an INI file. IniText
 * parses and regenerates that file with case-insensitive section and key look-up, keeping file
 * order. A save rereads the file, replaces only the two sections and hands the text to
 * writeFileAtomically, so other sections come through unchanged. add puts a file and its folder at
 * the top of their groups. Loading skips entries whose files are gone and restores each entry's
 * pinned flag.
 */
#include "app/recentdocuments.h"

#include "platform/atomicfile.h"
#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardItem>
#include <QStandardItemModel>

#include <QHash>

#include <algorithm>
#include <utility>
#include <vector>

namespace kln2 {

namespace {

const QString kDocumentsSection = QStringLiteral("RecentDocuments");
const QString kPathsSection = QStringLiteral("RecentPaths");
const QString kCountKey = QStringLiteral("Count");
const QString kPinnedSuffix = QStringLiteral("Pinned");

// The INI file as the recent documents use it: sections of "key=value" lines, names matched
// without regard to letter case, sections and keys kept in file order so that a file read and
// written again comes out the same. Every look-up goes through an index, so a file of many
// lines costs its reading only.
class IniText {
public:
    // False (and nothing read) when the file is missing, not a regular file, too large or unreadable.
    bool load(const QString &fileName, FileReadRefusal *why) {
        // Cleared first, so a failed load leaves an empty document. A save then writes just the
        // two sections into it.
        m_sections.clear();
        m_index.clear();
        const std::optional<QByteArray> bytes =
            readRegularFile(fileName, RecentDocuments::kMaxFileBytes, why);
        if (!bytes)
            return false;
        parse(*bytes);
        return true;
    }

    void parse(const QByteArray &bytes) {
        Section *current = nullptr;
        qsizetype start = 0;
        while (start < bytes.size()) {
            // The last line may have no newline; it then runs to the end of the bytes.
            qsizetype end = bytes.indexOf('\n', start);
            if (end < 0)
                end = bytes.size();
            qsizetype stop = end;
            while (stop > start && bytes.at(stop - 1) == '\r')
                --stop;  // every carriage return at the end: what is written again reads the same
            const QString line = QString::fromUtf8(bytes.constData() + start, stop - start);
            start = end + 1;
            const QString trimmed = line.trimmed();
            // Blank lines and ';' comment lines are dropped, so they do not survive a rewrite.
            // Lines before the first section header are dropped too.
            if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';')))
                continue;
            if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']')) && trimmed.size() >= 2) {
                // Example: "[ RecentPaths ]" opens section "RecentPaths". A repeated header
                // reopens the same section, so its keys merge.
                current = &section(trimmed.mid(1, trimmed.size() - 2).trimmed());
                continue;
            }
            // The '=' is searched in the untrimmed line. The value keeps its spaces; only the key
            // is trimmed. A line like " =x" passes this test but is then caught by the empty-key
            // check.
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (current == nullptr || eq <= 0)
                continue;
            const QString key = line.left(eq).trimmed();
            if (key.isEmpty())
                continue;
            // A repeated key overwrites the earlier value in its first position.
            setValue(*current, key, line.mid(eq + 1));
        }
    }

    QString readString(const QString &sectionName, const QString &key, const QString &def) const {
        const Section *s = find(sectionName);
        if (s == nullptr)
            return def;
        const auto it = s->index.constFind(key.toCaseFolded());
        return it == s->index.constEnd() ? def : s->values[*it].second;
    }

    qint64 readInteger(const QString &sectionName, const QString &key, qint64 def) const {
        bool ok = false;
        // The value is trimmed before parsing. " 7 " gives 7, while "7a" or a missing key gives
        // def.
        const qint64 v = readString(sectionName, key, QString()).trimmed().toLongLong(&ok);
        return ok ? v : def;
    }

    bool readBool(const QString &sectionName, const QString &key, bool def) const {
        // Any nonzero number reads as true; text that is not a number gives the default.
        return readInteger(sectionName, key, def ? 1 : 0) != 0;
    }

    void eraseSection(const QString &sectionName) {
        const auto it = m_index.constFind(sectionName.toCaseFolded());
        if (it == m_index.constEnd())
            return;
        // Sections after the erased one move down a place, so the whole index is rebuilt.
        m_sections.erase(m_sections.begin() + qsizetype(*it));
        m_index.clear();
        for (size_t i = 0; i < m_sections.size(); ++i)
            m_index.insert(m_sections[i].name.toCaseFolded(), i);
    }

    void writeString(const QString &sectionName, const QString &key, const QString &value) {
        setValue(section(sectionName), key, value);
    }

    // A blank line separates sections. Each key is written in the spelling first seen.
    QByteArray text() const {
        QByteArray out;
        for (const Section &s : m_sections) {
            if (!out.isEmpty())
                out += '\n';
            out += '[' + s.name.toUtf8() + "]\n";
            for (const auto &kv : s.values)
                out += kv.first.toUtf8() + '=' + kv.second.toUtf8() + '\n';
        }
        return out;
    }

private:
    struct Section {
        QString name;
        std::vector<std::pair<QString, QString>> values;
        QHash<QString, size_t> index;  // folded key -> position in values
    };

    const Section *find(const QString &name) const {
        const auto it = m_index.constFind(name.toCaseFolded());
        return it == m_index.constEnd() ? nullptr : &m_sections[*it];
    }

    // A missing section is appended at the end, keeping the caller's spelling.
    Section &section(const QString &name) {
        const QString key = name.toCaseFolded();
        const auto it = m_index.constFind(key);
        if (it != m_index.constEnd())
            return m_sections[*it];
        m_index.insert(key, m_sections.size());
        m_sections.push_back(Section{name, {}, {}});
        return m_sections.back();
    }

    static void setValue(Section &s, const QString &key, const QString &value) {
        const QString folded = key.toCaseFolded();
        const auto it = s.index.constFind(folded);
        if (it != s.index.constEnd()) {
            s.values[*it].second = value;
            return;
        }
        s.index.insert(folded, s.values.size());
        s.values.emplace_back(key, value);
    }

    std::vector<Section> m_sections;
    QHash<QString, size_t> m_index;  // folded section name -> position in m_sections
};

// "/home/ann/projects/pump.KLN2S" is shown as "home » ann » projects » pump.KLN2S".
QString describePath(const QString &path) {
    QStringList parts = QDir::toNativeSeparators(path).split(QDir::separator());
    // A leading separator yields an empty first part, which is dropped so the description does not
    // start with the arrow.
    if (parts.size() > 1 && parts.first().isEmpty())
        parts.removeFirst();
    return parts.join(QStringLiteral(" » "));
}

QString captionOf(const QString &path) {
    const QString name = QFileInfo(path).fileName();
    // Falls back to the whole path when it has no file part, for example a path ending in a
    // separator.
    return name.isEmpty() ? path : name;
}

void loadGroup(QStandardItemModel &group, int imageIndex, const IniText &ini, const QString &section) {
    group.clear();
    // A damaged or edited file may claim any count: only the entries the list can hold are read.
    const qint64 stored = ini.readInteger(section, kCountKey, 0);
    // For example, a stored count of 500 reads only entries 0 to kMaxItems-1, and a negative count
    // reads none.
    const int count = int(std::clamp<qint64>(stored, 0, RecentDocuments::kMaxItems));
    // Entries are read from the highest number down, each inserted at the top, so entry 0 ends up
    // first again.
    for (int n = count - 1; n >= 0; --n) {
        const QString path = ini.readString(section, QString::number(n), QString());
        // A name with a NUL character names no file (and the file system would not be asked).
        if (path.isEmpty() || path.contains(QChar(0)) || !QFileInfo::exists(path))
            continue;
        RecentDocuments::addItem(group, imageIndex, path);
        // item(0) is the entry just added, because addItem moves it to the top.
        group.item(0)->setData(ini.readBool(section, QString::number(n) + kPinnedSuffix, false),
                               RecentGallery::PinnedRole);
    }
}

void saveGroup(const QStandardItemModel &group, IniText &ini, const QString &section) {
    // Erased first so keys from a longer old list do not linger. The section is then recreated at
    // the end of the file.
    ini.eraseSection(section);
    ini.writeString(section, kCountKey, QString::number(group.rowCount()));
    for (int i = 0; i < group.rowCount(); ++i) {
        const QStandardItem *item = group.item(i);
        // The full path held in HintRole is stored under key n, and the pinned flag as 1 or 0
        // under "nPinned".
        ini.writeString(section, QString::number(i), item->data(RecentGallery::HintRole).toString());
        ini.writeString(section, QString::number(i) + kPinnedSuffix,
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
    // Each tag is the image index that items added to that gallery receive.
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

// A missing or unreadable file leaves the document empty, so both groups come out empty.
void RecentDocuments::loadFromIniFile(const QString &aFileName) {
    IniText ini;
    ini.load(aFileName, nullptr);
    loadGroup(*documents(), m_fRecentDocuments->tag, ini, kDocumentsSection);
    loadGroup(*folders(), m_fRecentPaths->tag, ini, kPathsSection);
}

FileWriteResult RecentDocuments::saveToIniFile(const QString &aFileName) const {
    // Sections of other programs in the file are kept: it is read again and only our two change.
    IniText ini;
    FileReadRefusal why = FileReadRefusal::None;
    // Any other refusal, a missing file among them, goes on with an empty document and so writes a
    // new file.
    if (!ini.load(aFileName, &why)) {
        // What could not be read is not replaced; a pipe or device is not written through.
        if (why == FileReadRefusal::TooLarge)
            return {FileWriteError::CannotReplace, QStringLiteral("the file is too large to be read")};
        if (why == FileReadRefusal::Unreadable)
            return {FileWriteError::CannotReplace, QStringLiteral("the file cannot be read")};
    }
    saveGroup(*documents(), ini, kDocumentsSection);
    saveGroup(*folders(), ini, kPathsSection);
    return writeFileAtomically(aFileName, ini.text());
}

QString RecentDocuments::notSavedText(const QString &aFileName, const QString &reason) {
    return QStringLiteral("The list of recent documents could not be saved to %1: %2.").arg(aFileName, reason);
}

// Both paths are made absolute, so a file reached by a relative name matches its stored entry.
void RecentDocuments::add(const QString &aFileName) {
    const QFileInfo info(aFileName);
    addItem(*documents(), m_fRecentDocuments->tag, info.absoluteFilePath());
    addItem(*folders(), m_fRecentPaths->tag, info.absolutePath());
}

int RecentDocuments::findItem(const QStandardItemModel &group, const QString &path) {
    // Exact, case-sensitive match on the stored path; the first match wins.
    for (int i = 0; i < group.rowCount(); ++i)
        if (group.item(i)->data(RecentGallery::HintRole).toString() == path)
            return i;
    return -1;
}

void RecentDocuments::addItem(QStandardItemModel &group, int imageIndex, const QString &path) {
    int row = findItem(group, path);
    // A new path is appended and then moved to the top. An existing one only moves, keeping its
    // pinned flag.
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
