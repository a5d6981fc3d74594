#include "support/testsupport.h"
#include "update/updateinstaller.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kln2;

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
    QString program(const QString &name) const { return QDir(programDir.path()).filePath(name); }
    QString download(const QString &name, const QByteArray &content) {
        const QString path = QDir(downloads.path()).filePath(name);
        writeFile(path, content);
        return path;
    }
    QTemporaryDir programDir;
    QTemporaryDir downloads;
    QTemporaryDir privateDir;
};

TEST_F(UpdateInstallerTest, AFailureBeforeAnyReplacementLeavesEveryFileAsItWas) {
    writeFile(program(QStringLiteral("a")), "old a");
    writeFile(program(QStringLiteral("b")), "old b");
    // Something that is not ours sits where b's new copy would be written.
    ASSERT_TRUE(QDir().mkpath(program(QStringLiteral("b.update-new/keep"))));
    UpdateInstaller installer(programDir.path(), privateDir.path());
    EXPECT_FALSE(installer.install({download(QStringLiteral("a"), "new a"), download(QStringLiteral("b"), "new b")}));
    EXPECT_FALSE(installer.error().isEmpty());
    EXPECT_EQ(readFile(program(QStringLiteral("a"))), QByteArray("old a"));
    EXPECT_EQ(readFile(program(QStringLiteral("b"))), QByteArray("old b"));
    EXPECT_FALSE(QFileInfo::exists(program(QStringLiteral("a.update-new"))));
    EXPECT_FALSE(QFileInfo::exists(program(QStringLiteral("a.update-backup"))));
    EXPECT_FALSE(QFileInfo::exists(UpdateInstaller::backupListFile(privateDir.path())));
}

TEST_F(UpdateInstallerTest, NewFilesAreAddedAndReplacedOnesKeepTheirPermissions) {
    writeFile(program(QStringLiteral("tool")), "old");
    const QFileDevice::Permissions exec =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther;
    QFile::setPermissions(program(QStringLiteral("tool")), exec);
    UpdateInstaller installer(programDir.path(), privateDir.path());
    ASSERT_TRUE(installer.install({download(QStringLiteral("tool"), "new"), download(QStringLiteral("added"), "added")}))
        << installer.error().toStdString();
    // Owner, group and others; the "user" bits only repeat the owner's for whoever runs the test.
    const QFileDevice::Permissions modeBits(0x7077);
    EXPECT_EQ(QFileInfo(program(QStringLiteral("tool"))).permissions() & modeBits, exec);
    EXPECT_EQ(readFile(program(QStringLiteral("added"))), QByteArray("added"));
    EXPECT_FALSE(QFileInfo(program(QStringLiteral("added"))).permissions() & QFileDevice::ExeOwner);
    EXPECT_EQ(readFile(program(QStringLiteral("tool.update-backup"))), QByteArray("old"));
}

TEST_F(UpdateInstallerTest, RemovingBackupsDeletesOnlyListedBackups) {
    writeFile(program(QStringLiteral("tool.update-backup")), "listed");
    writeFile(program(QStringLiteral("precious")), "not a backup");
    writeFile(program(QStringLiteral("other.update-backup")), "not listed");
    writeFile(UpdateInstaller::backupListFile(privateDir.path()),
              (program(QStringLiteral("tool.update-backup")) + QLatin1Char('\n') + program(QStringLiteral("precious")) +
               QLatin1Char('\n'))
                  .toUtf8());
    UpdateInstaller::removeBackups(privateDir.path());
    EXPECT_FALSE(QFileInfo::exists(program(QStringLiteral("tool.update-backup"))));
    EXPECT_TRUE(QFileInfo::exists(program(QStringLiteral("precious"))));
    EXPECT_TRUE(QFileInfo::exists(program(QStringLiteral("other.update-backup"))));
    EXPECT_FALSE(QFileInfo::exists(UpdateInstaller::backupListFile(privateDir.path())));
}

TEST_F(UpdateInstallerTest, AMissingProgramFolderIsNotWritable) {
    UpdateInstaller installer(programDir.filePath(QStringLiteral("gone")), privateDir.path());
    EXPECT_FALSE(installer.folderWritable());
    EXPECT_FALSE(installer.install({download(QStringLiteral("a"), "a")}));
}

}  // namespace
