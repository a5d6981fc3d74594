// The program started as the user starts it, with something odd in place of one of its own
// per-user files (a pipe, a link to a device, a folder, a file of many lines, megabytes of
// garbage, a file nobody may read): it reaches its main window, with the defaults for what it
// could not read, and writes nothing through a file that is not a regular file or over one it
// did not read.

#include "widgets/programinfo.h"
#include "project/recentdocuments.h"
#include "foundation/settingsstore.h"
#include "platform/paths.h"
#include "programonxserver.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace kln2::test {
namespace {

// How long the program may take to show its main window, on a loaded machine with the sanitizers.
// A start that blocks on a pipe never gets there; one that reads a file of many lines at a cost
// that grows with the square of their number takes minutes.
constexpr int kStartBoundMs = 60000;

QByteArray bytesOf(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void put(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Settings under which the program starts without asking anything and without reaching out to
// any update server: the start-up update question was answered, the check is off and would
// only reach a closed local port.
void writeQuietSettings() {
    SettingsSection reg;
    reg.setPath(kRegSetupPath);
    reg.writeString(QStringLiteral("AutomaticUpdate\\Server"), QStringLiteral("URL"),
                    QStringLiteral("https://127.0.0.1:9/none.inf"));
    reg.writeString(QStringLiteral("AutomaticUpdate\\UpdateNotification"), QStringLiteral("FirstTimeStartID"),
                    kUpdateStartKey);
    reg.writeBoolean(QStringLiteral("AutomaticUpdate\\UpdateNotification"), QStringLiteral("UpdateNotification"), false);
}

enum class Reached {
    MainWindow,      // the main window is on screen
    UpdateQuestion,  // the defaults of a first start: the main window's first show asks about updates first
};

struct Row {
    const char *name;
    bool settingsFile;  // else the recent-documents file
    // Puts the odd thing at the path; gets what the file would hold otherwise.
    std::function<void(const QString &, const QByteArray &)> make;
    Reached reached;
};

class UserFilesStartup : public IsolatedTest {
protected:
    // 100,000 lines of a section nobody reads, then the file's own content.
    static QByteArray manyLines(const QByteArray &own) {
        QByteArray out = "[" + QByteArray(own.startsWith("[RecentDocuments]") ? "RecentDocuments" : "Garbage") + "]\n";
        out.reserve(100000 * 16 + own.size());
        for (int i = 0; i < 100000; ++i)
            out += "k" + QByteArray::number(i) + "=line " + QByteArray::number(i) + '\n';
        return out + own;
    }
    static QByteArray garbage() {
        QByteArray out(10 * 1024 * 1024, '\0');
        QRandomGenerator random(33101);
        random.fillRange(reinterpret_cast<quint32 *>(out.data()), out.size() / 4);
        return out;
    }

    // The odd things a user's folder may hold, each once for each of the two files.
    static QList<Row> rows() {
        const auto fifo = [](const QString &p, const QByteArray &) {
            ASSERT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0600), 0);
        };
        const auto zero = [](const QString &p, const QByteArray &) {
            ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), p));
        };
        const auto folder = [](const QString &p, const QByteArray &) { ASSERT_TRUE(QDir().mkpath(p)); };
        const auto many = [](const QString &p, const QByteArray &own) { put(p, manyLines(own)); };
        const auto noise = [](const QString &p, const QByteArray &) { put(p, garbage()); };
        const auto locked = [](const QString &p, const QByteArray &own) {
            put(p, own);
            ::chmod(QFile::encodeName(p).constData(), 0);
        };
        return {
            {"settings: named pipe", true, fifo, Reached::UpdateQuestion},
            {"settings: link to /dev/zero", true, zero, Reached::UpdateQuestion},
            {"settings: folder", true, folder, Reached::UpdateQuestion},
            // Read whole: the quiet settings at its end count.
            {"settings: 100,000 lines", true, many, Reached::MainWindow},
            {"settings: 10 MB of garbage", true, noise, Reached::UpdateQuestion},
            {"settings: mode 000", true, locked, Reached::UpdateQuestion},
            {"recent documents: named pipe", false, fifo, Reached::MainWindow},
            {"recent documents: link to /dev/zero", false, zero, Reached::MainWindow},
            {"recent documents: folder", false, folder, Reached::MainWindow},
            {"recent documents: 100,000 lines", false, many, Reached::MainWindow},
            {"recent documents: 10 MB of garbage", false, noise, Reached::MainWindow},
            {"recent documents: mode 000", false, locked, Reached::MainWindow},
        };
    }
};

TEST_F(UserFilesStartup, OddFilesInPlaceOfTheProgramsOwnFilesNeitherHoldUpNorEndTheStart) {
    for (const Row &row : rows()) {
        SCOPED_TRACE(row.name);
        IsolatedEnvironment rowEnv;
        rowEnv.expectUnscriptedPrompts();  // nothing of this process asks; the program's boxes are its own
        writeQuietSettings();
        const QString file =
            row.settingsFile ? paths::settingsFile() : RecentDocuments::recentDocumentsFileName();
        const QByteArray own = row.settingsFile ? bytesOf(file) : QByteArray("[RecentDocuments]\nCount=1\n0=/\n");
        QFile::remove(file);
        row.make(file, own);

        struct stat made {};
        ASSERT_EQ(::lstat(QFile::encodeName(file).constData(), &made), 0);
        const bool regular = S_ISREG(made.st_mode);
        QByteArray content;
        if (regular) {
            ::chmod(QFile::encodeName(file).constData(), 0600);
            content = bytesOf(file);
            ::chmod(QFile::encodeName(file).constData(), made.st_mode & 07777);
        }
        // Whatever is written into the pipe would wait here.
        const int pipeReader =
            S_ISFIFO(made.st_mode) ? ::open(QFile::encodeName(file).constData(), O_RDONLY | O_NONBLOCK) : -1;

        ProgramOnXServer x;
        ASSERT_TRUE(x.startXServer()) << "Xvfb did not start";
        // Root reads files whatever their mode: the program runs without that power, as a user.
        const QStringList asUser =
            ::geteuid() == 0 ? QStringList{QStringLiteral("setpriv"), QStringLiteral("--bounding-set=-dac_override,-dac_read_search")}
                             : QStringList{};
        ASSERT_TRUE(x.startProgram(QProcessEnvironment::systemEnvironment(), rowEnv.path(), asUser))
            << x.program.errorString().toStdString();

        QList<ProgramOnXServer::Window> seen;
        const auto reached = [&] {
            seen = x.windows();
            bool mainWindow = false;
            bool mainOnScreen = false;
            bool updateQuestion = false;
            for (const ProgramOnXServer::Window &w : seen) {
                const bool main = w.name == kProgramTitle &&
                                  w.size == QSize(ProgramOnXServer::kScreenWidth, ProgramOnXServer::kScreenHeight);
                mainWindow = mainWindow || main;
                mainOnScreen = mainOnScreen || (main && w.viewable);
                updateQuestion = updateQuestion || (w.name == QStringLiteral("Check for Update") && w.viewable);
            }
            return row.reached == Reached::MainWindow ? mainOnScreen : mainWindow && updateQuestion;
        };
        bool got = false;
        for (int attempt = 1;; ++attempt) {
            got = waitFor([&] { return reached() || x.program.state() != QProcess::Running; }, kStartBoundMs) &&
                  x.program.state() == QProcess::Running;
            // Now and then, with other X servers starting and ending beside it, the program under
            // setpriv is refused by its own fresh server (the server answers xwininfo meanwhile):
            // that says nothing of the files under test, so the row starts again on a new server.
            if (got || attempt == 3 || !x.programErrors().contains(QStringLiteral("could not connect to display")))
                break;
            x.stop();
            ASSERT_TRUE(x.startXServer()) << "Xvfb did not start";
            ASSERT_TRUE(x.startProgram(QProcessEnvironment::systemEnvironment(), rowEnv.path(), asUser))
                << x.program.errorString().toStdString();
        }
        EXPECT_TRUE(got) << x.windowTree().toStdString() << "\nprogram "
                         << (x.program.state() == QProcess::Running ? "running" : "ended") << ": "
                         << x.programErrors().toStdString();
        x.stop();
        EXPECT_FALSE(x.programErrors().contains(QStringLiteral("Sanitizer"))) << x.programErrors().toStdString();

        // Nothing went through a file that is not a regular file, or over one that was not read.
        struct stat now {};
        ASSERT_EQ(::lstat(QFile::encodeName(file).constData(), &now), 0);
        EXPECT_EQ(now.st_mode & S_IFMT, made.st_mode & S_IFMT);
        if (S_ISLNK(made.st_mode)) {
            EXPECT_EQ(QFileInfo(file).symLinkTarget(), QStringLiteral("/dev/zero"));
        }
        if (S_ISDIR(made.st_mode)) {
            EXPECT_TRUE(QDir(file).isEmpty());
        }
        if (pipeReader >= 0) {
            char byte = 0;
            EXPECT_LE(::read(pipeReader, &byte, 1), 0) << "something was written into the pipe";
            ::close(pipeReader);
        }
        if (regular) {
            ::chmod(QFile::encodeName(file).constData(), 0600);
            const QByteArray after = bytesOf(file);
            if (row.settingsFile && row.reached == Reached::MainWindow) {
                // Read whole, so the program may replace it: only by a complete file.
                EXPECT_TRUE(after == content || after.contains("none.inf")) << after.size() << " bytes";
            } else {
                EXPECT_EQ(after, content);
            }
        }
    }
}

}  // namespace
}  // namespace kln2::test
