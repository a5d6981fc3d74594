/*
 * Exercises the project file reader through readProjectFile, classifyProjectLine and full loads,
 * using the fixture's program state. readProjectFile takes a path, the parameter table and a mode.
 * In mode 0 it reads and reports without staging values; modes 1 and 2 stage values in the
 * transfer column. A scripted prompt queue answers each box, and the tests compare the texts
 * shown, the result, and program memory before and after. classifyProjectLine is driven one line
 * at a time on a TextFileReadState, whose section flags must show both the firmware number and the
 * starter type before parameter lines are read as values.
 */
#include "drivemodel/sharedtextfile.h"
#include "foundation/fixedpoint.h"
#include "projectfile_fixture.h"

using namespace kln2;

namespace {

// Box texts are compared exactly, so every character counts, including the trailing period.
const QString kMisplacedFirmware =
    QStringLiteral("Firmware Version information must be set before parameter section. File read aborted.");
const QString kMisplacedModel =
    QStringLiteral("KLN2 type information must be set before parameter section. File read aborted.");
const QString kVersionLine = QStringLiteral("Software version line error. File read aborted.");
const QString kTypeMissing = QStringLiteral("KLN2 TYPE INFORMATION MISSING!");

QString outOfRange(const QString &title) {
    // The box text puts "\r\r" between the two sentences, where the command-line tool prints two
    // blanks.
    return QStringLiteral("Parameter \"") + title + QStringLiteral("\" out of range.\r\rParameter will be skipped.");
}

class ProjectReaderTest : public test::ProjectFileTest {};

// Damaged and unusual files, read as the value pass of a project load (the program is set up for
// the files' firmware and model). Where the reader asks, the answer given decides whether the
// read goes on; a read that ends False must leave the program memory as it was.
TEST_F(ProjectReaderTest, DamagedFilesSayWhatIsWrongAndLeaveTheProgramAlone) {
    // The answers are queued in order. Boxes with no queued answer take their default. Note that
    // the missing-firmware text starts with a blank.
    struct Case {
        const char *file;
        std::vector<PromptButton> answers;
        QStringList expected;  // every box shown, in order
        bool result;
    } cases[] = {
        {"missing-starter-type.KLN2S", {}, {kMisplacedModel}, false},
        {"parameters-before-firmware-number.KLN2S", {}, {kMisplacedFirmware}, false},
        {"parameters-before-firmware-and-model.KLN2S", {}, {kMisplacedFirmware, kMisplacedModel}, false},
        {"unknown-starter-type.KLN2S", {}, {QStringLiteral("KLN2 type line error. File read aborted.")}, false},
        {"firmware-number-not-a-number.KLN2S", {}, {kVersionLine}, false},
        {"firmware-number-above-65535.KLN2S", {}, {kVersionLine}, false},
        {"firmware-number-of-seven-characters.KLN2S", {}, {kVersionLine}, false},
        {"firmware-number-with-trailing-letters.KLN2S", {}, {}, true},
        {"bad-control-mode.KLN2S", {}, {QStringLiteral("Control mode line error. File read aborted.")}, false},
        {"legacy-control-mode.KLN2S", {}, {}, true},
        {"no-firmware-number.KLN2S", {}, {QStringLiteral(" Firmware Version MISSING!")}, false},
        {"no-sections-at-all.KLN2S", {}, {kTypeMissing}, false},
        {"empty.KLN2S", {}, {kTypeMissing}, false},
        {"binary-garbage.KLN2S", {}, {kTypeMissing}, false},
        {"unknown-identifiers.KLN2S", {}, {}, true},
        {"lf-line-ends.KLN2S", {}, {}, true},
        {"value-out-of-range.KLN2S", {pbOk}, {outOfRange(QStringLiteral("Initial Current of Ramp 1"))}, true},
        {"value-out-of-range.KLN2S", {pbCancel}, {outOfRange(QStringLiteral("Initial Current of Ramp 1"))}, false},
        {"truncated-in-a-parameter-line.KLN2S", {pbOk}, {QStringLiteral("Error in line: 19.")}, true},
        {"truncated-in-a-parameter-line.KLN2S", {pbCancel}, {QStringLiteral("Error in line: 19.")}, false},
        {"truncated-in-the-header.KLN2S", {}, {QStringLiteral("KLN2 type line error. File read aborted.")}, false},
        {"malformed-value-in-a-parameter-line.KLN2S", {pbOk}, {QStringLiteral("Error in line: 16.")}, true},
        {"malformed-value-in-a-parameter-line.KLN2S", {pbCancel}, {QStringLiteral("Error in line: 16.")}, false},
    };
    // Boxes without a scripted answer take their default; every box shown is compared below.
    expectUnscriptedPrompts();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        // The same indices the modeldump save test uses; the file written that way reads back as
        // firmware 401 and frame 150, which the fixtures carry.
        select(18, 10);
        const std::vector<FixedPoint> before = programMemory();
        prompts().clear();
        for (PromptButton answer : c.answers)
            prompts().then(answer);

        // Mode 1 is the value pass, so accepted values go to the transfer column.
        const bool result = readProjectFile(fixture(QString::fromLatin1(c.file)), programState().prmTable, 1);

        EXPECT_EQ(result, c.result);
        EXPECT_EQ(prompts().shownTexts(), c.expected);
        // Every queued answer must have been used, so a case whose box never appeared fails here.
        EXPECT_TRUE(prompts().scriptDone());
        // Only a failed read is held to this. Memory must equal the snapshot taken after select().
        if (!result) {
            EXPECT_EQ(programMemory(), before);
        }
    }
}

TEST_F(ProjectReaderTest, AcceptedFilesStageTheirValuesInTheTransferColumnOnly) {
    struct Case {
        const char *file;
        // Values are fixed point with four decimals; for example, 55 is 550000 and -0.25 is -2500.
        std::vector<std::pair<const char *, FixedPoint>> staged;
        QStringList boxes;  // answered with OK
    } cases[] = {
        {"unknown-identifiers.KLN2S", {{"F011", 550000}, {"F022", 200000}, {"F023", 15000}}, {}},
        {"lf-line-ends.KLN2S", {{"F011", 550000}, {"F022", 200000}, {"F023", 15000}}, {}},
        {"keys-in-lower-case-and-other-separators.KLN2S", {{"F011", 550000}, {"F012", 2500000}, {"F013", 200000}}, {}},
        {"firmware-number-with-trailing-letters.KLN2S", {{"F011", 550000}}, {}},
        // The skipped line leaves Kick Voltage at what the rebuild gave it, not 0 from "1.2.3".
        {"malformed-value-in-a-parameter-line.KLN2S", {{"F022", 0}, {"F011", 550000}},
         {QStringLiteral("Error in line: 16.")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        select(18, 10);
        const std::vector<FixedPoint> before = programMemory();
        prompts().clear();
        for (const QString &box : c.boxes)
            prompts().then(pbOk, box);
        ASSERT_TRUE(readProjectFile(fixture(QString::fromLatin1(c.file)), programState().prmTable, 1));
        EXPECT_EQ(prompts().shownTexts(), c.boxes);
        EXPECT_EQ(programState().fileFlashNumber, 401);
        EXPECT_EQ(programState().fileFrameRating, 150);
        for (const auto &[id, value] : c.staged)
            EXPECT_EQ(valueOf(QString::fromLatin1(id), kTransferColumn), value) << id;
        // Even an accepted read leaves program memory untouched: values only reach the transfer
        // column.
        EXPECT_EQ(programMemory(), before);
    }
}

TEST_F(ProjectReaderTest, AValueThatDoesNotConvertIsALineErrorNotZero) {
    // Kick Voltage is 20 before each line; a text that is no number must not switch it "Off".
    const QString bad[] = {
        QStringLiteral("1.2.3"), QStringLiteral("-"), QStringLiteral("5-"), QStringLiteral("."),
        QStringLiteral("--5"), QStringLiteral("1-2"),
        QString(24, QLatin1Char('9')),  // 24 digits: ";" at character 30, the value does not fit
        QStringLiteral("999999999999999"),  // 15 digits: times 10000 leaves 64 bits
    };
    for (const QString &text : bad) {
        SCOPED_TRACE(text.toStdString());
        select(18, 10);
        const QString path = m_env.file(QStringLiteral("value.KLN2S"));
        put(path, "[STARTER TYPE]\r\nKLN2-150\r\n[FLASH NO.]\r\n401\r\n[PARAMETERS KLN2]\r\nF022=20;\r\nF022=" +
                      text.toLatin1() + ";\r\n");
        prompts().clear();
        prompts().then(pbOk);
        EXPECT_TRUE(readProjectFile(path, programState().prmTable, 1));
        EXPECT_EQ(prompts().shownTexts(), QStringList({QStringLiteral("Error in line: 7.")}));
        // Each line error sounds exactly one beep along with its box.
        EXPECT_EQ(prompts().beeps(), 1);
        EXPECT_EQ(valueOf(QStringLiteral("F022"), kTransferColumn), 200000);
    }
}

TEST_F(ProjectReaderTest, ParameterLinesFollowTheirScanningRules) {
    struct Case {
        const char *line;
        ProjectLineKind kind;
        const char *key;
        FixedPoint value;
    } cases[] = {
        {"F011=55;", ProjectLineKind::ParameterValue, "F011", 550000},
        {"  f011=55;   %   Title  ", ProjectLineKind::ParameterValue, "F011", 550000},
        {"F011:55;", ProjectLineKind::ParameterValue, "F011", 550000},
        {"F011,55;", ProjectLineKind::ParameterValue, "F011", 550000},
        {"F023=-0.25;", ProjectLineKind::ParameterValue, "F023", -2500},
        {"F011 =55;", ProjectLineKind::ParameterValue, "F011 ", 550000},  // the blank is part of the key
        {"F011= 55;", ProjectLineKind::ParameterError, "", 0},
        {"F011=;", ProjectLineKind::ParameterError, "", 0},
        {"F011=55", ProjectLineKind::ParameterError, "", 0},
        {"F011=5x;", ProjectLineKind::ParameterError, "", 0},
        {"F011", ProjectLineKind::ParameterError, "", 0},
        {"F01", ProjectLineKind::Other, "", 0},     // three characters or fewer: ignored
        {"=55;", ProjectLineKind::Other, "", 0},    // starts with a separator: ignored
        {":55;", ProjectLineKind::Other, "", 0},
        {"", ProjectLineKind::Other, "", 0},
        // ";" as character 30 is accepted, as character 31 it is not.
        {"ABCDEFGHIJKLMNOPQRSTUVWXY=123;", ProjectLineKind::ParameterValue, "ABCDEFGHIJKLMNOPQRSTUVWXY", 1230000},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ=123;", ProjectLineKind::ParameterError, "", 0},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ1234=1;", ProjectLineKind::ParameterError, "", 0},
        // 25 digits within the 30 characters: too large for the fixed point, so an error.
        {"K=1234567890123456789012345;", ProjectLineKind::ParameterError, "", 0},
    };
    // Each line is classified by a fresh reader, so no case depends on what an earlier one left.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        TextFileReadState reader;
        FileSectionFlags &flags = reader.fileSectionFlags;
        // Both header flags are set by hand; the first test shows that parameter lines without
        // them abort the read.
        flags.firmwareNumberSeen = flags.starterTypeSeen = true;
        ASSERT_EQ(classifyProjectLine(reader, QStringLiteral("[PARAMETERS KLN2]")), ProjectLineKind::Other);
        EXPECT_EQ(classifyProjectLine(reader, QString::fromLatin1(c.line)), c.kind);
        // The raw line is kept for every kind, including errors and ignored lines.
        EXPECT_EQ(reader.fileLineText, QString::fromLatin1(c.line));
        if (c.kind == ProjectLineKind::ParameterValue) {
            EXPECT_EQ(reader.parsedSaveId, QString::fromLatin1(c.key));
            EXPECT_EQ(reader.parsedValue, c.value);
        }
    }
}

TEST_F(ProjectReaderTest, HeadersAreRecognisedInAnyCaseAndAnyOrder) {
    TextFileReadState reader;
    // Surrounding blanks, tabs and letter case do not matter, and the firmware section may come
    // before the starter type.
    EXPECT_EQ(classifyProjectLine(reader, QStringLiteral("  [flash no.]\t")), ProjectLineKind::Other);
    EXPECT_EQ(classifyProjectLine(reader, QStringLiteral(" 300 ")), ProjectLineKind::Other);
    EXPECT_EQ(classifyProjectLine(reader, QStringLiteral("[Starter Type]")), ProjectLineKind::Other);
    EXPECT_EQ(classifyProjectLine(reader, QStringLiteral("kln2-18")), ProjectLineKind::Other);
    // " 300 " and "kln2-18" set the program's firmware number and frame rating directly as they
    // are classified.
    EXPECT_EQ(programState().fileFlashNumber, 300);
    EXPECT_EQ(programState().fileFrameRating, 18);
    EXPECT_EQ(classifyProjectLine(reader, QStringLiteral("[Parameters kln2]")), ProjectLineKind::Other);
    EXPECT_EQ(reader.fileSectionFlags.current, FileSection::Parameters);
}

// "4 0 1" gives 401, so blanks between digits are skipped. "401abc" stops at the letters. A sign,
// a leading dot, seven characters, or a value above 65535 is an error.
TEST_F(ProjectReaderTest, FirmwareNumberLinesNeedALeadingDigitAndASixteenBitValue) {
    struct Case {
        const char *line;
        bool ok;
        int number;
    } cases[] = {
        {"401", true, 401},   {"4 0 1", true, 401}, {"401abc", true, 401},   {"0", true, 0},
        {"65535", true, 65535}, {"X", false, 0},    {"65937", false, 0},     {"65536", false, 0},
        {"-5", false, 0},     {"+5", false, 0},     {"1234567", false, 0},   {".401", false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        TextFileReadState reader;
        // A sentinel: a rejected line must leave the firmware number at 7.
        programState().fileFlashNumber = 7;
        classifyProjectLine(reader, QStringLiteral("[FLASH NO.]"));
        const ProjectLineKind kind = classifyProjectLine(reader, QString::fromLatin1(c.line));
        EXPECT_EQ(kind, c.ok ? ProjectLineKind::Other : ProjectLineKind::SoftwareVersionError);
        EXPECT_EQ(reader.fileSectionFlags.firmwareNumberSeen, c.ok);
        EXPECT_EQ(programState().fileFlashNumber, c.ok ? c.number : 7);
    }
}

TEST_F(ProjectReaderTest, AnOverlongLineIsThatLinesErrorAndCostsBoundedMemory) {
    const QString path = m_env.file(QStringLiteral("long.KLN2S"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[STARTER TYPE]\r\nKLN2-150\r\n[FLASH NO.]\r\n401\r\n[PARAMETERS KLN2]\r\nF011=55;\r\n");
        const QByteArray block(1024 * 1024, '7');
        for (int i = 0; i < 10; ++i)
            f.write(block);  // 10 MB without a line end
    }
    for (PromptButton answer : {pbOk, pbCancel}) {
        select(18, 10);
        prompts().clear();
        prompts().then(answer);
        TextFileReadState reader;
        // OK lets the read go on and end True; Cancel makes it end False. Either way only the text
        // up to TextFile::kMaxLineBytes is kept.
        EXPECT_EQ(readProjectFile(path, programState().prmTable, 1, reader), answer == pbOk);
        EXPECT_EQ(prompts().shownTexts(), QStringList({QStringLiteral("Error in line: 7.")}));
        EXPECT_LE(reader.fileLineText.size(), TextFile::kMaxLineBytes);
    }
    EXPECT_EQ(valueOf(QStringLiteral("F011"), kTransferColumn), 550000);
}

// A line longer than the reader takes would read as its beginning, which here is a good line
// of its own: it is that line's error instead, so nothing of it is taken.
TEST_F(ProjectReaderTest, ALineTooLongForTheReaderIsThatLinesErrorNotItsBeginning) {
    struct Case {
        const char *what;
        QByteArray section;
        QByteArray longLine;
    } cases[] = {
        {"a parameter line padded with blanks", "[PARAMETERS KLN2]", "F011=77;" + QByteArray(110 * 1024, ' ')},
        {"a project name", "[PROJECT NAME]", "Long Name" + QByteArray(110 * 1024, 'x')},
    };
    const QString path = m_env.file(QStringLiteral("long-line.KLN2S"));
    for (const Case &c : cases) {
        // The long line is line 6.
        put(path, "[STARTER TYPE]\r\nKLN2-150\r\n[FLASH NO.]\r\n401\r\n" + c.section + "\r\n" + c.longLine +
                      "\r\n[PARAMETERS KLN2]\r\nF012=3;\r\n");
        // Cancel is tried first, then OK. With OK, the header and F012=3 after the long line are
        // read as well.
        for (PromptButton answer : {pbCancel, pbOk}) {
            SCOPED_TRACE(testing::Message() << c.what << ", answered " << promptButtonName(answer).toStdString());
            select(18, 10);
            // Read before the read runs, to show that the "F011=77;" at the start of the long line
            // is not taken.
            const FixedPoint f011 = valueOf(QStringLiteral("F011"), kTransferColumn);
            prompts().clear();
            prompts().then(answer);
            EXPECT_EQ(readProjectFile(path, programState().prmTable, 1), answer == pbOk);
            EXPECT_EQ(prompts().shownTexts(), QStringList({QStringLiteral("Error in line: 6.")}));
            EXPECT_EQ(valueOf(QStringLiteral("F011"), kTransferColumn), f011);
            EXPECT_FALSE(programState().currentProjectName.startsWith(QStringLiteral("Long Name")));
            if (answer == pbOk) {
                EXPECT_EQ(valueOf(QStringLiteral("F012"), kTransferColumn), 3 * kFixedOne) << "the rest is read";
            }
        }
    }
}

TEST_F(ProjectReaderTest, ProjectInformationKeepsTheLastNameAndTwentyLinesOfEightyCharacters) {
    QByteArray info;
    for (int i = 1; i <= 25; ++i)
        info += (i == 3 ? QByteArray() : "line " + QByteArray::number(i) + ' ' + QByteArray(90, 'x')) + "\r\n";
    const QString path = m_env.file(QStringLiteral("info.KLN2S"));
    // Two name lines, then a blank one. The user name is followed by a tab-only line. The expected
    // names show that the last name is kept raw, and that the empty and tab-only lines do not
    // replace either name.
    put(path, "[STARTER TYPE]\r\nKLN2-150\r\n[FLASH NO.]\r\n401\r\n[PROJECT NAME]\r\n  First\r\n   Second \r\n\r\n"
              "[USER NAME]\r\nJ. Doe\r\n\t\r\n[INFO]\r\n" + info);
    ASSERT_TRUE(readProjectFile(path, programState().prmTable, 1));
    const ProgramState &s = programState();
    EXPECT_EQ(s.currentProjectName, QStringLiteral("   Second "));  // raw, leading blanks kept
    EXPECT_EQ(s.currentUserName, QStringLiteral("J. Doe"));
    // Of the 25 information lines, only the first 20 are kept, each cut to 80 characters, and the
    // empty third line takes a slot.
    ASSERT_EQ(s.infoLineCount, 20);
    EXPECT_EQ(s.projectInfoLines[0][0].line, (QStringLiteral("line 1 ") + QString(90, QLatin1Char('x'))).left(80));
    EXPECT_EQ(s.projectInfoLines[0][2].line, QString());  // the empty line counts
    EXPECT_EQ(s.projectInfoLines[0][19].line.left(8), QStringLiteral("line 20 "));

    // A second read starts from nothing.
    put(path, "[STARTER TYPE]\r\nKLN2-150\r\n[FLASH NO.]\r\n401\r\n");
    // A mode 0 read of a file with no name or information clears what the first read left.
    ASSERT_TRUE(readProjectFile(path, programState().prmTable, 0));
    EXPECT_EQ(s.currentProjectName, QString());
    EXPECT_EQ(s.infoLineCount, 0);
    EXPECT_EQ(s.projectInfoLines[0][0].line, QString());
}

TEST_F(ProjectReaderTest, AfterTheInfoHeaderEveryLineIsInformationText) {
    // In this fixture the headers and parameter line after [INFO] are memo text: the parameter
    // value and header values stay those of the real sections.
    ASSERT_TRUE(load(fixture(QStringLiteral("memo-with-section-headers.KLN2S"))));
    const ProgramState &s = programState();
    EXPECT_EQ(s.fileFlashNumber, 401);
    EXPECT_EQ(s.fileFrameRating, 150);
    EXPECT_EQ(valueOf(QStringLiteral("F011"), kTransferColumn), 550000);  // not 99 from the memo
    ASSERT_EQ(s.infoLineCount, 7);
    EXPECT_EQ(s.projectInfoLines[0][1].line, QStringLiteral("[PARAMETERS KLN2]"));
    EXPECT_EQ(s.projectInfoLines[0][2].line, QStringLiteral("F011=99;"));
    EXPECT_EQ(s.projectInfoLines[0][6].line, QStringLiteral("KLN2-18"));
    EXPECT_TRUE(prompts().shownTexts().isEmpty()) << prompts().shownTexts().join('|').toStdString();
}

TEST_F(ProjectReaderTest, HeaderPassShowsLineErrorsAndStoresNothing) {
    const QString path = fixture(QStringLiteral("malformed-value-in-a-parameter-line.KLN2S"));
    const std::vector<FixedPoint> before = programMemory();
    const FixedPoint staged = valueOf(QStringLiteral("F011"), kTransferColumn);
    // Two OKs, one for the line error in each of the two passes.
    prompts().then(pbOk).then(pbOk);
    ASSERT_TRUE(readProjectFile(path, programState().prmTable, 0));
    // The header pass shows the error, but the staged F011 and program memory stay as they were.
    EXPECT_EQ(valueOf(QStringLiteral("F011"), kTransferColumn), staged);
    EXPECT_EQ(programMemory(), before);
    ASSERT_TRUE(readProjectFile(path, programState().prmTable, 1));
    EXPECT_EQ(prompts().shownTexts(),
              QStringList({QStringLiteral("Error in line: 16."), QStringLiteral("Error in line: 16.")}));
}

// Each read starts from a state of its own: neither what the caller's reader held from an
// earlier read nor a stop left in the trend and monitor-setup readers' state stops or skews it.
TEST_F(ProjectReaderTest, EveryReadStartsFromAFreshStateOfItsOwn) {
    // The caller's reader is filled with state from a pretend earlier read: stopped, in the Info
    // section, holding F011 = 99.
    TextFileReadState reader;
    reader.fileLoadAbort = true;
    reader.fileSectionFlags.current = FileSection::Info;
    reader.parsedSaveId = QStringLiteral("F011");
    reader.parsedValue = 990000;
    // Also stops the shared state used by the trend and monitor-setup readers.
    fileState().fileLoadAbort = true;
    const bool read =
        readProjectFile(fixture(QStringLiteral("default-set-401-kln2-150-with-info.KLN2S")), programState().prmTable, 1, reader);
    // Taken before resetFileReaderState is called, so the check below sees what the project read
    // left in that shared state.
    const bool otherStop = fileState().fileLoadAbort;
    resetFileReaderState();
    ASSERT_TRUE(read) << prompts().shownTexts().join('|').toStdString();
    EXPECT_TRUE(otherStop) << "the other readers' state is theirs";
    // 40, from the fixture, not the 99 the reader held before.
    EXPECT_EQ(valueOf(QStringLiteral("F011"), kTransferColumn), 400000);
    EXPECT_FALSE(reader.fileLoadAbort);
    EXPECT_TRUE(reader.fileSectionFlags.firmwareNumberSeen && reader.fileSectionFlags.starterTypeSeen);
    EXPECT_EQ(reader.fileSectionFlags.current, FileSection::Info);
    EXPECT_TRUE(prompts().shownTexts().isEmpty()) << prompts().shownTexts().join('|').toStdString();
}

TEST_F(ProjectReaderTest, AMissingFileIsReported) {
    prompts().then(pbOk);
    EXPECT_FALSE(readProjectFile(m_env.file(QStringLiteral("nowhere.KLN2S")), programState().prmTable, 0));
    EXPECT_EQ(prompts().shownTexts(), QStringList({QStringLiteral("Unable to open file for read access.")}));
    EXPECT_FALSE(fileState().sharedTextFile.isOpen());
}

TEST_F(ProjectReaderTest, AReadErrorIsReportedAndEndsTheRead) {
    const std::vector<FixedPoint> before = programMemory();
    prompts().then(pbOk);
    // On Linux this file opens, but reading from its start fails, so the open succeeds and the
    // read error is what gets reported.
    EXPECT_FALSE(readProjectFile(QStringLiteral("/proc/self/mem"), programState().prmTable, 1));
    EXPECT_EQ(prompts().shownTexts(), QStringList({QStringLiteral("FILE ERROR!")}));
    EXPECT_FALSE(fileState().sharedTextFile.isOpen());
    EXPECT_EQ(programMemory(), before);
}

TEST_F(ProjectReaderTest, AStagedMotorFlaIsClampedIntoTheLimitsOfTheStagedRatings) {
    // Service factor 1.15 on a KLN2-150: Motor FLA 65..130, so a staged 150 becomes 130.
    prompts().then(pbOk);  // Initial Current of Ramp 1 out of range: skipped
    ASSERT_TRUE(load(fixture(QStringLiteral("service-factor-1.15-and-a-value-out-of-range.KLN2S"))));
    // 150 staged, clamped to the 1.15 maximum: 1300000.
    EXPECT_EQ(valueOf(QStringLiteral("F001"), kTransferColumn), 1300000);
    EXPECT_EQ(programState().motorFlaMinimum, 650000);
    EXPECT_EQ(programState().motorFlaMaximum, 1300000);
    // The skipped out-of-range value leaves the F012 transfer value equal to the program's own
    // value in column 0.
    EXPECT_EQ(valueOf(QStringLiteral("F012"), kTransferColumn), valueOf(QStringLiteral("F012"), 0));
    EXPECT_EQ(prompts().shownTexts(), QStringList({outOfRange(QStringLiteral("Initial Current of Ramp 1"))}));
}

TEST_F(ProjectReaderTest, AReadStoppedAfterTheStagedLimitsGivesTheProgramsLimitsBack) {
    // Cancel on the out-of-range box, which comes after the 1.15 service factor has set the staged
    // limits.
    prompts().then(pbCancel);
    EXPECT_FALSE(load(fixture(QStringLiteral("service-factor-1.15-and-a-value-out-of-range.KLN2S"))));
    // The program's own service factor (1.00) rules again: 75..150.
    EXPECT_EQ(programState().motorFlaMinimum, 750000);
    EXPECT_EQ(programState().motorFlaMaximum, 1500000);
    const int fla = slotOf(QStringLiteral("F001"));
    // The per-parameter limits in column 0 go back to 75..150 along with the program-wide ones.
    EXPECT_EQ(parameterMinimum(fla, 0), 750000);
    EXPECT_EQ(parameterMaximum(fla, 0), 1500000);
}

TEST_F(ProjectReaderTest, CancelOnTheLastLineStillEndsTheRead) {
    const QString path = m_env.file(QStringLiteral("last.KLN2S"));
    put(path, "[STARTER TYPE]\r\nKLN2-150\r\n[FLASH NO.]\r\n401\r\n[PARAMETERS KLN2]\r\nF011=oops;");
    prompts().then(pbCancel);
    EXPECT_FALSE(readProjectFile(path, programState().prmTable, 1));
    EXPECT_EQ(prompts().shownTexts(), QStringList({QStringLiteral("Error in line: 6.")}));
}

TEST_F(ProjectReaderTest, ModesOneAndTwoReadAlike) {
    for (int mode : {1, 2}) {
        select(18, 10);
        prompts().clear();
        prompts().then(pbOk);
        // The same file and answer give the same result, the same staged values and one box in
        // both modes.
        ASSERT_TRUE(readProjectFile(fixture(QStringLiteral("value-out-of-range.KLN2S")), programState().prmTable, mode));
        EXPECT_EQ(valueOf(QStringLiteral("F011"), kTransferColumn), 550000);
        EXPECT_EQ(valueOf(QStringLiteral("F012"), kTransferColumn), 2000000);
        EXPECT_EQ(prompts().shownTexts().size(), 1);
    }
}

}  // namespace
