#include "projectfile_fixture.h"

using namespace kln2;

namespace {

class ProjectRoundTripTest : public test::ProjectFileTest {};

// For every firmware and model the program knows: a set of values other than the defaults is
// written, the tables are rebuilt (back to the defaults) and the file is loaded the way the open
// command loads it. Every written value must come back in the transfer column, and the file
// written from what was read must be the same file.
TEST_F(ProjectRoundTripTest, EveryFirmwareAndModelReadsBackWhatWasWritten) {
    const QString path = env.file(QStringLiteral("roundtrip.KLN2S"));
    int combinations = 0;
    for (int flash = 0; flash < State().FlashCount; ++flash) {
        for (int model = 1; model <= State().InverterCount; ++model) {
            SCOPED_TRACE(testing::Message() << "firmware index " << flash << ", model " << model);
            select(flash, model);
            ProgramState &s = State();

            // Service factor 1.15 first: it moves the Motor FLA limits, which then give the
            // Motor FLA value (their maximum).
            StoreColumnValue(slotOf(QStringLiteral("F002")), 0, true, 1150000);
            RefreshMotorFlaLimits();
            std::vector<std::pair<int, FixedPoint>> written;
            for (int row = 1; row <= s.PrmCount; ++row) {
                const PRM_REC &rec = *s.PrmTable[std::size_t(row)];
                if (rec.MONITOR_ONLY || !ParameterInFirmware(row))
                    continue;
                FixedPoint value = ParameterMaximum(row, 0);
                if (IsListParameter(row))
                    value = FixedPoint(rec.ValueSTR.TRVALUE[std::size_t(rec.ValueSTR.TOTAL)]) * kFixedOne;
                if (rec.SaveId == QLatin1String("F002"))
                    value = 1150000;
                if (rec.SaveId == QLatin1String("F001"))
                    value = s.MotorFlaMaximum;
                StoreColumnValue(row, 0, true, value);
                written.emplace_back(row, value);
            }
            prompts().clear();
            prompts().then(pbNo);
            ASSERT_TRUE(WriteProjectFile(s.PrmTable, path));
            const QByteArray first = bytesOf(path);

            select(0, 1);  // the program moves on; the load brings the file's selection back
            ASSERT_TRUE(load(path));
            EXPECT_EQ(s.SelectedFlashIndex, flash);
            EXPECT_EQ(s.SelectedInverterIndex, model - 1);
            for (const auto &[row, value] : written)
                EXPECT_EQ(ColumnValue(row, kTransferColumn, false), value) << s.PrmTable[std::size_t(row)]->SaveId.toStdString();
            EXPECT_EQ(prompts().shownTexts().size(), 1) << prompts().shownTexts().join('|').toStdString();

            for (int row = 1; row <= s.PrmCount; ++row)
                StoreColumnValue(row, 0, false, ColumnValue(row, kTransferColumn, false));
            prompts().then(pbNo);
            ASSERT_TRUE(WriteProjectFile(s.PrmTable, path));
            EXPECT_EQ(bytesOf(path), first);
            ++combinations;
        }
    }
    EXPECT_EQ(combinations, 19 * 21);
}

}  // namespace
