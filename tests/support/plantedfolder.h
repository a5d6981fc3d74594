#pragma once

#include "support/treesnapshot.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace kln2::test {

// The user whose doing the planted folders are when the suite runs as the superuser, which may
// hand files to another user: "nobody", a user no process of the test runs as.
constexpr uid_t kOtherUser = 65534;

// The program's temporary folder in a cache folder on a shared folder open to all (sticky, as
// /tmp), with links named like the program's files pointing into the user's home, and what they
// point to. How the folder came to be:
//  - AnotherUsersFolders: another local user made "kln2dalto" and "kln2dalto/tmp" writable by all
//    before the program ran, and planted the links (only the superuser can stage this);
//  - OwnFoldersOpenToAll: the user's own folders, writable by all, links planted in them;
//  - OwnPrivateFolder: the user's own folders, private, with the same entries left in them.
//
//     PlantedTempFolder planted(m_env.file(QStringLiteral("case")), PlantedTempFolder::OwnFoldersOpenToAll);
//     planted.plantLink(QStringLiteral("KLN2 PROJECT Parameters.pdf"), planted.homeFile("notes.txt"));
//     ... the program writes into planted.folder() ...
//     EXPECT_EQ(treeSnapshot(planted.home()), planted.homeBefore());
class PlantedTempFolder {
public:
    enum Planting { AnotherUsersFolders, OwnFoldersOpenToAll, OwnPrivateFolder };

    // Whether `planting` can be staged by this process.
    static bool canStage(Planting planting) { return planting != AnotherUsersFolders || ::geteuid() == 0; }

    static const char *nameOf(Planting planting) {
        switch (planting) {
        case AnotherUsersFolders: return "another user's folders, writable by all, links planted";
        case OwnFoldersOpenToAll: return "the user's own folders, writable by all, links planted";
        case OwnPrivateFolder: return "the user's own private folder, the same entries left in it";
        }
        return "";
    }

    // Under `base`: "home" with the user's files, and "shared/kln2dalto/tmp".
    PlantedTempFolder(const QString &base, Planting planting) : m_planting(planting) {
        m_home = base + QStringLiteral("/home");
        m_cache = base + QStringLiteral("/shared");
        m_folder = m_cache + QStringLiteral("/kln2dalto/tmp");
        EXPECT_TRUE(QDir().mkpath(m_home));
        EXPECT_TRUE(QDir().mkpath(m_folder));
        put(homeFile(QStringLiteral("notes.txt")), "the user's notes\n");
        put(homeFile(QStringLiteral("settings.ini")), "[user]\nkept=1\n");
        const bool open = planting != OwnPrivateFolder;
        setMode(m_cache, 01777);
        setMode(m_cache + QStringLiteral("/kln2dalto"), open ? 0777 : 0700);
        setMode(m_folder, open ? 0777 : 0700);
        if (planting == AnotherUsersFolders) {
            own(m_cache + QStringLiteral("/kln2dalto"));
            own(m_folder);
        }
    }

    ~PlantedTempFolder() {
        // Handed back, so that the test's own clean-up can remove them.
        const uid_t self = ::geteuid();
        for (const QString &path : m_owned)
            ::lchown(QFile::encodeName(path).constData(), self, self);
        setMode(m_cache + QStringLiteral("/kln2dalto"), 0700);
        setMode(m_folder, 0700);
    }

    PlantedTempFolder(const PlantedTempFolder &) = delete;
    PlantedTempFolder &operator=(const PlantedTempFolder &) = delete;

    Planting planting() const { return m_planting; }
    // The folder the program takes for its temporary folder, and the cache folder it lies in.
    const QString &folder() const { return m_folder; }
    const QString &cache() const { return m_cache; }
    const QString &home() const { return m_home; }
    QString homeFile(const QString &name) const { return m_home + QLatin1Char('/') + name; }
    QString entry(const QString &name) const { return m_folder + QLatin1Char('/') + name; }

    // A link named `name` in the folder, pointing to `target`.
    void plantLink(const QString &name, const QString &target) {
        EXPECT_TRUE(QFile::link(target, entry(name))) << name.toStdString();
        own(entry(name));
    }
    // A file named `name` in the folder that everybody may read and write.
    void plantFile(const QString &name, const QByteArray &bytes) {
        put(entry(name), bytes);
        setMode(entry(name), 0666);
        own(entry(name));
    }

    // Whether the program must refuse the folder.
    bool refused() const { return m_planting != OwnPrivateFolder; }
    // The words the refusal gives for the reason.
    QString reason() const {
        return m_planting == AnotherUsersFolders ? m_folder + QStringLiteral(" belongs to another user")
                                                 : QStringLiteral("others can write ") + m_folder;
    }

private:
    static void put(const QString &path, const QByteArray &bytes) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
        f.write(bytes);
    }
    static void setMode(const QString &path, mode_t mode) { ::chmod(QFile::encodeName(path).constData(), mode); }
    void own(const QString &path) {
        if (m_planting != AnotherUsersFolders)
            return;
        EXPECT_EQ(::lchown(QFile::encodeName(path).constData(), kOtherUser, kOtherUser), 0) << path.toStdString();
        m_owned << path;
    }

    Planting m_planting;
    QString m_home;
    QString m_cache;
    QString m_folder;
    QStringList m_owned;
};

// What the program may find under the name of a file it makes in its own private folder, left
// there while the folder was open to others: nothing, links into the user's home (to a file, to
// a name not there yet, to a folder), a second name of a file of the user's, a file open to all.
struct LeftEntry {
    const char *what;
    std::function<void(PlantedTempFolder &, const QString &name)> plant;
};

inline QList<LeftEntry> entriesLeftUnderAName() {
    return {
        {"nothing", [](PlantedTempFolder &, const QString &) {}},
        {"a link to a file of the user's",
         [](PlantedTempFolder &p, const QString &n) { p.plantLink(n, p.homeFile(QStringLiteral("notes.txt"))); }},
        {"a link to a name that does not exist",
         [](PlantedTempFolder &p, const QString &n) { p.plantLink(n, p.homeFile(QStringLiteral("made-through-the-link"))); }},
        {"a link to a folder of the user's", [](PlantedTempFolder &p, const QString &n) { p.plantLink(n, p.home()); }},
        {"a second name of a file of the user's",
         [](PlantedTempFolder &p, const QString &n) {
             EXPECT_EQ(::link(QFile::encodeName(p.homeFile(QStringLiteral("notes.txt"))).constData(),
                              QFile::encodeName(p.entry(n)).constData()),
                       0);
         }},
        {"a file open to all", [](PlantedTempFolder &p, const QString &n) { p.plantFile(n, "left open"); }},
    };
}

}  // namespace kln2::test
