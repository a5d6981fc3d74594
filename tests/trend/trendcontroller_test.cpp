// The recorder's controller without a window: each one keeps its own state and ring, plays a
// file back (the playback buttons' and slide bar's ranges) and switches to a file's drive only
// once its caller agrees.

#include "trendfixture.h"

#include "trend/trendcontroller.h"

#include <optional>

namespace kln2::test {
namespace {

using Step = TrendController::Step;

class TrendControllerTest : public TrendTest {
protected:
    // Scan and load as the window's playback does, without a chart.
    static bool play(TrendController &c, const QString &file) {
        if (!c.scanFile(file) || !c.loadFile(file, nullptr))
            return false;
        c.trendState().trendFileShown = true;
        return true;
    }

    TestProgram m_program;
};

// A file played in one recorder is not in the other: nothing of one recorder's state or ring is
// shared with another's.
TEST_F(TrendControllerTest, EachRecorderKeepsItsOwnStateAndRing) {
    TrendController played(m_program);
    TrendController other(m_program);
    ASSERT_TRUE(play(played, dataFile(QStringLiteral("recorded-three-sweeps.KLN2O"))));
    EXPECT_EQ(played.trendState().playbackRecordCount, 3);
    EXPECT_EQ(played.sampleRing().sampleCount, 3);
    EXPECT_GT(played.trendState().playbackSignalSlots[0], 0);

    EXPECT_EQ(other.trendState().playbackRecordCount, 0);
    EXPECT_EQ(other.sampleRing().sampleCount, 0);
    EXPECT_EQ(other.trendState().playbackSignalSlots[0], 0);
    EXPECT_FALSE(other.trendState().trendFileShown);

    // Loading into the other one leaves the first one's records alone.
    other.trendState().trendTimeSpan = 1.0;
    ASSERT_TRUE(play(other, dataFile(QStringLiteral("recorded-three-sweeps.KLN2O"))));
    EXPECT_NEAR(other.trendState().trendStartXMax - other.trendState().trendStartXMin, 1.0, 1e-9);
    EXPECT_LT(played.trendState().trendStartXMax - played.trendState().trendStartXMin, 0.5);
    other.clearSamples();
    EXPECT_EQ(other.sampleRing().sampleCount, 0);
    EXPECT_EQ(played.sampleRing().sampleCount, 3);
}

// Where the playback buttons and the slide bar take the chart, from the state alone.
TEST_F(TrendControllerTest, PlaybackRangesFollowTheFileShown) {
    TrendController c(m_program);
    EXPECT_FALSE(c.barRange(1)) << "no records, no range";
    ASSERT_TRUE(play(c, dataFile(QStringLiteral("recorded-three-sweeps.KLN2O"))));
    const TrendState &t = c.trendState();
    const double start = t.trendStartXMin;
    const double span = t.trendTimeSpan;
    ASSERT_GT(t.playbackEndTime, start);
    const double second = 1.0 / 86400.0;

    struct Case {
        const char *what;
        Step step;
        double xMin;                      // the chart's range before the step
        std::optional<double> movedBy;    // seconds; nothing: the step does nothing
    };
    const Case cases[] = {
        {"forward from the start", Step::Forward, start, 0.1},
        {"fast forward from the start", Step::FastForward, start, 1.0},
        {"reverse at the start", Step::Reverse, start, std::nullopt},
        {"fast reverse before the start", Step::FastReverse, start - second, std::nullopt},
        {"reverse after the start", Step::Reverse, start + second, -0.1},
        {"fast reverse after the start", Step::FastReverse, start + second, -1.0},
        {"forward with the end in view", Step::Forward, t.playbackEndTime - span / 2, std::nullopt},
        {"fast forward with the end in view", Step::FastForward, t.playbackEndTime - span + second, std::nullopt},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        const auto range = c.step(k.step, k.xMin, k.xMin + span);
        ASSERT_EQ(range.has_value(), k.movedBy.has_value());
        if (!range)
            continue;
        EXPECT_NEAR(range->xMin, k.xMin + *k.movedBy * second, 1e-9);
        EXPECT_NEAR(range->xMax - range->xMin, span, 1e-9);
    }
    const auto home = c.step(Step::Home, start + 5 * second, start + 5 * second + span);
    ASSERT_TRUE(home);
    EXPECT_EQ(home->xMin, t.trendStartXMin);
    EXPECT_EQ(home->xMax, t.trendStartXMax);

    // The slide bar starts the range at its position's record. The file's records lie 0.9 s and
    // then ten hours apart: a position spread evenly over the file's time would lie in the gap.
    const struct {
        int position;
        const char *time;  // of the record the range starts at
    } positions[] = {{1, "13:45:07.123"}, {2, "13:45:08.001"}, {3, "23:59:59.999"}, {0, "13:45:07.123"},
                     {4, "23:59:59.999"}};
    for (const auto &p : positions) {
        SCOPED_TRACE(p.position);
        const auto range = c.barRange(p.position);
        ASSERT_TRUE(range);
        EXPECT_EQ(timeText(range->xMin).right(12), QLatin1String(p.time));
        EXPECT_NEAR(range->xMax - range->xMin, span, 1e-9);
    }
    EXPECT_NEAR(c.barRange(t.playbackRecordCount)->xMin, t.playbackEndTime, 1e-9);
    EXPECT_EQ(c.barRange(1)->xMin, start);

    c.trendState().trendFileShown = false;
    for (const Step step : {Step::Home, Step::Forward, Step::Reverse})
        EXPECT_FALSE(c.step(step, start + second, start + second + span)) << "nothing shown, nothing moves";
}

// A file of another drive: the caller is asked (with the firmware's index) before anything is
// switched, and a No leaves the program's drive and project as they were. A firmware the
// program does not know is reported and never asked about.
TEST_F(TrendControllerTest, AFilesDriveIsTakenOnlyWhenTheCallerAgrees) {
    const QString file = dataFile(QStringLiteral("recorded-three-sweeps.KLN2O"));
    const qint32 fileRating = programState().selectedFrameRating;
    const int fileFlash = programState().selectedFlashIndex;
    ProgramState &s = programState();
    s.selectedInverterIndex = 13;
    s.selectedFrameRating = s.inverterTable[14].invNum.maximum;
    rebuildParameterTables(kRebuild);
    const qint32 ownRating = s.selectedFrameRating;
    ASSERT_NE(ownRating, fileRating);
    s.projectFileName = QStringLiteral("/x/plant.KLN2S");

    TrendController c(m_program);
    ASSERT_TRUE(c.scanFile(file));
    for (const bool agree : {false, true}) {
        SCOPED_TRACE(agree ? "agreed" : "refused");
        int askedFlash = -1;
        qint32 ratingWhenAsked = 0;
        bool switched = !agree;
        const bool ok = c.activateFileFirmware(
            [&](int flash) {
                askedFlash = flash;
                ratingWhenAsked = programState().selectedFrameRating;
                return agree;
            },
            &switched);
        EXPECT_EQ(ok, agree);
        EXPECT_EQ(switched, agree);
        EXPECT_EQ(askedFlash, fileFlash);
        EXPECT_EQ(ratingWhenAsked, ownRating) << "asked before the switch";
        EXPECT_EQ(programState().selectedFrameRating, agree ? fileRating : ownRating);
        EXPECT_EQ(programState().projectFileName, agree ? QString() : QStringLiteral("/x/plant.KLN2S"));
    }
    // Now the file's drive is the program's: nothing to ask, nothing switched.
    bool switched = true;
    bool asked = false;
    EXPECT_TRUE(c.activateFileFirmware([&](int) { return asked = true; }, &switched));
    EXPECT_FALSE(switched);
    EXPECT_FALSE(asked);

    // Firmware 999: reported, never asked about.
    programState().fileFlashNumber = 999;
    prompts().then(pbOk, QStringLiteral("Firmware Version not supported by program."));
    EXPECT_FALSE(c.activateFileFirmware([&](int) { return asked = true; }, &switched));
    EXPECT_FALSE(asked);
    EXPECT_FALSE(switched);
    EXPECT_TRUE(prompts().scriptDone());
}

}  // namespace
}  // namespace kln2::test
