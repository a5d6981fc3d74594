// The program on a real X server that goes away while the start-up windows show: Qt ends the
// program at once, and it must end there, not crash in the windows it frees on the way out.

#include "app/programinfo.h"
#include "foundation/ureg.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <functional>

namespace kln2::test {
namespace {

constexpr int kWaitMs = 30000;

bool waitFor(const std::function<bool()> &done, int timeoutMs = kWaitMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QThread::msleep(20);
    }
    return true;
}

class DisplayLost : public IsolatedTest {
protected:
    void TearDown() override {
        for (QProcess *p : {&program, &xserver}) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }

    // An X server of its own on a display number it picks itself.
    bool startXServer() {
        xserver.setProgram(QStringLiteral("Xvfb"));
        xserver.setStandardErrorFile(QProcess::nullDevice());
        xserver.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                              QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                              QStringLiteral("1280x900x24")});
        xserver.start();
        if (!xserver.waitForStarted(kWaitMs))
            return false;
        QByteArray out;
        const bool announced = waitFor([&] {
            xserver.waitForReadyRead(20);
            out += xserver.readAllStandardOutput();
            return out.contains('\n') || xserver.state() == QProcess::NotRunning;
        });
        display = QStringLiteral(":") + QString::fromLatin1(out.trimmed());
        return announced && xserver.state() == QProcess::Running && display.size() > 1;
    }

    // The names of the windows on the X server.
    QString windowList() const {
        QProcess info;
        info.start(QStringLiteral("xwininfo"),
                   {QStringLiteral("-display"), display, QStringLiteral("-root"), QStringLiteral("-tree")});
        info.waitForFinished(kWaitMs);
        return QString::fromLocal8Bit(info.readAllStandardOutput() + info.readAllStandardError());
    }

    QString programErrors() const {
        QFile file(env.file(QStringLiteral("program.err")));
        return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
    }

    void startProgram() {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), display);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // Qt ends the program with exit() from inside its window-system plugin: what D-Bus and
        // fontconfig hold at that moment is theirs and never freed. A crash on the way out is
        // still reported by the address checker.
        const QString sanitizer = environment.value(QStringLiteral("ASAN_OPTIONS"));
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           (sanitizer.isEmpty() ? QString() : sanitizer + QLatin1Char(':'))
                               + QStringLiteral("detect_leaks=0"));
        program.setProcessEnvironment(environment);
        program.setProgram(binaryDir() + QStringLiteral("/kln2dalto"));
        // Into a file: a pipe that nobody reads while the test waits could hold the program up.
        program.setStandardOutputFile(env.file(QStringLiteral("program.out")));
        program.setStandardErrorFile(env.file(QStringLiteral("program.err")));
        program.start();
        ASSERT_TRUE(program.waitForStarted(kWaitMs)) << program.errorString().toStdString();
    }

    QProcess xserver;
    QProcess program;
    QString display;
};

TEST_F(DisplayLost, ProgramEndsWithoutCrashingWhenTheXServerGoesDuringStartUp) {
    // The update check asks nothing of the outside world.
    TReg reg;
    reg.setPath(kRegSetupPath);
    reg.WriteString(QStringLiteral("AutomaticUpdate\\Server"), QStringLiteral("URL"),
                    QStringLiteral("https://127.0.0.1:9/none.inf"));

    struct Row {
        const char *name;
        QString window;  // the window on screen when the X server goes
    };
    for (const Row &row : {Row{"loading window", QLatin1Char('"') + kProgramTitle + QLatin1Char('"')},
                           Row{"start-up question", QStringLiteral("\"Check for Update\"")}}) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(startXServer()) << "Xvfb did not start";
        startProgram();
        ASSERT_TRUE(waitFor([&] { return windowList().contains(row.window); }))
            << display.toStdString() << " " << windowList().toStdString() << " program "
            << (program.state() == QProcess::Running ? "running" : "ended") << ": "
            << programErrors().toStdString();

        xserver.terminate();
        ASSERT_TRUE(xserver.waitForFinished(kWaitMs));
        ASSERT_TRUE(program.waitForFinished(kWaitMs)) << "the program outlived its display";
        const QString err = programErrors();
        EXPECT_TRUE(err.contains(QStringLiteral("X11 connection broke"))) << err.toStdString();
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << err.toStdString();
        EXPECT_FALSE(err.contains(QStringLiteral("Sanitizer"))) << err.toStdString();
        EXPECT_EQ(program.exitCode(), 1) << err.toStdString();
    }
}

}  // namespace
}  // namespace kln2::test
