// The program itself on an X server of its own: Exit with the help window open ends the program,
// the help window with it. Keys go in through the X server's test extension (xdotool), as a
// user's would.

#include "widgets/programinfo.h"
#include "foundation/settingsstore.h"
#include "programonxserver.h"
#include "support/testsupport.h"

#include <QProcess>
#include <QRegularExpression>
#include <QThread>

namespace kln2::test {
namespace {

constexpr int kWaitMs = ProgramOnXServer::kWaitMs;

class ProgramExit : public IsolatedTest {
protected:
    // Runs xdotool on the program's display; its standard output.
    QString xdotool(const QStringList &arguments) const {
        QProcess tool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), m_x.display);
        tool.setProcessEnvironment(environment);
        tool.start(QStringLiteral("xdotool"), arguments);
        tool.waitForFinished(kWaitMs);
        return QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed();
    }
    // The first visible window whose name contains `name`; empty when there is none.
    QString window(const QString &name) const {
        return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), name})
            .section(QLatin1Char('\n'), 0, 0);
    }
    void press(const QString &windowName, const QString &keys) {
        const QString id = window(windowName);
        ASSERT_FALSE(id.isEmpty()) << windowName.toStdString();
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), id});
        xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys});
    }

    QString programErrors() const { return m_x.programErrors(); }

    ProgramOnXServer m_x;
    QProcess &m_program = m_x.program;
};

TEST_F(ProgramExit, ExitWithTheHelpWindowOpenEndsTheProgram) {
    // No start-up question and no update check stand in the way.
    SettingsSection reg;
    reg.setPath(kRegSetupPath);
    reg.writeBoolean(QStringLiteral("AutomaticUpdate\\UpdateNotification"), QStringLiteral("UpdateNotification"), false);
    reg.writeString(QStringLiteral("AutomaticUpdate\\UpdateNotification"), QStringLiteral("FirstTimeStartID"),
                    kUpdateStartKey);
    reg.writeString(QStringLiteral("AutomaticUpdate\\Server"), QStringLiteral("URL"),
                    QStringLiteral("https://127.0.0.1:9/none.inf"));

    ASSERT_TRUE(m_x.startXServer()) << "Xvfb did not start";
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KLN2_SHARE_DIR"), sourceDir() + QStringLiteral("/share"));
    // What D-Bus and fontconfig hold at the end is theirs and never freed; a crash on the way out
    // is still reported by the address checker.
    const QString sanitizer = environment.value(QStringLiteral("ASAN_OPTIONS"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"), (sanitizer.isEmpty() ? QString() : sanitizer + QLatin1Char(':'))
                                                           + QStringLiteral("detect_leaks=0"));
    ASSERT_TRUE(m_x.startProgram(environment, m_env.path())) << m_program.errorString().toStdString();

    // The loading window carries the same name; it has gone once only one window does. Before
    // the main window shows, that one is the loading window: the main window is the wide one.
    const auto windowsNamed = [&](const QString &name) {
        const QString ids = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), name});
        return ids.isEmpty() ? 0 : int(ids.count(QLatin1Char('\n'))) + 1;
    };
    const auto widthOf = [&](const QString &id) {
        static const QRegularExpression geometry(QStringLiteral("Geometry: (\\d+)x"));
        const QRegularExpressionMatch m = geometry.match(xdotool({QStringLiteral("getwindowgeometry"), id}));
        return m.hasMatch() ? m.captured(1).toInt() : 0;
    };
    ASSERT_TRUE(waitFor([&] { return windowsNamed(kProgramTitle) == 1 && widthOf(window(kProgramTitle)) > 800; }, kWaitMs))
        << "no main window: " << programErrors().toStdString();
    QThread::msleep(1000);  // the loading window may come and go once more
    press(kProgramTitle, QStringLiteral("F1"));
    ASSERT_TRUE(waitFor([&] { return !window(QStringLiteral("KLN2 Help")).isEmpty(); }, kWaitMs))
        << "the help window did not open: " << programErrors().toStdString();

    press(kProgramTitle, QStringLiteral("alt+x"));
    // The question "End Software?" takes the focus; its default answer goes on.
    const QString mainWindow = window(kProgramTitle);
    ASSERT_TRUE(waitFor([&] { return xdotool({QStringLiteral("getwindowfocus")}) != mainWindow; }, 10000));
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});

    EXPECT_TRUE(m_program.waitForFinished(kWaitMs)) << "the program outlived its main window";
    EXPECT_EQ(m_program.exitStatus(), QProcess::NormalExit) << programErrors().toStdString();
    EXPECT_EQ(m_program.exitCode(), 0) << programErrors().toStdString();
    EXPECT_FALSE(programErrors().contains(QStringLiteral("Sanitizer"))) << programErrors().toStdString();
}

}  // namespace
}  // namespace kln2::test
