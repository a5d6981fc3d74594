/*
 * Checks on Linux that writeFileAtomically, writeFilesAtomically and AtomicFile replace a target
 * whole or not at all, and leave no temporary file behind. They also check that the target's mode
 * is kept, a link is followed, and targets that must not be replaced are left untouched.
 * readRegularFile must refuse large or non-regular files without opening them.
 * writePrivateFileAtomically must put a fresh 0600 file in place of whatever was planted under its
 * name, and refuse folders others could change. The fixture gives each test an empty "out" folder.
 * POSIX calls such as umask, chmod, fork, kill and inotify set up the conditions.
 */
#include "platform/atomicfile.h"
#include "support/plantedfolder.h"
#include "support/testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <csignal>
#include <functional>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kln2;

namespace {

// A file that cannot be opened reads as empty, so a missing file and an empty one look alike here.
QByteArray bytesOf(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An ASSERT in a void helper ends only the helper, not the calling test.
void put(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Keeps the permission, setuid, setgid and sticky bits and drops the file type; stat follows a
// link to its target.
mode_t modeOf(const QString &path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

class AtomicFileTest : public test::IsolatedTest {
protected:
    QString folder() const { return m_env.path() + QStringLiteral("/out"); }
    QString target() const { return folder() + QStringLiteral("/report.pdf"); }
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(folder())); }
    // Hidden and system entries are listed too, so a leftover dot-named temporary file makes the
    // comparisons fail.
    QStringList entries() const {
        return QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
};

// With umask 022 a new file gets 0666 & ~022 = 0644. The umask is put back right after the call so
// later tests are not affected.
TEST_F(AtomicFileTest, ANewFileIsWrittenWholeWithTheUsersUmask) {
    const mode_t old = ::umask(022);
    const FileWriteResult r = writeFileAtomically(target(), "new content");
    ::umask(old);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_EQ(bytesOf(target()), "new content");
    EXPECT_EQ(modeOf(target()), mode_t(0644));
    EXPECT_EQ(entries(), QStringList{QStringLiteral("report.pdf")});
}

// An existing 0640 file keeps 0640 after being replaced, while the explicit 0600 argument sets the
// mode of a new file.
TEST_F(AtomicFileTest, AReplacedFileKeepsItsModeAndASettingsFileStaysPrivate) {
    put(target(), "old");
    ::chmod(QFile::encodeName(target()).constData(), 0640);
    ASSERT_TRUE(writeFileAtomically(target(), "new").ok());
    EXPECT_EQ(bytesOf(target()), "new");
    EXPECT_EQ(modeOf(target()), mode_t(0640));

    const QString settings = folder() + QStringLiteral("/settings.ini");
    ASSERT_TRUE(writeFileAtomically(settings, "[a]", mode_t(0600)).ok());
    EXPECT_EQ(modeOf(settings), mode_t(0600));
}

// The write goes through the link: the link stays a link and the file it points to gets the new
// bytes.
TEST_F(AtomicFileTest, ALinkIsFollowedAndKept) {
    const QString real = folder() + QStringLiteral("/real.pdf");
    put(real, "old");
    ASSERT_TRUE(QFile::link(real, target()));
    ASSERT_TRUE(writeFileAtomically(target(), "new").ok());
    EXPECT_TRUE(QFileInfo(target()).isSymLink());
    EXPECT_EQ(bytesOf(real), "new");
}

// Each case builds one kind of target that must be refused, checks the error kind from both
// writeFileAtomically and checkTarget, and then checks that type, content and folder entries are
// unchanged.
TEST_F(AtomicFileTest, TargetsThatMustNotBeReplacedAreRefusedAndLeftAsTheyAre) {
    struct Case {
        const char *what;
        std::function<QString(const QString &)> make;  // builds the target in the folder, returns its path
        FileWriteError expected;
    };
    const Case cases[] = {
        {"read-only file",
         [](const QString &dir) {
             const QString p = dir + QStringLiteral("/ro.pdf");
             put(p, "keep");
             ::chmod(QFile::encodeName(p).constData(), 0444);
             return p;
         },
         FileWriteError::ReadOnly},
        {"directory",
         [](const QString &dir) {
             const QString p = dir + QStringLiteral("/dir.pdf");
             QDir().mkpath(p);
             return p;
         },
         FileWriteError::NotRegularFile},
        {"named pipe",
         [](const QString &dir) {
             const QString p = dir + QStringLiteral("/pipe.pdf");
             ::mkfifo(QFile::encodeName(p).constData(), 0644);
             return p;
         },
         FileWriteError::NotRegularFile},
        {"link to a device", [](const QString &dir) {
             const QString p = dir + QStringLiteral("/null.pdf");
             QFile::link(QStringLiteral("/dev/null"), p);
             return p;
         },
         FileWriteError::NotRegularFile},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = c.make(folder());
        const QFileInfo before(path);
        const QByteArray content = before.isFile() ? bytesOf(path) : QByteArray();
        const QStringList entriesBefore = entries();

        const FileWriteResult r = writeFileAtomically(path, "replacement");
        EXPECT_EQ(r.kind, c.expected);
        EXPECT_FALSE(r.error.isEmpty());
        EXPECT_EQ(AtomicFile::checkTarget(path).kind, c.expected);

        const QFileInfo after(path);
        EXPECT_EQ(after.isFile(), before.isFile());
        EXPECT_EQ(after.isDir(), before.isDir());
        EXPECT_EQ(after.isSymLink(), before.isSymLink());
        if (before.isFile()) {
            EXPECT_EQ(bytesOf(path), content);
        }
        EXPECT_EQ(entries(), entriesBefore);
    }
    // ro.pdf is still there from the first case, and the error text is the system's message for a
    // denied permission.
    EXPECT_EQ(writeFileAtomically(folder() + QStringLiteral("/ro.pdf"), "x").error, QStringLiteral("Permission denied"));
}

TEST_F(AtomicFileTest, AFolderThatRefusesNewFilesLeavesTheTargetAlone) {
    put(target(), "old");
    test::ObeyFilePermissions obey;
    ::chmod(QFile::encodeName(folder()).constData(), 0555);
    const FileWriteResult r = writeFileAtomically(target(), "new");
    ::chmod(QFile::encodeName(folder()).constData(), 0755);
    EXPECT_EQ(r.kind, FileWriteError::CannotCreate);
    EXPECT_EQ(bytesOf(target()), "old");
    EXPECT_EQ(entries(), QStringList{QStringLiteral("report.pdf")});
}

TEST_F(AtomicFileTest, AFullDiskFailsTheWriteAndKeepsTheOldFile) {
    const QByteArray old(4096, 'o');
    put(target(), old);
    const QByteArray fresh(64 * 1024, 'n');
    FileWriteResult whole, streamed;
    {
        // Caps file size at 20 KiB while in scope, so the 64 KiB write fails both in one call and
        // when streamed in 1 KiB pieces.
        test::FileSizeLimit limit(20 * 1024);
        whole = writeFileAtomically(target(), fresh);

        AtomicFile file(target());
        ASSERT_TRUE(file.open());
        bool ok = true;
        for (int i = 0; ok && i < 64; ++i)
            ok = file.write(QByteArray(1024, 's'));
        // Either one of the writes fails or commit does; either way the attempt must not succeed.
        EXPECT_FALSE(ok && file.commit());
        streamed = file.result();
    }
    EXPECT_EQ(whole.kind, FileWriteError::WriteFailed);
    EXPECT_EQ(streamed.kind, FileWriteError::WriteFailed);
    // This is the system's message for a file past the size limit.
    EXPECT_EQ(whole.error, QStringLiteral("File too large"));
    EXPECT_EQ(bytesOf(target()), old);
    EXPECT_EQ(entries(), QStringList{QStringLiteral("report.pdf")});
}

// The first block drops an open, written AtomicFile without commit; the second discards and then
// finds commit refused. Neither may touch the target or leave a file.
TEST_F(AtomicFileTest, ADiscardedOrAbandonedWriteLeavesNothing) {
    put(target(), "old");
    {
        AtomicFile file(target());
        ASSERT_TRUE(file.open());
        ASSERT_TRUE(file.write(QByteArray(1000, 'x')));
        // goes out of scope uncommitted, as when an export throws half-way
    }
    {
        AtomicFile file(target());
        ASSERT_TRUE(file.open());
        ASSERT_TRUE(file.write("y"));
        file.discard();
        EXPECT_FALSE(file.commit());
    }
    EXPECT_EQ(bytesOf(target()), "old");
    EXPECT_EQ(entries(), QStringList{QStringLiteral("report.pdf")});
}

// A process killed at any moment of the write leaves the old file or the complete new one. A kill
// in the instant between naming the new file and renaming it over the target can leave that
// complete file under its hidden temporary name; the next write of the target removes it.
TEST_F(AtomicFileTest, KilledAtRandomMomentsTheTargetIsOldOrNewNeverAnythingElse) {
    // 256 KiB and 3 MiB make each write take long enough that a kill often lands in the middle of
    // one.
    const QByteArray old(256 * 1024, 'o');
    const QByteArray fresh(3 * 1024 * 1024, 'n');
    put(target(), old);
    for (int run = 0; run < 50; ++run) {
        const QByteArray before = bytesOf(target());
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child alternates the two contents until it is killed and never leaves the loop.
        if (child == 0) {
            for (;;) {
                writeFileAtomically(target(), fresh);
                writeFileAtomically(target(), old);
            }
        }
        ::usleep(useconds_t(QRandomGenerator::global()->bounded(1000, 30000)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        const QByteArray now = bytesOf(target());
        // Whatever the moment of the kill, the target must hold exactly one of the two complete
        // contents.
        ASSERT_TRUE(now == old || now == fresh) << "run " << run << ": " << now.size() << " bytes, was " << before.size();
        QStringList litter = entries();
        litter.removeAll(QStringLiteral("report.pdf"));
        // A leftover must carry the hidden temporary name ".report.pdf.<something>.tmp" and hold a
        // complete content, never a partial one.
        for (const QString &name : litter) {
            ASSERT_TRUE(name.startsWith(QStringLiteral(".report.pdf.")) && name.endsWith(QStringLiteral(".tmp")))
                << "run " << run << ": " << name.toStdString();
            const QByteArray left = bytesOf(folder() + QLatin1Char('/') + name);
            EXPECT_TRUE(left == old || left == fresh) << "run " << run << ": " << left.size() << " bytes";
        }
    }
    // This write must clear any temporaries left by the killed children, leaving just the target.
    ASSERT_TRUE(writeFileAtomically(target(), old).ok());
    EXPECT_EQ(entries(), QStringList{QStringLiteral("report.pdf")});
}

TEST_F(AtomicFileTest, SeveralFilesAreReplacedAllOrNone) {
    const QString page1 = folder() + QStringLiteral("/r.jpg");
    const QString page2 = folder() + QStringLiteral("/r.2.jpg");
    const QString page3 = folder() + QStringLiteral("/r.3.jpg");
    put(page1, "old 1");
    put(page2, "old 2");
    // A folder at the third name makes the batch fail as NotRegularFile before either of the first
    // two files is replaced.
    QDir().mkpath(page3);  // the third page cannot be written
    FileWriteResult r = writeFilesAtomically({{page1, "new 1"}, {page2, "new 2"}, {page3, "new 3"}});
    EXPECT_EQ(r.kind, FileWriteError::NotRegularFile);
    EXPECT_EQ(bytesOf(page1), "old 1");
    EXPECT_EQ(bytesOf(page2), "old 2");

    QDir().rmdir(page3);
    r = writeFilesAtomically({{page1, "new 1"}, {page2, "new 2"}, {page3, "new 3"}});
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_EQ(bytesOf(page1), "new 1");
    EXPECT_EQ(bytesOf(page2), "new 2");
    EXPECT_EQ(bytesOf(page3), "new 3");
    // Exactly three entries remain: the three pages, with no temporaries.
    EXPECT_EQ(entries().size(), 3);
}

// With a 1024-byte cap, the 2048-byte file is too large. A pipe, a link to a device and a folder
// are not regular files, and a missing path is reported as missing.
TEST_F(AtomicFileTest, ReadingTakesOnlySmallRegularFilesAndNeverBlocks) {
    const QString small = folder() + QStringLiteral("/small.ini");
    put(small, "[a]\nb=1\n");
    const QString big = folder() + QStringLiteral("/big.ini");
    put(big, QByteArray(2048, 'x'));
    const QString fifo = folder() + QStringLiteral("/fifo.ini");
    ::mkfifo(QFile::encodeName(fifo).constData(), 0600);
    const QString zero = folder() + QStringLiteral("/zero.ini");
    QFile::link(QStringLiteral("/dev/zero"), zero);

    struct Case {
        QString path;
        FileReadRefusal refusal;
    };
    const Case cases[] = {
        {small, FileReadRefusal::None},
        {big, FileReadRefusal::TooLarge},
        {fifo, FileReadRefusal::NotRegularFile},
        {zero, FileReadRefusal::NotRegularFile},
        {folder(), FileReadRefusal::NotRegularFile},
        {folder() + QStringLiteral("/missing.ini"), FileReadRefusal::Missing},
    };
    // What is not a regular file is not even opened: the watch sees every open of the pipe and
    // the device.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(fifo).constData(), IN_OPEN), 0);
    ASSERT_GE(::inotify_add_watch(watch, "/dev/zero", IN_OPEN), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // Starts as Unreadable, so a refusal reason that is never set fails the comparison.
        FileReadRefusal why = FileReadRefusal::Unreadable;
        const std::optional<QByteArray> bytes = readRegularFile(c.path, 1024, &why);
        EXPECT_EQ(why, c.refusal);
        EXPECT_EQ(bytes.has_value(), c.refusal == FileReadRefusal::None);
    }
    char events[4096];
    EXPECT_LT(::read(watch, events, sizeof events), 0) << "a pipe or device was opened";
    ::close(watch);
    // Called without the refusal pointer, the same small file is still read in full.
    EXPECT_EQ(readRegularFile(small, 1024).value_or(QByteArray()), "[a]\nb=1\n");
}

}  // namespace

namespace {

using kln2::test::PlantedTempFolder;
using kln2::test::treeSnapshot;

// A file of the private folder (a mail's attachment) is a new file of the user's alone, put in
// place of whatever was left there: a link under its name is replaced, not followed, a second
// name of an outside file is let go, and a file open to all does not pass its mode on.
TEST_F(AtomicFileTest, APrivateFileReplacesALinkOrAnOpenFileAndIsTheUsersAlone) {
    // For each kind of entry planted under the name, the write must leave a regular file with mode
    // 0600 even under umask 0. Its device and inode must equal the identity reported back. The
    // home tree must be unchanged, which shows a link was replaced and not followed, and the
    // folder must hold only that name.
    for (const auto &c : kln2::test::entriesLeftUnderAName()) {
        SCOPED_TRACE(c.what);
        PlantedTempFolder planted(m_env.file(QString::fromUtf8(c.what)), PlantedTempFolder::OwnPrivateFolder);
        const QString name = QStringLiteral("KLN2 PROJECT Monitor.pdf");
        c.plant(planted, name);
        const auto home = treeSnapshot(planted.home());
        FileIdentity written;
        const mode_t old = ::umask(0);
        const FileWriteResult r = writePrivateFileAtomically(planted.entry(name), "%PDF-1.6 report", &written);
        ::umask(old);
        ASSERT_TRUE(r.ok()) << r.error.toStdString();
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(planted.entry(name)).constData(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, mode_t(0600));
        EXPECT_EQ((FileIdentity{st.st_dev, st.st_ino}), written);
        EXPECT_EQ(bytesOf(planted.entry(name)), "%PDF-1.6 report");
        EXPECT_EQ(treeSnapshot(planted.home()), home);
        EXPECT_EQ(QDir(planted.folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  QStringList{name});
    }
}

// In a folder someone else could change, nothing is written, and the error names the folder.
TEST_F(AtomicFileTest, APrivateFileInAFolderOthersCouldChangeIsNotWritten) {
    // canStage skips a planting this machine cannot set up. Otherwise the write must fail as
    // CannotCreate, with the folder and the reason in its error text. written stays invalid and
    // the planted tree is unchanged.
    for (const auto planting : {PlantedTempFolder::AnotherUsersFolders, PlantedTempFolder::OwnFoldersOpenToAll}) {
        SCOPED_TRACE(PlantedTempFolder::nameOf(planting));
        if (!PlantedTempFolder::canStage(planting))
            continue;
        PlantedTempFolder planted(m_env.file(QString::number(int(planting))), planting);
        const QString name = QStringLiteral("KLN2 PROJECT Parameters.pdf");
        planted.plantLink(name, planted.homeFile(QStringLiteral("notes.txt")));
        const auto before = treeSnapshot(m_env.file(QString::number(int(planting))));
        FileIdentity written;
        const FileWriteResult r = writePrivateFileAtomically(planted.entry(name), "%PDF-1.6 report", &written);
        EXPECT_EQ(r.kind, FileWriteError::CannotCreate);
        EXPECT_TRUE(r.error.contains(planted.folder()) && r.error.contains(planted.reason())) << r.error.toStdString();
        EXPECT_FALSE(written.isValid());
        EXPECT_EQ(treeSnapshot(m_env.file(QString::number(int(planting)))), before);
    }
}

}  // namespace
