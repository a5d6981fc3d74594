#include "support/testsupport.h"
#include "support/treesnapshot.h"
#include "update/updateinstaller.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>

#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace kln2;
using kln2::test::TreeSnapshot;
using kln2::test::treeSnapshot;

namespace {

QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeFile(const QString &path, const QByteArray &content) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

class UpdateInstallerTest : public ::testing::Test {
protected:
    QString program(const QString &name) const { return QDir(m_programDir.path()).filePath(name); }
    // A verified download, as the update client hands it over.
    InstallFile download(const QString &name, const QByteArray &content) {
        const QString path = QDir(m_downloads.path()).filePath(name);
        writeFile(path, content);
        return {path, name, content.size(), QCryptographicHash::hash(content, QCryptographicHash::Sha256)};
    }
    QTemporaryDir m_programDir;
    QTemporaryDir m_downloads;
    QTemporaryDir m_privateDir;
};

TEST_F(UpdateInstallerTest, AFailureBeforeAnyReplacementLeavesEveryFileAsItWas) {
    writeFile(program(QStringLiteral("a")), "old a");
    writeFile(program(QStringLiteral("b")), "old b");
    // Something that is not ours sits where b's new copy would be written.
    ASSERT_TRUE(QDir().mkpath(program(QStringLiteral("b.update-new/keep"))));
    UpdateInstaller installer(m_programDir.path(), m_privateDir.path());
    EXPECT_FALSE(installer.install({download(QStringLiteral("a"), "new a"), download(QStringLiteral("b"), "new b")}));
    EXPECT_FALSE(installer.error().isEmpty());
    EXPECT_EQ(readFile(program(QStringLiteral("a"))), QByteArray("old a"));
    EXPECT_EQ(readFile(program(QStringLiteral("b"))), QByteArray("old b"));
    EXPECT_FALSE(QFileInfo::exists(program(QStringLiteral("a.update-new"))));
    EXPECT_FALSE(QFileInfo::exists(program(QStringLiteral("a.update-backup"))));
    EXPECT_FALSE(QFileInfo::exists(UpdateInstaller::backupListFile(m_privateDir.path())));
}

TEST_F(UpdateInstallerTest, NewFilesAreAddedAndReplacedOnesKeepTheirPermissions) {
    writeFile(program(QStringLiteral("tool")), "old");
    const QFileDevice::Permissions exec =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther;
    QFile::setPermissions(program(QStringLiteral("tool")), exec);
    UpdateInstaller installer(m_programDir.path(), m_privateDir.path());
    ASSERT_TRUE(installer.install({download(QStringLiteral("tool"), "new"), download(QStringLiteral("added"), "added")}))
        << installer.error().toStdString();
    // Owner, group and others; the "user" bits only repeat the owner's for whoever runs the test.
    const QFileDevice::Permissions modeBits(0x7077);
    EXPECT_EQ(QFileInfo(program(QStringLiteral("tool"))).permissions() & modeBits, exec);
    EXPECT_EQ(readFile(program(QStringLiteral("added"))), QByteArray("added"));
    EXPECT_FALSE(QFileInfo(program(QStringLiteral("added"))).permissions() & QFileDevice::ExeOwner);
    EXPECT_EQ(readFile(program(QStringLiteral("tool.update-backup"))), QByteArray("old"));
}

// The list is read back as if anyone could have written it: only a backup directly inside the
// program folder is ever deleted, whatever else the list names.
TEST_F(UpdateInstallerTest, RemovingBackupsDeletesOnlyListedBackupsInsideTheProgramFolder) {
    QTemporaryDir outside;
    const QString out = outside.path();
    ASSERT_TRUE(QDir().mkpath(out + QStringLiteral("/deep")));
    ASSERT_TRUE(QFile::link(out, program(QStringLiteral("linked"))));
    const QString programFolder = m_programDir.path();
    struct Case {
        const char *what;
        QByteArray line;      // as it stands in the list
        QString file;         // the file it would delete
        bool deleted;
    };
    const Case cases[] = {
        {"a backup the install made", program(QStringLiteral("tool.update-backup")).toUtf8(),
         program(QStringLiteral("tool.update-backup")), true},
        {"a program file without the suffix", program(QStringLiteral("precious")).toUtf8(),
         program(QStringLiteral("precious")), false},
        {"a backup outside", (out + QStringLiteral("/canary.update-backup")).toUtf8(),
         out + QStringLiteral("/canary.update-backup"), false},
        {"a way out through ..", (programFolder + QStringLiteral("/../") + QFileInfo(out).fileName() +
                                  QStringLiteral("/up.update-backup")).toUtf8(),
         out + QStringLiteral("/up.update-backup"), false},
        {"a way out through a linked folder", program(QStringLiteral("linked/deep/link.update-backup")).toUtf8(),
         out + QStringLiteral("/deep/link.update-backup"), false},
        {"a relative path", "relative.update-backup", program(QStringLiteral("relative.update-backup")), false},
        {"the suffix alone", program(QStringLiteral(".update-backup")).toUtf8(), program(QStringLiteral(".update-backup")),
         false},
        // The disk would read the name only up to the NUL: "precious2".
        {"a NUL before the suffix", program(QStringLiteral("precious2")).toUtf8() + QByteArray(1, '\0') + ".update-backup",
         program(QStringLiteral("precious2")), false},
        {"a folder with the suffix", program(QStringLiteral("folder.update-backup")).toUtf8(),
         program(QStringLiteral("folder.update-backup")), false},
    };
    QByteArray list;
    for (const Case &c : cases) {
        if (QString::fromLatin1(c.what).startsWith(QLatin1String("a folder")))
            ASSERT_TRUE(QDir().mkpath(c.file));
        else
            writeFile(c.file, c.what);
        list += c.line + '\n';
    }
    writeFile(program(QStringLiteral("other.update-backup")), "not listed");
    writeFile(UpdateInstaller::backupListFile(m_privateDir.path()), list);
    // A relative path would resolve against the working folder, here the program folder.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(programFolder));
    UpdateInstaller::removeBackups(m_privateDir.path(), programFolder);
    QDir::setCurrent(previous);
    for (const Case &c : cases)
        EXPECT_EQ(QFileInfo::exists(c.file), !c.deleted) << c.what;
    EXPECT_TRUE(QFileInfo::exists(program(QStringLiteral("other.update-backup"))));
    EXPECT_FALSE(QFileInfo::exists(UpdateInstaller::backupListFile(m_privateDir.path())));
}

// A list that is not a regular file of ours, or larger than any install writes, deletes nothing
// and does not stop the start.
TEST_F(UpdateInstallerTest, AListThatIsNotARegularFileOrTooLargeIsNotRead) {
    const QString backup = program(QStringLiteral("tool.update-backup"));
    const QString listPath = UpdateInstaller::backupListFile(m_privateDir.path());
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath(QStringLiteral("list"));
    struct Case {
        const char *what;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(listPath).constData(), 0600), 0); }},
        {"a link to a list elsewhere",
         [&] {
             writeFile(target, (backup + QLatin1Char('\n')).toUtf8());
             ASSERT_TRUE(QFile::link(target, listPath));
         }},
        {"larger than any install writes",
         [&] {
             QByteArray big = (backup + QLatin1Char('\n')).toUtf8();
             big += QByteArray(UpdateInstaller::kMaxBackupListBytes, '\n');
             writeFile(listPath, big);
         }},
    };
    for (const Case &c : cases) {
        writeFile(backup, "old program");
        QFile::remove(listPath);
        c.make();
        UpdateInstaller::removeBackups(m_privateDir.path(), m_programDir.path());
        EXPECT_TRUE(QFileInfo::exists(backup)) << c.what;
        QFile::remove(listPath);
    }
    EXPECT_EQ(readFile(target), (backup + QLatin1Char('\n')).toUtf8());
}

// The install replaces the list as a whole (never writing through what sits in its place) and
// keeps the backups an earlier install listed.
TEST_F(UpdateInstallerTest, TheListIsReplacedWholeAndKeepsEarlierBackups) {
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath(QStringLiteral("precious"));
    writeFile(target, "precious");
    const QString listPath = UpdateInstaller::backupListFile(m_privateDir.path());
    ASSERT_TRUE(QFile::link(target, listPath));
    writeFile(program(QStringLiteral("a")), "old a");
    writeFile(program(QStringLiteral("b")), "old b");
    UpdateInstaller first(m_programDir.path(), m_privateDir.path());
    ASSERT_TRUE(first.install({download(QStringLiteral("a"), "new a")})) << first.error().toStdString();
    EXPECT_EQ(readFile(target), QByteArray("precious"));
    EXPECT_FALSE(QFileInfo(listPath).isSymLink());
    UpdateInstaller second(m_programDir.path(), m_privateDir.path());
    ASSERT_TRUE(second.install({download(QStringLiteral("b"), "new b")})) << second.error().toStdString();
    EXPECT_EQ(readFile(listPath), (program(QStringLiteral("a.update-backup")) + QLatin1Char('\n') +
                                   program(QStringLiteral("b.update-backup")) + QLatin1Char('\n'))
                                      .toUtf8());
    UpdateInstaller::removeBackups(m_privateDir.path(), m_programDir.path());
    EXPECT_EQ(QDir(m_programDir.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

// Names the install makes for itself, and a folder in the way, are refused before anything moves.
TEST_F(UpdateInstallerTest, NamesTheInstallKeepsAndFoldersAreNotReplaced) {
    writeFile(program(QStringLiteral("tool")), "old");
    ASSERT_TRUE(QDir().mkpath(program(QStringLiteral("help"))));
    // On a folder that ignores case, "TOOL" is tool, and "Tool.Update-New" is tool's new copy.
    const char *names[] = {"tool.update-backup", "tool.update-new", ".update-probe-abc123", "help",
                           "TOOL", "Tool.Update-New"};
    for (const char *name : names) {
        UpdateInstaller installer(m_programDir.path(), m_privateDir.path());
        EXPECT_FALSE(installer.install({download(QStringLiteral("tool"), "new"),
                                        download(QString::fromLatin1(name), "served")}))
            << name;
        EXPECT_FALSE(installer.error().isEmpty()) << name;
        EXPECT_EQ(readFile(program(QStringLiteral("tool"))), QByteArray("old")) << name;
        EXPECT_EQ(QDir(m_programDir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("tool")})
            << name;
    }
    EXPECT_TRUE(UpdateInstaller::installableName(QStringLiteral("update-backups.lst")));
    EXPECT_TRUE(UpdateInstaller::installableName(QStringLiteral("tool.update-backup.txt")));
}

TEST_F(UpdateInstallerTest, AMissingProgramFolderIsNotWritable) {
    UpdateInstaller installer(m_programDir.filePath(QStringLiteral("gone")), m_privateDir.path());
    EXPECT_FALSE(installer.folderWritable());
    EXPECT_FALSE(installer.install({download(QStringLiteral("a"), "a")}));
}

// What already stands in the program folder under a served name is either moved aside whole (a
// file, or a link as a link, wherever it points) or stops the install; nothing is ever written
// through a link, and undoing the install puts back exactly what was there. The tree outside the
// program folder never changes, neither its files nor their permissions.
TEST_F(UpdateInstallerTest, EntriesInTheWayAreMovedAsideWholeOrRefusedAndNothingOutsideChanges) {
    QTemporaryDir outside;
    const QString out = outside.path();
    writeFile(out + QStringLiteral("/canary.txt"), "canary");
    ASSERT_TRUE(QDir().mkpath(out + QStringLiteral("/folder")));
    writeFile(out + QStringLiteral("/folder/inner.txt"), "inner");
    ASSERT_TRUE(QFile::setPermissions(out + QStringLiteral("/canary.txt"), QFileDevice::ReadOwner));
    ASSERT_TRUE(QFile::setPermissions(out + QStringLiteral("/folder"),
                                      QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther));
    const QString served = QStringLiteral("NEWFILE.txt");
    const QByteArray newContent = "served bytes";
    struct Case {
        const char *what;
        std::function<bool(const QString &entry)> plant;
        bool installs;
    };
    const Case cases[] = {
        {"a dangling link to outside",
         [&](const QString &e) { return QFile::link(out + QStringLiteral("/absent.txt"), e); }, true},
        {"a dangling link into a missing folder outside",
         [&](const QString &e) { return QFile::link(out + QStringLiteral("/missing/absent.txt"), e); }, true},
        {"a dangling link inside",
         [&](const QString &e) { return ::symlink("absent-inside.txt", QFile::encodeName(e).constData()) == 0; }, true},
        {"a link to a file outside",
         [&](const QString &e) { return QFile::link(out + QStringLiteral("/canary.txt"), e); }, true},
        {"a link to a folder outside", [&](const QString &e) { return QFile::link(out + QStringLiteral("/folder"), e); },
         false},
        {"a folder",
         [&](const QString &e) {
             if (!QDir().mkpath(e))
                 return false;
             writeFile(e + QStringLiteral("/inside"), "x");
             return true;
         },
         false},
        {"a FIFO", [&](const QString &e) { return ::mkfifo(QFile::encodeName(e).constData(), 0600) == 0; }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir programDir;
        const QString entry = programDir.filePath(served);
        writeFile(programDir.filePath(QStringLiteral("kln2dalto")), "old program");
        ASSERT_TRUE(c.plant(entry));
        const TreeSnapshot programBefore = treeSnapshot(programDir.path());
        const TreeSnapshot outsideBefore = treeSnapshot(out);
        const QList<InstallFile> files = {download(QStringLiteral("kln2dalto"), "new program"),
                                          download(served, newContent)};

        UpdateInstaller installer(programDir.path(), m_privateDir.path());
        EXPECT_EQ(installer.check(files), c.installs) << installer.error().toStdString();
        EXPECT_EQ(installer.install(files), c.installs) << installer.error().toStdString();
        EXPECT_EQ(treeSnapshot(out), outsideBefore);
        if (!c.installs) {
            EXPECT_FALSE(installer.error().isEmpty());
            EXPECT_EQ(treeSnapshot(programDir.path()), programBefore);
            continue;
        }
        // The new file stands under the name as a file of its own; the planted entry, as it was,
        // under the backup's name.
        EXPECT_FALSE(QFileInfo(entry).isSymLink());
        EXPECT_EQ(readFile(entry), newContent);
        EXPECT_EQ(readFile(programDir.filePath(QStringLiteral("kln2dalto"))), QByteArray("new program"));
        QStringList planted = programBefore.lines.filter(QRegularExpression(QStringLiteral("^NEWFILE\\.txt ")));
        ASSERT_EQ(planted.size(), 1);
        planted[0].replace(0, served.size(), served + UpdateInstaller::backupSuffix());
        EXPECT_TRUE(treeSnapshot(programDir.path()).lines.contains(planted.at(0))) << planted.at(0).toStdString();

        EXPECT_TRUE(installer.rollBack());
        EXPECT_EQ(treeSnapshot(programDir.path()), programBefore);
        EXPECT_EQ(treeSnapshot(out), outsideBefore);

        // Installed again and kept: the next start removes the backups, a link as a link.
        UpdateInstaller again(programDir.path(), m_privateDir.path());
        ASSERT_TRUE(again.install(files)) << again.error().toStdString();
        UpdateInstaller::removeBackups(m_privateDir.path(), programDir.path());
        EXPECT_EQ(QDir(programDir.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                                                    QDir::Name),
                  (QStringList{QStringLiteral("NEWFILE.txt"), QStringLiteral("kln2dalto")}));
        EXPECT_EQ(treeSnapshot(out), outsideBefore);
    }
}

// Only the bytes that were checked go in: a download changed after its check, or a link put in its
// place, stops the install with the program folder as it was.
TEST_F(UpdateInstallerTest, ADownloadChangedSinceItsCheckIsNotInstalled) {
    QTemporaryDir outside;
    writeFile(outside.filePath(QStringLiteral("same.bin")), "new program");
    struct Case {
        const char *what;
        std::function<void(const QString &source)> change;
        bool mismatch;
    };
    const Case cases[] = {
        {"other bytes", [](const QString &source) { writeFile(source, "new progrAm"); }, true},
        {"more bytes", [](const QString &source) { writeFile(source, "new program and more"); }, true},
        {"fewer bytes", [](const QString &source) { writeFile(source, "new"); }, true},
        {"a link to the same bytes in its place",
         [&](const QString &source) {
             QFile::remove(source);
             ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("same.bin")), source));
         },
         false},
    };
    writeFile(program(QStringLiteral("kln2dalto")), "old program");
    const TreeSnapshot before = treeSnapshot(m_programDir.path());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const InstallFile file = download(QStringLiteral("kln2dalto"), "new program");
        c.change(file.source);
        UpdateInstaller installer(m_programDir.path(), m_privateDir.path());
        EXPECT_FALSE(installer.install({download(QStringLiteral("kln2.htm"), "help"), file}));
        EXPECT_EQ(installer.mismatch(), c.mismatch);
        EXPECT_FALSE(installer.error().isEmpty());
        EXPECT_EQ(treeSnapshot(m_programDir.path()), before);
        EXPECT_FALSE(QFileInfo::exists(UpdateInstaller::backupListFile(m_privateDir.path())));
    }
}

// Undoing an install puts back the files it replaced and removes the ones it added, and leaves the
// backup list as it was before; a file that someone put in place of the new one since stays.
TEST_F(UpdateInstallerTest, RollingBackRestoresTheFolderAndTheList) {
    writeFile(program(QStringLiteral("kln2dalto")), "old program");
    writeFile(program(QStringLiteral("earlier.update-backup")), "an earlier backup");
    const QString listPath = UpdateInstaller::backupListFile(m_privateDir.path());
    const QByteArray earlierList = (program(QStringLiteral("earlier.update-backup")) + QLatin1Char('\n')).toUtf8();
    writeFile(listPath, earlierList);
    const TreeSnapshot before = treeSnapshot(m_programDir.path());

    UpdateInstaller installer(m_programDir.path(), m_privateDir.path());
    ASSERT_TRUE(installer.install({download(QStringLiteral("kln2dalto"), "new"), download(QStringLiteral("added"), "added")}))
        << installer.error().toStdString();
    EXPECT_EQ(readFile(listPath), earlierList + (program(QStringLiteral("kln2dalto.update-backup")) + QLatin1Char('\n')).toUtf8());
    EXPECT_TRUE(installer.rollBack());
    EXPECT_EQ(treeSnapshot(m_programDir.path()), before);
    EXPECT_EQ(readFile(listPath), earlierList);
    EXPECT_FALSE(installer.rollBack());

    UpdateInstaller second(m_programDir.path(), m_privateDir.path());
    ASSERT_TRUE(second.install({download(QStringLiteral("added"), "added")})) << second.error().toStdString();
    // Written beside it and renamed over it, as an editor saves.
    writeFile(program(QStringLiteral("added.saving")), "someone else's");
    ASSERT_EQ(::rename(QFile::encodeName(program(QStringLiteral("added.saving"))).constData(),
                       QFile::encodeName(program(QStringLiteral("added"))).constData()),
              0);
    EXPECT_FALSE(second.rollBack());
    EXPECT_EQ(readFile(program(QStringLiteral("added"))), QByteArray("someone else's"));
}

}  // namespace
