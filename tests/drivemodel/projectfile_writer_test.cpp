/*
 * Tests writeProjectFile against golden files and edge cases. Its prompts are driven through the
 * scripted prompts() queue, and its project information window through setProjectInfoEditor. Each
 * save first asks kInfoQuestion. Yes opens the editor, and only an accepted editor adds the
 * [PROJECT NAME], [USER NAME] and [INFO] sections at the end of the file. Further checks cover
 * line breaks and Windows-1252 in that information, list values that match no enabled item, and
 * failed writes that leave the old file unchanged with the shared text file closed. The column
 * padding helpers are checked last.
 */
#include "drivemodel/sharedtextfile.h"
#include "projectfile_fixture.h"

#include <QDir>

using namespace kln2;

namespace {

// The first prompt of every save. Answers queued with a text through then(button, text) are
// compared with the prompt actually shown, and any difference goes to mismatches().
const QString kInfoQuestion =
    QStringLiteral("Would you like to change or view the project information before saving this file?");

class ProjectWriterTest : public test::ProjectFileTest {
protected:
    // Tests install lambdas that capture their locals by reference, so the editor hook is cleared
    // after each test and never calls into a finished test.
    void TearDown() override { setProjectInfoEditor({}); }

    // Answers No to the information question, so the editor is not shown and no information is
    // written.
    void answerNo() { prompts().then(pbNo, kInfoQuestion); }

    // The golden files carry the date of the fixed clock in the en_US short form.
    static QByteArray golden(const QString &name) { return bytesOf(fixture(name)); }

    // Hidden files are listed too, so a leftover dot-file from a failed write would show up.
    QStringList folderEntries() const { return QDir(m_env.path()).entryList(QDir::Files | QDir::Hidden); }
};

// The first save, from the fixture's starting selection, writes accepted information. After
// select(0, 1) the No answer must give the golden file of that selection without information. Both
// prompts must be the information question, with no beep.
TEST_F(ProjectWriterTest, TheDefaultSetIsWrittenByteForByte) {
    const QString path = m_env.file(QStringLiteral("out.KLN2S"));
    setProjectInfoEditor([] {
        return std::optional<ProjectInformation>(ProjectInformation{
            QStringLiteral("Pump Station 7"), QStringLiteral("J. Doe"), QStringLiteral("Line one\r\nLine two")});
    });
    prompts().then(pbYes, kInfoQuestion);
    ASSERT_TRUE(writeProjectFile(programState().prmTable, path));
    EXPECT_EQ(bytesOf(path), golden(QStringLiteral("default-set-401-kln2-150-with-info.KLN2S")));

    select(0, 1);
    answerNo();
    ASSERT_TRUE(writeProjectFile(programState().prmTable, path));
    EXPECT_EQ(bytesOf(path), golden(QStringLiteral("default-set-standard-kln2.KLN2S")));
    EXPECT_TRUE(prompts().mismatches().isEmpty()) << prompts().mismatches().join('\n').toStdString();
    EXPECT_EQ(prompts().beeps(), 0);
    EXPECT_EQ(prompts().shownTexts(), QStringList({kInfoQuestion, kInfoQuestion}));
}

TEST_F(ProjectWriterTest, ProjectInformationIsWrittenOnlyWhenTheWindowWasAccepted) {
    const QByteArray withInfo = golden(QStringLiteral("default-set-401-kln2-150-with-info.KLN2S"));
    // indexOf finds the CR LF that ends the last settings line, followed by the blank line and
    // [PROJECT NAME]. Adding 2 keeps that CR LF, so the expected file without information ends
    // with the settings.
    const QByteArray withoutInfo = withInfo.left(withInfo.indexOf("\r\n\r\n[PROJECT NAME]") + 2);
    struct Case {
        const char *what;
        PromptButton answer;
        bool accepted;
        QByteArray expected;
    } cases[] = {
        {"Yes, accepted", pbYes, true, withInfo},
        {"Yes, cancelled", pbYes, false, withoutInfo},
        {"No", pbNo, true, withoutInfo},
    };
    const QString path = m_env.file(QStringLiteral("out.KLN2S"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        int shown = 0;
        // shown counts editor calls. It must be 1 only for Yes, so No never opens the editor, and
        // a cancelled editor (nullopt) writes nothing.
        setProjectInfoEditor([&] {
            ++shown;
            return c.accepted ? std::optional<ProjectInformation>(ProjectInformation{
                                    QStringLiteral("Pump Station 7"), QStringLiteral("J. Doe"),
                                    QStringLiteral("Line one\r\nLine two")})
                              : std::nullopt;
        });
        prompts().then(c.answer, kInfoQuestion);
        ASSERT_TRUE(writeProjectFile(programState().prmTable, path));
        EXPECT_EQ(bytesOf(path), c.expected);
        EXPECT_EQ(shown, c.answer == pbYes ? 1 : 0);
    }
}

// In the name and user, each LF, CR or CR LF becomes one space, so each stays on its single line.
// In the information each break becomes CR LF, and "\r\n\n" counts as two breaks, which gives the
// empty line between three and five.
TEST_F(ProjectWriterTest, InformationLinesEndWithCrLfAndNamesStayOnTheirLine) {
    const QString path = m_env.file(QStringLiteral("breaks.KLN2S"));
    setProjectInfoEditor([] {
        return std::optional<ProjectInformation>(ProjectInformation{
            QStringLiteral("Pump\nStation"), QStringLiteral("J.\r\nDoe"), QStringLiteral("one\ntwo\rthree\r\n\nfive")});
    });
    prompts().then(pbYes, kInfoQuestion);
    ASSERT_TRUE(writeProjectFile(programState().prmTable, path));
    EXPECT_TRUE(bytesOf(path).endsWith(
        "\r\n\r\n[PROJECT NAME]\r\nPump Station\r\n[USER NAME]\r\nJ. Doe\r\n\r\n[INFO]\r\none\r\ntwo\r\nthree\r\n\r\nfive\r\n"))
        << bytesOf(path).right(120).toStdString();
}

TEST_F(ProjectWriterTest, TextIsWrittenInWindows1252) {
    const QString path = m_env.file(QStringLiteral("chars.KLN2S"));
    setProjectInfoEditor([] {
        return std::optional<ProjectInformation>(
            ProjectInformation{QStringLiteral("é°€"), QStringLiteral("✓ Doe"), QStringLiteral("Größe ✓")});
    });
    prompts().then(pbYes, kInfoQuestion);
    // Characters with a Windows-1252 byte are written as that byte; the check marks become "?".
    // Reading the file back gives "?" in their place, while é, ° and € come back as they were.
    ASSERT_TRUE(writeProjectFile(programState().prmTable, path));
    const QByteArray bytes = bytesOf(path);
    EXPECT_TRUE(bytes.endsWith("[PROJECT NAME]\r\n\xE9\xB0\x80\r\n[USER NAME]\r\n? Doe\r\n\r\n[INFO]\r\nGr\xF6\xDF" "e ?\r\n"))
        << bytes.right(80).toStdString();

    ASSERT_TRUE(readProjectFile(path, programState().prmTable, 1));
    EXPECT_EQ(programState().currentProjectName, QStringLiteral("é°€"));
    EXPECT_EQ(programState().currentUserName, QStringLiteral("? Doe"));
    EXPECT_EQ(programState().projectInfoLines[0][0].line, QStringLiteral("Größe ?"));
}

// The information holds lines shaped like a section header, a setting and a firmware number. After
// loading, F042 keeps its saved 2000000 rather than the memo's 150, fileFlashNumber is 401 rather
// than 123, and the four lines return unchanged as information text.
TEST_F(ProjectWriterTest, InformationThatLooksLikeSettingsComesBackAsText) {
    const QString memo = QStringLiteral("[PARAMETERS KLN2]\r\nF042=150;\r\n[FLASH NO.]\r\n123");
    storeColumnValue(slotOf(QStringLiteral("F042")), 0, true, 2000000);
    setProjectInfoEditor([&] {
        return std::optional<ProjectInformation>(
            ProjectInformation{QStringLiteral("Name"), QStringLiteral("User"), memo});
    });
    prompts().then(pbYes, kInfoQuestion);
    const QString path = m_env.file(QStringLiteral("memo.KLN2S"));
    ASSERT_TRUE(writeProjectFile(programState().prmTable, path));

    // The rebuild returns the tables to their defaults first, so the F042 value checked after
    // loading can only have come from the file.
    rebuildParameterTables(kRebuild);
    ASSERT_TRUE(load(path));
    const ProgramState &s = programState();
    EXPECT_EQ(valueOf(QStringLiteral("F042"), kTransferColumn), 2000000);  // Over Current Trip as saved
    EXPECT_EQ(s.fileFlashNumber, 401);
    ASSERT_EQ(s.infoLineCount, 4);
    QStringList lines;
    for (int i = 0; i < s.infoLineCount; ++i)
        lines << s.projectInfoLines[0][std::size_t(i)].line;
    EXPECT_EQ(lines.join(QStringLiteral("\r\n")), memo);
    EXPECT_EQ(prompts().shownTexts(), QStringList({kInfoQuestion}));
}

// 70000 is 7, which is not an item of Ramp Select. 10000 is 1, an item of Deceleration Ramp that
// is disabled just below. Each is written with its number and "- Unknown setting". The disabled
// one gives two messages, the missing one gives one, and each message beeps, so three Ok answers
// are queued.
TEST_F(ProjectWriterTest, AListValueWithoutAnEnabledItemIsWrittenAsUnknownSetting) {
    const int ramp = slotOf(QStringLiteral("F010"));   // Ramp Select, items 1..4
    const int decel = slotOf(QStringLiteral("F024"));  // Deceleration Ramp, items 0..2
    storeColumnValue(ramp, 0, false, 70000);
    storeColumnValue(decel, 0, false, 10000);
    programState().prmTable[std::size_t(decel)]->valueStr.enableA[2][0] = false;  // "Enabled with OL" off here

    const QString path = m_env.file(QStringLiteral("unknown.KLN2S"));
    answerNo();
    prompts().then(pbOk).then(pbOk).then(pbOk);
    ASSERT_TRUE(writeProjectFile(programState().prmTable, path));
    const QString text = QString::fromLatin1(bytesOf(path));
    // The setting line is laid out in columns: "id=value;" padded to a field, then the padded
    // title, then the suffix.
    EXPECT_TRUE(text.contains(QStringLiteral(
        "\r\nF010=7;                          Ramp Select                    - Unknown setting\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral(
        "\r\nF024=1;                          Deceleration Ramp              - Unknown setting\r\n")));
    EXPECT_EQ(prompts().shownTexts(),
              QStringList({kInfoQuestion, QStringLiteral("Parameter setting 7 not found for Ramp Select"),
                           QStringLiteral("Parameter Setting Disabled: F024, #") + QString::number(decel),
                           QStringLiteral("Parameter setting 1 not found for Deceleration Ramp")}));
    EXPECT_EQ(prompts().beeps(), 3);

    // The number is what counts on reading: 7 comes back (and is out of range for Ramp Select).
    rebuildParameterTables(kRebuild);
    prompts().clear();
    // One Ok is queued for the reader's prompt about the value 7. F024 comes back as its saved 1,
    // that is 10000.
    prompts().then(pbOk);
    ASSERT_TRUE(readProjectFile(path, programState().prmTable, 1));
    EXPECT_EQ(valueOf(QStringLiteral("F024"), kTransferColumn), 10000);
}

TEST_F(ProjectWriterTest, AFailedWriteLeavesThePreviousFileAsItWas) {
    const QString path = m_env.file(QStringLiteral("project.KLN2S"));
    put(path, "previous contents\r\n");
    answerNo();
    prompts().then(pbOk, QStringLiteral("FILE ERROR!"));
    {
        // Within the scope, file growth is limited to 1024 bytes, so the write fails part-way. The
        // previous file must keep its bytes, no second file may remain, FILE ERROR! is shown, and
        // the shared text file must end up closed.
        test::FileSizeLimit limit(1024);  // the new file needs about 5 KB
        EXPECT_FALSE(writeProjectFile(programState().prmTable, path));
    }
    EXPECT_EQ(bytesOf(path), QByteArray("previous contents\r\n"));
    EXPECT_EQ(folderEntries(), QStringList({QStringLiteral("project.KLN2S")}));  // no half-written twin
    EXPECT_EQ(prompts().shownTexts(), QStringList({kInfoQuestion, QStringLiteral("FILE ERROR!")}));
    EXPECT_FALSE(fileState().sharedTextFile.isOpen());

    // The next save goes through.
    prompts().clear();
    answerNo();
    // The failure must not block the next save. Its bytes equal the start of the with-information
    // golden file, which is that file without its information sections.
    EXPECT_TRUE(writeProjectFile(programState().prmTable, path));
    EXPECT_EQ(bytesOf(path), golden(QStringLiteral("default-set-401-kln2-150-with-info.KLN2S"))
                                 .left(bytesOf(path).size()));
}

// The folder is made read-and-execute only, and ObeyFilePermissions is held during the attempt.
// Opening then fails with its own message rather than FILE ERROR!. Write permission is given back
// right after the attempt, and the old file and the folder listing stay unchanged.
TEST_F(ProjectWriterTest, AFolderThatCannotBeWrittenIsReported) {
    const QString folder = m_env.file(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/project.KLN2S");
    put(path, "previous contents\r\n");
    ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    answerNo();
    prompts().then(pbOk, QStringLiteral("Unable to open file for write access."));
    {
        test::ObeyFilePermissions obey;
        EXPECT_FALSE(writeProjectFile(programState().prmTable, path));
    }
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(bytesOf(path), QByteArray("previous contents\r\n"));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList({QStringLiteral("project.KLN2S")}));
    EXPECT_EQ(prompts().shownTexts(),
              QStringList({kInfoQuestion, QStringLiteral("Unable to open file for write access.")}));
}

TEST_F(ProjectWriterTest, AWriteErrorOfADeviceIsReported) {
    answerNo();
    prompts().then(pbOk, QStringLiteral("FILE ERROR!"));
    // Opening /dev/full succeeds and its writes fail, so this reports FILE ERROR!. The shared text
    // file is still closed afterwards.
    EXPECT_FALSE(writeProjectFile(programState().prmTable, QStringLiteral("/dev/full")));
    EXPECT_EQ(prompts().shownTexts(), QStringList({kInfoQuestion, QStringLiteral("FILE ERROR!")}));
    EXPECT_FALSE(fileState().sharedTextFile.isOpen());
}

// padRight takes the width first, padRightUnits takes it second; both pad with spaces and return
// longer text whole. formatValueField(decimals, width, value) prints the value with 5000 as 0.50,
// adds ";" and pads to the width. 123456789 with one decimal prints 12345.7, rounded from
// 12345.6789, and overruns width 4 unchanged.
TEST(ProjectFileColumnsTest, PadFunctionsPadAndNeverCut) {
    EXPECT_EQ(padRight(5, QStringLiteral("ab")), QStringLiteral("ab   "));
    EXPECT_EQ(padRight(2, QStringLiteral("abcd")), QStringLiteral("abcd"));
    EXPECT_EQ(padRightUnits(QStringLiteral("A."), 7), QStringLiteral("A.     "));
    EXPECT_EQ(padRightUnits(QStringLiteral("10k-times"), 7), QStringLiteral("10k-times"));
    EXPECT_EQ(formatValueField(2, 21, 5000), QStringLiteral("0.50;                "));
    EXPECT_EQ(formatValueField(0, 21, -10000), QStringLiteral("-1;                  "));
    EXPECT_EQ(formatValueField(1, 4, 123456789), QStringLiteral("12345.7;"));
}

}  // namespace
