// The monitor setup file: the writer against a golden file typed from the layout, the reader's
// edge cases as small fixtures with their exact messages, and the two commands of kln2-modeldump.

#include "foundation/fixedpoint.h"
#include "monitor/monitorsetupfile.h"

#include "drivemodel/drivemodels.h"
#include "drivemodel/driveselection.h"
#include "drivemodel/fixedtext.h"
#include "drivemodel/modelclock.h"
#include "drivemodel/programstate.h"
#include "drivemodel/sharedtextfile.h"
#include "drivemodel/tablebuilder.h"
#include "drivemodel/modeldumprun.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>

namespace kln2 {
namespace {

// Fixture for the setup-file tests. Each test gets a fresh program state: the tables and both
// lists are built, and firmware index 18 with model 14 is selected, so slot numbers and header
// values are the same on every run.
class MonitorSetupFile : public test::IsolatedTest {
protected:
    void SetUp() override {
        // The order matters: the parameter tables and both lists must exist before
        // selectFirmwareAndModel can choose from them. Every slot number used below is looked up
        // after that selection.
        initProgramState();
        // A fixed English (United States) number format makes number text independent of the
        // machine's locale, so written bytes can match the golden fixture.
        programState().numberFormat.locale = QLocale(QLocale::English, QLocale::UnitedStates);
        rebuildParameterTables(kFirstBuild);
        buildFirmwareList();
        buildModelList();
        // EXPECT rather than ASSERT: a failed selection is reported, but the test body still runs.
        EXPECT_TRUE(selectFirmwareAndModel(18, 14));
    }

    // Fixtures are read in place from the source tree's tests/monitor/data directory; written
    // files go under m_env.
    static QString fixture(const QString &name) { return test::sourceDir() + QStringLiteral("/tests/monitor/data/") + name; }
    static QByteArray bytesOf(const QString &path) {
        QFile f(path);
        // A file that cannot be opened yields the marker bytes instead of an empty array, so a
        // missing file never compares equal to an empty one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // Linear search over slots 1 to signalCount of the selected table. Slot 0 is never searched,
    // and -1 comes back when no signal has that saveId.
    static int slotOf(const char *saveId) {
        for (int slot = 1; slot <= programState().signalCount; ++slot)
            if (programState().signalTable[size_t(slot)]->saveId == QLatin1String(saveId))
                return slot;
        return -1;
    }
    // Inverse of slotOf. A slot outside 1..signalCount, such as -1 or 0, gives an empty string
    // instead of indexing the table, so any leftover slot list can be turned into text.
    static QString saveIdOf(int slot) {
        return slot >= 1 && slot <= programState().signalCount ? programState().signalTable[size_t(slot)]->saveId : QString();
    }
    // Both passes, as the panel's open command runs them.
    bool load(const QString &path) {
        // The second pass runs only when the first returns true. Both passes read the same path
        // and write into the same m_file.
        return readMonitorSetupFile(programState(), fileState(), path, 0, m_file) &&
               readMonitorSetupFile(programState(), fileState(), path, 1, m_file);
    }

    // What the reads leave, kept from one load to the next as the panel keeps it.
    MonitorFileState m_file;

    // The content that, written with the SetUp selection, must give the golden fixture byte for
    // byte. It has four meters, each with a signal text, a node text and index, a slot and a meter
    // type; meter 3 has an empty node text with index -1.
    MonitorSetupContent goldenContent() const {
        MonitorSetupContent c;
        c.signalTexts = {QStringLiteral("Phase A Current"), QStringLiteral("Starter States"), QStringLiteral("NOT USED"),
                         QStringLiteral("Power Factor")};
        c.nodeTexts = {QStringLiteral("No Network"), QStringLiteral("Node 005"), QString(), QStringLiteral("No Network")};
        c.nodeIndexes = {0, 3, -1, 0};
        // Slots are looked up by saveId rather than written as numbers, so the content follows the
        // selected table.
        c.signalSlots = {slotOf("PhsACur"), slotOf("StaSta"), slotOf("NotUsd"), slotOf("PowFct")};
        c.meterTypes = {0, 3, 2, 4};
        return c;
    }

    // With the clock pinned, anything the writer takes from the model clock is the same on every
    // run. The guard is declared after the clock, so it is built after it and destroyed before it.
    FixedModelClock m_clock{QDateTime(QDate(2024, 3, 14), QTime(9, 30))};
    ModelClockGuard m_clockGuard{&m_clock};
};

// The writer's whole output is compared with the golden file, and a good write shows no prompt at
// all.
TEST_F(MonitorSetupFile, WriterMatchesTheGoldenFileByteForByte) {
    const QString path = m_env.file(QStringLiteral("written.KLN2M"));
    ASSERT_TRUE(writeMonitorSetupFile(programState(), fileState(), path, goldenContent()));
    EXPECT_EQ(bytesOf(path), bytesOf(fixture(QStringLiteral("golden-401-kln2-361.KLN2M"))));
    EXPECT_TRUE(prompts().shown().isEmpty());
}

TEST_F(MonitorSetupFile, SlotWithoutASignalIsSavedAsNotUsed) {
    MonitorSetupContent c = goldenContent();
    // -1 is what slotOf gives for an unknown id, 0 is the unused slot, and 999 lies past
    // signalCount. All three are saved as NotUsd, while a real slot keeps its own saveId.
    c.signalSlots = {-1, 0, 999, slotOf("Rly2")};
    const QString path = m_env.file(QStringLiteral("written.KLN2M"));
    ASSERT_TRUE(writeMonitorSetupFile(programState(), fileState(), path, c));
    // Each part ends in a semicolon, and the line ends in CR LF.
    EXPECT_TRUE(bytesOf(path).contains("\r\nS1=NotUsd;S2=NotUsd;S3=NotUsd;S4=Rly2;\r\n"));
}

TEST_F(MonitorSetupFile, FailedWriteSaysSoOnceAndKeepsTheOldFile) {
    const QString path = m_env.file(QStringLiteral("kept.KLN2M"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old contents\r\n");
    }
    // Starts true so that the EXPECT_FALSE below proves the call inside the limited block ran and
    // returned false.
    bool written = true;
    // One Ok is queued for the single prompt the failure is expected to show.
    prompts().then(pbOk);
    {
        // The disk is full after a few bytes: the write fails in its middle.
        test::FileSizeLimit limit(40);
        // The limit lives in its own block, so it is lifted before the checks below read and list
        // files.
        written = writeMonitorSetupFile(programState(), fileState(), path, goldenContent());
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(prompts().shownTexts(), QStringList{QStringLiteral("FILE ERROR!")});
    // The file that existed before the failed write still holds its old bytes.
    EXPECT_EQ(bytesOf(path), QByteArray("old contents\r\n"));
    // Only kept.KLN2M carries the name, hidden files included, so the failed write leaves no other
    // file under that name behind.
    EXPECT_EQ(QDir(m_env.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("kept")),
              QStringList{QStringLiteral("kept.KLN2M")});

    prompts().clear();
    prompts().then(pbOk);
    // Every write to /dev/full fails, which gives a second path to the same single prompt.
    EXPECT_FALSE(writeMonitorSetupFile(programState(), fileState(), QStringLiteral("/dev/full"), goldenContent()));
    EXPECT_EQ(prompts().shownTexts(), QStringList{QStringLiteral("FILE ERROR!")});
    // The shared text file is left closed after this failure as well.
    EXPECT_FALSE(fileState().sharedTextFile.isOpen());
}

TEST_F(MonitorSetupFile, SavedSetupLoadsBackWithItsSignalsAndMeterTypes) {
    const QString path = m_env.file(QStringLiteral("round.KLN2M"));
    MonitorSetupContent c = goldenContent();
    // Signals and meter types other than the golden ones, so the round trip is not checked only
    // against the fixture's values.
    c.signalSlots = {slotOf("LedSta"), slotOf("PhsCCur"), slotOf("SysStaReg"), slotOf("Rly3")};
    c.meterTypes = {4, 1, 0, 3};
    ASSERT_TRUE(writeMonitorSetupFile(programState(), fileState(), path, c));
    ASSERT_TRUE(load(path));
    EXPECT_EQ(m_file.monitorSignalSlots, c.signalSlots);
    for (int k = 0; k < kMonitorMeters; ++k)
        EXPECT_EQ(m_file.meterTypesFromFile[size_t(k)], c.meterTypes[size_t(k)] * kFixedOne) << k;
    // 401 and 361 are the header values a file written under firmware index 18 with model 14
    // carries, the same two numbers in the golden file's name.
    EXPECT_EQ(programState().fileFlashNumber, 401);
    EXPECT_EQ(programState().fileFrameRating, 361);
    EXPECT_TRUE(prompts().shown().isEmpty());
}

// Every case starts after the golden file was loaded: PhsACur, StaSta, NotUsd, PowFct and
// meters 0, 3, 2, 4 are what a file that changes nothing leaves.
TEST_F(MonitorSetupFile, ReaderEdgeCases) {
    // Each case names a fixture and records what load returns, the prompts in order, the four
    // saveIds left in m_file and the meter types as short text.
    struct Case {
        const char *file;
        bool loaded;
        QStringList messages;
        QStringList saveIds;  // saveIds of monitorSignalSlots after the load
        QStringList meters;  // meterTypesFromFile; empty when no meter line was taken
    };
    const QString line16 = QStringLiteral("Error in line : 16 !");
    // What the golden load leaves; a case that changes no signal expects exactly these.
    const QStringList golden = {"PhsACur", "StaSta", "NotUsd", "PowFct"};
    // Some cases show rules of the reader. Parts it does not take keep the earlier slot, as S4
    // stays PowFct when the final semicolon is missing. Meter values outside 0..4, negative ones
    // included, are taken as they stand. no-signal-section and no-flash-number fail, yet meter
    // types were taken before the reader stopped.
    const Case cases[] = {
        {"keys-in-lower-case-and-doubled.KLN2M", true, {}, {"PhsBCur", "LedSta", "Rly1", "AvgVlt"}, {"0", "3", "2", "4"}},
        {"channel-0.KLN2M", false, {line16}, golden, {}},
        {"channel-5.KLN2M", false, {line16}, golden, {}},
        {"missing-final-semicolon.KLN2M", true, {}, {"PhsBCur", "LedSta", "Rly1", "PowFct"}, {"0", "3", "2", "4"}},
        {"two-character-legacy-ids.KLN2M", true, {}, {"PowFct", "GndFltCur", "NotUsd", "PowFct"}, {"0", "3", "2", "4"}},
        {"unknown-id.KLN2M", true, {}, {"PhsBCur", "StaSta", "Rly1", "PowFct"}, {"0", "3", "2", "4"}},
        {"meter-line-of-23-characters.KLN2M", true, {}, golden, {}},
        {"negative-meter-value.KLN2M", true, {}, golden, {"1", "-1", "4", "2"}},
        {"meter-types-above-4.KLN2M", true, {}, golden, {"7", "12", "0", "0"}},
        {"meter-line-with-wrong-number.KLN2M", false, {QStringLiteral("Error in line : 24 !")}, golden, {}},
        {"signal-header-before-flash-number.KLN2M", false,
         {QStringLiteral("Flash number Information must be set before parameter section !, file transfer aborted !")},
         golden, {}},
        {"no-starter-type.KLN2M", false,
         {QStringLiteral("KLN2 TYPE Information must be set before parameter section !, file transfer aborted !")},
         golden, {}},
        {"no-meter-section.KLN2M", true, {}, golden, {}},
        {"no-signal-section.KLN2M", false, {QStringLiteral(" SIGNAL INFORMATION MISSING !")}, golden, {"0", "3", "2", "4"}},
        {"no-flash-number.KLN2M", false, {QStringLiteral(" FLASH NUMBER MISSING !")}, golden, {"0", "3", "2", "4"}},
        {"unknown-starter-type.KLN2M", false, {QStringLiteral("KLN2 TYPE line Error, file transfer aborted !")}, golden,
         {}},
        {"flash-number-of-seven-characters.KLN2M", false,
         {QStringLiteral("FLASH NO. line Error, file transfer aborted !")}, golden, {}},
        {"part-without-equals-sign.KLN2M", false, {line16}, golden, {}},
        {"key-without-letter-s.KLN2M", false, {line16}, golden, {}},
        {"signal-line-without-any-part.KLN2M", false, {line16}, golden, {}},
        {"lf-line-ends.KLN2M", true, {}, {"Rly1", "PhsBCur", "LedSta", "StaSta"}, {"0", "3", "2", "4"}},
        {"no-such-file.KLN2M", false, {QStringLiteral("FILE ERROR!")}, golden, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        // m_file is reset and the golden file loaded before each case, so every case starts from
        // the same known slots and meter types.
        m_file = MonitorFileState{};
        ASSERT_TRUE(load(fixture(QStringLiteral("golden-401-kln2-361.KLN2M"))));
        // Prompts of the baseline load are dropped, and one Ok is queued for each message the case
        // expects.
        prompts().clear();
        for (int i = 0; i < c.messages.size(); ++i)
            prompts().then(pbOk);
        EXPECT_EQ(load(fixture(QLatin1String(c.file))), c.loaded);
        EXPECT_EQ(prompts().shownTexts(), c.messages);
        // Slots are compared as saveIds, so a slot left outside the table shows as an empty string
        // rather than a number.
        QStringList ids;
        for (int slot : m_file.monitorSignalSlots)
            ids << saveIdOf(slot);
        EXPECT_EQ(ids, c.saveIds);
        // A file that was not taken leaves whatever the reader stored before it stopped; the
        // panel applies nothing of it. Meter types count only when their line was taken.
        QStringList meters;
        // The flag is the one the last pass left, so a file without a meter line gives an empty
        // list even if m_file still holds the baseline's types.
        if (fileState().fileSectionFlags.meterTypesSeen)
            for (FixedPoint t : m_file.meterTypesFromFile)
                meters << fixedToShortText(t);
        // For a rejected file, meters are compared only when the case names them.
        if (c.loaded || !c.meters.isEmpty()) {
            EXPECT_EQ(meters, c.meters);
        }
        // The shared text file is closed after every case, whether the load succeeded, failed on a
        // line or could not open the file.
        EXPECT_FALSE(fileState().sharedTextFile.isOpen());
    }
}

// Ok and Cancel on a line error both make the load fail; only Cancel sets fileLoadAbort.
TEST_F(MonitorSetupFile, CancelOnALineErrorStopsAndOkStopsToo) {
    for (PromptButton answer : {pbOk, pbCancel}) {
        prompts().clear();
        // The queued answer is tied to the exact text the prompt must show.
        prompts().then(answer, QStringLiteral("Error in line : 16 !"));
        EXPECT_FALSE(load(fixture(QStringLiteral("channel-5.KLN2M"))));
        // Exactly one prompt: the reader stops after the first line error's prompt.
        EXPECT_EQ(prompts().shown().size(), 1);
        EXPECT_EQ(fileState().fileLoadAbort, answer == pbCancel);
        EXPECT_FALSE(fileState().sharedTextFile.isOpen());
    }
}

// A signal line of 110 KB whose first 64 KiB read as a good line of their own: cut, it would
// load other signals than the file names without a word. It is that line's error instead.
TEST_F(MonitorSetupFile, ASignalLineTooLongForTheReaderIsALineError) {
    const QByteArray golden = bytesOf(fixture(QStringLiteral("golden-401-kln2-361.KLN2M")));
    // The golden signal line must appear exactly as written for the replace below to swap it out.
    const QByteArray signalLine = "S1=PhsACur;S2=StaSta;S3=NotUsd;S4=PowFct;";
    ASSERT_TRUE(golden.contains(signalLine));
    QByteArray longLine;
    // The pair of parts is repeated until the line reaches 110 * 1024 = 112640 bytes, longer than
    // the reader's line limit.
    while (longLine.size() < 110 * 1024)
        longLine += "S1=PhsBCur;S2=LedSta;";
    // The line ends in a complete, well-formed S1..S4 list, so any piece of it the reader kept
    // could look like a good line.
    longLine += "S1=Rly1;S2=Rly2;S3=Rly3;S4=AvgVlt;";
    const int lineNumber = int(golden.left(golden.indexOf(signalLine)).count('\n')) + 1;
    const QString path = m_env.file(QStringLiteral("long-signal-line.KLN2M"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // golden is const and replace changes its array in place, so a copy is edited. The rest of
        // the file stays byte for byte the golden one.
        f.write(QByteArray(golden).replace(signalLine, longLine));
    }
    for (PromptButton answer : {pbOk, pbCancel}) {
        SCOPED_TRACE(promptButtonName(answer).toStdString());
        // The golden file is reloaded in each round, so both answers start from the same slots,
        // which before records.
        ASSERT_TRUE(load(fixture(QStringLiteral("golden-401-kln2-361.KLN2M"))));
        const auto before = m_file.monitorSignalSlots;
        prompts().clear();
        prompts().then(answer);
        EXPECT_FALSE(load(path));
        EXPECT_EQ(prompts().shownTexts(), QStringList({QStringLiteral("Error in line : %1 !").arg(lineNumber)}));
        EXPECT_EQ(m_file.monitorSignalSlots, before) << "no signal of the long line is taken";
        EXPECT_FALSE(fileState().sharedTextFile.isOpen());
    }
}

// Each case sets the section and the two seen flags directly, classifies one line, and checks the
// kind, the section after it and that the raw line is kept in fileLineText.
TEST_F(MonitorSetupFile, ClassifierKindsOfSingleLines) {
    // Headers match case-insensitively, with surrounding spaces ignored. The signal header before
    // the flash number is seen is misplaced and leaves the section unchanged, and another header
    // ends the signal section. Text outside a section or in the control-mode section is Other. An
    // empty value or a second equals sign in a part is a line error, while empty parts between
    // semicolons are skipped. A meter line may lack its final semicolon but may not end in another
    // character, and a flash number with a letter is a firmware line error.
    const struct {
        FileSection section;
        bool firmwareSeen;
        bool starterSeen;
        const char *line;
        MonitorLineKind kind;
        FileSection after;
    } cases[] = {
        {FileSection::None, true, true, "  [monitor signals kln2]  ", MonitorLineKind::Other, FileSection::MonitorSignals},
        {FileSection::StarterType, false, true, "[MONITOR SIGNALS KLN2]", MonitorLineKind::MisplacedSignalHeader,
         FileSection::StarterType},
        {FileSection::MonitorSignals, true, true, "[MONITOR NETWORK NODES]", MonitorLineKind::Other, FileSection::None},
        {FileSection::None, true, true, "N1=xx;garbage", MonitorLineKind::Other, FileSection::None},
        {FileSection::MonitorSignals, true, true, "", MonitorLineKind::Other, FileSection::MonitorSignals},
        {FileSection::MonitorSignals, true, true, "S1=;", MonitorLineKind::LineError, FileSection::MonitorSignals},
        {FileSection::MonitorSignals, true, true, "S1=A=B;", MonitorLineKind::LineError, FileSection::MonitorSignals},
        {FileSection::MonitorSignals, true, true, ";;S2=PhsACur;;", MonitorLineKind::Other, FileSection::MonitorSignals},
        {FileSection::MeterTypeSetup, true, true, "M1= 0;M2= 0;M3= 0;M4= 0", MonitorLineKind::Other,
         FileSection::MeterTypeSetup},
        {FileSection::MeterTypeSetup, true, true, "M1= 0;M2= 0;M3= 0;M4= 0:", MonitorLineKind::LineError,
         FileSection::MeterTypeSetup},
        {FileSection::ControlMode, true, true, "anything at all", MonitorLineKind::Other, FileSection::ControlMode},
        {FileSection::Info, true, true, "[FLASH NO.]", MonitorLineKind::Other, FileSection::FirmwareNumber},
        {FileSection::FirmwareNumber, false, false, "A401", MonitorLineKind::FirmwareLineError,
         FileSection::FirmwareNumber},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        // The reader state is reset first so nothing from the previous case remains, then the
        // flags are overwritten with the case's own.
        resetFileReaderState();
        FileSectionFlags &flags = fileState().fileSectionFlags;
        flags.current = c.section;
        flags.firmwareNumberSeen = c.firmwareSeen;
        flags.starterTypeSeen = c.starterSeen;
        EXPECT_EQ(parseMonitorSetupLine(programState(), fileState(), QLatin1String(c.line), m_file), c.kind);
        EXPECT_EQ(flags.current, c.after);
        EXPECT_EQ(fileState().fileLineText, QLatin1String(c.line));
    }
}

// --- kln2-modeldump

TEST(MonitorModelDump, LoadPrintsWhatTheReaderTook) {
    // monitor-load prints the header values, then S1..S4 and M1..M4, as key;value lines, with an
    // empty value for anything not taken. A rejected file exits with 1 and writes its prompt text
    // to stderr, while a negative meter value is printed as taken.
    const QString dir = test::sourceDir() + QStringLiteral("/tests/monitor/data/");
    struct Case {
        const char *file;
        int exitCode;
        QByteArray out;
        QByteArray err;
    } cases[] = {
        {"golden-401-kln2-361.KLN2M", 0,
         "firmware;401\nframe;361\nS1;PhsACur\nS2;StaSta\nS3;NotUsd\nS4;PowFct\nM1;0\nM2;3\nM3;2\nM4;4\n", ""},
        {"no-meter-section.KLN2M", 0,
         "firmware;401\nframe;361\nS1;PhsACur\nS2;StaSta\nS3;NotUsd\nS4;PowFct\nM1;\nM2;\nM3;\nM4;\n", ""},
        {"channel-5.KLN2M", 1, "firmware;401\nframe;361\nS1;\nS2;\nS3;\nS4;\nM1;\nM2;\nM3;\nM4;\n",
         "Error in line : 16 !\n"},
        {"negative-meter-value.KLN2M", 0,
         "firmware;401\nframe;361\nS1;PhsACur\nS2;StaSta\nS3;NotUsd\nS4;PowFct\nM1;1\nM2;-1\nM3;4\nM4;2\n", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        // Each run is a process of its own, so nothing of an earlier load fills the lines:
        // channel-5 prints empty signals although its header values were read.
        const test::ModelDumpOutput r = test::runModelDump({QStringLiteral("monitor-load"), dir + QLatin1String(c.file)});
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

TEST(MonitorModelDump, SaveWritesWhatLoadReadsBack) {
    test::IsolatedEnvironment env;
    const QString path = env.file(QStringLiteral("saved.KLN2M"));
    // Model 10 instead of the fixture's model 14 gives a header with frame rating 150 and model
    // text KLN2-150.
    const test::ModelDumpOutput saved = test::runModelDump(
        {QStringLiteral("monitor-save"), path, QStringLiteral("--firmware-index"), QStringLiteral("18"),
         QStringLiteral("--model"), QStringLiteral("10"), QStringLiteral("--signals"),
         QStringLiteral("Rly1,LneAbVlt,NotUsd,SysStaReg"), QStringLiteral("--meters"), QStringLiteral("3,4,1,0")});
    ASSERT_EQ(saved.exitCode, 0) << saved.err.toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Split on LF only, so each line keeps its CR, which shows the file's CR LF line ends.
    const QList<QByteArray> lines = f.readAll().split('\n');
    // At least 34 lines, so every index up to 33 below is in range.
    ASSERT_GE(lines.size(), 34);
    // The signal text is derived from the chosen signal: Rly1 is written as Relay #1.
    EXPECT_EQ(lines[5], "Signal 1 : Relay #1\r");
    EXPECT_EQ(lines[17], "KLN2-150\r");
    EXPECT_EQ(lines[25], "S1=Rly1;S2=LneAbVlt;S3=NotUsd;S4=SysStaReg;\r");
    // Meter values follow each equals sign after a space, the form the classifier accepts.
    EXPECT_EQ(lines[33], "M1= 3;M2= 4;M3= 1;M4= 0;\r");

    const test::ModelDumpOutput loaded = test::runModelDump({QStringLiteral("monitor-load"), path});
    EXPECT_EQ(loaded.exitCode, 0);
    // Reading back gives the saved signals and meters and the header values of the model chosen
    // when saving.
    EXPECT_EQ(loaded.out, "firmware;401\nframe;150\nS1;Rly1\nS2;LneAbVlt\nS3;NotUsd\nS4;SysStaReg\nM1;3\nM2;4\nM3;1\nM4;0\n");

    // Each bad command line exits with 2: a save naming an id no signal has, a save that gives
    // only a signal list, and a load without a path.
    for (const QStringList &wrong :
         {QStringList{QStringLiteral("monitor-save"), path, QStringLiteral("--firmware-index"), QStringLiteral("18"),
                      QStringLiteral("--model"), QStringLiteral("10"), QStringLiteral("--signals"),
                      QStringLiteral("Rly1,NoSuch,NotUsd,SysStaReg"), QStringLiteral("--meters"), QStringLiteral("3,4,1,0")},
          QStringList{QStringLiteral("monitor-save"), path, QStringLiteral("--signals"), QStringLiteral("Rly1,Rly1,Rly1,Rly1")},
          QStringList{QStringLiteral("monitor-load")}})
        EXPECT_EQ(test::runModelDump(wrong).exitCode, 2) << wrong.join(' ').toStdString();
}

}  // namespace
}  // namespace kln2
