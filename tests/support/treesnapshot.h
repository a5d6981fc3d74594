#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <ostream>

#include <sys/stat.h>
#include <unistd.h>

namespace kln2::test {

// The lines of treeSnapshot(), compared as a whole and printed one per line when they differ.
struct TreeSnapshot {
    QStringList lines;
    friend bool operator==(const TreeSnapshot &a, const TreeSnapshot &b) { return a.lines == b.lines; }
    friend void PrintTo(const TreeSnapshot &s, std::ostream *out) {
        *out << "\n  " << s.lines.join(QStringLiteral("\n  ")).toStdString();
    }
};

// Every entry under `root` as it stands on the disk, links not followed, one line each:
// "relative/path type mode what" where `what` is a file's bytes, a link's target or nothing.
// Two snapshots are equal when nothing under the root was added, removed, written, re-pointed
// or given other permissions.
inline QStringList treeLines(const QString &root, const QString &relative = QString()) {
    QStringList lines;
    const QString folder = relative.isEmpty() ? root : root + QLatin1Char('/') + relative;
    const QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : names) {
        const QString path = folder + QLatin1Char('/') + name;
        const QString shown = relative.isEmpty() ? name : relative + QLatin1Char('/') + name;
        const QByteArray native = QFile::encodeName(path);
        struct stat st {};
        if (::lstat(native.constData(), &st) != 0) {
            lines << shown + QStringLiteral(" gone");
            continue;
        }
        const QString mode = QString::number(st.st_mode & 07777, 8);
        if (S_ISLNK(st.st_mode)) {
            char target[4096];
            const ssize_t n = ::readlink(native.constData(), target, sizeof target);
            lines << shown + QStringLiteral(" link ") + QString::fromLocal8Bit(target, n < 0 ? 0 : n);
        } else if (S_ISDIR(st.st_mode)) {
            lines << shown + QStringLiteral(" folder ") + mode;
            lines << treeLines(root, shown);
        } else if (S_ISREG(st.st_mode)) {
            QFile f(path);
            const QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
            lines << shown + QStringLiteral(" file ") + mode + QLatin1Char(' ') + QString::fromLatin1(bytes.toHex());
        } else {
            lines << shown + QStringLiteral(" other ") + mode;
        }
    }
    return lines;
}

inline TreeSnapshot treeSnapshot(const QString &root) { return {treeLines(root)}; }

}  // namespace kln2::test
