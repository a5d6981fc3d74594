#pragma once

#include "platform/atomicfile.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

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
    // Lines that are neither a header nor "name=value" under a header are dropped, and so are
    // comments (";" or "#"). A name given twice keeps its last value, a group given twice is one.
    static IniDocument parse(const QByteArray &bytes);
    QByteArray text() const;

    std::optional<QString> raw(const QString &group, const QString &name) const;
    bool hasGroup(const QString &group) const;
    QStringList groupNames() const;
    QStringList valueNames(const QString &group) const;

    void setRaw(const QString &group, const QString &name, const QString &raw);
    // False when there was no such value.
    bool remove(const QString &group, const QString &name);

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
    static void set(Group &g, const QString &name, const QString &raw);

    std::vector<Group> m_groups;
    QHash<QString, size_t> m_index;  // folded group name -> position in m_groups
};

// Text values in an INI file, grouped by key path ("SOFTWARE\QUENDERSTALL\KLN2\COM\SETTINGS"),
// group and value names matched without regard to letter case. This is the program's stand-in
// for the registry: every read sees what any process wrote last, and a write replaces the file
// only by a complete new one, readable by the user only.
//
// A file that is not a regular file, or larger than kMaxFileBytes, or that cannot be read, is
// not read (every value reads as missing) and is never replaced. A change that cannot be
// written is kept in memory for the rest of the run: reads see it, and the next write of the
// file takes it along.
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

    // What went wrong when the file could not be written; the caller decides whether that matters.
    FileWriteResult setValue(const QString &group, const QString &name, const QString &text);
    FileWriteResult removeValue(const QString &group, const QString &name);

    // Whether changes of this run are held in memory only, because the file could not take them.
    bool hasUnsavedChanges() const;

    // The escaping used in the file, exposed for tests.
    static QString encodeValue(const QString &text);
    static std::optional<QString> decodeValue(const QString &raw);

private:
    QString m_fileName;
};

}  // namespace kln2
