#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace kln2 {

// Text values in an INI file, grouped by key path ("SOFTWARE\QUENDERSTALL\KLN2\COM\SETTINGS"),
// group and value names matched without regard to letter case. This is the program's stand-in
// for the registry: every read sees what any process wrote last, every write replaces the file
// atomically and keeps it readable by the user only.
class IniStore {
public:
    // The store at the user's settings file (resolved again on every call, so tests can move it).
    static IniStore user();

    explicit IniStore(QString fileName);

    const QString &fileName() const { return m_fileName; }

    // The text stored under group/name; nothing when the group or value is missing or the
    // stored value is not plain text (typed values that other tools write as "@Type(...)").
    std::optional<QString> value(const QString &group, const QString &name) const;
    bool hasGroup(const QString &group) const;
    QStringList valueNames(const QString &group) const;

    // Returns false when the file could not be written; the caller decides whether that matters.
    bool setValue(const QString &group, const QString &name, const QString &text);
    bool removeValue(const QString &group, const QString &name);

    // The escaping used in the file, exposed for tests.
    static QString encodeValue(const QString &text);
    static std::optional<QString> decodeValue(const QString &raw);

private:
    QString m_fileName;
};

}  // namespace kln2
