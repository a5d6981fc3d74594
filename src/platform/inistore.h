#pragma once

#include "platform/atomicfile.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace kln2 {

// The text of a settings file: groups of "name=value" lines under "[group]" headers, group and
// value names matched without regard to letter case, both kept in file order so that a file
// read and written again keeps its layout. Values are kept as they stand in the file (see
// IniStore for their escaping). Reading and every look-up cost the same whatever the size of
// the file: a damaged file of many lines must not make the program wait.
class IniDocument {
public:
    // LF, CR LF and a lone CR each end a line (files edited on other systems), and a UTF-8 byte
    // order mark before the first line is no part of it. Lines that are neither a header nor
    // "name=value" under a header are dropped, and so are comments (";" or "#") and lines holding
    // a NUL. After a dropped line without "=" (a header damaged by hand, say) the values up to
    // the next header are dropped too: they are not given to the group above. A name given twice
    // keeps its last value, a group given twice is one.
    static IniDocument parse(const QByteArray &bytes);
    // Groups without values are left out; a blank line stands between two groups.
    QByteArray text() const;

    std::optional<QString> raw(const QString &group, const QString &name) const;
    bool hasGroup(const QString &group) const;
    QStringList groupNames() const;
    QStringList valueNames(const QString &group) const;

    void setRaw(const QString &group, const QString &name, const QString &raw);
    // False when there was no such value.
    bool remove(const QString &group, const QString &name);
    void removeGroup(const QString &group);

    // Whether the text held lines but not one value could be read from it: a file in another
    // format or encoding, or a damaged one. Writing the document out would lose all of it.
    bool readAsNothing() const { return m_valueCount == 0 && m_droppedLines > 0; }
    // Whether lines of the text were dropped: writing the document out would lose them.
    bool linesDropped() const { return m_droppedLines > 0; }

    // A key path as a group: no leading or trailing backslashes.
    static QString normaliseGroup(QString group);

private:
    struct Entry {
        QString name;
        QString raw;
    };
    struct Group {
        QString name;
        std::vector<Entry> entries;
        QHash<QString, size_t> index;  // folded name -> position in entries
    };

    Group *findGroup(const QString &group);
    const Group *findGroup(const QString &group) const;
    Group &ensureGroup(const QString &name);
    void set(Group &g, const QString &name, const QString &raw);

    std::vector<Group> m_groups;
    QHash<QString, size_t> m_index;  // folded group name -> position in m_groups
    qsizetype m_valueCount = 0;
    qsizetype m_droppedLines = 0;    // lines of the parsed text that were not understood
};

// Keeps the bytes of a file the program could not read beside it, as "<file>.unreadable" (or
// "<file>.unreadable-2", ... when that exists), readable by the user only, before the file is
// replaced. The name of the copy, or nothing when it could not be written (`why` says why).
std::optional<QString> keepUnreadableFileAside(const QString &fileName, const QByteArray &bytes,
                                               FileWriteResult *why = nullptr);

// What one write of the settings file came to.
struct IniCommit {
    FileWriteResult result;
    // The file as it stood held lines the program could not read; before it was replaced it was
    // kept under this name (keepUnreadableFileAside).
    QString keptAs;
    // Whether some values of that file were read all the same (only some lines were dropped).
    bool keptPartlyRead = false;

    bool ok() const { return result.ok(); }
};

// Text values in an INI file, grouped by key path ("SOFTWARE\QUENDERSTALL\KLN2\COM\SETTINGS"),
// group and value names matched without regard to letter case. This is the program's stand-in
// for the registry: every read sees what any process wrote last, and a write replaces the file
// only by a complete new one, readable by the user only.
//
// The parsed file is kept in memory, shared by every store object of the same file. A change
// goes into it at once; the file is written when the change is committed: right away, or, while
// a batch is open, once when the outermost batch ends (a dialog's Accept, the program's end).
// Before a write the file is read again only when another process has replaced it since; the
// changes not yet written are then applied to what it holds now.
//
// A file that is not a regular file, or larger than kMaxFileBytes, or that cannot be read, is
// not read (every value reads as missing) and is never replaced. A file of which lines could
// not be read is kept aside before it is replaced. A change that cannot be written is kept in memory for the rest
// of the run: reads see it, and the next write of the file takes it along.
class IniStore {
public:
    static constexpr qint64 kMaxFileBytes = 4 * 1024 * 1024;

    // The store at the user's settings file (resolved again on every call, so tests can move it).
    static IniStore user();

    explicit IniStore(QString fileName);

    const QString &fileName() const { return m_fileName; }

    // The text stored under group/name; nothing when the group or value is missing or the
    // stored value is not plain text (typed values that other tools write as "@Type(...)").
    std::optional<QString> value(const QString &group, const QString &name) const;
    bool hasGroup(const QString &group) const;
    QStringList valueNames(const QString &group) const;

    // A value that is already stored as it is changes nothing and writes nothing.
    IniCommit setValue(const QString &group, const QString &name, const QString &text);
    IniCommit removeValue(const QString &group, const QString &name);

    // Batches nest; only the outermost end writes the file, and only when something changed.
    void beginBatch();
    IniCommit endBatch();
    bool inBatch() const;

    // Whether changes of this run are held in memory only, because the file could not take them.
    bool hasUnsavedChanges() const;

    // The program's way of writing the file: the whole new text at once (AtomicFile), the folder
    // made first, mode 0600 for a new file.
    using Writer = std::function<FileWriteResult(const QString &fileName, const QByteArray &text)>;
    static FileWriteResult writeFile(const QString &fileName, const QByteArray &text);

    // Puts another writer in place of writeFile for its lifetime: tests count the writes of the
    // file through it, or make them fail.
    class WriterOverride {
    public:
        explicit WriterOverride(Writer writer);
        ~WriterOverride();
        WriterOverride(const WriterOverride &) = delete;
        WriterOverride &operator=(const WriterOverride &) = delete;

    private:
        Writer m_previous;
    };

    // The escaping used in the file, exposed for tests.
    static QString encodeValue(const QString &text);
    static std::optional<QString> decodeValue(const QString &raw);

private:
    QString m_fileName;
};

}  // namespace kln2
