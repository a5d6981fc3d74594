#include "platform/inistore.h"

#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>

#include <sys/stat.h>

#include <vector>

namespace kln2 {

namespace {

struct Entry {
    QString name;
    QString raw;
};

struct Group {
    QString name;
    std::vector<Entry> entries;

    Entry *find(const QString &valueName) {
        for (Entry &e : entries)
            if (e.name.compare(valueName, Qt::CaseInsensitive) == 0)
                return &e;
        return nullptr;
    }
};

struct Document {
    std::vector<Group> groups;

    Group *find(const QString &groupName) {
        for (Group &g : groups)
            if (g.name.compare(groupName, Qt::CaseInsensitive) == 0)
                return &g;
        return nullptr;
    }
};

QString normaliseGroup(QString group) {
    while (group.startsWith(QLatin1Char('\\')))
        group.remove(0, 1);
    while (group.endsWith(QLatin1Char('\\')))
        group.chop(1);
    return group;
}

Document parse(const QByteArray &bytes) {
    Document doc;
    Group *current = nullptr;
    const QList<QByteArray> lines = bytes.split('\n');
    for (QByteArray line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        const QString text = QString::fromUtf8(line).trimmed();
        if (text.isEmpty() || text.startsWith(QLatin1Char(';')) || text.startsWith(QLatin1Char('#')))
            continue;
        if (text.startsWith(QLatin1Char('[')) && text.endsWith(QLatin1Char(']'))) {
            const QString name = normaliseGroup(text.mid(1, text.size() - 2));
            current = doc.find(name);
            if (!current) {
                doc.groups.push_back(Group{name, {}});
                current = &doc.groups.back();
            }
            continue;
        }
        const qsizetype eq = text.indexOf(QLatin1Char('='));
        if (!current || eq <= 0)
            continue;
        const QString name = text.left(eq).trimmed();
        const QString raw = QString::fromUtf8(line).mid(line.indexOf('=') + 1);
        if (Entry *e = current->find(name))
            e->raw = raw;
        else
            current->entries.push_back(Entry{name, raw});
    }
    return doc;
}

QByteArray serialise(const Document &doc) {
    QByteArray out;
    for (const Group &g : doc.groups) {
        if (g.entries.empty())
            continue;
        out += '[' + g.name.toUtf8() + "]\n";
        for (const Entry &e : g.entries)
            out += e.name.toUtf8() + '=' + e.raw.toUtf8() + '\n';
        out += '\n';
    }
    return out;
}

// Reads are frequent (every window reads its settings when it is created), so the parsed file is
// kept until the file on disk changes.
struct FileStamp {
    qint64 size = -1;
    quint64 inode = 0;
    qint64 mtimeNs = 0;
    bool operator==(const FileStamp &) const = default;
};

FileStamp stampOf(const QString &fileName) {
    struct stat st {};
    if (::stat(QFile::encodeName(fileName).constData(), &st) != 0)
        return {};
    return FileStamp{static_cast<qint64>(st.st_size), static_cast<quint64>(st.st_ino),
                     static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

struct CacheEntry {
    FileStamp stamp;
    Document doc;
};

QHash<QString, CacheEntry> &cache() {
    static QHash<QString, CacheEntry> c;
    return c;
}

Document load(const QString &fileName) {
    const FileStamp stamp = stampOf(fileName);
    if (stamp.size < 0)
        return {};
    auto it = cache().find(fileName);
    if (it != cache().end() && it->stamp == stamp)
        return it->doc;
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Settings files are small; anything huge is not ours and is read as far as sensible.
    Document doc = parse(f.read(4 * 1024 * 1024));
    cache().insert(fileName, CacheEntry{stamp, doc});
    return doc;
}

bool save(const QString &fileName, const Document &doc) {
    const QFileInfo info(fileName);
    QDir().mkpath(info.absolutePath());
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray bytes = serialise(doc);
    if (f.write(bytes) != bytes.size()) {
        f.cancelWriting();
        return false;
    }
    if (!f.commit())
        return false;
    cache().remove(fileName);
    return true;
}

}  // namespace

IniStore IniStore::user() { return IniStore(paths::settingsFile()); }

IniStore::IniStore(QString fileName) : m_fileName(std::move(fileName)) {}

std::optional<QString> IniStore::value(const QString &group, const QString &name) const {
    Document doc = load(m_fileName);
    Group *g = doc.find(normaliseGroup(group));
    if (!g)
        return std::nullopt;
    Entry *e = g->find(name);
    if (!e)
        return std::nullopt;
    return decodeValue(e->raw);
}

bool IniStore::hasGroup(const QString &group) const {
    Document doc = load(m_fileName);
    return doc.find(normaliseGroup(group)) != nullptr;
}

QStringList IniStore::valueNames(const QString &group) const {
    Document doc = load(m_fileName);
    QStringList names;
    if (Group *g = doc.find(normaliseGroup(group)))
        for (const Entry &e : g->entries)
            names.append(e.name);
    return names;
}

bool IniStore::setValue(const QString &group, const QString &name, const QString &text) {
    cache().remove(m_fileName);  // always start from what is on disk now
    Document doc = load(m_fileName);
    const QString groupName = normaliseGroup(group);
    Group *g = doc.find(groupName);
    if (!g) {
        doc.groups.push_back(Group{groupName, {}});
        g = &doc.groups.back();
    }
    const QString raw = encodeValue(text);
    if (Entry *e = g->find(name))
        e->raw = raw;
    else
        g->entries.push_back(Entry{name.trimmed(), raw});
    return save(m_fileName, doc);
}

bool IniStore::removeValue(const QString &group, const QString &name) {
    cache().remove(m_fileName);
    Document doc = load(m_fileName);
    Group *g = doc.find(normaliseGroup(group));
    if (!g)
        return true;
    for (auto it = g->entries.begin(); it != g->entries.end(); ++it) {
        if (it->name.compare(name, Qt::CaseInsensitive) == 0) {
            g->entries.erase(it);
            return save(m_fileName, doc);
        }
    }
    return true;
}

QString IniStore::encodeValue(const QString &text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else if (i == 0 && (c == QLatin1Char('@') || c == QLatin1Char(' ') || c == QLatin1Char('\t')))
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else if (i == text.size() - 1 && (c == QLatin1Char(' ') || c == QLatin1Char('\t')))
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

std::optional<QString> IniStore::decodeValue(const QString &rawIn) {
    const QString raw = rawIn.trimmed();
    // Typed values ("@Variant(...)", "@ByteArray(...)", "@Invalid()") are not text.
    if (raw.startsWith(QLatin1Char('@')))
        return std::nullopt;
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        if (c != QLatin1Char('\\') || i + 1 >= raw.size()) {
            out += c;
            continue;
        }
        const QChar n = raw.at(++i);
        if (n == QLatin1Char('n')) {
            out += QLatin1Char('\n');
        } else if (n == QLatin1Char('r')) {
            out += QLatin1Char('\r');
        } else if (n == QLatin1Char('x') && i + 2 < raw.size()) {
            bool ok = false;
            const int code = raw.mid(i + 1, 2).toInt(&ok, 16);
            if (ok) {
                out += QChar(code);
                i += 2;
            } else {
                out += n;
            }
        } else {
            out += n;
        }
    }
    return out;
}

}  // namespace kln2
