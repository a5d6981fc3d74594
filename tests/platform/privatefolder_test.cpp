#include "platform/paths.h"
#include "platform/privatefolder.h"
#include "support/plantedfolder.h"
#include "support/testsupport.h"
#include "support/treesnapshot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace kln2;
using kln2::test::EnvOverride;
using kln2::test::ObeyFilePermissions;
using kln2::test::TreeSnapshot;
using kln2::test::treeSnapshot;

namespace {

void writeFile(const QString &path, const QByteArray &content) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

void setMode(const QString &path, mode_t mode) { ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0); }

mode_t modeOf(const QString &path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

constexpr uid_t kNobody = 65534;

TEST(PrivateFolder, OnlyAFolderNobodyElseCanChangeIsPrivate) {
    struct Case {
        const char *what;
        bool asSuperuser;  // only the superuser can give a folder to another user
        std::function<void(const QString &parent, const QString &folder)> make;
        bool isPrivate;
    };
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
        if (c.asSuperuser && geteuid() != 0)
            continue;
        QTemporaryDir base;
        const QString parent = base.filePath(QStringLiteral("cache"));
        const QString folder = parent + QStringLiteral("/kln2dalto");
        ASSERT_TRUE(QDir().mkpath(folder));
        setMode(parent, 0755);
        setMode(folder, 0700);
        c.make(parent, folder);
        const QString problem = privateFolderProblem(folder);
        EXPECT_EQ(problem.isEmpty(), c.isPrivate) << problem.toStdString();
    }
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
    for (const QString &made : {base.filePath(QStringLiteral("cache")), base.filePath(QStringLiteral("cache/kln2dalto")), folder})
        EXPECT_EQ(modeOf(made), mode_t(0700)) << made.toStdString();
    // A folder that is there and not private stays as it is, and is refused.
    setMode(base.filePath(QStringLiteral("cache/kln2dalto")), 0777);
    EXPECT_FALSE(makePrivateFolder(folder).isEmpty());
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
    setMode(tree, 0500);
    const TreeSnapshot outsideBefore = treeSnapshot(out);
    {
        ObeyFilePermissions obey;
        EXPECT_TRUE(removeFolderTree(tree));
    }
    EXPECT_FALSE(QFileInfo::exists(tree));
    EXPECT_EQ(treeSnapshot(out), outsideBefore);
    // A link given as the tree is not followed: what it points to stays.
    ASSERT_TRUE(QFile::link(out + QStringLiteral("/folder"), tree));
    EXPECT_FALSE(removeFolderTree(tree));
    EXPECT_EQ(treeSnapshot(out), outsideBefore);
    setMode(out + QStringLiteral("/folder"), 0755);
}

// The program's work folder is made for the user alone from the first moment, and a link another
// user put in its place does not pass the folder's mode on to what it points to.
TEST(PrivateFolder, TheProgramsWorkFolderIsMadePrivateAndALinkInItsPlaceIsNotFollowed) {
    QTemporaryDir base;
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
    EXPECT_EQ(paths::privateTempFolder(), work);
    EXPECT_EQ(modeOf(elsewhere.path()), mode_t(0755));
    EXPECT_FALSE(privateFolderProblem(work).isEmpty());
}

}  // namespace

namespace kln2 {
namespace {

using test::PlantedTempFolder;

void writeAll(int fd, const QByteArray &bytes) {
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
    ::close(fd);
}

// Whatever stood under the name (nothing, a link to a file of the user's, a link to a name that
// does not exist yet, a second name of a file outside, a file open to all), the file is a new one,
// the user's alone, and nothing outside the folder changes.
TEST(PrivateFolder, AFileIsMadeAnewWhateverStoodUnderItsName) {
    for (const auto &c : test::entriesLeftUnderAName()) {
        SCOPED_TRACE(c.what);
        QTemporaryDir base;
        PlantedTempFolder planted(base.path(), PlantedTempFolder::OwnPrivateFolder);
        const QString name = QStringLiteral("KLN2QSOSC.TMP");
        c.plant(planted, name);
        const TreeSnapshot home = treeSnapshot(planted.home());

        PrivateFolder folder(planted.folder());
        ASSERT_TRUE(folder.isOpen()) << folder.error().toStdString();
        const int fd = folder.createFile(name, O_WRONLY);
        ASSERT_GE(fd, 0) << folder.error().toStdString();
        struct stat made {};
        ASSERT_EQ(::fstat(fd, &made), 0);
        writeAll(fd, "made anew");

        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(planted.entry(name)).constData(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, mode_t(0600));
        EXPECT_EQ(st.st_uid, ::geteuid());
        EXPECT_EQ(st.st_nlink, nlink_t(1));
        EXPECT_EQ((FileIdentity{st.st_dev, st.st_ino}), (FileIdentity{made.st_dev, made.st_ino}));
        QFile written(planted.entry(name));
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(written.readAll(), "made anew");
        EXPECT_EQ(treeSnapshot(planted.home()), home);
    }
}

// What is not a file the user may replace stays as it is, and no file is made.
TEST(PrivateFolder, AFolderAPipeOrAReadOnlyFileUnderTheNameIsRefused) {
    const struct {
        const char *what;
        std::function<void(const QString &path)> make;
        const char *reason;
    } cases[] = {
        {"a folder", [](const QString &p) { ASSERT_TRUE(QDir().mkpath(p + QStringLiteral("/inside"))); }, "Is a directory"},
        {"a named pipe", [](const QString &p) { ASSERT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0600), 0); },
         "Not a regular file"},
        {"a read-only file",
         [](const QString &p) {
             writeFile(p, "kept");
             setMode(p, 0400);
         },
         "Permission denied"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir base;
        PlantedTempFolder planted(base.path(), PlantedTempFolder::OwnPrivateFolder);
        c.make(planted.entry(QStringLiteral("KLN2QSOSC.TMP")));
        const TreeSnapshot before = treeSnapshot(base.path());
        PrivateFolder folder(planted.folder());
        ASSERT_TRUE(folder.isOpen()) << folder.error().toStdString();
        EXPECT_EQ(folder.createFile(QStringLiteral("KLN2QSOSC.TMP"), O_WRONLY), -1);
        EXPECT_EQ(folder.error(), planted.entry(QStringLiteral("KLN2QSOSC.TMP")) + QStringLiteral(": ") +
                                      QLatin1String(c.reason));
        EXPECT_EQ(treeSnapshot(base.path()), before);
    }
}

// A temporary folder that someone else could change, or a link in its place, is not used: the
// user is told which folder and why, and nothing is written in it or through the links in it.
TEST(PrivateFolder, AFolderOthersCouldChangeIsNeitherUsedNorWrittenThrough) {
    for (const auto planting : {PlantedTempFolder::AnotherUsersFolders, PlantedTempFolder::OwnFoldersOpenToAll}) {
        SCOPED_TRACE(PlantedTempFolder::nameOf(planting));
        if (!PlantedTempFolder::canStage(planting))
            continue;
        QTemporaryDir base;
        PlantedTempFolder planted(base.path(), planting);
        planted.plantLink(QStringLiteral("KLN2QSOSC.TMP"), planted.homeFile(QStringLiteral("notes.txt")));
        planted.plantLink(QStringLiteral("KLN2 PROJECT Trend.pdf"), planted.homeFile(QStringLiteral("made-through-the-link")));
        const TreeSnapshot before = treeSnapshot(base.path());

        PrivateFolder folder(planted.folder());
        EXPECT_FALSE(folder.isOpen());
        EXPECT_TRUE(folder.error().startsWith(QStringLiteral("The temporary folder \"%1\" cannot be used: ").arg(planted.folder())))
            << folder.error().toStdString();
        EXPECT_TRUE(folder.error().contains(planted.reason())) << folder.error().toStdString();
        EXPECT_EQ(folder.createFile(QStringLiteral("KLN2QSOSC.TMP"), O_WRONLY), -1);
        EXPECT_EQ(folder.createFile(QStringLiteral("KLN2 PROJECT Trend.pdf"), O_WRONLY), -1);
        EXPECT_EQ(treeSnapshot(base.path()), before);
    }

    // A link put where the folder is, even to a private folder, is not taken for it.
    QTemporaryDir base;
    const QString real = base.filePath(QStringLiteral("real"));
    const QString folderPath = base.filePath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(real));
    setMode(real, 0700);
    ASSERT_TRUE(QFile::link(real, folderPath));
    PrivateFolder folder(folderPath);
    EXPECT_FALSE(folder.isOpen());
    EXPECT_TRUE(folder.error().contains(folderPath + QStringLiteral(" is a link"))) << folder.error().toStdString();
    EXPECT_EQ(folder.createFile(QStringLiteral("x"), O_WRONLY), -1);
    EXPECT_TRUE(QDir(real).isEmpty());
}

// Only the file just made counts as held: not one put in its place, not the same file opened to
// others, not a link to it.
TEST(PrivateFolder, HoldsOnlyTheFileItMadeAsItMadeIt) {
    QTemporaryDir base;
    PlantedTempFolder planted(base.path(), PlantedTempFolder::OwnPrivateFolder);
    const QString name = QStringLiteral("KLN2 PROJECT Status.pdf");
    const QString path = planted.entry(name);
    const struct {
        const char *what;
        std::function<void()> change;
        bool held;
    } cases[] = {
        {"as made", [] {}, true},
        {"opened to others", [&] { setMode(path, 0644); }, false},
        {"replaced by another file",
         [&] {
             // Kept under another name, so that the new file cannot be given its number.
             ASSERT_EQ(::rename(QFile::encodeName(path).constData(),
                                QFile::encodeName(planted.entry(QStringLiteral("moved"))).constData()),
                       0);
             writeFile(path, "another");
             setMode(path, 0600);
         },
         false},
        {"replaced by a link to it",
         [&] {
             ASSERT_EQ(::rename(QFile::encodeName(path).constData(),
                                QFile::encodeName(planted.entry(QStringLiteral("moved"))).constData()),
                       0);
             ASSERT_TRUE(QFile::link(planted.entry(QStringLiteral("moved")), path));
         },
         false},
        {"removed", [&] { ASSERT_EQ(::unlink(QFile::encodeName(path).constData()), 0); }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        PrivateFolder folder(planted.folder());
        const int fd = folder.createFile(name, O_WRONLY);
        ASSERT_GE(fd, 0) << folder.error().toStdString();
        struct stat st {};
        ASSERT_EQ(::fstat(fd, &st), 0);
        writeAll(fd, "%PDF-1.6");
        c.change();
        EXPECT_EQ(folder.holds(name, FileIdentity{st.st_dev, st.st_ino}), c.held);
        QFile::remove(planted.entry(QStringLiteral("moved")));
    }
}

}  // namespace
}  // namespace kln2
