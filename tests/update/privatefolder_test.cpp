/*
 * Tests the private-folder helpers. privateFolderProblem judges whether only the user can change a
 * folder, and makePrivateFolder creates missing folders. removeFolderTree deletes a tree without
 * following links, and paths::privateTempFolder makes the program's work folder. Each test builds
 * its own tree in a QTemporaryDir, sets modes with chmod and reads them back with lstat. An empty
 * problem string means the folder passed or the call succeeded.
 */
#include "platform/paths.h"
#include "support/testsupport.h"
#include "treesnapshot.h"
#include "update/privatefolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace kln2;
using kln2::test::EnvOverride;
using kln2::test::ObeyFilePermissions;
using kln2::test::TreeSnapshot;
using kln2::test::treeSnapshot;

namespace {

// Truncates existing content. A failed ASSERT here returns from this helper only, so the calling
// test carries on.
void writeFile(const QString &path, const QByteArray &content) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

void setMode(const QString &path, mode_t mode) { ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0); }

mode_t modeOf(const QString &path) {
    struct stat st {};
    // lstat reads a link's own mode rather than its target's. The 07777 mask keeps the permission,
    // set-id and sticky bits, so a directory made private compares equal to 0700. Gives 0 when the
    // path is missing.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Owner for the cases that hand a folder to another user; chown to it needs the superuser.
constexpr uid_t kNobody = 65534;

TEST(PrivateFolder, OnlyAFolderNobodyElseCanChangeIsPrivate) {
    struct Case {
        const char *what;
        bool asSuperuser;  // only the superuser can give a folder to another user
        // Called once parent and folder exist with the baseline modes, and changes exactly one
        // thing about them.
        std::function<void(const QString &parent, const QString &folder)> make;
        bool isPrivate;
    };
    // Sets both the user and the group of the path to the given number.
    const auto owner = [](const QString &path, uid_t uid) {
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), uid, uid), 0);
    };
    const Case cases[] = {
        {"the user's own folder", false, [](const QString &, const QString &) {}, true},
        {"readable by all", false, [](const QString &, const QString &f) { setMode(f, 0755); }, true},
        {"writable by its group", false, [](const QString &, const QString &f) { setMode(f, 0770); }, false},
        {"writable by all", false, [](const QString &, const QString &f) { setMode(f, 0777); }, false},
        {"in a folder writable by all", false, [](const QString &p, const QString &) { setMode(p, 0777); }, false},
        {"in a folder writable by all with the sticky bit", false,
         [](const QString &p, const QString &) { setMode(p, 01777); }, true},
        {"a link to a private folder",
         false,
         [](const QString &p, const QString &f) {
             // The folder is replaced by a link to a real folder, so the check must judge the link
             // itself and not what it leads to.
             ASSERT_TRUE(QDir(f).removeRecursively());
             ASSERT_TRUE(QDir().mkpath(p + QStringLiteral("/real")));
             ASSERT_TRUE(QFile::link(p + QStringLiteral("/real"), f));
         },
         false},
        {"a file",
         false,
         [](const QString &, const QString &f) {
             ASSERT_TRUE(QDir(f).removeRecursively());
             writeFile(f, "x");
         },
         false},
        {"missing", false, [](const QString &, const QString &f) { ASSERT_TRUE(QDir(f).removeRecursively()); }, false},
        {"another user's", true, [&](const QString &, const QString &f) { owner(f, kNobody); }, false},
        {"in another user's folder", true, [&](const QString &p, const QString &) { owner(p, kNobody); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Without superuser rights the chown in these cases would fail, so they are skipped
        // instead.
        if (c.asSuperuser && geteuid() != 0)
            continue;
        // A fresh temporary folder per case, so no mode change carries over into the next case.
        QTemporaryDir base;
        const QString parent = base.filePath(QStringLiteral("cache"));
        const QString folder = parent + QStringLiteral("/kln2dalto");
        ASSERT_TRUE(QDir().mkpath(folder));
        // Baseline: a parent only the user can write and a 0700 folder, which counts as private.
        setMode(parent, 0755);
        setMode(folder, 0700);
        c.make(parent, folder);
        const QString problem = privateFolderProblem(folder);
        // On a mismatch the problem text is printed, showing why the folder was refused.
        EXPECT_EQ(problem.isEmpty(), c.isPrivate) << problem.toStdString();
    }
    // A relative path is refused whatever exists under it.
    EXPECT_FALSE(privateFolderProblem(QStringLiteral("relative/folder")).isEmpty());
}

TEST(PrivateFolder, MissingFoldersAreMadeForTheUserAlone) {
    QTemporaryDir base;
    const QString folder = base.filePath(QStringLiteral("cache/kln2dalto/tmp"));
    // Not even a permissive mask opens them up.
    const mode_t previous = ::umask(0);
    const QString problem = makePrivateFolder(folder);
    ::umask(previous);
    EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
    // Every folder made along the way must be 0700, not only the last one.
    for (const QString &made : {base.filePath(QStringLiteral("cache")), base.filePath(QStringLiteral("cache/kln2dalto")), folder})
        EXPECT_EQ(modeOf(made), mode_t(0700)) << made.toStdString();
    // A folder that is there and not private stays as it is, and is refused.
    setMode(base.filePath(QStringLiteral("cache/kln2dalto")), 0777);
    EXPECT_FALSE(makePrivateFolder(folder).isEmpty());
    // The refusal leaves the mode untouched: no chmod to 0700 was applied to it.
    EXPECT_EQ(modeOf(base.filePath(QStringLiteral("cache/kln2dalto"))), mode_t(0777));
}

// A tree with links out of it, read-only entries, a folder nobody may read and a FIFO goes whole;
// nothing the links point to changes, neither bytes nor permissions.
TEST(PrivateFolder, RemovingATreeFollowsNoLinkAndChangesNothingOutside) {
    QTemporaryDir outside;
    const QString out = outside.path();
    writeFile(out + QStringLiteral("/read-only.txt"), "read-only");
    ASSERT_TRUE(QDir().mkpath(out + QStringLiteral("/folder")));
    writeFile(out + QStringLiteral("/folder/inner.txt"), "inner");
    QTemporaryDir base;
    const QString tree = base.filePath(QStringLiteral("download-old"));
    ASSERT_TRUE(QDir().mkpath(tree + QStringLiteral("/a/b")));
    ASSERT_TRUE(QDir().mkpath(tree + QStringLiteral("/closed")));
    writeFile(tree + QStringLiteral("/a/b/file"), "file");
    writeFile(tree + QStringLiteral("/closed/hidden"), "hidden");
    ASSERT_TRUE(QFile::link(out + QStringLiteral("/read-only.txt"), tree + QStringLiteral("/a/b/to-file")));
    ASSERT_TRUE(QFile::link(out + QStringLiteral("/folder"), tree + QStringLiteral("/a/to-folder")));
    ASSERT_TRUE(QFile::link(out + QStringLiteral("/folder/inner.txt"), tree + QStringLiteral("/to-inner")));
    ASSERT_TRUE(QFile::link(out + QStringLiteral("/gone"), tree + QStringLiteral("/dangling")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(tree + QStringLiteral("/a/fifo")).constData(), 0600), 0);
    setMode(out + QStringLiteral("/read-only.txt"), 0444);
    setMode(out + QStringLiteral("/folder/inner.txt"), 0400);
    setMode(out + QStringLiteral("/folder"), 0555);
    setMode(tree + QStringLiteral("/a/b/file"), 0400);
    setMode(tree + QStringLiteral("/a/b"), 0500);
    setMode(tree + QStringLiteral("/a"), 0555);
    setMode(tree + QStringLiteral("/closed"), 0);
    // A 0500 root, the read-only folders and the mode-0 closed folder mean entries cannot be
    // removed until the removal changes permissions.
    setMode(tree, 0500);
    // Taken after the modes are set, so the comparison also covers the permissions of the link
    // targets.
    const TreeSnapshot outsideBefore = treeSnapshot(out);
    {
        ObeyFilePermissions obey;
        EXPECT_TRUE(removeFolderTree(tree));
    }
    EXPECT_FALSE(QFileInfo::exists(tree));
    EXPECT_EQ(treeSnapshot(out), outsideBefore);
    // A link given as the tree is not followed: what it points to stays.
    ASSERT_TRUE(QFile::link(out + QStringLiteral("/folder"), tree));
    // The tree is gone and a link stands in its place. Removal returns false, and the linked
    // folder is kept.
    EXPECT_FALSE(removeFolderTree(tree));
    EXPECT_EQ(treeSnapshot(out), outsideBefore);
    // Gives the owner write access back so QTemporaryDir can delete the outside folder.
    setMode(out + QStringLiteral("/folder"), 0755);
}

// The program's work folder is made for the user alone from the first moment, and a link another
// user put in its place does not pass the folder's mode on to what it points to.
TEST(PrivateFolder, TheProgramsWorkFolderIsMadePrivateAndALinkInItsPlaceIsNotFollowed) {
    QTemporaryDir base;
    // XDG_CACHE_HOME points the cache under base, which puts the work folder at
    // cache/kln2dalto/tmp.
    const EnvOverride cache("XDG_CACHE_HOME", QFile::encodeName(base.filePath(QStringLiteral("cache"))));
    const mode_t previous = ::umask(0);
    const QString work = paths::privateTempFolder();
    ::umask(previous);
    EXPECT_EQ(work, base.filePath(QStringLiteral("cache/kln2dalto/tmp")));
    for (const QString &made : {base.filePath(QStringLiteral("cache")), base.filePath(QStringLiteral("cache/kln2dalto")), work})
        EXPECT_EQ(modeOf(made), mode_t(0700)) << made.toStdString();
    EXPECT_TRUE(privateFolderProblem(work).isEmpty());

    QTemporaryDir elsewhere;
    setMode(elsewhere.path(), 0755);
    ASSERT_TRUE(QDir(work).removeRecursively());
    ASSERT_TRUE(QFile::link(elsewhere.path(), work));
    // The same path is still returned with a link in its place. The 0755 mode on what the link
    // leads to must not become 0700, and the check must refuse the link.
    EXPECT_EQ(paths::privateTempFolder(), work);
    EXPECT_EQ(modeOf(elsewhere.path()), mode_t(0755));
    EXPECT_FALSE(privateFolderProblem(work).isEmpty());
}

}  // namespace
