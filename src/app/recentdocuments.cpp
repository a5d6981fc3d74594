#include "app/recentdocuments.h"

#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardItem>
#include <QStandardItemModel>

#include <algorithm>

namespace kln2 {

namespace {

const QString kDocumentsSection = QStringLiteral("RecentDocuments");
const QString kPathsSection = QStringLiteral("RecentPaths");
const QString kCountKey = QStringLiteral("Count");
const QString kPinnedSuffix = QStringLiteral("Pinned");

// The INI file as the recent documents use it: sections of "key=value" lines, names matched
// without regard to letter case, sections and keys kept in file order so that a file read and
// written again comes out the same.
class IniText {
public:
    void load(const QString &fileName) {
        m_sections.clear();
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly))
            return;
        Section *current = nullptr;
        const QList<QByteArray> lines = file.readAll().split('\n');
        for (QByteArray raw : lines) {
            if (raw.endsWith('\r'))
                raw.chop(1);
            const QString line = QString::fromUtf8(raw);
            const QString trimmed = line.trimmed();
            if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';')))
                continue;
            if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
                current = &section(trimmed.mid(1, trimmed.size() - 2).trimmed());
                continue;
            }
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (current == nullptr || eq <= 0)
                continue;
            setValue(*current, line.left(eq).trimmed(), line.mid(eq + 1));
        }
    }

    QString readString(const QString &sectionName, const QString &key, const QString &def) const {
        const Section *s = find(sectionName);
        if (s == nullptr)
            return def;
        for (const auto &kv : s->values)
            if (kv.first.compare(key, Qt::CaseInsensitive) == 0)
                return kv.second;
        return def;
    }

    qint64 readInteger(const QString &sectionName, const QString &key, qint64 def) const {
        bool ok = false;
        const qint64 v = readString(sectionName, key, QString()).trimmed().toLongLong(&ok);
        return ok ? v : def;
    }

    bool readBool(const QString &sectionName, const QString &key, bool def) const {
        return readInteger(sectionName, key, def ? 1 : 0) != 0;
    }

    void eraseSection(const QString &sectionName) {
        m_sections.removeIf(
            [&](const Section &s) { return s.name.compare(sectionName, Qt::CaseInsensitive) == 0; });
    }

    void writeString(const QString &sectionName, const QString &key, const QString &value) {
        setValue(section(sectionName), key, value);
    }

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
        QList<QPair<QString, QString>> values;
    };

    const Section *find(const QString &name) const {
        for (const Section &s : m_sections)
            if (s.name.compare(name, Qt::CaseInsensitive) == 0)
                return &s;
        return nullptr;
    }

    Section &section(const QString &name) {
        for (Section &s : m_sections)
            if (s.name.compare(name, Qt::CaseInsensitive) == 0)
                return s;
        m_sections.append(Section{name, {}});
        return m_sections.last();
    }

    static void setValue(Section &s, const QString &key, const QString &value) {
        for (auto &kv : s.values)
            if (kv.first.compare(key, Qt::CaseInsensitive) == 0) {
                kv.second = value;
                return;
            }
        s.values.append({key, value});
    }

    QList<Section> m_sections;
};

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

void loadGroup(QStandardItemModel &group, int imageIndex, const IniText &ini, const QString &section) {
    group.clear();
    // A damaged or edited file may claim any count: only the entries the list can hold are read.
    const qint64 stored = ini.readInteger(section, kCountKey, 0);
    const int count = int(std::clamp<qint64>(stored, 0, TRecentDocumentsController::kMaxItems));
    for (int n = count - 1; n >= 0; --n) {
        const QString path = ini.readString(section, QString::number(n), QString());
        if (path.isEmpty() || !QFileInfo::exists(path))
            continue;
        TRecentDocumentsController::AddItem(group, imageIndex, path);
        group.item(0)->setData(ini.readBool(section, QString::number(n) + kPinnedSuffix, false),
                               TRecentGallery::PinnedRole);
    }
}

void saveGroup(const QStandardItemModel &group, IniText &ini, const QString &section) {
    ini.eraseSection(section);
    ini.writeString(section, kCountKey, QString::number(group.rowCount()));
    for (int i = 0; i < group.rowCount(); ++i) {
        const QStandardItem *item = group.item(i);
        ini.writeString(section, QString::number(i), item->data(TRecentGallery::HintRole).toString());
        ini.writeString(section, QString::number(i) + kPinnedSuffix,
                        item->data(TRecentGallery::PinnedRole).toBool() ? QStringLiteral("1") : QStringLiteral("0"));
    }
}

}  // namespace

TRecentGallery::TRecentGallery(QObject *parent) : QObject(parent) {}

QStandardItemModel *TRecentGallery::addGroup() {
    auto *group = new QStandardItemModel(this);
    m_groups.append(group);
    return group;
}

TRecentDocumentsController::TRecentDocumentsController(TRecentGallery *ARecentDocuments,
                                                       TRecentGallery *ACurrentFolder, TRecentGallery *ARecentPaths)
    : FRecentDocuments(ARecentDocuments), FCurrentFolder(ACurrentFolder), FRecentPaths(ARecentPaths) {
    FCurrentFolder->Tag = 1;
    FRecentDocuments->Tag = 0;
    FRecentDocuments->addGroup();
    FRecentPaths->Tag = 1;
    FRecentPaths->addGroup();
}

QString TRecentDocumentsController::RecentDocumentsFileName() {
    return QDir(paths::dataFolder()).filePath(QStringLiteral("KLN2DALTO_RecentDocuments.ini"));
}

QStandardItemModel *TRecentDocumentsController::documents() const { return FRecentDocuments->group(0); }

QStandardItemModel *TRecentDocumentsController::folders() const { return FRecentPaths->group(0); }

void TRecentDocumentsController::LoadFromIniFile(const QString &AFileName) {
    IniText ini;
    ini.load(AFileName);
    loadGroup(*documents(), FRecentDocuments->Tag, ini, kDocumentsSection);
    loadGroup(*folders(), FRecentPaths->Tag, ini, kPathsSection);
}

bool TRecentDocumentsController::SaveToIniFile(const QString &AFileName) const {
    IniText ini;
    ini.load(AFileName);
    saveGroup(*documents(), ini, kDocumentsSection);
    saveGroup(*folders(), ini, kPathsSection);
    QSaveFile file(AFileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(ini.text());
    return file.commit();
}

void TRecentDocumentsController::Add(const QString &AFileName) {
    const QFileInfo info(AFileName);
    AddItem(*documents(), FRecentDocuments->Tag, info.absoluteFilePath());
    AddItem(*folders(), FRecentPaths->Tag, info.absolutePath());
}

int TRecentDocumentsController::FindItem(const QStandardItemModel &Group, const QString &Path) {
    for (int i = 0; i < Group.rowCount(); ++i)
        if (Group.item(i)->data(TRecentGallery::HintRole).toString() == Path)
            return i;
    return -1;
}

void TRecentDocumentsController::AddItem(QStandardItemModel &Group, int ImageIndex, const QString &Path) {
    int row = FindItem(Group, Path);
    if (row < 0) {
        auto *item = new QStandardItem(captionOf(Path));
        item->setEditable(false);
        item->setData(Path, TRecentGallery::HintRole);
        item->setToolTip(Path);
        item->setData(describePath(Path), TRecentGallery::DescriptionRole);
        item->setData(ImageIndex, TRecentGallery::ImageIndexRole);
        item->setData(false, TRecentGallery::PinnedRole);
        Group.appendRow(item);
        row = Group.rowCount() - 1;
    }
    if (row != 0)
        Group.insertRow(0, Group.takeRow(row));
    // The entry that was tenth goes; the oldest one at the bottom stays.
    while (Group.rowCount() > kMaxItems)
        Group.removeRow(kMaxItems - 1);
}

}  // namespace kln2
