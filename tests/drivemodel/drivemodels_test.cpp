/*
 * Checks how the model tables turn a frame rating into a model index, name and class, and how a
 * model's rated current and the Service Factor set the Motor FLA range, default and clamp. It also
 * checks that bad entries in the firmware or model lists end the program with a fixed message.
 * Each test starts from startModel (state, first build, firmware and model lists). Most then call
 * selectModel, which rebuilds the parameter tables, and read parameters by identifier through
 * parameterById. The tests read and write programState directly, so each table row sets again,
 * before the call, whatever an earlier row changed.
 */
#include "foundation/fixedpoint.h"
#include "modelfixture.h"

using namespace kln2;
using namespace kln2::test;

namespace {

class DriveModelsTest : public IsolatedTest {
protected:
    // Runs the program's start-up order so the firmware and model lists exist; a test that needs
    // the state from before those lists calls initProgramState again.
    void SetUp() override { startModel(); }
};

// Each model owns the ratings above the previous model's rating, up to its own: 18 is the top of
// model 2, so 19 falls to model 3 (KLN2-28). Ratings past 1250 or below 0 are unknown.
TEST_F(DriveModelsTest, ModelFromFrameRating) {
    const struct {
        qint32 frameRating;
        // The second argument is what an unknown rating gives: 1 here, 0 in the separate check
        // below.
        int model;           // modelIndexOf(frame, 1)
        const char *name;    // modelNameOf
    } rows[] = {
        {0, 1, "KLN2"},        {1, 2, "KLN2-18"},      {18, 2, "KLN2-18"},      {19, 3, "KLN2-28"},
        {150, 10, "KLN2-150"}, {151, 11, "KLN2-160"},  {1006, 20, "KLN2-1006"}, {1007, 21, "KLN2-1250"},
        {1250, 21, "KLN2-1250"}, {1251, 1, "UNKNOWN"}, {-1, 1, "UNKNOWN"},      {65535, 1, "UNKNOWN"},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(modelIndexOf(row.frameRating, 1), row.model) << row.frameRating;
        EXPECT_EQ(modelNameOf(row.frameRating), QLatin1String(row.name)) << row.frameRating;
    }
    EXPECT_EQ(modelIndexOf(1251, 0), 0);
    EXPECT_EQ(modelNamePart(18, true), QStringLiteral("Soft Starter"));

    // The name is matched without regard to case. "QS-KLN" and a bare "KLN2" give 0, the no-model
    // rating. A number that is no model's rating (151), or an empty string, gives -1.
    EXPECT_EQ(frameRatingOf(QStringLiteral("kln2-150")), 150);
    EXPECT_EQ(frameRatingOf(QStringLiteral("KLN2-1250")), 1250);
    EXPECT_EQ(frameRatingOf(QStringLiteral("QS-KLN")), 0);
    EXPECT_EQ(frameRatingOf(QStringLiteral("qs-kln")), 0);
    EXPECT_EQ(frameRatingOf(QStringLiteral("KLN2")), 0);
    EXPECT_EQ(frameRatingOf(QStringLiteral("KLN2-151")), -1);
    EXPECT_EQ(frameRatingOf(QString()), -1);

    // Only indices 1..21 have a rated current; 0 and 22 give 65535.
    EXPECT_EQ(ratedCurrentOfModel(0), 65535);
    EXPECT_EQ(ratedCurrentOfModel(22), 65535);
    EXPECT_EQ(ratedCurrentOfModel(1), 10);
    EXPECT_EQ(ratedCurrentOfModel(21), 1250);
}

// With no model list yet, the first build takes model 1: frame 10, CT 50, and the widest Motor FLA
// limits, 5..1500.
TEST_F(DriveModelsTest, FirstBuildBeforeTheModelListUsesModelOne) {
    initProgramState();
    rebuildParameterTables(kFirstBuild);
    EXPECT_EQ(parameterById(QStringLiteral("F073")).valueIndex[0], fx(10));
    EXPECT_EQ(parameterById(QStringLiteral("F074")).valueIndex[0], fx(50));
    EXPECT_EQ(programState().motorFlaMinimum, fx(5));
    EXPECT_EQ(programState().motorFlaMaximum, fx(1500));
}

// Class 1 covers 201..240 and also holds 1205; class 2 covers 400..475; everything else, including
// 0, is class 0.
TEST_F(DriveModelsTest, ModelClasses) {
    const struct {
        qint32 frame;
        int cls;
    } rows[] = {{200, 0}, {201, 1}, {240, 1}, {241, 0}, {1205, 1}, {399, 0}, {400, 2}, {475, 2}, {476, 0}, {0, 0}};
    for (const auto &row : rows)
        EXPECT_EQ(modelClassOf(row.frame), row.cls) << row.frame;

    // Both 210 and 230 are class 1, so they match; 450 is class 2, so it does not.
    programState().selectedFrameRating = 210;
    EXPECT_TRUE(isSameModelClass(230));
    EXPECT_FALSE(isSameModelClass(450));
    programState().selectedFrameRating = 150;
    EXPECT_FALSE(isSameModelClass(150));  // class 0 never matches
}

// Each row's minimum also follows the rule with 275: half is 137.5, which rounds to the even 138.
TEST_F(DriveModelsTest, MotorFlaRangeOfEveryModel) {
    // Half the rated current and the rated current, halves to the even ampere (19.5 -> 20, 180.5 -> 180).
    const struct {
        int model;
        qint64 minimum, maximum, frame, ct;
    } rows[] = {
        {2, 9, 18, 18, 25},      {3, 14, 28, 28, 25},      {4, 20, 39, 39, 50},       {5, 24, 48, 48, 50},
        {6, 31, 62, 62, 110},    {7, 39, 78, 78, 110},     {8, 46, 92, 92, 110},      {9, 56, 112, 112, 110},
        {10, 75, 150, 150, 160}, {11, 80, 160, 160, 160},  {12, 105, 210, 210, 200},  {13, 138, 275, 275, 250},
        {14, 180, 361, 361, 330}, {15, 225, 450, 450, 500}, {16, 275, 550, 550, 500}, {17, 300, 600, 600, 700},
        {18, 431, 862, 862, 1000}, {19, 450, 900, 900, 1000}, {20, 503, 1006, 1006, 1000},
        {21, 625, 1250, 1250, 1200},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.model);
        // Each row selects firmware index 18 with the row's model. The rebuild sets F001's range,
        // writes the model's frame rating into F073 and its CT value into F074, and leaves F002 at
        // 100, the code for service factor 1.00.
        selectModel(18, row.model);
        const ParameterRecord &fla = parameterById(QStringLiteral("F001"));
        EXPECT_EQ(fla.rangeStep.ranges.front().minimum, fx(row.minimum));
        EXPECT_EQ(fla.rangeStep.ranges.front().maximum, fx(row.maximum));
        // After a rebuild the setting column of Motor FLA holds the new minimum, half the rated
        // current.
        EXPECT_EQ(fla.valueIndex[0], fx(row.minimum));
        EXPECT_EQ(parameterById(QStringLiteral("F073")).valueIndex[0], fx(row.frame));
        EXPECT_EQ(parameterById(QStringLiteral("F074")).valueIndex[0], fx(row.ct));
        EXPECT_EQ(parameterById(QStringLiteral("F002")).valueIndex[0], fx(100));
    }
    // Model 1 identifies frame rating 0, which means "no model": the widest range.
    selectModel(18, 1);
    EXPECT_EQ(parameterById(QStringLiteral("F001")).rangeStep.ranges.front().minimum, fx(5));
    EXPECT_EQ(parameterById(QStringLiteral("F001")).rangeStep.ranges.front().maximum, fx(1500));
}

// Frame rating and service factor come from a file or a starter and are checked before use;
// the selected model (KLN2-150: 150 A, service factor 1.00) stands in for what cannot be trusted.
TEST_F(DriveModelsTest, MotorFlaLimitsFromColumnValuesAreChecked) {
    // The maximum is the frame rating divided by the service factor, and the minimum is half of
    // that maximum. At 1.15: 150 / 1.15 = 130.4, giving 130, and half is 65. At 1.30: 115.4 gives
    // 115, and half of that is 57.5, giving 58. A frame rating outside 10..1500 falls back to the
    // model's 150. A factor other than 1.00, 1.15 or 1.30 falls back to 1.00 while keeping a valid
    // frame rating, as the 600 row shows.
    const struct {
        const char *name;
        FixedPoint frame;
        // fx(100) stands for service factor 1.00, fx(115) for 1.15.
        FixedPoint serviceFactorCode;  // stored value of the Service Factor parameter
        qint64 minimum, maximum;
    } rows[] = {
        {"model's own values", fx(150), fx(100), 75, 150},
        {"service factor 1.15", fx(150), fx(115), 65, 130},
        {"service factor 1.30", fx(150), fx(130), 58, 115},
        {"frame rating 0", 0, fx(100), 75, 150},
        {"frame rating 65535", fx(65535), fx(100), 75, 150},
        {"frame rating 9", fx(9), fx(100), 75, 150},
        {"frame rating 10", fx(10), fx(100), 5, 10},
        {"frame rating 1500", fx(1500), fx(100), 750, 1500},
        {"frame rating 1501", fx(1501), fx(100), 75, 150},
        {"frame rating -1", -kFixedOne, fx(100), 75, 150},
        {"service factor -1", fx(150), -kFixedOne, 75, 150},
        {"service factor 0", fx(150), 0, 75, 150},
        {"service factor 25", fx(150), fx(25), 75, 150},
        {"service factor between items", fx(150), fx(101), 75, 150},
        {"both broken", 0, -kFixedOne, 75, 150},
        {"other frame, bad factor", fx(600), fx(25), 300, 600},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Reselecting on every row undoes the previous row's limits and values before the transfer
        // column is filled.
        selectModel(18, 10);
        ParameterRecord &fla = parameterById(QStringLiteral("F001"));
        parameterById(QStringLiteral("F073")).valueIndex[kTransferColumn] = row.frame;
        parameterById(QStringLiteral("F002")).valueIndex[kTransferColumn] = row.serviceFactorCode;
        // Far above any maximum, so the check below sees the clamp pull the transfer column down
        // to the maximum.
        fla.valueIndex[kTransferColumn] = fx(100000);
        // Cleared so that a marking by the update would show.
        programState().projectModified = {false, false};

        // Limits are computed from the transfer column's F073 and F002; the default column then
        // takes the new minimum.
        updateMotorFlaLimitsInColumn(kTransferColumn);

        const ProgramState &s = programState();
        EXPECT_EQ(s.motorFlaMinimum, fx(row.minimum));
        EXPECT_EQ(s.motorFlaMaximum, fx(row.maximum));
        EXPECT_LE(s.motorFlaMinimum, s.motorFlaMaximum);
        EXPECT_EQ(fla.rangeStep.ranges.front().minimum, fx(row.minimum));
        EXPECT_EQ(fla.rangeStep.ranges.front().maximum, fx(row.maximum));
        EXPECT_EQ(fla.valueIndex[kDefaultColumn], fx(row.minimum));
        EXPECT_EQ(fla.valueIndex[kTransferColumn], fx(row.maximum));  // clamped
        EXPECT_EQ(s.projectModified, (std::array<bool, 2>{false, false}));  // not the setting column
    }
}

// Only a change to the setting column marks the project: 140 lies above the 1.15 maximum of 130,
// so it is clamped, both modified flags are set and the record is flagged for refresh.
TEST_F(DriveModelsTest, ClampingTheSettingColumnMarksTheProject) {
    selectModel(18, 10);
    ParameterRecord &fla = parameterById(QStringLiteral("F001"));
    fla.valueIndex[0] = fx(100);
    parameterById(QStringLiteral("F002")).valueIndex[0] = fx(115);
    // With no column given, the update works on the setting column, index 0.
    updateMotorFlaLimits();
    EXPECT_EQ(fla.valueIndex[0], fx(100));  // within 65..130: unchanged
    EXPECT_EQ(programState().projectModified, (std::array<bool, 2>{false, false}));

    fla.valueIndex[0] = fx(140);
    updateMotorFlaLimits();
    EXPECT_EQ(fla.valueIndex[0], fx(130));
    EXPECT_EQ(programState().projectModified, (std::array<bool, 2>{true, true}));
    EXPECT_TRUE(fla.refreshPrm);
}

// With model 1, the range stays at 5..1500 whatever F073 says. The default still takes half of the
// row's frame rating: 150 gives 75.
TEST_F(DriveModelsTest, NoModelSelectedKeepsTheWidestRangeButTheRowsHalfRatingDefault) {
    selectModel(18, 1);
    parameterById(QStringLiteral("F073")).valueIndex[0] = fx(150);
    updateMotorFlaLimits();
    const ParameterRecord &fla = parameterById(QStringLiteral("F001"));
    EXPECT_EQ(fla.rangeStep.ranges.front().minimum, fx(5));
    EXPECT_EQ(fla.rangeStep.ranges.front().maximum, fx(1500));
    EXPECT_EQ(fla.valueIndex[kDefaultColumn], fx(75));
}

// Each case starts from a fresh initProgramState. fatalMessageOf catches ProgramTerminated and
// requires exactly one error box with the same text.
TEST_F(DriveModelsTest, BrokenListsEndTheProgram) {
    const struct {
        const char *name;
        std::function<void()> add;
        QString message;
    } cases[] = {
        {"firmware index 19", [] { addFirmwareVersion(19, 500, QStringLiteral("5.00"), QString()); },
         QStringLiteral("Invalid flash version index.")},
        {"20th firmware", [] {
             // After the full list is built, one more entry at index 18 is the twentieth and is
             // refused even though the index itself is valid.
             buildFirmwareList();
             addFirmwareVersion(18, 500, QStringLiteral("5.00"), QString());
         },
         QStringLiteral("Maximum number of flash versions exceeded.")},
        {"model 0", [] { addDriveModel(0, 1, QStringLiteral("X"), QString(), -1); },
         QStringLiteral("Invalid device model index.")},
        {"model 22", [] { addDriveModel(22, 1, QStringLiteral("X"), QString(), -1); },
         QStringLiteral("Invalid device model index.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        initProgramState();
        EXPECT_EQ(fatalMessageOf(c.add), c.message);
    }

    // Display texts: an empty one takes the name; a model's maximum -1 takes its minimum.
    initProgramState();
    // A display text of only spaces counts as empty and takes the version name. highestFlashIndex
    // follows the index added.
    addFirmwareVersion(3, 125, QStringLiteral("1.25"), QStringLiteral("  "));
    EXPECT_EQ(programState().flashTable[3].flashVersionDisplay, QStringLiteral("1.25"));
    EXPECT_EQ(programState().highestFlashIndex, 3);
    // Maximum -1 takes the minimum, 40; the empty display text takes the model name.
    addDriveModel(5, 40, QStringLiteral("KLN2-40 Soft Starter"), QString(), -1);
    EXPECT_EQ(programState().inverterTable[5].invNum.maximum, 40);
    EXPECT_EQ(programState().inverterTable[5].invStrDisp, QStringLiteral("KLN2-40 Soft Starter"));
}

}  // namespace
