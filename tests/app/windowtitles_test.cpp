// What the program's application object does to every window that shows: the program's title on
// the boxes, questions and dialogs that have no caption of their own, and file dialogs that name
// files without reading them, also those Qt opens by itself.

#include "support/testsupport.h"

#include <QProcess>

namespace kln2::test {
namespace {

TEST(WindowTitles, BoxesAndDialogsWithoutACaptionCarryTheProgramsTitle) {
    QProcess probe;
    probe.setProgram(binaryDir() + QStringLiteral("/tests/app/app_windowtitles_probe"));
    probe.start();
    ASSERT_TRUE(probe.waitForFinished(60000)) << probe.errorString().toStdString();
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    const QStringList lines =
        QString::fromLocal8Bit(probe.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(lines, (QStringList{
                         QStringLiteral("message box: KLN2 Series Dalto Software"),
                         QStringLiteral("question: KLN2 Series Dalto Software"),
                         QStringLiteral("titled box: Own Box Caption"),
                         QStringLiteral("dialog without caption: KLN2 Series Dalto Software"),
                         QStringLiteral("dialog with caption: Own Caption"),
                         QStringLiteral("file dialog: Open"),  // Qt's own caption
                         QStringLiteral("file type: XYZ File"),
                     }));
}

}  // namespace
}  // namespace kln2::test
