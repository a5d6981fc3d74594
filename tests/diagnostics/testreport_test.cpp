// The test report: the text of every field, the proposed file name, the saved PDF as a reader
// sees it, the printer check and the gate of the report links.

#include "../report/reporttools.h"

#include "diagnostics/testreport.h"
#include "diagnostics/testtoolwindow.h"
#include "platform/filedialogservice.h"
#include "support/testprogram.h"
#include "support/testsupport.h"

#include <QFile>
#include <QLCDNumber>
#include <QLineEdit>
#include <QPrinterInfo>

#include <cmath>
#include <limits>

using namespace kln2;
using namespace kln2::test;

namespace {

TestReportData sampleData() {
    TestReportData d;
    d.model = QStringLiteral("KLN2-1250");
    d.serial = QStringLiteral("A1/2");
    d.tech = QStringLiteral("J. Doe");
    d.ctRatio = QStringLiteral("50");
    d.controlVoltage = QStringLiteral("120");
    d.rampTime = QStringLiteral("8");
    d.fans = true;
    d.settings = {"1250 A.", "1 Sec.", "2 Sec.", "1250", "1200", "2026", "12", "12", "4.01", "1", "3 Sec.",
                  "4 Sec.", "5"};
    d.values = {{"IA", 1249.6},   {"IB", 1252},       {"IC", 1250},       {"IA_UNIT", 1248},   {"IB_UNIT", 1251},
                {"IC_UNIT", 1253}, {"PF_CURR", 0.876}, {"GF_CURR", 4},     {"IAL", 1100},       {"IBL", 1101},
                {"ICL", 1102},     {"IAL_UNIT", 1099}, {"IBL_UNIT", 1098}, {"ICL_UNIT", 1097},  {"PFL_CURR", 0.85},
                {"GFL_CURR", 3},   {"VAB", 480.4},     {"VBC", 481.5},     {"VAC", 482},        {"VAB_UNIT", 479},
                {"VBC_UNIT", 481}, {"VAC_UNIT", 480},  {"V1DROP", 1.26},   {"V2DROP", 0.794},   {"V3DROP", 0.812},
                {"CLTest", 2875}};
    return d;
}

TEST(TestReportFields, EveryFieldAsPrinted) {
    const QMap<QString, QString> f = testReportFields(sampleData());
    const struct {
        const char *memo;
        const char *text;
    } rows[] = {
        {"MODEL_FIELD", "KLN2-1250"},   {"SERIAL_FIELD", "A1/2"},        {"TECH_FIELD", "J. Doe"},
        {"CT_FIELD", "50:1"},           {"CONTROLVOLTAGE_FIELD", "120 V."}, {"F001", "1250 A."},
        {"F081", "4.01"},               {"F112", "5"},                   {"CM1_AMPS_FIELD", "1250 A."},
        {"UD3_AMPS_FIELD", "1253 A."},  {"PF_AMP_FIELD", "0.88"},        {"GF_AMPS_FIELD", "4"},
        {"CM2L_AMPS_FIELD", "1101 A."}, {"UD1L_AMPS_FIELD", "1099 A."},  {"PFL_AMP_FIELD", "0.85"},
        {"GFL_AMPS_FIELD", "3"},        {"CM1_VOLT_FIELD", "480 V."},    {"CM2_VOLT_FIELD", "482 V."},
        {"UD3_VOLT_FIELD", "480 V."},   {"L1T1_FIELD", "1.3 V."},        {"L2T2_FIELD", "0.8 V."},
        {"L3T3_FIELD", "0.8 V."},       {"RTBC_FIELD", "8 sec."},        {"CL_FIELD", "2875 A."},
        {"FO_FIELD", "X"},              {"EB_FIELD", ""},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.memo);
        ASSERT_TRUE(f.contains(QString::fromLatin1(row.memo)));
        EXPECT_EQ(f[QString::fromLatin1(row.memo)], QString::fromLatin1(row.text));
    }
    // Every field the report names is filled.
    const report::Report r = buildTestReport(sampleData());
    for (auto it = f.cbegin(); it != f.cend(); ++it)
        EXPECT_NE(r.item(it.key()), nullptr) << it.key().toStdString();
}

TEST(TestReportFields, NumbersUseAPointUnderEveryLocale) {
    const QLocale saved;
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    TestReportData d = sampleData();
    d.values["IA"] = 12345.4;
    const QMap<QString, QString> f = testReportFields(d);
    EXPECT_EQ(f[QStringLiteral("CM1_AMPS_FIELD")], QStringLiteral("12345 A."));
    EXPECT_EQ(f[QStringLiteral("PF_AMP_FIELD")], QStringLiteral("0.88"));
    QLocale::setDefault(saved);
}

// Readings across the display's ranges: as long as the display shows the number in its eight
// places the report writes it with its own decimals; once the display needs an exponent (from
// 1e8 on, from -1e7 on for a negative reading, an overload reading) or shows no number at all,
// the report prints what the display shows, never a long row of digits.
TEST(TestReportFields, ReadingsPrintAsTheDisplayShowsThemOnceItNeedsAnExponent) {
    const struct {
        const char *reading;
        double value;
        const char *memo;
        const char *text;
    } rows[] = {
        // The display shows the digits: the report's decimals.
        {"IA", 12345678, "CM1_AMPS_FIELD", "12345678 A."},
        {"IA", 99999999, "CM1_AMPS_FIELD", "99999999 A."},
        {"VAB", -9999999, "CM1_VOLT_FIELD", "-9999999 V."},
        {"V1DROP", 1234567.89, "L1T1_FIELD", "1234567.9 V."},
        {"PF_CURR", 1e-5, "PF_AMP_FIELD", "0.00"},
        // The display needs an exponent.
        {"IA", 99999999.6, "CM1_AMPS_FIELD", "1 E08 A."},
        {"IA", 1e8, "CM1_AMPS_FIELD", "1 E08 A."},
        {"IB", 123456789, "CM2_AMPS_FIELD", "1.23 E08 A."},
        {"IAL_UNIT", 2.5e9, "UD1L_AMPS_FIELD", "2.5 E09 A."},
        {"V3DROP", 123456789012.34, "L3T3_FIELD", "1.23 E11 V."},
        {"IB", 9.1e14, "CM2_AMPS_FIELD", "9.1 E14 A."},
        {"CLTest", 9.2e14, "CL_FIELD", "9.2 E14 A."},
        {"VBC", -5e14, "CM2_VOLT_FIELD", "-5 E14 V."},
        {"VAC", -12345678, "CM3_VOLT_FIELD", "-1.2 E07 V."},
        {"IA", 1e15, "CM1_AMPS_FIELD", "1 E15 A."},
        {"V2DROP", 1.23456789e20, "L2T2_FIELD", "1.23 E20 V."},
        {"V1DROP", 9.9e37, "L1T1_FIELD", "9.9 E37 V."},
        {"VAB", -1e300, "CM1_VOLT_FIELD", "-1 E300 V."},
        // No number at all.
        {"PF_CURR", std::nan(""), "PF_AMP_FIELD", "NAN"},
        {"CLTest", std::numeric_limits<double>::infinity(), "CL_FIELD", "INF A."},
        {"GF_CURR", -std::numeric_limits<double>::infinity(), "GF_AMPS_FIELD", "-INF"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(testing::Message() << row.reading << " " << row.value);
        TestReportData d = sampleData();
        d.values[QString::fromLatin1(row.reading)] = row.value;
        EXPECT_EQ(testReportFields(d)[QString::fromLatin1(row.memo)].toStdString(), row.text);
    }
}

// The text the report prints for a large reading is the text of the window's display: the
// display drawn with the reading and drawn with the report's text look the same.
TEST(TestReportFields, TheReportPrintsTheDisplaysText) {
    TestProgram program;
    TestToolWindow w(program);
    QLCDNumber *display = w.display(QStringLiteral("V1DROP"));
    ASSERT_NE(display, nullptr);
    display->resize(200, 50);
    for (const double value : {99999999.6, 123456789.0, 9.1e8, 1.2345e12, 9.1e14, -5e14, -12345678.0, 1e15,
                               9.9e37, -1e300, 1.23456789e20, -2.5e-30 * 1e50}) {
        SCOPED_TRACE(value);
        TestReportData d = sampleData();
        d.values[QStringLiteral("V1DROP")] = value;
        QString printed = testReportFields(d)[QStringLiteral("L1T1_FIELD")];
        ASSERT_TRUE(printed.endsWith(QStringLiteral(" V.")));
        printed.chop(3);
        display->display(value);
        const QImage shown = display->grab().toImage();
        display->display(printed);
        EXPECT_EQ(display->grab().toImage(), shown) << printed.toStdString();
        // The picture tells texts apart: one digit more is another picture.
        display->display(printed + QLatin1Char('1'));
        EXPECT_NE(display->grab().toImage(), shown) << printed.toStdString();
    }
}

TEST(TestReportName, UnsafeCharactersBecomeUnderscores) {
    const struct {
        const char *serial;
        const char *name;
    } rows[] = {
        {"A1234", "KLN2_TEST_REPORT_A1234.pdf"},
        {"A1/2", "KLN2_TEST_REPORT_A1_2.pdf"},
        {"x\\y:z*?", "KLN2_TEST_REPORT_x_y_z__.pdf"},
        {"", "KLN2_TEST_REPORT_.pdf"},
    };
    for (const auto &row : rows)
        EXPECT_EQ(proposedTestReportName(QString::fromLatin1(row.serial)), QString::fromLatin1(row.name));
}

class TestReportTest : public IsolatedTest {
protected:
    ScriptedFileDialogService m_files;
    FileDialogServiceGuard m_filesGuard{&m_files};
};

// The saved PDF shows the identity, the thirteen settings and the readings with their units.
TEST_F(TestReportTest, TheSavedReportReadsBack) {
    const QString path = m_env.file(QStringLiteral("report.pdf"));
    m_files.then(path);
    ASSERT_TRUE(saveTestReport(sampleData()));
    ASSERT_EQ(m_files.requests().size(), 1);
    EXPECT_EQ(m_files.requests().first().fileName, QStringLiteral("KLN2_TEST_REPORT_A1_2.pdf"));
    EXPECT_EQ(m_files.requests().first().filters, QStringList{QStringLiteral("PDF File (*.pdf)")});
    const QString text = pdfText(path);
    for (const char *shown : {"KLN2-1250", "A1/2", "J. Doe", "50:1", "120 V.", "FN:001", "Motor FLA", "1250 A.",
                              "FN:112", "Factory Setting (Unit Size)", "4.01", "1253 A.", "0.88", "482 V.", "1.3 V.",
                              "8 sec.", "2875 A.", "Phase Rotation Detection", "Current Based Phase Loss"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(shown))) << shown << "\n" << text.toStdString();
    EXPECT_EQ(pdfInfo(path, QStringLiteral("Encrypted")).left(2), QStringLiteral("no"));
}

// The technician and the serial are what the operator typed: printed as they stand, in the PDF
// and in the preview.
TEST_F(TestReportTest, TypedTechnicianAndSerialPrintAsTheyStand) {
    TestReportData d = sampleData();
    d.tech = QStringLiteral("J <b>Doe</b> &amp; <br>");
    d.serial = QStringLiteral("a < b > c <font color=red>");
    const QString path = m_env.file(QStringLiteral("typed"));
    m_files.then(path);
    ASSERT_TRUE(saveTestReport(d));
    // A name typed without an extension gets ".pdf".
    const QString text = pdfText(path + QStringLiteral(".pdf"));
    const QString preview = report::PreparedReport(buildTestReport(d)).toPlainText();
    for (const QString &typed : {d.tech, d.serial}) {
        EXPECT_TRUE(text.contains(typed)) << typed.toStdString() << "\n" << text.toStdString();
        EXPECT_TRUE(preview.contains(typed)) << typed.toStdString();
    }
    EXPECT_FALSE(QFile::exists(path));
}

// An existing file is replaced only after Yes; a cancelled dialog makes nothing.
TEST_F(TestReportTest, SavingAsksBeforeReplacing) {
    const QString path = m_env.file(QStringLiteral("old.pdf"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    m_files.then(path);
    prompts().then(pbNo, QStringLiteral("File Already Exists!, Overwrite"));
    EXPECT_FALSE(saveTestReport(sampleData()));
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("old"));
    m_files.thenCancel();
    EXPECT_FALSE(saveTestReport(sampleData()));
}

TEST_F(TestReportTest, NoPrinterIsSaid) {
    if (!QPrinterInfo::defaultPrinter().isNull())
        GTEST_SKIP() << "this machine has a default printer";
    prompts().then(pbOk, QStringLiteral("The selected printer is currently unavailable."));
    EXPECT_FALSE(printTestReport(sampleData()));
    EXPECT_EQ(prompts().shown().size(), 1);
}

// Once every mark is OK the save link proposes the serial's name and writes the window's values.
TEST_F(TestReportTest, TheWindowsSaveLinkWritesItsValues) {
    TestProgram program;
    TestToolWindow w(program);
    w.prepareToShow();
    w.serialField->setText(QStringLiteral("A1/2"));
    w.onSerialNumberEdited();
    w.techField->setText(QStringLiteral("J. Doe"));
    w.onTechnicianEdited();
    for (const TestStep step : {tsCurrent, tsLoad, tsVoltage, tsVoltageDrop, tsSettings})
        w.sequence.marks[size_t(step)] = true;
    w.sequence.values[QStringLiteral("V1DROP")] = 1.26;
    w.sequence.currentLimitMeasured = true;
    w.sequence.onChanged();
    prompts().then(pbOk, QStringLiteral("Please perform all tests before generating test report."));
    w.requestReportSave();
    EXPECT_TRUE(m_files.requests().isEmpty());
    w.rampTimeEdit->setText(QStringLiteral("8"));
    w.normalizeRampTime();
    const QString path = m_env.file(QStringLiteral("window.pdf"));
    m_files.then(path);
    w.requestReportSave();
    ASSERT_EQ(m_files.requests().size(), 1);
    EXPECT_EQ(m_files.requests().first().fileName, QStringLiteral("KLN2_TEST_REPORT_A1_2.pdf"));
    const QString text = pdfText(path);
    EXPECT_TRUE(text.contains(QStringLiteral("1.3 V."))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("8 sec."))) << text.toStdString();
    EXPECT_EQ(prompts().shown().size(), 1);
}

}  // namespace
