#include "update/restartchoice.h"

#include "platform/privatefolder.h"

#include <QFile>

#include <climits>
#include <cstdlib>
#include <optional>

#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kln2 {

namespace {

// As many links as the system itself follows before it gives up.
constexpr int kMaxLinks = 40;

// The file a path names: the entry itself, or with `follow` whatever its links lead to.
std::optional<FileIdentity> identityOf(const QString &path, bool follow) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (name.isEmpty() || (follow ? ::stat(name.constData(), &st) : ::lstat(name.constData(), &st)) != 0)
        return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino};
}

QString canonicalPath(const QString &path) {
    char resolved[PATH_MAX];
    const QByteArray name = QFile::encodeName(path);
    if (name.isEmpty() || !::realpath(name.constData(), resolved))
        return {};
    return QFile::decodeName(resolved);
}

QString joined(const QString &folder, const QString &name) {
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// One entry on the way from the start path to the running file: the folder it sits in, with
// every link on the way to that folder resolved, and its own name, which may be a link.
struct Entry {
    QString folder;
    QString name;
    QString path() const { return joined(folder, name); }
};

std::optional<Entry> entryOf(const QString &path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (!path.startsWith(QLatin1Char('/')) || slash < 0)
        return std::nullopt;
    const QString name = path.mid(slash + 1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return std::nullopt;
    const QString folder = canonicalPath(slash == 0 ? QStringLiteral("/") : path.left(slash));
    if (folder.isEmpty())
        return std::nullopt;
    return Entry{folder, name};
}

// The entries the system passes when it starts `startPath`, the last one the file it runs.
// Empty when the way cannot be followed to a file.
QList<Entry> wayToTheFile(const QString &startPath) {
    QList<Entry> way;
    QString path = startPath;
    for (int i = 0; i <= kMaxLinks; ++i) {
        const std::optional<Entry> entry = entryOf(path);
        if (!entry)
            return {};
        way.append(*entry);
        const QByteArray name = QFile::encodeName(entry->path());
        struct stat st {};
        if (::lstat(name.constData(), &st) != 0)
            return {};
        if (S_ISREG(st.st_mode))
            return way;
        if (!S_ISLNK(st.st_mode))
            return {};
        char target[PATH_MAX];
        const ssize_t n = ::readlink(name.constData(), target, sizeof target);
        if (n <= 0 || size_t(n) >= sizeof target)
            return {};
        const QString to = QFile::decodeName(QByteArray(target, n));
        path = to.startsWith(QLatin1Char('/')) ? to : joined(entry->folder, to);
    }
    return {};
}

RestartChoice refused(const QString &why) { return {QString(), why}; }

}  // namespace

QString programStartPath() {
    static const QString path = [] {
        // The kernel keeps the name the program was started by beside its arguments.
        const auto *started = reinterpret_cast<const char *>(::getauxval(AT_EXECFN));
        if (!started || !*started)
            return QString();
        const QString name = QFile::decodeName(started);
        if (name.startsWith(QLatin1Char('/')))
            return name;
        char folder[PATH_MAX];
        if (!::getcwd(folder, sizeof folder))
            return QString();
        return joined(QFile::decodeName(folder), name.startsWith(QLatin1String("./")) ? name.mid(2) : name);
    }();
    return path;
}

RestartChoice chooseRestartProgram(const QString &startPath, const QString &runningProgram, const QString &programFolder,
                                   const QStringList &installed) {
    const QString folder = canonicalPath(programFolder);
    if (folder.isEmpty())
        return refused(QStringLiteral("the program folder %1 cannot be found").arg(programFolder));
    const std::optional<FileIdentity> running = identityOf(runningProgram, true);
    // The names the install replaces that lead to this program now: its own file, or a link to it.
    QStringList namesOfThisProgram;
    if (running) {
        for (const QString &name : installed)
            if (identityOf(joined(folder, name), true) == running)
                namesOfThisProgram.append(name);
    }

    const QList<Entry> way = running ? wayToTheFile(startPath) : QList<Entry>();
    if (!way.isEmpty() && identityOf(way.constLast().path(), false) == running) {
        // The name of the program folder the program was started through; where the install
        // replaces it or an entry after it, starting it starts the new file.
        QString program;
        bool replacedOnTheWay = false;
        for (const Entry &entry : way) {
            if (entry.folder != folder)
                continue;
            if (program.isEmpty())
                program = entry.path();
            replacedOnTheWay = replacedOnTheWay || installed.contains(entry.name);
        }
        if (!namesOfThisProgram.isEmpty() && !replacedOnTheWay)
            return refused(QStringLiteral("this program was started as %1, which the update does not replace; it "
                                          "replaces %2, which leads to this program too")
                               .arg(startPath, namesOfThisProgram.join(QStringLiteral(", "))));
        // No entry of the program folder on the way: nothing installed changes what it starts.
        return {program.isEmpty() ? startPath : program, QString()};
    }

    // The way this program was started cannot be followed to it: only its own file may be
    // replaced, the one name that certainly leads to the new program.
    const QString own = canonicalPath(runningProgram);
    for (const QString &name : namesOfThisProgram) {
        if (joined(folder, name) != own)
            return refused(QStringLiteral("the name this program was started by (%1) does not lead to it; the "
                                          "update replaces %2, which does")
                               .arg(startPath.isEmpty() ? QStringLiteral("unknown") : startPath, name));
    }
    if (running && !own.isEmpty() && identityOf(own, true) == running)
        return {own, QString()};
    if (!startPath.isEmpty())
        return {startPath, QString()};
    return refused(QStringLiteral("neither the name this program was started by nor its file can be found"));
}

}  // namespace kln2
