// The program on a real X server that goes away while the start-up windows show: Qt ends the
// program at once, and it must end there, not crash in the windows it frees on the way out.

#include "widgets/programinfo.h"
#include "foundation/settingsstore.h"
#include "programonxserver.h"
#include "support/testsupport.h"

#include <QProcess>

namespace kln2::test {
namespace {

constexpr int kWaitMs = ProgramOnXServer::kWaitMs;

class DisplayLost : public IsolatedTest {
protected:
    void TearDown() override { m_x.stop(); }

    bool startXServer() { return m_x.startXServer(); }
    QString windowList() const { return m_x.windowTree(); }
    QString programErrors() const { return m_x.programErrors(); }

    void startProgram() {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Qt ends the program with exit() from inside its window-system plugin: what D-Bus and
        // fontconfig hold at that moment is theirs and never freed. A crash on the way out is
        // still reported by the address checker.
        const QString sanitizer = environment.value(QStringLiteral("ASAN_OPTIONS"));
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           (sanitizer.isEmpty() ? QString() : sanitizer + QLatin1Char(':'))
                               + QStringLiteral("detect_leaks=0"));
        ASSERT_TRUE(m_x.startProgram(environment, m_env.path())) << m_program.errorString().toStdString();
    }

    ProgramOnXServer m_x;
    QProcess &m_xserver = m_x.xserver;
    QProcess &m_program = m_x.program;
    QString &m_display = m_x.display;
};

TEST_F(DisplayLost, ProgramEndsWithoutCrashingWhenTheXServerGoesDuringStartUp) {
    // The update check asks nothing of the outside world.
    SettingsSection reg;
    reg.setPath(kRegSetupPath);
    reg.writeString(QStringLiteral("AutomaticUpdate\\Server"), QStringLiteral("URL"),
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
        ASSERT_TRUE(waitFor([&] { return windowList().contains(row.window); }, kWaitMs))
            << m_display.toStdString() << " " << windowList().toStdString() << " program "
            << (m_program.state() == QProcess::Running ? "running" : "ended") << ": "
            << programErrors().toStdString();

        m_xserver.terminate();
        ASSERT_TRUE(m_xserver.waitForFinished(kWaitMs));
        ASSERT_TRUE(m_program.waitForFinished(kWaitMs)) << "the program outlived its display";
        const QString err = programErrors();
        EXPECT_TRUE(err.contains(QStringLiteral("X11 connection broke"))) << err.toStdString();
        EXPECT_EQ(m_program.exitStatus(), QProcess::NormalExit) << err.toStdString();
        EXPECT_FALSE(err.contains(QStringLiteral("Sanitizer"))) << err.toStdString();
        EXPECT_EQ(m_program.exitCode(), 1) << err.toStdString();
    }
}

}  // namespace
}  // namespace kln2::test
