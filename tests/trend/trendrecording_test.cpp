// Recording to trend files: record on and off, long-term files with their intervals and
// names, trigger-started files, and saving the temporary recording in every situation.

#include "owntrend.h"
#include "../comm/driveservices_peers.h"

#include "drivemodel/modelclock.h"
#include "platform/filedialogservice.h"
#include "support/plantedfolder.h"
#include "trend/trendacquisition.h"
#include "trend/trendrecording.h"
#include "trend/trendtime.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRadioButton>
#include <QTabWidget>

#include <functional>
#include <sys/stat.h>

namespace kln2::test {
namespace {

constexpr int kPhaseA = 2;
constexpr int kPhaseB = 3;
constexpr qint64 kOne = 10000;

QByteArray contents(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class Host final : public TrendLoopHost {
public:
    void sweepDone() override {
        ++sweeps;
        if (onSweep)
            onSweep();
    }
    int sweeps = 0;
    std::function<void()> onSweep;
};

class TrendRecordingTest : public SimulatorTest, public TrendStateHolder {
protected:
    void SetUp() override {
        SimulatorTest::SetUp();
        resetTrend();
        programState().tempFolder = m_env.file(QStringLiteral("private"));
        QDir().mkpath(programState().tempFolder);
        m_responseMs = 250;
    }

    // A finished plain recording in the temporary file, as a run leaves it.
    void makeRecording(const QByteArray &text = "recorded\r\n") {
        QFile f(trendTempFile(programState()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        trend().recordingFilePresent = true;
        trend().trendDataRecorded = true;
    }

    // The data records of a trend file (channel 1 values, whole units).
    QList<qint64> channelOne(const QString &path) {
        QList<qint64> out;
        int records = 0;
        if (!scanTrendFile(trend(), programState(), fileState(), path, 0, records))
            return {-1};
        trend().playbackRecordCount = records;
        if (!loadWholeTrendFile(trend(), sampleRing(), programState(), fileState(), path, nullptr))
            return {-2};
        sampleRing().forEachOldestFirst([&](const TrendSample &s) { out << s.values[0] / kOne; });
        return out;
    }

    ScriptedFileDialogService m_files;
    FileDialogServiceGuard m_filesGuard{&m_files};
    TrendRecordingControl m_control{m_program, trend()};
};

TEST_F(TrendRecordingTest, LongTermIntervalsAndNames) {
    const struct {
        int index;
        double minutes;
    } intervals[] = {{0, 0}, {1, 5}, {6, 50}, {7, 60}, {12, 600}, {14, 0}, {15, 0}, {-1, 0}};
    for (const auto &c : intervals)
        EXPECT_NEAR(longTermInterval(c.index) * 1440.0, c.minutes, 1e-9) << c.index;
    // "24 hours" is one millisecond short of a day.
    EXPECT_NEAR(longTermInterval(13) * kTrendMsPerDay, 86399999.0, 1e-3);
    EXPECT_EQ(longTermFrequencies()[14].description, QStringLiteral("Signal is triggered"));

    const double now = dateTimeToDays(QDateTime(QDate(2024, 3, 14), QTime(13, 45, 7)));
    const QString base = m_env.file(QStringLiteral("plant.KLN2O"));
    const QString first = makeLongTermFileName(base, now);
    EXPECT_EQ(first, m_env.file(QStringLiteral("plant.2024_03_14__13_45_07.KLN2O")));
    // Two files in one second never share a name.
    QFile(first).open(QIODevice::WriteOnly);
    const QString second = makeLongTermFileName(base, now);
    EXPECT_EQ(second, m_env.file(QStringLiteral("plant.2024_03_14__13_45_07_2.KLN2O")));
    QFile(second).open(QIODevice::WriteOnly);
    EXPECT_EQ(makeLongTermFileName(base, now), m_env.file(QStringLiteral("plant.2024_03_14__13_45_07_3.KLN2O")));
    // No base chosen: the documents folder.
    {
        QFile dirs(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/user-dirs.dirs"));
        ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
        dirs.write("XDG_DOCUMENTS_DIR=\"" + m_env.file(QStringLiteral("docs")).toUtf8() + "\"\n");
    }
    const QString documents = makeLongTermFileName(QString(), now);
    EXPECT_TRUE(documents.endsWith(QStringLiteral("/KLN2 PROJECT.2024_03_14__13_45_07.KLN2O")));
    EXPECT_TRUE(documents.startsWith(m_env.file(QStringLiteral("docs/")))) << documents.toStdString();

    EXPECT_EQ(longTermBaseName(QStringLiteral("/x/plant.tar.gz")), "/x/plant.KLN2O");
    EXPECT_EQ(longTermBaseName(QStringLiteral("/x/plant")), "/x/plant.KLN2O");
}

// Saving the temporary recording: what happens to the target, the temporary file and the
// recording's saved state in each situation.
TEST_F(TrendRecordingTest, SavingInEverySituation) {
    struct Case {
        const char *name;
        std::function<QString()> arrange;           // returns the chosen path; empty: cancel
        QList<std::pair<PromptButton, QString>> prompts;
        bool saved;                                 // the target holds the recording
        QByteArray targetAfter;                     // when not saved: what the target still holds
        bool stillUnsaved;
    };
    const QString warningExt = QStringLiteral(
        "The Extension specified does not match the trend recorder's file extension, the program will "
        "automatically update the specified extension to the correct extension.");
    Case cases[] = {
        {"new target", [&] { return m_env.file(QStringLiteral("new.KLN2O")); }, {}, true, {}, false},
        {"target exists, replaced",
         [&] {
             QFile f(m_env.file(QStringLiteral("old.KLN2O")));
             f.open(QIODevice::WriteOnly);
             f.write("old");
             return f.fileName();
         },
         {{pbYes, QStringLiteral("old.KLN2O already exists!\nDo you want to replace it?")}},
         true, {}, false},
        {"target exists, kept",
         [&] {
             QFile f(m_env.file(QStringLiteral("keep.KLN2O")));
             f.open(QIODevice::WriteOnly);
             f.write("keep");
             return f.fileName();
         },
         {{pbNo, QStringLiteral("keep.KLN2O already exists!\nDo you want to replace it?")}},
         false, "keep", true},
        {"target is a non-empty directory",
         [&] {
             QDir().mkpath(m_env.file(QStringLiteral("dir.KLN2O/inner")));
             return m_env.file(QStringLiteral("dir.KLN2O"));
         },
         {{pbYes, QStringLiteral("dir.KLN2O already exists!\nDo you want to replace it?")},
          {pbOk, QStringLiteral("File error!")}},
         false, {}, true},
        {"folder missing", [&] { return m_env.file(QStringLiteral("missing/x.KLN2O")); },
         {{pbOk, QStringLiteral("Error saving Trend Recorder file!")}},
         false, {}, true},
        {"dialog cancelled", [] { return QString(); }, {}, false, {}, true},
        {"lower-case extension", [&] { return m_env.file(QStringLiteral("low.kln2o")); }, {{pbOk, warningExt}}, true,
         {}, false},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        prompts().clear();
        makeRecording("recorded\r\n");
        const QString chosen = c.arrange();
        if (chosen.isEmpty())
            m_files.thenCancel();
        else
            m_files.then(chosen);
        for (const auto &[answer, text] : c.prompts)
            prompts().then(answer, text);
        const bool result = m_control.saveTrendFileAs();
        EXPECT_EQ(result, c.saved);
        EXPECT_TRUE(prompts().scriptDone());
        // The temporary file is never lost.
        EXPECT_EQ(contents(trendTempFile(programState())), "recorded\r\n");
        EXPECT_EQ(trend().trendDataRecorded, c.stillUnsaved);
        if (c.saved) {
            QString target = chosen;
            if (target.endsWith(QStringLiteral(".kln2o")))
                target = target.chopped(6) + QStringLiteral(".KLN2O");
            EXPECT_EQ(contents(target), "recorded\r\n");
        } else if (!c.targetAfter.isEmpty()) {
            EXPECT_EQ(contents(chosen), c.targetAfter);
        }
        EXPECT_TRUE(QDir(m_env.path()).entryList({QStringLiteral(".*.part*")}, QDir::Files | QDir::Hidden).isEmpty());
    }
    EXPECT_TRUE(QFileInfo(m_env.file(QStringLiteral("dir.KLN2O/inner"))).isDir());
}

// Record on with an earlier recording holding data: Yes and then a cancelled save leaves
// recording off and the earlier recording untouched; No overwrites it; Cancel keeps it.
TEST_F(TrendRecordingTest, SavePreviousRecordingQuestion) {
    const struct {
        const char *name;
        PromptButton answer;
        bool dialogCancelled;
        bool recording;
    } cases[] = {
        {"Yes, then the dialog cancelled", pbYes, true, false},
        {"No", pbNo, false, true},
        {"Cancel", pbCancel, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        resetTrend();
        prompts().clear();
        makeRecording("earlier\r\n");
        prompts().then(c.answer, QStringLiteral("Save previous recording?"));
        if (c.dialogCancelled)
            m_files.thenCancel();
        int changes = 0;
        m_control.onChanged = [&] { ++changes; };
        TrendRecordingControl::Settings settings;
        settings.anySignal = true;
        EXPECT_EQ(m_control.recordOn(settings), c.recording);
        EXPECT_EQ(trend().trendRecording, c.recording);
        EXPECT_GE(changes, 1);
        if (c.recording) {
            EXPECT_TRUE(trend().trendFileOpen);
            m_control.turnRecordOff();
            EXPECT_FALSE(trend().trendFileOpen);
            EXPECT_NE(contents(trendTempFile(programState())), "earlier\r\n");
        } else {
            EXPECT_EQ(contents(trendTempFile(programState())), "earlier\r\n");
            EXPECT_FALSE(trend().trendFileOpen);
        }
    }
}

TEST_F(TrendRecordingTest, RecordOnRefusesWithoutSignalsOrOffline) {
    TrendRecordingControl::Settings settings;
    prompts().then(pbOk, QStringLiteral("No trend signals selected, please use dropdown boxes below to select signals."));
    EXPECT_FALSE(m_control.recordOn(settings));
    trend().trendOffline = true;
    settings.anySignal = true;
    prompts().then(pbOk, QStringLiteral("Option not active, playback mode only!"));
    EXPECT_FALSE(m_control.recordOn(settings));
    EXPECT_FALSE(trend().trendRecording);
    EXPECT_FALSE(QFileInfo::exists(trendTempFile(programState())));
}

// The recording's temporary file, with a link of its name planted to a file in the user's home:
// a folder others could change is refused with its name and the reason, and nothing is written;
// in the user's private folder the link is taken for no recording (nothing asks to save it) and
// the file is made new, the link not followed.
TEST_F(TrendRecordingTest, TheTemporaryFileIsWrittenOnlyInAFolderOfTheUsersAlone) {
    for (const auto planting : {PlantedTempFolder::AnotherUsersFolders, PlantedTempFolder::OwnFoldersOpenToAll,
                                PlantedTempFolder::OwnPrivateFolder}) {
        SCOPED_TRACE(PlantedTempFolder::nameOf(planting));
        if (!PlantedTempFolder::canStage(planting))
            continue;
        resetTrend();
        prompts().clear();
        PlantedTempFolder planted(m_env.file(QStringLiteral("case%1").arg(int(planting))), planting);
        planted.plantLink(QStringLiteral("KLN2QSOSC.TMP"), planted.homeFile(QStringLiteral("settings.ini")));
        programState().tempFolder = planted.folder();
        const TreeSnapshot home = treeSnapshot(planted.home());
        const TreeSnapshot shared = treeSnapshot(planted.cache());
        if (planted.refused())
            prompts().then(pbOk);
        // As the window has it once it opened: whatever recording it found is unsaved. A link
        // of the file's name is no recording, and nothing asks to save it.
        trend().recordingFilePresent = true;
        trend().trendDataRecorded = true;
        TrendRecordingControl::Settings settings;
        settings.anySignal = true;

        EXPECT_EQ(m_control.recordOn(settings), !planted.refused());
        m_control.turnRecordOff();

        EXPECT_EQ(treeSnapshot(planted.home()), home);
        if (planted.refused()) {
            ASSERT_EQ(prompts().shown().size(), 1);
            const QString said = prompts().shown().first().text;
            EXPECT_TRUE(said.startsWith(QStringLiteral("The temporary folder \"%1\" cannot be used: ").arg(planted.folder())))
                << said.toStdString();
            EXPECT_TRUE(said.contains(planted.reason())) << said.toStdString();
            EXPECT_EQ(treeSnapshot(planted.cache()), shared);
            continue;
        }
        EXPECT_TRUE(prompts().shown().isEmpty()) << prompts().shownTexts().join(QLatin1Char('|')).toStdString();
        const QString file = trendTempFile(programState());
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(file).constData(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, mode_t(0600));
        EXPECT_TRUE(contents(file).startsWith("[FILE INFO]\r\n"));
    }
}

// After a long-term run the temporary file is older than the recording: Save does not touch it.
TEST_F(TrendRecordingTest, ALongTermRecordingIsNeverSavedFromTheTemporaryFile) {
    makeRecording("older plain recording\r\n");
    trend().trendDataRecorded = false;
    TrendRecordingControl::Settings settings;
    settings.anySignal = true;
    settings.longTerm = true;
    settings.frequencyIndex = 1;
    settings.baseName = m_env.file(QStringLiteral("lt.KLN2O"));
    ASSERT_TRUE(m_control.recordOn(settings));
    writeTrendRecord(trend(), programState(), fileState(), {1, 2, 3, 4, 5, 6}, false);
    m_control.turnRecordOff();
    EXPECT_TRUE(trend().trendDataRecorded);
    prompts().then(pbOk, QStringLiteral("No recording to save!"));
    m_control.saveRecording();
    EXPECT_TRUE(m_files.requests().isEmpty());
    EXPECT_EQ(contents(trendTempFile(programState())), "older plain recording\r\n");
}

// The next long-term file cannot be created: one error message, not "full" as well.
TEST_F(TrendRecordingTest, ANextFileThatCannotBeCreatedReportsOneError) {
    FixedModelClock clock{QDateTime(QDate(2024, 3, 14), QTime(10, 0))};
    ModelClockGuard guard{&clock};
    QDir().mkpath(m_env.file(QStringLiteral("gone")));
    TrendRecordingControl::Settings settings;
    settings.anySignal = true;
    settings.longTerm = true;
    settings.frequencyIndex = 1;
    settings.baseName = m_env.file(QStringLiteral("gone/base.KLN2O"));
    ASSERT_TRUE(m_control.recordOn(settings));
    writeTrendRecord(trend(), programState(), fileState(), {1, 2, 3, 4, 5, 6}, false);
    ASSERT_TRUE(QDir(m_env.file(QStringLiteral("gone"))).removeRecursively());
    clock.setTime(QDateTime(QDate(2024, 3, 14), QTime(10, 6)));
    prompts().then(pbOk, QStringLiteral("TREND RECORDER DATA FILE ERROR!"));
    writeTrendRecord(trend(), programState(), fileState(), {1, 2, 3, 4, 5, 6}, false);
    writeTrendRecord(trend(), programState(), fileState(), {1, 2, 3, 4, 5, 6}, false);
    EXPECT_EQ(prompts().shownTexts(), QStringList{"TREND RECORDER DATA FILE ERROR!"});
    EXPECT_FALSE(trend().trendRecording);
    EXPECT_TRUE(trend().trendStop);
    EXPECT_EQ(trend().trendFileRecordCount, 0);
}

// --- with the acquisition loop against the simulated starter, under a fixed clock

class RecordingRun : public TrendRecordingTest {
protected:
    void SetUp() override {
        TrendRecordingTest::SetUp();
        connect({1});
        m_setup.signalSlots[0] = kPhaseA;
        m_setup.signalSlots[1] = kPhaseB;
        m_setup.nodes = {1, 1, 1, 1, 1, 1};
    }
    // Runs until `sweeps` sweeps were made; `each` runs after every sweep (clock, values).
    void runSweeps(int sweeps, const std::function<void(int)> &each) {
        m_host.onSweep = [&] {
            if (each)
                each(m_host.sweeps);
            if (m_host.sweeps >= sweeps)
                m_loop.requestStop();
        };
        EXPECT_EQ(m_loop.run(m_setup), TrendAcquisition::Outcome::Ran);
    }
    QStringList filesIn(const QString &folder) const {
        QStringList out;
        for (const QString &name : QDir(folder).entryList({QStringLiteral("*.KLN2O")}, QDir::Files, QDir::Name))
            out << QDir(folder).filePath(name);
        return out;
    }

    FixedModelClock m_clock{QDateTime(QDate(2024, 3, 14), QTime(10, 0))};
    ModelClockGuard m_clockGuard{&m_clock};
    TrendAcquisitionSetup m_setup;
    Host m_host;
    TrendAcquisition m_loop{m_program, trend(), sampleRing(), nullptr, &m_host};
};

// Interval 5 minutes, one sweep a minute: the record stored 5 minutes after a file's creation
// is that file's last; every file reloads with the values written.
TEST_F(RecordingRun, LongTermFilesRollOverByInterval) {
    QDir().mkpath(m_env.file(QStringLiteral("lt")));
    TrendRecordingControl::Settings settings;
    settings.anySignal = true;
    settings.longTerm = true;
    settings.frequencyIndex = 1;
    settings.baseName = m_env.file(QStringLiteral("lt/plant.KLN2O"));
    trend().signalSlots = m_setup.signalSlots;
    m_sim->setControl({StarterSim::setRegister(2000, 101)});
    ASSERT_TRUE(m_control.recordOn(settings));
    runSweeps(12, [&](int sweep) {
        m_sim->setControl({StarterSim::setRegister(2000, 100 + sweep + 1)});
        m_clock.setTime(QDateTime(QDate(2024, 3, 14), QTime(10, sweep, 0, sweep)));
    });
    EXPECT_FALSE(trend().trendRecording);
    const QStringList written = filesIn(m_env.file(QStringLiteral("lt")));
    ASSERT_EQ(written.size(), 3) << written.join(' ').toStdString();
    EXPECT_TRUE(written[0].endsWith(QStringLiteral("plant.2024_03_14__10_00_00.KLN2O")));
    EXPECT_TRUE(written[1].endsWith(QStringLiteral("plant.2024_03_14__10_05_00.KLN2O")));
    EXPECT_TRUE(written[2].endsWith(QStringLiteral("plant.2024_03_14__10_10_00.KLN2O")));
    // Sweep k reads 100 + k (the register is set for the next sweep after each one).
    EXPECT_EQ(channelOne(written[0]), (QList<qint64>{101, 102, 103, 104, 105, 106}));
    EXPECT_EQ(channelOne(written[1]), (QList<qint64>{107, 108, 109, 110, 111}));
    EXPECT_EQ(channelOne(written[2]), (QList<qint64>{112}));
}

// "Signal is triggered" with a gating trigger: each new burst of triggered sweeps after the
// first starts a new file after its first stored record.
TEST_F(RecordingRun, EachTriggerBurstStartsAFile) {
    QDir().mkpath(m_env.file(QStringLiteral("tr")));
    m_setup.triggerChannel = 1;
    m_setup.triggerLevel = 50 * kOne;
    TrendRecordingControl::Settings settings;
    settings.anySignal = true;
    settings.longTerm = true;
    settings.frequencyIndex = kLongTermTriggerEntry;
    settings.baseName = m_env.file(QStringLiteral("tr/burst"));
    trend().signalSlots = m_setup.signalSlots;
    m_sim->setControl({StarterSim::setRegister(2000, 60)});
    ASSERT_TRUE(m_control.recordOn(settings));
    // Sweeps 1-3 fire, 4-5 quiet, 6-8 fire, 9-10 quiet, 11-12 fire.
    const QList<int> values = {60, 61, 62, 10, 10, 70, 71, 72, 10, 10, 80, 81};
    runSweeps(int(values.size()), [&](int sweep) {
        if (sweep < values.size())
            m_sim->setControl({StarterSim::setRegister(2000, values[sweep])});
        m_clock.setTime(QDateTime(QDate(2024, 3, 14), QTime(10, 0, sweep)));
    });
    const QStringList written = filesIn(m_env.file(QStringLiteral("tr")));
    ASSERT_EQ(written.size(), 3) << written.join(' ').toStdString();
    EXPECT_EQ(channelOne(written[0]), (QList<qint64>{60, 61, 62, 70}));
    EXPECT_EQ(channelOne(written[1]), (QList<qint64>{71, 72, 80}));
    EXPECT_EQ(channelOne(written[2]), (QList<qint64>{81}));
}

// A plain recording that reaches its limit: "Trend Recorder is full!" stops the loop and the
// recording, and the file holds the records up to the limit.
TEST_F(RecordingRun, APlainRecordingStopsTheLoopWhenFull) {
    TrendRecordingControl::Settings settings;
    settings.anySignal = true;
    trend().signalSlots = m_setup.signalSlots;
    ASSERT_TRUE(m_control.recordOn(settings));
    // Two records short of the limit.
    for (int i = 0; i < 49998; ++i)
        writeTrendRecord(trend(), programState(), fileState(), {i * kOne, 0, 0, 0, 0, 0}, false);
    prompts().then(pbOk, QStringLiteral("Trend Recorder is full!"));
    runSweeps(100, {});
    EXPECT_EQ(m_host.sweeps, 3);
    EXPECT_EQ(prompts().shownTexts(), QStringList{"Trend Recorder is full!"});
    EXPECT_FALSE(trend().trendRecording);
    EXPECT_FALSE(trend().trendFileOpen);
    int records = 0;
    ASSERT_TRUE(scanTrendFile(trend(), programState(), fileState(), trendTempFile(programState()), 0, records));
    EXPECT_EQ(records, 50000);
}

}  // namespace
}  // namespace kln2::test
