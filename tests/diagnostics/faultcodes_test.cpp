/*
 * Checks the starter fault code lookups. faultShortCode and faultText each fill an output string
 * for a 16-bit code. The tests pin three things: the codes that break the table's kind/phase
 * pattern, every code past kLastFaultCode, and the whole table as printed by the kln2-modeldump
 * "faults" command, compared against a hand-copied golden file. The last test pins how that
 * command rejects an extra argument.
 */
#include "diagnostics/faultcodes.h"

#include "../drivemodel/modeldumprun.h"
#include "support/testsupport.h"

#include <QFile>

using namespace kln2;

namespace {

// Starts from "stale" so that a lookup which leaves its output untouched shows up as a wrong text,
// instead of passing on an empty default.
QString shortCodeOf(quint16 code) {
    QString text = QStringLiteral("stale");
    faultShortCode(code, text);
    return text;
}

// The same "stale" guard as shortCodeOf, for the long text.
QString textOf(quint16 code) {
    QString text = QStringLiteral("stale");
    faultText(code, text);
    return text;
}

// The codes where the starter's tables leave the kind/phase pattern, and the codes that name
// no fault at all.
TEST(FaultCodes, CodesOutsideThePatternGiveTheirOwnTexts) {
    // Each row pairs one code with both expected strings, so one loop checks the two lookups
    // together and in step.
    const struct {
        quint16 code;
        const char *shortCode;
        const char *text;
    } cases[] = {
        {0, "---", "<none>"},
        {16, "ST", "Shunt Trip During Accel"},
        {17, "ST", "Shunt Trip During Constant Speed"},
        {18, "ST", "Shunt Trip During Decel (or Stop)"},
        {34, "LCA", "Reserved"},
        {35, "LCB", "Reserved"},
        {36, "LCC", "Reserved"},
        {37, "RTDA", "RTD Fault During Accel and while PTC/RTD Trip is set to RTD"},
        {38, "RTDC", "RTD Fault During Constant Speed and while PTC/RTD Trip is set to RTD"},
        {39, "RTDD", "RTD Fault During Decel (or Stop) and while PTC/RTD Trip is set to RTD"},
        {55, "PRA", "PoweR (kW) Trip During Accel"},
        {56, "PRC", "PoweR (kW) Trip During Constant Speed"},
        {57, "PRD", "PoweR (kW) Trip During Decel (or Stop)"},
        {58, "nCPA", "Power Loss Fault During Accel"},
        {59, "nCPC", "Power Loss Fault During Constant Speed"},
        {60, "nCPD", "Power Loss Fault During Decel"},
        {61, "---", "<none>"},
        {255, "---", "<none>"},
        // Never taken modulo anything: 61 + 255 and 65535 are no faults either.
        {316, "---", "<none>"},
        {65535, "---", "<none>"},
    };
    // SCOPED_TRACE tags each failure with its code, since every row goes through the same two
    // assertions.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(shortCodeOf(c.code).toStdString(), c.shortCode);
        EXPECT_EQ(textOf(c.code).toStdString(), c.text);
    }
}

TEST(FaultCodes, EveryCodeAboveTheTableNamesNoFault) {
    // Uses an int counter because a quint16 could never exceed 65535 and the loop would never end.
    // ASSERT stops at the first miss, so one gap does not print tens of thousands of failures.
    for (int code = kLastFaultCode + 1; code <= 65535; ++code) {
        ASSERT_EQ(shortCodeOf(quint16(code)), QStringLiteral("---")) << code;
        ASSERT_EQ(textOf(quint16(code)), QStringLiteral("<none>")) << code;
    }
}

// The golden file was copied by hand from the starter's fault list, not written by the program.
TEST(FaultCodes, ModelDumpPrintsTheWholeTableThroughTheProgramsLookups) {
    // The output must match the golden file byte for byte, so any change in the table's order,
    // spacing or texts fails here.
    const test::ModelDumpOutput r = test::runModelDump({QStringLiteral("faults")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // sourceDir() points into the source tree, where the golden file lives, not the build tree.
    QFile golden(test::sourceDir() + QStringLiteral("/tests/diagnostics/data/faults.txt"));
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    EXPECT_EQ(r.out.toStdString(), golden.readAll().toStdString());
}

TEST(FaultCodes, ModelDumpFaultsTakesNoArguments) {
    // One extra argument must give exit code 2, nothing on stdout, and a usage line naming the
    // command on stderr.
    const test::ModelDumpOutput r = test::runModelDump({QStringLiteral("faults"), QStringLiteral("1")});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_TRUE(r.err.contains("kln2-modeldump faults"));
}

}  // namespace
