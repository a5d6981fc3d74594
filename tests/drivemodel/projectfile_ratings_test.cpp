#include "projectfile_fixture.h"

using namespace kln2;
using namespace kln2::test;

namespace {

class ProjectRatingsTest : public ProjectFileTest {};

// A file can carry any frame rating and service factor. Limits worked out from nonsense would be
// inverted or absurd, and the clamped Motor FLA would later be written to a starter: such
// ratings must fall back to the selected model's own row.
TEST_F(ProjectRatingsTest, NonsenseRatingsInAFileNeverGiveAbsurdMotorFlaLimits) {
    struct Case {
        const char *frameRating;
        const char *serviceFactor;
    } cases[] = {
        {"0", "100"}, {"65535", "100"}, {"150", "-1"}, {"150", "0"}, {"150", "25"}, {"0", "-1"}, {"65535", "25"},
    };
    // Whatever the reader says about the values is answered with its default (OK, skip).
    expectUnscriptedPrompts();
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("FR ") + c.frameRating + ", SF " + c.serviceFactor);
        const QString path = m_env.file(QStringLiteral("ratings.KLN2S"));
        put(path, QByteArray("[STARTER TYPE]\r\nKLN2-150\r\n[FLASH NO.]\r\n401\r\n[PARAMETERS KLN2]\r\n") +
                      "F002=" + c.serviceFactor + ";\r\nF073=" + c.frameRating + ";\r\n");
        (void)load(path);
        const ProgramState &s = programState();
        EXPECT_LE(s.motorFlaMinimum, s.motorFlaMaximum);
        // KLN2-150 at service factor 1.00: 75..150 A.
        EXPECT_EQ(s.motorFlaMinimum, 750000);
        EXPECT_EQ(s.motorFlaMaximum, 1500000);
        const int fla = slotOf(QStringLiteral("F001"));
        EXPECT_GE(columnValue(fla, kTransferColumn, false), 750000);
        EXPECT_LE(columnValue(fla, kTransferColumn, false), 1500000);
        prompts().clear();
    }
}

}  // namespace
