#include "platform/inistore.h"

#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <sys/stat.h>

#include <memory>

namespace kln2 {

// ---------------------------------------------------------------------------------------------
// IniDocument

QString IniDocument::normaliseGroup(QString group) {
    qsizetype from = 0;
    while (from < group.size() && group.at(from) == QLatin1Char('\\'))
        ++from;
    qsizetype to = group.size();
    while (to > from && group.at(to - 1) == QLatin1Char('\\'))
        --to;
    return group.mid(from, to - from);
}

IniDocument::Group *IniDocument::findGroup(const QString &group) {
    const auto it = m_index.constFind(normaliseGroup(group).toCaseFolded());
    return it == m_index.constEnd() ? nullptr : &m_groups[*it];
}

const IniDocument::Group *IniDocument::findGroup(const QString &group) const {
    const auto it = m_index.constFind(normaliseGroup(group).toCaseFolded());
    return it == m_index.constEnd() ? nullptr : &m_groups[*it];
}

IniDocument::Group &IniDocument::ensureGroup(const QString &name) {
    const QString normal = normaliseGroup(name);
    const QString key = normal.toCaseFolded();
    const auto it = m_index.constFind(key);
    if (it != m_index.constEnd())
        return m_groups[*it];
    m_index.insert(key, m_groups.size());
    m_groups.push_back(Group{normal, {}, {}});
    return m_groups.back();
}

void IniDocument::set(Group &g, const QString &name, const QString &raw) {
    const QString key = name.toCaseFolded();
    const auto it = g.index.constFind(key);
    if (it != g.index.constEnd()) {
        g.entries[*it].raw = raw;
        return;
    }
    g.index.insert(key, g.entries.size());
    g.entries.push_back(Entry{name, raw});
}

IniDocument IniDocument::parse(const QByteArray &bytes) {
    IniDocument doc;
    Group *current = nullptr;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        qsizetype stop = end;
        while (stop > start && bytes.at(stop - 1) == '\r')
            --stop;  // every carriage return at the end: what is written again reads the same
        const QString line = QString::fromUtf8(bytes.constData() + start, stop - start);
        start = end + 1;

        const QString text = line.trimmed();
        if (text.isEmpty() || text.startsWith(QLatin1Char(';')) || text.startsWith(QLatin1Char('#')))
            continue;
        if (text.startsWith(QLatin1Char('[')) && text.endsWith(QLatin1Char(']')) && text.size() >= 2) {
            current = &doc.ensureGroup(text.mid(1, text.size() - 2));
            continue;
        }
        const qsizetype eq = text.indexOf(QLatin1Char('='));
        if (!current || eq <= 0)
            continue;
        const QString name = text.left(eq).trimmed();
        // The value as it stands after the "=", blanks included: the decoding decides about them.
        set(*current, name, line.mid(line.indexOf(QLatin1Char('=')) + 1));
    }
    return doc;
}

QByteArray IniDocument::text() const {
    QByteArray out;
    for (const Group &g : m_groups) {
        if (g.entries.empty())
            continue;
        out += '[' + g.name.toUtf8() + "]\n";
        for (const Entry &e : g.entries)
            out += e.name.toUtf8() + '=' + e.raw.toUtf8() + '\n';
        out += '\n';
    }
    return out;
}

std::optional<QString> IniDocument::raw(const QString &group, const QString &name) const {
    const Group *g = findGroup(group);
    if (!g)
        return std::nullopt;
    const auto it = g->index.constFind(name.trimmed().toCaseFolded());
    if (it == g->index.constEnd())
        return std::nullopt;
    return g->entries[*it].raw;
}

bool IniDocument::hasGroup(const QString &group) const { return findGroup(group) != nullptr; }

QStringList IniDocument::groupNames() const {
    QStringList names;
    for (const Group &g : m_groups)
        names.append(g.name);
    return names;
}

QStringList IniDocument::valueNames(const QString &group) const {
    QStringList names;
    if (const Group *g = findGroup(group))
        for (const Entry &e : g->entries)
            names.append(e.name);
    return names;
}

void IniDocument::setRaw(const QString &group, const QString &name, const QString &raw) {
    set(ensureGroup(group), name.trimmed(), raw);
}

bool IniDocument::remove(const QString &group, const QString &name) {
    Group *g = findGroup(group);
    if (!g)
        return false;
    const auto it = g->index.constFind(name.trimmed().toCaseFolded());
    if (it == g->index.constEnd())
        return false;
    g->entries.erase(g->entries.begin() + qsizetype(*it));
    g->index.clear();
    for (size_t i = 0; i < g->entries.size(); ++i)
        g->index.insert(g->entries[i].name.toCaseFolded(), i);
    return true;
}

// ---------------------------------------------------------------------------------------------
// IniStore

namespace {

// One change of this run that the file has not taken yet: a value set, or removed (no raw).
struct Change {
    QString group;
    QString name;
    std::optional<QString> raw;

    void applyTo(IniDocument &doc) const {
        if (raw)
            doc.setRaw(group, name, *raw);
        else
            doc.remove(group, name);
    }
};

// Reads are frequent (every window reads its settings when it is created), so the parsed file is
// kept until the file on disk changes.
struct FileStamp {
    bool exists = false;
    qint64 size = -1;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 mtimeNs = 0;
    qint64 ctimeNs = 0;
    bool operator==(const FileStamp &) const = default;
};

FileStamp stampOf(const QString &fileName) {
    struct stat st {};
    if (::stat(QFile::encodeName(fileName).constData(), &st) != 0)
        return {};
    return FileStamp{true,
                     static_cast<qint64>(st.st_size),
                     static_cast<quint64>(st.st_dev),
                     static_cast<quint64>(st.st_ino),
                     static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                     static_cast<qint64>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

struct FileState {
    bool loaded = false;
    FileStamp stamp;
    FileReadRefusal refusal = FileReadRefusal::None;
    std::shared_ptr<const IniDocument> disk;
    QList<Change> unsaved;
    std::shared_ptr<const IniDocument> merged;  // disk with the unsaved changes
};

QHash<QString, FileState> &states() {
    static QHash<QString, FileState> s;
    return s;
}

FileState &refreshed(const QString &fileName) {
    FileState &state = states()[fileName];
    const FileStamp stamp = stampOf(fileName);
    if (state.loaded && state.stamp == stamp)
        return state;
    // Opening never blocks and nothing is read from a pipe, a device or a huge file: a file the
    // program cannot have written reads as empty.
    FileReadRefusal why = FileReadRefusal::Missing;
    const std::optional<QByteArray> bytes =
        stamp.exists ? readRegularFile(fileName, IniStore::kMaxFileBytes, &why) : std::nullopt;
    state.disk = std::make_shared<const IniDocument>(bytes ? IniDocument::parse(*bytes) : IniDocument());
    state.refusal = bytes ? FileReadRefusal::None : why;
    state.stamp = stamp;
    state.loaded = true;
    state.merged.reset();
    return state;
}

std::shared_ptr<const IniDocument> contents(const QString &fileName) {
    FileState &state = refreshed(fileName);
    if (state.unsaved.isEmpty())
        return state.disk;
    if (!state.merged) {
        auto merged = std::make_shared<IniDocument>(*state.disk);
        for (const Change &change : state.unsaved)
            change.applyTo(*merged);
        state.merged = std::move(merged);
    }
    return state.merged;
}

FileWriteResult write(const QString &fileName, const Change &change) {
    FileState &state = refreshed(fileName);
    IniDocument doc = *contents(fileName);
    change.applyTo(doc);

    FileWriteResult result;
    if (state.refusal == FileReadRefusal::TooLarge) {
        // Whatever it holds was not read, so it is not replaced either.
        result = {FileWriteError::CannotReplace, QStringLiteral("the file is too large to be read")};
    } else if (state.refusal == FileReadRefusal::Unreadable) {
        result = {FileWriteError::CannotReplace, QStringLiteral("the file cannot be read")};
    } else {
        QDir().mkpath(QFileInfo(fileName).absolutePath());
        result = writeFileAtomically(fileName, doc.text(), mode_t(0600));
    }

    if (result.ok()) {
        state.unsaved.clear();
        state.loaded = false;  // read again: another process may have written since
    } else {
        state.unsaved.append(change);
    }
    state.merged.reset();
    return result;
}

}  // namespace

IniStore IniStore::user() { return IniStore(paths::settingsFile()); }

IniStore::IniStore(QString fileName) : m_fileName(std::move(fileName)) {}

std::optional<QString> IniStore::value(const QString &group, const QString &name) const {
    const std::optional<QString> raw = contents(m_fileName)->raw(group, name);
    if (!raw)
        return std::nullopt;
    return decodeValue(*raw);
}

bool IniStore::hasGroup(const QString &group) const { return contents(m_fileName)->hasGroup(group); }

QStringList IniStore::valueNames(const QString &group) const { return contents(m_fileName)->valueNames(group); }

FileWriteResult IniStore::setValue(const QString &group, const QString &name, const QString &text) {
    return write(m_fileName, Change{group, name, encodeValue(text)});
}

FileWriteResult IniStore::removeValue(const QString &group, const QString &name) {
    if (!contents(m_fileName)->raw(group, name))
        return {};
    return write(m_fileName, Change{group, name, std::nullopt});
}

bool IniStore::hasUnsavedChanges() const {
    const auto it = states().constFind(m_fileName);
    return it != states().constEnd() && !it->unsaved.isEmpty();
}

namespace {

void appendEscaped(QString &out, QChar c) {
    if (c.unicode() <= 0xff)
        out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
    else
        out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
}

}  // namespace

QString IniStore::encodeValue(const QString &text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const bool atAnEnd = i == 0 || i == text.size() - 1;
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else if ((i == 0 && c == QLatin1Char('@')) || (atAnEnd && c.isSpace()))
            appendEscaped(out, c);  // the reading trims blanks and takes "@" for a typed value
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
    const auto hexAt = [&raw](qsizetype from, qsizetype digits) -> std::optional<char16_t> {
        if (from + digits > raw.size())
            return std::nullopt;
        char16_t code = 0;
        for (qsizetype k = 0; k < digits; ++k) {
            const char16_t c = raw.at(from + k).unicode();
            int d = -1;
            if (c >= u'0' && c <= u'9')
                d = c - u'0';
            else if (c >= u'a' && c <= u'f')
                d = c - u'a' + 10;
            else if (c >= u'A' && c <= u'F')
                d = c - u'A' + 10;
            if (d < 0)
                return std::nullopt;
            code = char16_t(code * 16 + d);
        }
        return code;
    };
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
        } else if (n == QLatin1Char('x') || n == QLatin1Char('u')) {
            const qsizetype digits = n == QLatin1Char('x') ? 2 : 4;
            if (const std::optional<char16_t> code = hexAt(i + 1, digits)) {
                out += QChar(*code);
                i += digits;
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
