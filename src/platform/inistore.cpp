#include "platform/inistore.h"

#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QStringDecoder>

#include <sys/stat.h>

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
    // One look-up whether the name is new or not: reading a file of many values is mostly this.
    const qsizetype known = g.index.size();
    size_t &position = g.index[name.toCaseFolded()];
    if (g.index.size() == known) {
        g.entries[position].raw = raw;
        return;
    }
    position = g.entries.size();
    g.entries.push_back(Entry{name, raw});
    ++m_valueCount;
}

namespace {

// Calls `take` with each line of `bytes`, without its line end. The text is decoded as a whole:
// a byte order mark counts as one only at the start of the file; one at the start of a later
// line is text of that line, as it is when the program writes it there.
template <typename Take>
void forEachLine(const QByteArray &bytes, Take take) {
    const qsizetype bom = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    const QString text = decoder(QByteArrayView(bytes).sliced(bom));
    const QChar *data = text.constData();
    const qsizetype size = text.size();
    qsizetype start = 0;
    while (start < size) {
        qsizetype end = start;
        while (end < size && data[end] != QLatin1Char('\n') && data[end] != QLatin1Char('\r'))
            ++end;
        take(QStringView(data + start, end - start));
        if (end + 1 < size && data[end] == QLatin1Char('\r') && data[end + 1] == QLatin1Char('\n'))
            ++end;
        start = end + 1;
    }
}

}  // namespace

IniDocument IniDocument::parse(const QByteArray &bytes) {
    IniDocument doc;
    Group *current = nullptr;
    forEachLine(bytes, [&doc, &current](QStringView line) {
        // Views until something is kept: a file of many lines costs its reading, little more.
        const QStringView text = line.trimmed();
        if (text.isEmpty() || text.startsWith(QLatin1Char(';')) || text.startsWith(QLatin1Char('#')))
            return;
        // A NUL is never written by anyone editing a text: the line is damaged, whatever it says.
        const bool damaged = text.contains(QChar(0));
        if (!damaged && text.startsWith(QLatin1Char('[')) && text.endsWith(QLatin1Char(']')) && text.size() >= 2) {
            current = &doc.ensureGroup(text.sliced(1, text.size() - 2).toString());
            return;
        }
        const qsizetype eq = text.indexOf(QLatin1Char('='));
        if (!current || eq <= 0 || damaged) {
            ++doc.m_droppedLines;
            // A line that is not a value may be a damaged header ("[group" without its "]"): the
            // values under it belong to that group, not to the one above it, so none is read
            // until the next header.
            if (eq < 0)
                current = nullptr;
            return;
        }
        // The value as it stands after the "=", blanks included: the decoding decides about them.
        const qsizetype valueStart = (text.data() - line.data()) + eq + 1;
        doc.set(*current, text.first(eq).trimmed().toString(), line.sliced(valueStart).toString());
    });
    return doc;
}

QByteArray IniDocument::text() const {
    // Gathered as text and converted once: one conversion of the whole, not two for each line.
    QString out;
    for (const Group &g : m_groups) {
        if (g.entries.empty())
            continue;
        if (!out.isEmpty())
            out += QLatin1Char('\n');
        out += QLatin1Char('[');
        out += g.name;
        out += QLatin1String("]\n");
        for (const Entry &e : g.entries) {
            out += e.name;
            out += QLatin1Char('=');
            out += e.raw;
            out += QLatin1Char('\n');
        }
    }
    return out.toUtf8();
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
    --m_valueCount;
    g->index.clear();
    for (size_t i = 0; i < g->entries.size(); ++i)
        g->index.insert(g->entries[i].name.toCaseFolded(), i);
    return true;
}

void IniDocument::removeGroup(const QString &group) {
    const auto it = m_index.constFind(normaliseGroup(group).toCaseFolded());
    if (it == m_index.constEnd())
        return;
    const size_t at = *it;
    m_valueCount -= qsizetype(m_groups[at].entries.size());
    m_groups.erase(m_groups.begin() + qsizetype(at));
    m_index.clear();
    for (size_t i = 0; i < m_groups.size(); ++i)
        m_index.insert(m_groups[i].name.toCaseFolded(), i);
}

// ---------------------------------------------------------------------------------------------
// Keeping an unreadable file aside

std::optional<QString> keepUnreadableFileAside(const QString &fileName, const QByteArray &bytes,
                                               FileWriteResult *why) {
    constexpr int kMaxCopies = 100;
    const QString base = fileName + QStringLiteral(".unreadable");
    for (int n = 1; n <= kMaxCopies; ++n) {
        const QString copy = n == 1 ? base : base + QLatin1Char('-') + QString::number(n);
        // An earlier copy is never replaced: each one may be the only one of what the user had.
        if (QFileInfo::exists(copy) || QFileInfo(copy).isSymLink())
            continue;
        const FileWriteResult written = writeFileAtomically(copy, bytes, mode_t(0600));
        if (written)
            return copy;
        if (why)
            *why = written;
        return std::nullopt;
    }
    if (why)
        *why = {FileWriteError::CannotCreate, QStringLiteral("too many copies of unreadable files beside it")};
    return std::nullopt;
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
    bool sameValue(const Change &other) const {
        return IniDocument::normaliseGroup(group).compare(IniDocument::normaliseGroup(other.group),
                                                          Qt::CaseInsensitive) == 0 &&
               name.trimmed().compare(other.name.trimmed(), Qt::CaseInsensitive) == 0;
    }
};

// What identifies the file on disk as it was last read or written: when it differs, another
// process has replaced or changed the file.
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
    FileStamp stamp;  // of the file as it was last read or written
    FileReadRefusal refusal = FileReadRefusal::None;
    IniDocument document;          // the file with the changes not written yet
    QList<Change> pending;         // changes the file has not taken yet, one per value
    std::optional<QByteArray> unreadable;  // the bytes of a file with lines not read, until kept aside
    bool partlyRead = false;               // and whether values were read from it all the same
    int batchDepth = 0;
    bool writeFailed = false;      // the last write of the file failed
};

QHash<QString, FileState> &states() {
    static QHash<QString, FileState> s;
    return s;
}

IniStore::Writer &writerInForce() {
    static IniStore::Writer writer = &IniStore::writeFile;
    return writer;
}

// The state of the file, read again when the file on disk is not the one last read or written.
FileState &refreshed(const QString &fileName) {
    FileState &state = states()[fileName];
    const FileStamp stamp = stampOf(fileName);
    if (state.loaded && state.stamp == stamp)
        return state;
    // Opening never blocks and nothing is read from a pipe, a device or a huge file: a file the
    // program cannot have written reads as empty.
    FileReadRefusal why = FileReadRefusal::Missing;
    std::optional<QByteArray> bytes =
        stamp.exists ? readRegularFile(fileName, IniStore::kMaxFileBytes, &why) : std::nullopt;
    state.document = bytes ? IniDocument::parse(*bytes) : IniDocument();
    state.unreadable.reset();
    if (bytes && state.document.linesDropped()) {
        state.partlyRead = !state.document.readAsNothing();
        state.unreadable = std::move(*bytes);
    }
    for (const Change &change : state.pending)
        change.applyTo(state.document);
    state.refusal = bytes ? FileReadRefusal::None : why;
    state.stamp = stamp;
    state.loaded = true;
    return state;
}

IniCommit commit(const QString &fileName) {
    FileState &state = refreshed(fileName);
    IniCommit commit;
    if (state.pending.isEmpty())
        return commit;
    if (state.refusal == FileReadRefusal::TooLarge) {
        // Whatever it holds was not read, so it is not replaced either.
        commit.result = {FileWriteError::CannotReplace, QStringLiteral("the file is too large to be read")};
    } else if (state.refusal == FileReadRefusal::Unreadable) {
        commit.result = {FileWriteError::CannotReplace, QStringLiteral("the file cannot be read")};
    } else if (state.unreadable) {
        FileWriteResult why;
        if (const std::optional<QString> copy = keepUnreadableFileAside(fileName, *state.unreadable, &why)) {
            commit.keptAs = *copy;
            commit.keptPartlyRead = state.partlyRead;
            state.unreadable.reset();
        } else {
            commit.result = {FileWriteError::CannotReplace,
                             QStringLiteral("its content could not be kept aside (%1)").arg(why.error)};
        }
    }
    if (commit.result.ok())
        commit.result = writerInForce()(fileName, state.document.text());

    if (commit.result.ok()) {
        state.pending.clear();
        // What is on disk now is the document: it is not read again unless someone replaces it.
        state.stamp = stampOf(fileName);
        state.refusal = FileReadRefusal::None;
    }
    state.writeFailed = !commit.result.ok();
    return commit;
}

IniCommit change(const QString &fileName, Change change) {
    FileState &state = refreshed(fileName);
    for (qsizetype i = 0; i < state.pending.size(); ++i) {
        if (state.pending[i].sameValue(change)) {
            state.pending.removeAt(i);
            break;
        }
    }
    change.applyTo(state.document);
    state.pending.append(std::move(change));
    if (state.batchDepth > 0)
        return {};
    return commit(fileName);
}

}  // namespace

IniStore IniStore::user() { return IniStore(paths::settingsFile()); }

IniStore::IniStore(QString fileName) : m_fileName(std::move(fileName)) {}

std::optional<QString> IniStore::value(const QString &group, const QString &name) const {
    const std::optional<QString> raw = refreshed(m_fileName).document.raw(group, name);
    if (!raw)
        return std::nullopt;
    return decodeValue(*raw);
}

bool IniStore::hasGroup(const QString &group) const { return refreshed(m_fileName).document.hasGroup(group); }

QStringList IniStore::valueNames(const QString &group) const {
    return refreshed(m_fileName).document.valueNames(group);
}

IniCommit IniStore::setValue(const QString &group, const QString &name, const QString &text) {
    const QString raw = encodeValue(text);
    if (refreshed(m_fileName).document.raw(group, name) == raw)
        return {};
    return change(m_fileName, Change{group, name, raw});
}

IniCommit IniStore::removeValue(const QString &group, const QString &name) {
    if (!refreshed(m_fileName).document.raw(group, name))
        return {};
    return change(m_fileName, Change{group, name, std::nullopt});
}

void IniStore::beginBatch() { ++states()[m_fileName].batchDepth; }

IniCommit IniStore::endBatch() {
    FileState &state = states()[m_fileName];
    if (state.batchDepth > 0)
        --state.batchDepth;
    if (state.batchDepth > 0)
        return {};
    return commit(m_fileName);
}

bool IniStore::inBatch() const {
    const auto it = states().constFind(m_fileName);
    return it != states().constEnd() && it->batchDepth > 0;
}

bool IniStore::hasUnsavedChanges() const {
    const auto it = states().constFind(m_fileName);
    return it != states().constEnd() && it->writeFailed && !it->pending.isEmpty();
}

FileWriteResult IniStore::writeFile(const QString &fileName, const QByteArray &text) {
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    return writeFileAtomically(fileName, text, mode_t(0600));
}

IniStore::WriterOverride::WriterOverride(Writer writer) : m_previous(std::move(writerInForce())) {
    writerInForce() = std::move(writer);
}

IniStore::WriterOverride::~WriterOverride() { writerInForce() = std::move(m_previous); }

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
        else if ((i == 0 && c == QLatin1Char('@')) || (atAnEnd && c.isSpace()) || c.isNull())
            appendEscaped(out, c);  // the reading trims blanks, takes "@" for a typed value and a NUL for damage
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
