#include "support/testsupport.h"

#include <QProcess>

namespace kln2::test {
namespace {

class LastResort : public IsolatedTest {};

TEST_F(LastResort, AnExceptionFromAnEventHandlerEndsTheProgramWithItsBox) {
    QProcess probe;
    probe.setProgram(binaryDir() + QStringLiteral("/tests/app/app_crash_probe"));
    probe.start();
    ASSERT_TRUE(probe.waitForFinished(60000)) << probe.errorString().toStdString();
    const QString out = QString::fromLocal8Bit(probe.readAllStandardOutput());
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit) << "ended by the handler, not by a crash";
    EXPECT_NE(probe.exitCode(), 0);
    EXPECT_TRUE(out.contains(QStringLiteral("box: EXCEPTION ERROR : probe failure Program Aborted!\n"))) << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("event loop returned")));
}

}  // namespace
}  // namespace kln2::test
