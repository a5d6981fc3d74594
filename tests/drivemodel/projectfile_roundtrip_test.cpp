#include "foundation/fixedpoint.h"
#include "projectfile_fixture.h"

using namespace kln2;

namespace {

class ProjectRoundTripTest : public test::ProjectFileTest {};

// For every firmware and model the program knows: a set of values other than the defaults is
// written, the tables are rebuilt (back to the defaults) and the file is loaded the way the open
// command loads it. Every written value must come back in the transfer column, and the file
// written from what was read must be the same file.
TEST_F(ProjectRoundTripTest, EveryFirmwareAndModelReadsBackWhatWasWritten) {
    const QString path = m_env.file(QStringLiteral("roundtrip.KLN2S"));
    int combinations = 0;
    for (int flash = 0; flash < programState().flashCount; ++flash) {
        for (int model = 1; model <= programState().inverterCount; ++model) {
            SCOPED_TRACE(testing::Message() << "firmware index " << flash << ", model " << model);
            select(flash, model);
            ProgramState &s = programState();

            // Service factor 1.15 first: it moves the Motor FLA limits, which then give the
            // Motor FLA value (their maximum).
            storeColumnValue(slotOf(QStringLiteral("F002")), 0, true, 1150000);
            refreshMotorFlaLimits();
            std::vector<std::pair<int, FixedPoint>> written;
            for (int row = 1; row <= s.prmCount; ++row) {
                const ParameterRecord &rec = *s.prmTable[std::size_t(row)];
                if (rec.monitorOnly || !parameterInFirmware(row))
                    continue;
                FixedPoint value = parameterMaximum(row, 0);
                if (isListParameter(row))
                    value = FixedPoint(rec.valueStr.trvalue[std::size_t(rec.valueStr.total)]) * kFixedOne;
                if (rec.saveId == QLatin1String("F002"))
                    value = 1150000;
                if (rec.saveId == QLatin1String("F001"))
                    value = s.motorFlaMaximum;
                storeColumnValue(row, 0, true, value);
                written.emplace_back(row, value);
            }
            prompts().clear();
            prompts().then(pbNo);
            ASSERT_TRUE(writeProjectFile(s.prmTable, path));
            const QByteArray first = bytesOf(path);

            select(0, 1);  // the program moves on; the load brings the file's selection back
            ASSERT_TRUE(load(path));
            EXPECT_EQ(s.selectedFlashIndex, flash);
            EXPECT_EQ(s.selectedInverterIndex, model - 1);
            for (const auto &[row, value] : written)
                EXPECT_EQ(columnValue(row, kTransferColumn, false), value) << s.prmTable[std::size_t(row)]->saveId.toStdString();
            EXPECT_EQ(prompts().shownTexts().size(), 1) << prompts().shownTexts().join('|').toStdString();

            for (int row = 1; row <= s.prmCount; ++row)
                storeColumnValue(row, 0, false, columnValue(row, kTransferColumn, false));
            prompts().then(pbNo);
            ASSERT_TRUE(writeProjectFile(s.prmTable, path));
            EXPECT_EQ(bytesOf(path), first);
            ++combinations;
        }
    }
    EXPECT_EQ(combinations, 19 * 21);
}

}  // namespace
