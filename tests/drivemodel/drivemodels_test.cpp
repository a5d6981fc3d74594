#include "modelfixture.h"

using namespace kln2;
using namespace kln2::test;

namespace {

class DriveModelsTest : public IsolatedTest {
protected:
    void SetUp() override { startModel(); }
};

TEST_F(DriveModelsTest, ModelFromFrameRating) {
    const struct {
        qint32 frameRating;
        int model;           // ModelIndexOf(frame, 1)
        const char *name;    // ModelNameOf
    } rows[] = {
        {0, 1, "KLN2"},        {1, 2, "KLN2-18"},      {18, 2, "KLN2-18"},      {19, 3, "KLN2-28"},
        {150, 10, "KLN2-150"}, {151, 11, "KLN2-160"},  {1006, 20, "KLN2-1006"}, {1007, 21, "KLN2-1250"},
        {1250, 21, "KLN2-1250"}, {1251, 1, "UNKNOWN"}, {-1, 1, "UNKNOWN"},      {65535, 1, "UNKNOWN"},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(ModelIndexOf(row.frameRating, 1), row.model) << row.frameRating;
        EXPECT_EQ(ModelNameOf(row.frameRating), QLatin1String(row.name)) << row.frameRating;
    }
    EXPECT_EQ(ModelIndexOf(1251, 0), 0);
    EXPECT_EQ(ModelNamePart(18, true), QStringLiteral("Soft Starter"));

    EXPECT_EQ(FrameRatingOf(QStringLiteral("kln2-150")), 150);
    EXPECT_EQ(FrameRatingOf(QStringLiteral("KLN2-1250")), 1250);
    EXPECT_EQ(FrameRatingOf(QStringLiteral("QS-KLN")), 0);
    EXPECT_EQ(FrameRatingOf(QStringLiteral("qs-kln")), 0);
    EXPECT_EQ(FrameRatingOf(QStringLiteral("KLN2")), 0);
    EXPECT_EQ(FrameRatingOf(QStringLiteral("KLN2-151")), -1);
    EXPECT_EQ(FrameRatingOf(QString()), -1);

    EXPECT_EQ(RatedCurrentOfModel(0), 65535);
    EXPECT_EQ(RatedCurrentOfModel(22), 65535);
    EXPECT_EQ(RatedCurrentOfModel(1), 10);
    EXPECT_EQ(RatedCurrentOfModel(21), 1250);
}

TEST_F(DriveModelsTest, FirstBuildBeforeTheModelListUsesModelOne) {
    InitProgramState();
    RebuildParameterTables(kFirstBuild);
    EXPECT_EQ(parameterById(QStringLiteral("F073")).Value_Index[0], fx(10));
    EXPECT_EQ(parameterById(QStringLiteral("F074")).Value_Index[0], fx(50));
    EXPECT_EQ(State().MotorFlaMinimum, fx(5));
    EXPECT_EQ(State().MotorFlaMaximum, fx(1500));
}

TEST_F(DriveModelsTest, ModelClasses) {
    const struct {
        qint32 frame;
        int cls;
    } rows[] = {{200, 0}, {201, 1}, {240, 1}, {241, 0}, {1205, 1}, {399, 0}, {400, 2}, {475, 2}, {476, 0}, {0, 0}};
    for (const auto &row : rows)
        EXPECT_EQ(ModelClassOf(row.frame), row.cls) << row.frame;

    State().SelectedFrameRating = 210;
    EXPECT_TRUE(IsSameModelClass(230));
    EXPECT_FALSE(IsSameModelClass(450));
    State().SelectedFrameRating = 150;
    EXPECT_FALSE(IsSameModelClass(150));  // class 0 never matches
}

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
        selectModel(18, row.model);
        const PRM_REC &fla = parameterById(QStringLiteral("F001"));
        EXPECT_EQ(fla.Range_Step.Ranges.front().Minimum, fx(row.minimum));
        EXPECT_EQ(fla.Range_Step.Ranges.front().Maximum, fx(row.maximum));
        EXPECT_EQ(fla.Value_Index[0], fx(row.minimum));
        EXPECT_EQ(parameterById(QStringLiteral("F073")).Value_Index[0], fx(row.frame));
        EXPECT_EQ(parameterById(QStringLiteral("F074")).Value_Index[0], fx(row.ct));
        EXPECT_EQ(parameterById(QStringLiteral("F002")).Value_Index[0], fx(100));
    }
    // Model 1 identifies frame rating 0, which means "no model": the widest range.
    selectModel(18, 1);
    EXPECT_EQ(parameterById(QStringLiteral("F001")).Range_Step.Ranges.front().Minimum, fx(5));
    EXPECT_EQ(parameterById(QStringLiteral("F001")).Range_Step.Ranges.front().Maximum, fx(1500));
}

// Frame rating and service factor come from a file or a starter and are checked before use;
// the selected model (KLN2-150: 150 A, service factor 1.00) stands in for what cannot be trusted.
TEST_F(DriveModelsTest, MotorFlaLimitsFromColumnValuesAreChecked) {
    const struct {
        const char *name;
        FixedPoint frame;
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
        selectModel(18, 10);
        PRM_REC &fla = parameterById(QStringLiteral("F001"));
        parameterById(QStringLiteral("F073")).Value_Index[kTransferColumn] = row.frame;
        parameterById(QStringLiteral("F002")).Value_Index[kTransferColumn] = row.serviceFactorCode;
        fla.Value_Index[kTransferColumn] = fx(100000);
        State().ProjectModified = {false, false};

        UpdateMotorFlaLimitsInColumn(kTransferColumn);

        const ProgramState &s = State();
        EXPECT_EQ(s.MotorFlaMinimum, fx(row.minimum));
        EXPECT_EQ(s.MotorFlaMaximum, fx(row.maximum));
        EXPECT_LE(s.MotorFlaMinimum, s.MotorFlaMaximum);
        EXPECT_EQ(fla.Range_Step.Ranges.front().Minimum, fx(row.minimum));
        EXPECT_EQ(fla.Range_Step.Ranges.front().Maximum, fx(row.maximum));
        EXPECT_EQ(fla.Value_Index[kDefaultColumn], fx(row.minimum));
        EXPECT_EQ(fla.Value_Index[kTransferColumn], fx(row.maximum));  // clamped
        EXPECT_EQ(s.ProjectModified, (std::array<bool, 2>{false, false}));  // not the setting column
    }
}

TEST_F(DriveModelsTest, ClampingTheSettingColumnMarksTheProject) {
    selectModel(18, 10);
    PRM_REC &fla = parameterById(QStringLiteral("F001"));
    fla.Value_Index[0] = fx(100);
    parameterById(QStringLiteral("F002")).Value_Index[0] = fx(115);
    UpdateMotorFlaLimits();
    EXPECT_EQ(fla.Value_Index[0], fx(100));  // within 65..130: unchanged
    EXPECT_EQ(State().ProjectModified, (std::array<bool, 2>{false, false}));

    fla.Value_Index[0] = fx(140);
    UpdateMotorFlaLimits();
    EXPECT_EQ(fla.Value_Index[0], fx(130));
    EXPECT_EQ(State().ProjectModified, (std::array<bool, 2>{true, true}));
    EXPECT_TRUE(fla.Refresh_Prm);
}

TEST_F(DriveModelsTest, NoModelSelectedKeepsTheWidestRangeButTheRowsHalfRatingDefault) {
    selectModel(18, 1);
    parameterById(QStringLiteral("F073")).Value_Index[0] = fx(150);
    UpdateMotorFlaLimits();
    const PRM_REC &fla = parameterById(QStringLiteral("F001"));
    EXPECT_EQ(fla.Range_Step.Ranges.front().Minimum, fx(5));
    EXPECT_EQ(fla.Range_Step.Ranges.front().Maximum, fx(1500));
    EXPECT_EQ(fla.Value_Index[kDefaultColumn], fx(75));
}

TEST_F(DriveModelsTest, BrokenListsEndTheProgram) {
    const struct {
        const char *name;
        std::function<void()> add;
        QString message;
    } cases[] = {
        {"firmware index 19", [] { AddFirmwareVersion(19, 500, QStringLiteral("5.00"), QString()); },
         QStringLiteral("Invalid flash version index.")},
        {"20th firmware", [] {
             BuildFirmwareList();
             AddFirmwareVersion(18, 500, QStringLiteral("5.00"), QString());
         },
         QStringLiteral("Maximum number of flash versions exceeded.")},
        {"model 0", [] { AddDriveModel(0, 1, QStringLiteral("X"), QString(), -1); },
         QStringLiteral("Invalid device model index.")},
        {"model 22", [] { AddDriveModel(22, 1, QStringLiteral("X"), QString(), -1); },
         QStringLiteral("Invalid device model index.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        InitProgramState();
        EXPECT_EQ(fatalMessageOf(c.add), c.message);
    }

    // Display texts: an empty one takes the name; a model's maximum -1 takes its minimum.
    InitProgramState();
    AddFirmwareVersion(3, 125, QStringLiteral("1.25"), QStringLiteral("  "));
    EXPECT_EQ(State().FlashTable[3].FlashVersionDisplay, QStringLiteral("1.25"));
    EXPECT_EQ(State().HighestFlashIndex, 3);
    AddDriveModel(5, 40, QStringLiteral("KLN2-40 Soft Starter"), QString(), -1);
    EXPECT_EQ(State().InverterTable[5].InvNum.Maximum, 40);
    EXPECT_EQ(State().InverterTable[5].InvStrDisp, QStringLiteral("KLN2-40 Soft Starter"));
}

}  // namespace
