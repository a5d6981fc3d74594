/*
 * Tests the parameter report: which rows each overview mode lists, the texts and HTML marks in the
 * row columns, lookup of a cell by variable name, and the exported PDF, RTF, HTML and XLSX files.
 * By the titles checked in the PDFs, mode 0 is the program settings, 2 the comparison, 5 the
 * modified parameters and 9 the search. SetUp selects firmware 18 and model 4. The tests change
 * values through SetParameterValue or StoreColumnValue, then call Initialize_Print_Overview or
 * BuildParameterReport. These calls fill the shared ParameterReportState rows that the helpers
 * read, so every check has to come after a fresh build.
 */
#include "app/parameterreport.h"
#include "app/parametergridmodel.h"
#include "app/programmodules.h"
#include "drivemodel/drivemodels.h"
#include "drivemodel/driveselection.h"
#include "drivemodel/prmpredicates.h"
#include "drivemodel/prmvalues.h"
#include "drivemodel/programstate.h"
#include "drivemodel/tablebuilder.h"
#include "reporttools.h"
#include "support/testsupport.h"

#include <QFile>
#include <QSet>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace kln2::test {
namespace {

// fx(1, 5000) is the value that the tests expect to print as "1.5 Sec.".
constexpr FixedPoint fx(qint64 whole, qint64 tenThousandths = 0) { return whole * kFixedOne + tenThousandths; }

// Column indexes into a report row. GetValueByVariableName maps them to prm (A, the mark), TITLE
// (B, number and title), Value (C), value2 (D), INFO (E) and info2 (F).
enum Col { A, B, C, D, E, F };

class ParameterReportTest : public IsolatedTest {
protected:
    void SetUp() override {
        InitProgramModules();
        State().ProgramStarted = true;
        EXPECT_TRUE(SelectFirmwareAndModel(18, 4));
    }

    // Slots are searched from 1 to PrmCount, and empty slots are skipped. An unknown id records a
    // failure without stopping the test and yields slot 0.
    static int slotOf(const QString &id) {
        const ProgramState &s = State();
        for (int slot = 1; slot <= s.PrmCount; ++slot)
            if (s.PrmTable[size_t(slot)] && s.PrmTable[size_t(slot)]->PARAMETER_ID == id)
                return slot;
        ADD_FAILURE() << "no parameter " << id.toStdString();
        return 0;
    }
    static void edit(const QString &id, FixedPoint value) {
        SetParameterValue(slotOf(id), State().SelectedControlMode, true, value);
    }

    static TParameterReportSource source(int mode, const QString &search = QString()) {
        TParameterReportSource src;
        src.OverviewMode = mode;
        src.SearchText = search;
        return src;
    }

    // The parameter numbers of the parameter rows, in order.
    static QStringList reportedIds() {
        QStringList ids;
        for (const TReportRow &row : ParameterReportState().ReportRows)
            if (!row[B].isEmpty())
                ids << row[B].section(QLatin1Char(' '), 0, 0);
        return ids;
    }

    // Matching on the number followed by a blank keeps F01 from matching F013. The pointer refers
    // to the shared rows, so after each rebuild it is looked up again, as RowTextsMarksAndHeadings
    // does.
    static const TReportRow *rowOf(const QString &id) {
        for (const TReportRow &row : ParameterReportState().ReportRows)
            if (row[B].startsWith(id + QLatin1Char(' ')))
                return &row;
        return nullptr;
    }

    // What the grid lists, monitor-only parameters left out: built by the grid's own model.
    static QStringList gridIdsWithoutMonitorOnly() {
        // The grid's own model is updated and its monitor-only rows are dropped, so the report is
        // compared with what the grid lists rather than with a list written into the test.
        ParameterGridModel model;
        model.Update(true);
        QStringList ids;
        for (int r = 0; r < model.rowCount(); ++r)
            if (!ParameterRecord(model.slotOfRow(r))->MONITOR_ONLY)
                ids << model.cell(r, ParameterGridModel::ParameterNumber);
        return ids;
    }
};

TEST_F(ParameterReportTest, RowsShownByMode) {
    edit(QStringLiteral("F023"), fx(1, 5000));
    edit(QStringLiteral("F013"), fx(25));
    // F069 is changed straight in column 0. It is asserted to be monitor-only, so its absence
    // below shows that the filter applies even to changed values.
    StoreColumnValue(slotOf(QStringLiteral("F069")), 0, true, fx(9));  // monitor-only, changed
    ASSERT_TRUE(ParameterRecord(slotOf(QStringLiteral("F069")))->MONITOR_ONLY);

    const struct {
        int mode;
        const char *search;
        QStringList shown;
        QStringList notShown;
    } cases[] = {
        {0, "", {QStringLiteral("F001"), QStringLiteral("F013"), QStringLiteral("F023")}, {QStringLiteral("F069")}},
        {2, "", {QStringLiteral("F001"), QStringLiteral("F023")}, {QStringLiteral("F069")}},
        {5, "", {QStringLiteral("F013"), QStringLiteral("F023")}, {QStringLiteral("F001"), QStringLiteral("F069")}},
        {9, "kick", {QStringLiteral("F023")}, {QStringLiteral("F001"), QStringLiteral("F013"), QStringLiteral("F069")}},
        // The search looks at the value texts too: 1.5 Sec. is the program value of F023 only.
        {9, "1.5 SEC", {QStringLiteral("F023")}, {QStringLiteral("F013")}},
        {9, "no such text anywhere", {}, {QStringLiteral("F001"), QStringLiteral("F023")}},
    };
    for (const auto &c : cases) {
        Initialize_Print_Overview(source(c.mode, QString::fromUtf8(c.search)));
        const QStringList ids = reportedIds();
        for (const QString &id : c.shown)
            EXPECT_TRUE(ids.contains(id)) << "mode " << c.mode << " '" << c.search << "' lacks " << id.toStdString();
        for (const QString &id : c.notShown)
            EXPECT_FALSE(ids.contains(id)) << "mode " << c.mode << " '" << c.search << "' shows " << id.toStdString();
        // ReportRowCount must stay equal to the number of rows built.
        EXPECT_EQ(ParameterReportState().ReportRowCount, ParameterReportState().ReportRows.size());
    }

    // Program memory, comparison and an empty search: every listed parameter but the monitor-only ones.
    for (int mode : {0, 2, 9}) {
        Initialize_Print_Overview(source(mode));
        EXPECT_EQ(reportedIds(), gridIdsWithoutMonitorOnly()) << "mode " << mode;
    }
    // Modified: exactly the parameters whose value text differs from the default's.
    Initialize_Print_Overview(source(5));
    EXPECT_EQ(reportedIds(), (QStringList{QStringLiteral("F013"), QStringLiteral("F023")}));
}

TEST_F(ParameterReportTest, RowTextsMarksAndHeadings) {
    edit(QStringLiteral("F023"), fx(1, 5000));
    Initialize_Print_Overview(source(0));
    const TReportRow *kick = rowOf(QStringLiteral("F023"));
    ASSERT_NE(kick, nullptr);
    // In mode 0 a changed row gets a red star in column A, and column B gets "..." followed by a
    // red [M]. Column C holds the edited value and D holds 0.8 Sec.
    EXPECT_EQ((*kick)[A], QStringLiteral("<FONT COLOR=\"#FF0000\"><b>*</b></FONT>"));
    EXPECT_EQ((*kick)[B], QStringLiteral("F023 Kick Time...<FONT COLOR=\"#FF0000\"><b> [M]</b></FONT>"));
    EXPECT_EQ((*kick)[C], QStringLiteral("1.5 Sec."));
    EXPECT_EQ((*kick)[D], QStringLiteral("0.8 Sec."));
    EXPECT_TRUE((*kick)[F].isEmpty());
    const TReportRow *plain = rowOf(QStringLiteral("F001"));
    ASSERT_NE(plain, nullptr);
    // An unchanged row's mark is a single blank, not an empty string.
    EXPECT_EQ((*plain)[A], QStringLiteral(" "));
    EXPECT_FALSE((*plain)[B].contains(QStringLiteral("[M]")));

    // Headings: one before the first parameter of each group, with the leading blank.
    const auto &rows = ParameterReportState().ReportRows;
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_TRUE(rows.first()[B].isEmpty());
    EXPECT_TRUE(rows.first()[A].startsWith(QStringLiteral(" <b><u>")));
    EXPECT_TRUE(rows.first()[A].endsWith(QStringLiteral("</u></b>")));
    QSet<QString> headings;
    int group = -1;
    bool afterHeading = false;
    // Every heading must come right before a parameter whose intTreeMainIndex group differs from
    // the last one, and a group may change only after a heading. group starts at -1, which works
    // because the first row is always a heading.
    for (const TReportRow &row : rows) {
        if (row[B].isEmpty()) {
            headings.insert(row[A]);
            afterHeading = true;
            continue;
        }
        const int g = ParameterRecord(slotOf(row[B].section(QLatin1Char(' '), 0, 0)))->intTreeMainIndex;
        if (afterHeading)
            EXPECT_NE(g, group) << "heading without a new group at " << row[B].toStdString();
        else
            EXPECT_EQ(g, group) << "group changed without a heading at " << row[B].toStdString();
        group = g;
        afterHeading = false;
    }
    EXPECT_GE(headings.size(), 2);

    // The modified report: no mark column, plain titles, headings without the blank.
    Initialize_Print_Overview(source(5));
    ASSERT_GE(ParameterReportState().ReportRows.size(), 2);
    EXPECT_TRUE(ParameterReportState().ReportRows.first()[A].startsWith(QStringLiteral("<b><u>")));
    kick = rowOf(QStringLiteral("F023"));
    ASSERT_NE(kick, nullptr);
    EXPECT_EQ((*kick)[A], QString());
    EXPECT_EQ((*kick)[B], QStringLiteral("F023 Kick Time"));
}

TEST_F(ParameterReportTest, LongModifiedTitlesAreCutAt32) {
    // Every listed parameter whose number and title run past 32 characters.
    Initialize_Print_Overview(source(0));
    QStringList longOnes;
    for (const TReportRow &row : ParameterReportState().ReportRows)
        if (row[B].size() > 32)
            longOnes << row[B];
    ASSERT_FALSE(longOnes.isEmpty()) << "no long title to check";
    const QString full = longOnes.first();
    const QString id = full.section(QLatin1Char(' '), 0, 0);
    const int slot = slotOf(id);
    const PRM_REC &rec = *ParameterRecord(slot);
    // Any other value in range makes it modified.
    const FixedPoint def = rec.Value_Index[kDefaultColumn];
    // The changed value is one step above the default if that is still in range and the step is
    // not zero, otherwise one step below. When a value is at the top of its range, it moves down
    // one step.
    const FixedPoint other = IsValueInRange(slot, 0, def + rec.StepSize) && rec.StepSize != 0 ? def + rec.StepSize
                                                                                              : def - rec.StepSize;
    SetParameterValue(slot, 0, true, other);
    Initialize_Print_Overview(source(0));
    const TReportRow *row = rowOf(id);
    ASSERT_NE(row, nullptr);
    // A mark other than a single blank shows the new value made the parameter count as changed,
    // which the next check needs.
    ASSERT_NE((*row)[A], QStringLiteral(" ")) << "value did not change: " << full.toStdString();
    // Once changed, the same title is cut to its first 32 characters and gets "..." and the red
    // [M].
    EXPECT_EQ((*row)[B], full.left(32) + QStringLiteral("...<FONT COLOR=\"#FF0000\"><b> [M]</b></FONT>"));
}

TEST_F(ParameterReportTest, GetValueByVariableName) {
    edit(QStringLiteral("F023"), fx(1, 5000));
    Initialize_Print_Overview(source(0));
    const auto &rows = ParameterReportState().ReportRows;
    int record = -1;
    // The loop keeps the last row that starts with "F023 ", and that row's index is the record
    // passed to PrmReportGetValue.
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i][B].startsWith(QStringLiteral("F023 ")))
            record = i;
    ASSERT_GE(record, 0);
    const struct {
        const char *name;
        int column;  // -1: nothing
    } cases[] = {{"prm", A},   {"TITLE", B}, {"Value", C}, {"value2", D}, {"INFO", E},
                 {"info2", F}, {"val", -1},  {"", -1},     {"prm ", -1}};
    for (const auto &c : cases)
        EXPECT_EQ(PrmReportGetValue(QString::fromUtf8(c.name), record),
                  c.column < 0 ? QString() : rows[record][size_t(c.column)])
            << c.name;
    // A record index one past the last row, or -1, also gives an empty string.
    EXPECT_EQ(PrmReportGetValue(QStringLiteral("title"), int(rows.size())), QString());
    EXPECT_EQ(PrmReportGetValue(QStringLiteral("title"), -1), QString());
}

TEST_F(ParameterReportTest, PdfOfEachModeShowsItsTitleRowsAndLabels) {
    edit(QStringLiteral("F023"), fx(1, 5000));
    State().CurrentProjectName = QStringLiteral("Pump Station 7");
    State().CurrentUserName = QStringLiteral("R. Tester");
    // The comparison labels appear only in mode 2. The search report (9) has no second value
    // column, so 0.8 Sec. is missing there. The modified report (5) lists only changed parameters
    // without [M], so F001 is missing there.
    const struct {
        int mode;
        const char *title;
        bool compareLabels;
        bool secondValueColumn;
    } cases[] = {
        {0, "Parameter Settings Report (Program)", false, true},
        {2, "Parameters Comparison", true, true},
        {5, "Modified Parameters", false, true},
        {9, "Parameter Settings - Search (Program)", false, false},
    };
    for (const auto &c : cases) {
        TParameterReportSource src = source(c.mode);
        src.InfoLines = {QStringLiteral("Line one of the notes"), QStringLiteral("Line two")};
        const QString path = env.file(QStringLiteral("mode%1.pdf").arg(c.mode));
        const report::ExportResult res = report::exportReport(BuildParameterReport(src), report::ExportFormat::Pdf, path);
        ASSERT_TRUE(res.ok) << res.error.toStdString();
        const QString text = pdfText(path);
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.title))) << c.mode << text.left(600).toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Pump Station 7"))) << c.mode;
        EXPECT_TRUE(text.contains(QStringLiteral("R. Tester"))) << c.mode;
        EXPECT_TRUE(text.contains(QStringLiteral("Line two"))) << c.mode;
        EXPECT_TRUE(text.contains(QStringLiteral("Program (KLN2 Selected / Connected):"))) << c.mode;
        EXPECT_TRUE(text.contains(QStringLiteral("KLN2 Series Dalto Software"))) << c.mode;
        EXPECT_EQ(text.contains(QStringLiteral("Compare to:")), c.compareLabels) << c.mode;
        EXPECT_EQ(text.contains(QStringLiteral("Setting Info")), c.compareLabels) << c.mode;
        EXPECT_EQ(text.contains(QStringLiteral("0.8 Sec.")), c.secondValueColumn) << c.mode;
        // The values as the grid shows them, and the mark of the changed one.
        EXPECT_TRUE(text.contains(QStringLiteral("1.5 Sec."))) << c.mode;
        EXPECT_TRUE(text.contains(QStringLiteral("F023 Kick Time"))) << c.mode;
        EXPECT_EQ(text.contains(QStringLiteral("[M]")), c.mode != 5) << c.mode;
        EXPECT_EQ(text.contains(QStringLiteral("F001")), c.mode != 5) << c.mode;
    }
}

TEST_F(ParameterReportTest, ComparisonShowsTheStartersValuesModelAndFirmware) {
    const int kick = slotOf(QStringLiteral("F023"));
    // 2.5 Sec. is written only to the transfer column, so column D of the comparison shows that
    // column and not the program value.
    StoreColumnValue(kick, kTransferColumn, false, fx(2, 5000));
    TParameterReportSource src = source(2);
    src.CompareModel = QStringLiteral("KLN2-TEST-MODEL");
    src.CompareFirmware = QStringLiteral("9.87");
    const report::Report r = BuildParameterReport(src);
    const TReportRow *row = rowOf(QStringLiteral("F023"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ((*row)[D], QStringLiteral("2.5 Sec."));
    const QString path = env.file(QStringLiteral("compare.pdf"));
    ASSERT_TRUE(report::exportReport(r, report::ExportFormat::Pdf, path).ok);
    const QString text = pdfText(path);
    EXPECT_TRUE(text.contains(QStringLiteral("2.5 Sec.")));
    EXPECT_TRUE(text.contains(QStringLiteral("KLN2-TEST-MODEL")));
    EXPECT_TRUE(text.contains(QStringLiteral("9.87")));
    // The selection is printed beside it.
    const ProgramState &s = State();
    // Index 4 and index 18 are the model and firmware picked in SetUp, which are printed next to
    // the compared ones.
    EXPECT_TRUE(text.contains(s.InverterTable[4].InvStr)) << s.InverterTable[4].InvStr.toStdString();
    EXPECT_TRUE(text.contains(s.FlashTable[18].FlashVersionDisplay));
}

// The project information, the project and the user name are what the user typed: they print as
// they stand in every format, while the report's own marks and headings keep their formatting.
TEST_F(ParameterReportTest, TypedProjectTextsPrintAsTheyStand) {
    edit(QStringLiteral("F023"), fx(1, 5000));
    const QStringList typed = {QStringLiteral("<b>x</b>"), QStringLiteral("&amp;"), QStringLiteral("<br>"),
                               QStringLiteral("<font color=red>"), QStringLiteral("a < b > c")};
    State().CurrentProjectName = QStringLiteral("Second line <b>x</b> & 100%");
    State().CurrentUserName = QStringLiteral("J <b>Doe</b>");
    TParameterReportSource src = source(0);
    src.InfoLines = typed;
    // One prepared report feeds every format, so a difference between formats comes from the
    // export and not from a second build.
    const report::PreparedReport prepared(BuildParameterReport(src));
    QStringList expected = typed;
    expected << State().CurrentProjectName << State().CurrentUserName;

    const auto withoutBlanks = [](QString text) { return text.remove(QLatin1Char(' ')); };
    const QString preview = prepared.toPlainText();
    const QString pdf = env.file(QStringLiteral("typed.pdf"));
    ASSERT_TRUE(report::exportReport(prepared, report::ExportFormat::Pdf, pdf).ok);
    const QString pdfWords = pdfText(pdf);
    const QString rtf = env.file(QStringLiteral("typed.rtf"));
    ASSERT_TRUE(report::exportReport(prepared, report::ExportFormat::Rtf, rtf).ok);
    QFile rtfFile(rtf);
    ASSERT_TRUE(rtfFile.open(QIODevice::ReadOnly));
    const QByteArray rtfBytes = rtfFile.readAll();
    // Reading the HTML back through QTextDocument shows typed markup as literal text only if it
    // was escaped. Unescaped, "<b>x</b>" would read as just "x".
    QTextDocument html;
    html.setHtml(prepared.toHtml());
    for (const QString &t : expected) {
        EXPECT_TRUE(preview.contains(t)) << "preview: " << t.toStdString();
        // pdftotext's layout may close up a lone short line's blanks ("a<b>c"): those are compared
        // without blanks.
        EXPECT_TRUE(withoutBlanks(pdfWords).contains(withoutBlanks(t))) << "PDF: " << t.toStdString();
        EXPECT_TRUE(html.toPlainText().contains(t)) << "HTML: " << t.toStdString();
        // The RTF is searched as raw bytes in Latin-1, so each typed text must appear there
        // character for character.
        EXPECT_TRUE(rtfBytes.contains(t.toLatin1())) << "RTF: " << t.toStdString();
    }
    const QString xlsx = env.file(QStringLiteral("typed.xlsx"));
    ASSERT_TRUE(report::exportReport(prepared, report::ExportFormat::Xlsx, xlsx).ok);
    // Row 3: "Project:", the name, "User:", the user; row 7 (the comparison's line is hidden): the
    // information lines.
    EXPECT_EQ(xlsxCell(xlsx, QStringLiteral("B3")), State().CurrentProjectName);
    EXPECT_EQ(xlsxCell(xlsx, QStringLiteral("D3")), State().CurrentUserName);
    EXPECT_EQ(xlsxCell(xlsx, QStringLiteral("A7")), typed.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    // The report's own marking still marks: the red " [M]" of the changed parameter, the headings.
    EXPECT_TRUE(prepared.toHtml().contains(QStringLiteral("<span style=\"color:#ff0000\"><b> [M]</b></span>")));
    EXPECT_TRUE(prepared.toHtml().contains(QStringLiteral("<b><u>")));
    // Words with "ff" read as their letters: "Off" is found as typed.
    EXPECT_TRUE(pdfWords.contains(QStringLiteral("Off"))) << pdfWords.toStdString();
}

}  // namespace
}  // namespace kln2::test
