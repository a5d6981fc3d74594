/*
 * Tests the last-resort failure path. A separate probe program fails, the handler writes the
 * unsaved parameters to a recovery project, and then the handler ends the program with its message
 * box. The first test parses the values the probe printed. It reads the recovery file back as the
 * program opens a project and checks that every printed value survived. The second test checks
 * that writeRecoveryProject writes only when the project is modified and never prompts.
 */
#include "comm/programmodules.h"
#include "project/recentdocuments.h"
#include "project/recoveryproject.h"
#include "drivemodel/drivemodels.h"
#include "drivemodel/driveselection.h"
#include "drivemodel/programstate.h"
#include "drivemodel/projectfile.h"
#include "drivemodel/tablebuilder.h"
#include "platform/paths.h"
#include "support/testsupport.h"

#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>

namespace kln2::test {
namespace {

class LastResort : public IsolatedTest {
protected:
    // Runs the probe; its stdout.
    QString runProbe() {
        QProcess probe;
        probe.setProgram(binaryDir() + QStringLiteral("/tests/app/app_crash_probe"));
        probe.start();
        // The probe must exit normally with a non-zero code within 60 s; this shows the handler
        // ended it rather than a crash.
        EXPECT_TRUE(probe.waitForFinished(60000)) << probe.errorString().toStdString();
        EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit) << "ended by the handler, not by a crash";
        EXPECT_NE(probe.exitCode(), 0);
        return QString::fromLocal8Bit(probe.readAllStandardOutput());
    }
};

TEST_F(LastResort, EndsTheProgramWithItsBoxAfterKeepingTheUnsavedWork) {
    const QString out = runProbe();
    EXPECT_TRUE(out.contains(QStringLiteral("modified 1\n")));
    EXPECT_TRUE(out.contains(QStringLiteral("box: EXCEPTION ERROR : probe failure Program Aborted!\n"))) << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("event loop returned")));
    EXPECT_FALSE(out.contains(QStringLiteral("project information"))) << "no question while failing";

    // The program memory as the probe had it.
    QHash<QString, qint64> memory;
    // Each "value <id> <number>" line the probe printed records one parameter's value.
    // MultilineOption makes ^ and $ match at every line.
    static const QRegularExpression valueLine(QStringLiteral("^value (\\S+) (-?\\d+)$"), QRegularExpression::MultilineOption);
    for (auto it = valueLine.globalMatch(out); it.hasNext();) {
        const auto m = it.next();
        memory.insert(m.captured(1), m.captured(2).toLongLong());
    }
    // More than 50 values, so the comparison covers a real parameter set.
    ASSERT_GT(memory.size(), 50);

    // The recovery file read back the way the program opens a project.
    const QString recovery = paths::dataFolder() + QStringLiteral("/KLN2 RECOVERY.KLN2S");
    ASSERT_TRUE(QFile::exists(recovery)) << recovery.toStdString();
    {
        // The next start offers it among the recent projects.
        RecentGallery documents, current, folders;
        RecentDocuments recent(&documents, &current, &folders);
        recent.loadFromIniFile(RecentDocuments::recentDocumentsFileName());
        // Index 0 means the recovery file is the most recent document.
        EXPECT_EQ(RecentDocuments::findItem(*recent.documents(), recovery), 0);
    }
    initProgramModules();
    ProgramState &s = programState();
    // This first pass, with 0, supplies the file's flash number and frame rating used below. The
    // values are compared only after the second pass, with 1.
    ASSERT_TRUE(readProjectFile(recovery, s.prmTable, 0));
    int flashIndex = -1;
    // Finds the flash table entry matching the file's firmware; if several match, the last one
    // wins.
    for (int i = 0; i < s.flashCount; ++i)
        if (s.flashTable[static_cast<size_t>(i)].flashNum == s.fileFlashNumber)
            flashIndex = i;
    ASSERT_GE(flashIndex, 0);
    const int model = modelIndexOf(s.fileFrameRating, 0);
    ASSERT_GT(model, 0);
    SelectionOptions fromFile;
    fromFile.flashNumber = s.fileFlashNumber;
    fromFile.frameRating = s.fileFrameRating;
    // Keeps selection from clearing the modified state while it loads defaults.
    fromFile.clearProjectModified = false;
    ASSERT_TRUE(selectFirmwareAndModel(flashIndex, model, fromFile));
    int edits = 0;
    for (int slot = 1; slot <= s.prmCount; ++slot) {
        const ParameterRecord *p = s.prmTable[static_cast<size_t>(slot)].get();
        // Counts parameters whose probe value differs from the freshly selected default. Without
        // such differences, matching values after the reload would prove nothing.
        if (p && memory.contains(p->parameterId) && memory.value(p->parameterId) != p->valueIndex[7])
            ++edits;
    }
    ASSERT_GT(edits, 0) << "the probe's edits differ from the defaults, so the file must carry them";
    ASSERT_TRUE(readProjectFile(recovery, s.prmTable, 1));
    EXPECT_TRUE(prompts().shown().isEmpty()) << prompts().shownTexts().join(QLatin1Char('\n')).toStdString();

    int compared = 0;
    for (int slot = 1; slot <= s.prmCount; ++slot) {
        const ParameterRecord *p = s.prmTable[static_cast<size_t>(slot)].get();
        if (!p || !memory.contains(p->parameterId))
            continue;
        EXPECT_EQ(p->valueIndex[7], memory.value(p->parameterId)) << p->parameterId.toStdString();
        ++compared;
    }
    // Every value the probe printed matched a parameter in the loaded table.
    EXPECT_EQ(compared, memory.size());
}

TEST_F(LastResort, RecoveryFileOnlyForUnsavedWorkAndWithoutQuestions) {
    initProgramModules();
    // Strict mode records any prompt that was not scripted as a mismatch.
    prompts().setStrict(true);
    const QString expected = paths::dataFolder() + QStringLiteral("/KLN2 RECOVERY.KLN2S");

    // With nothing modified, no path is returned and no file is written.
    EXPECT_TRUE(writeRecoveryProject(programState()).isEmpty());
    EXPECT_FALSE(QFile::exists(expected));

    // Marks every entry modified, so there is unsaved work to keep.
    programState().projectModified.fill(true);
    EXPECT_EQ(writeRecoveryProject(programState()), expected);
    EXPECT_TRUE(QFile::exists(expected));
    EXPECT_TRUE(prompts().shown().isEmpty());
    EXPECT_TRUE(prompts().mismatches().isEmpty());
}

}  // namespace
}  // namespace kln2::test
