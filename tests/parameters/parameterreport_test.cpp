/*
 * Checks that parameterReportRows picks the rows of each overview mode and search text, with the
 * right marks, titles and group headings, and that buildParameterReport exported through
 * report::exportReport prints its titles, labels and values. It also checks that text the user
 * typed prints as it stands in every format. The fixture starts the program modules and selects
 * one firmware and model, so every test works on the same parameter table. Helpers turn parameter
 * numbers into slots and read rows back from m_report. Each test first changes values with edit or
 * storeColumnValue, then collects or exports a report, then checks it.
 */
#include "parameters/parametergridmodel.h"
#include "parameters/parameterreport.h"
#include "comm/programmodules.h"
#include "drivemodel/drivemodels.h"
#include "drivemodel/driveselection.h"
#include "drivemodel/parameterpredicates.h"
#include "drivemodel/parametervalues.h"
#include "drivemodel/programstate.h"
#include "drivemodel/tablebuilder.h"
#include "foundation/fixedpoint.h"
#include "reporttools.h"
#include "support/testsupport.h"

#include <QFile>
#include <QSet>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace kln2::test {
namespace {

// Builds a FixedPoint from a whole part plus ten-thousandths, so fx(1, 5000) is 1 * kFixedOne +
// 5000, which the report shows as "1.5 Sec.".
constexpr FixedPoint fx(qint64 whole, qint64 tenThousandths = 0) { return whole * kFixedOne + tenThousandths; }

// Indexes a ReportRow as reportCellText names its cells: A "prm" (mark or heading), B "title", C
// "value", D "value2", E "info", F "info2".
enum Col { A, B, C, D, E, F };

class ParameterReportTest : public IsolatedTest {
protected:
    // Every test relies on this one selection; the EXPECT makes a failed selection show up instead
    // of leaving an empty parameter table.
    void SetUp() override {
        initProgramModules();
        programState().programStarted = true;
        EXPECT_TRUE(selectFirmwareAndModel(18, 4));
    }

    // Scans slots 1 to prmCount, skipping empty entries, for the record with this parameter
    // number. An unknown number records a test failure and gives slot 0.
    static int slotOf(const QString &id) {
        const ProgramState &s = programState();
        for (int slot = 1; slot <= s.prmCount; ++slot)
            if (s.prmTable[size_t(slot)] && s.prmTable[size_t(slot)]->parameterId == id)
                return slot;
        ADD_FAILURE() << "no parameter " << id.toStdString();
        return 0;
    }
    // Writes the value in the currently selected control mode, as a user's edit in the grid would.
    static void edit(const QString &id, FixedPoint value) {
        setParameterValue(slotOf(id), programState().selectedControlMode, true, value);
    }

    // Overwritten by each collection, so a pointer from rowOf is only good until the next
    // assignment.
    ParameterReportRows m_report;  // the rows of the last report collected

    // Only the mode and search text are set; the other fields of ParameterReportSource keep their
    // defaults unless a test sets them.
    static ParameterReportSource source(int mode, const QString &search = QString()) {
        ParameterReportSource src;
        src.overviewMode = mode;
        src.searchText = search;
        return src;
    }

    // The parameter numbers of the parameter rows, in order.
    QStringList reportedIds() const {
        // Heading rows have an empty B cell and are skipped. The number is the text before the
        // first blank, e.g. "F023 Kick Time..." gives "F023".
        QStringList ids;
        for (const ReportRow &row : m_report.reportRows)
            if (!row[B].isEmpty())
                ids << row[B].section(QLatin1Char(' '), 0, 0);
        return ids;
    }

    // Matching on the number plus a blank keeps, for instance, "F02" from matching the row of
    // "F023".
    const ReportRow *rowOf(const QString &id) const {
        for (const ReportRow &row : m_report.reportRows)
            if (row[B].startsWith(id + QLatin1Char(' ')))
                return &row;
        return nullptr;
    }

    // What the grid lists, monitor-only parameters left out: built by the grid's own model.
    static QStringList gridIdsWithoutMonitorOnly() {
        // update(true) fills the model as the grid would be filled, so the report is checked
        // against the grid's own row order.
        ParameterGridModel model(programState());
        model.update(true);
        QStringList ids;
        for (int r = 0; r < model.rowCount(); ++r)
            if (!parameterRecord(model.slotOfRow(r))->monitorOnly)
                ids << model.cell(r, ParameterGridModel::ParameterNumber);
        return ids;
    }
};

// Modes 0, 2, 5 and 9 are program memory, comparison, modified and search. F069 is monitor-only
// and changed, so it tests that monitor-only rows stay out even of the modified report.
TEST_F(ParameterReportTest, RowsShownByMode) {
    edit(QStringLiteral("F023"), fx(1, 5000));
    edit(QStringLiteral("F013"), fx(25));
    // Column 0 is written directly, so F069's value differs from its default without going through
    // edit.
    storeColumnValue(slotOf(QStringLiteral("F069")), 0, true, fx(9));  // monitor-only, changed
    // Without this, the F069 cases would pass even if F069 were not monitor-only.
    ASSERT_TRUE(parameterRecord(slotOf(QStringLiteral("F069")))->monitorOnly);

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
        // Each case collects a fresh report into m_report, so the checks below only see this mode
        // and search.
        m_report = parameterReportRows(programState(), source(c.mode, QString::fromUtf8(c.search)));
        const QStringList ids = reportedIds();
        for (const QString &id : c.shown)
            EXPECT_TRUE(ids.contains(id)) << "mode " << c.mode << " '" << c.search << "' lacks " << id.toStdString();
        for (const QString &id : c.notShown)
            EXPECT_FALSE(ids.contains(id)) << "mode " << c.mode << " '" << c.search << "' shows " << id.toStdString();
        // The stored row count must match the rows in every mode and search, including a search
        // that finds nothing.
        EXPECT_EQ(m_report.reportRowCount, m_report.reportRows.size());
    }

    // Program memory, comparison and an empty search: every listed parameter but the monitor-only ones.
    for (int mode : {0, 2, 9}) {
        m_report = parameterReportRows(programState(), source(mode));
        // The whole list, order included, must equal the grid's, not just contain the edited
        // parameters.
        EXPECT_EQ(reportedIds(), gridIdsWithoutMonitorOnly()) << "mode " << mode;
    }
    // Modified: exactly the parameters whose value text differs from the default's.
    m_report = parameterReportRows(programState(), source(5));
    // F069 also differs from its default but is left out, so only the two parameters changed with
    // edit remain.
    EXPECT_EQ(reportedIds(), (QStringList{QStringLiteral("F013"), QStringLiteral("F023")}));
}

TEST_F(ParameterReportTest, RowTextsMarksAndHeadings) {
    edit(QStringLiteral("F023"), fx(1, 5000));
    m_report = parameterReportRows(programState(), source(0));
    const ReportRow *kick = rowOf(QStringLiteral("F023"));
    ASSERT_NE(kick, nullptr);
    // A changed row gets a red bold star in A, and its title ends in "..." followed by a red bold
    // " [M]".
    EXPECT_EQ((*kick)[A], QStringLiteral("<FONT COLOR=\"#FF0000\"><b>*</b></FONT>"));
    EXPECT_EQ((*kick)[B], QStringLiteral("F023 Kick Time...<FONT COLOR=\"#FF0000\"><b> [M]</b></FONT>"));
    EXPECT_EQ((*kick)[C], QStringLiteral("1.5 Sec."));
    // D holds the second value column, here "0.8 Sec.", while C holds the edited 1.5.
    EXPECT_EQ((*kick)[D], QStringLiteral("0.8 Sec."));
    EXPECT_TRUE((*kick)[F].isEmpty());
    const ReportRow *plain = rowOf(QStringLiteral("F001"));
    ASSERT_NE(plain, nullptr);
    // An unchanged row has a single blank in A and no " [M]" in B.
    EXPECT_EQ((*plain)[A], QStringLiteral(" "));
    EXPECT_FALSE((*plain)[B].contains(QStringLiteral("[M]")));

    // Headings: one before the first parameter of each group, with the leading blank.
    const auto &rows = m_report.reportRows;
    ASSERT_FALSE(rows.isEmpty());
    // The first row is a heading: empty B, and A holds a leading blank then bold underlined text.
    EXPECT_TRUE(rows.first()[B].isEmpty());
    EXPECT_TRUE(rows.first()[A].startsWith(QStringLiteral(" <b><u>")));
    EXPECT_TRUE(rows.first()[A].endsWith(QStringLiteral("</u></b>")));
    // The walk checks both directions: a heading must come before a new group (intTreeMainIndex),
    // and the group may change only right after a heading.
    QSet<QString> headings;
    int group = -1;
    bool afterHeading = false;
    for (const ReportRow &row : rows) {
        if (row[B].isEmpty()) {
            headings.insert(row[A]);
            afterHeading = true;
            continue;
        }
        const int g = parameterRecord(slotOf(row[B].section(QLatin1Char(' '), 0, 0)))->intTreeMainIndex;
        if (afterHeading)
            EXPECT_NE(g, group) << "heading without a new group at " << row[B].toStdString();
        else
            EXPECT_EQ(g, group) << "group changed without a heading at " << row[B].toStdString();
        group = g;
        afterHeading = false;
    }
    // At least two headings make sure the walk above has seen a change of group.
    EXPECT_GE(headings.size(), 2);

    // The modified report: no mark column, plain titles, headings without the blank.
    m_report = parameterReportRows(programState(), source(5));
    ASSERT_GE(m_report.reportRows.size(), 2);
    // Here the heading has no leading blank, unlike the program memory report above.
    EXPECT_TRUE(m_report.reportRows.first()[A].startsWith(QStringLiteral("<b><u>")));
    kick = rowOf(QStringLiteral("F023"));
    ASSERT_NE(kick, nullptr);
    EXPECT_EQ((*kick)[A], QString());
    EXPECT_EQ((*kick)[B], QStringLiteral("F023 Kick Time"));
}

TEST_F(ParameterReportTest, LongModifiedTitlesAreCutAt32) {
    // Every listed parameter whose number and title run past 32 characters.
    m_report = parameterReportRows(programState(), source(0));
    // Unchanged rows carry no mark, so B is just the number and title; any B longer than 32
    // characters is a title that will be cut.
    QStringList longOnes;
    for (const ReportRow &row : m_report.reportRows)
        if (row[B].size() > 32)
            longOnes << row[B];
    ASSERT_FALSE(longOnes.isEmpty()) << "no long title to check";
    const QString full = longOnes.first();
    const QString id = full.section(QLatin1Char(' '), 0, 0);
    const int slot = slotOf(id);
    const ParameterRecord &rec = *parameterRecord(slot);
    // Any other value in range makes it modified.
    const FixedPoint def = rec.valueIndex[kDefaultColumn];
    // One step up if that is in range and the step is not zero, otherwise one step down; e.g.
    // default 10, step 1, range up to 10 gives 9.
    const FixedPoint other = isValueInRange(slot, 0, def + rec.stepSize) && rec.stepSize != 0 ? def + rec.stepSize
                                                                                              : def - rec.stepSize;
    setParameterValue(slot, 0, true, other);
    m_report = parameterReportRows(programState(), source(0));
    const ReportRow *row = rowOf(id);
    ASSERT_NE(row, nullptr);
    // A mark other than a blank shows the report counts the row as modified; otherwise the cut is
    // not checked.
    ASSERT_NE((*row)[A], QStringLiteral(" ")) << "value did not change: " << full.toStdString();
    // Only the first 32 characters of the plain number and title are kept, then "..." and the red
    // " [M]".
    EXPECT_EQ((*row)[B], full.left(32) + QStringLiteral("...<FONT COLOR=\"#FF0000\"><b> [M]</b></FONT>"));
}

TEST_F(ParameterReportTest, GetValueByVariableName) {
    edit(QStringLiteral("F023"), fx(1, 5000));
    m_report = parameterReportRows(programState(), source(0));
    const auto &rows = m_report.reportRows;
    // Keeps the last row starting with "F023 ", the row index reportCellText is asked for.
    int record = -1;
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i][B].startsWith(QStringLiteral("F023 ")))
            record = i;
    ASSERT_GE(record, 0);
    const struct {
        const char *name;
        int column;  // -1: nothing
    } cases[] = {{"prm", A},   {"TITLE", B}, {"Value", C}, {"value2", D}, {"INFO", E},
                 {"info2", F}, {"val", -1},  {"", -1},     {"prm ", -1}};
    // Names match their column regardless of case; a name with a trailing blank, an empty name or
    // an unknown one like "val" gives an empty string.
    for (const auto &c : cases)
        EXPECT_EQ(reportCellText(m_report, QString::fromUtf8(c.name), record),
                  c.column < 0 ? QString() : rows[record][size_t(c.column)])
            << c.name;
    // A row index of the row count or -1 is out of range and gives an empty string, not a crash.
    EXPECT_EQ(reportCellText(m_report, QStringLiteral("title"), int(rows.size())), QString());
    EXPECT_EQ(reportCellText(m_report, QStringLiteral("title"), -1), QString());
}

// Every mode prints its title, the project, user and information lines and the fixed labels. Only
// the comparison prints "Compare to:" and "Setting Info". The search report has no second value
// column, and the modified report has neither " [M]" nor the unchanged F001.
TEST_F(ParameterReportTest, PdfOfEachModeShowsItsTitleRowsAndLabels) {
    edit(QStringLiteral("F023"), fx(1, 5000));
    programState().currentProjectName = QStringLiteral("Pump Station 7");
    programState().currentUserName = QStringLiteral("R. Tester");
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
        ParameterReportSource src = source(c.mode);
        src.infoLines = {QStringLiteral("Line one of the notes"), QStringLiteral("Line two")};
        // m_env.file puts each PDF in the test's own folder, one per mode, so no case reads
        // another's file.
        const QString path = m_env.file(QStringLiteral("mode%1.pdf").arg(c.mode));
        const report::ExportResult res = report::exportReport(buildParameterReport(programState(), src), report::ExportFormat::Pdf, path);
        ASSERT_TRUE(res.ok) << res.error.toStdString();
        // The checks run on text pulled out of the PDF, not on the report object, so they test
        // what is actually printed.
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
        // Mode 5 shows only modified rows, so it has no mark column and no " [M]"; all other modes
        // show F023's mark.
        EXPECT_EQ(text.contains(QStringLiteral("[M]")), c.mode != 5) << c.mode;
        EXPECT_EQ(text.contains(QStringLiteral("F001")), c.mode != 5) << c.mode;
    }
}

TEST_F(ParameterReportTest, ComparisonShowsTheStartersValuesModelAndFirmware) {
    const int kick = slotOf(QStringLiteral("F023"));
    // A value stored in the transfer column is what the comparison report shows as F023's second
    // value.
    storeColumnValue(kick, kTransferColumn, false, fx(2, 5000));
    ParameterReportSource src = source(2);
    src.compareModel = QStringLiteral("KLN2-TEST-MODEL");
    src.compareFirmware = QStringLiteral("9.87");
    // The report and the rows are built from the same source, so the PDF and row checks describe
    // one comparison.
    const report::Report r = buildParameterReport(programState(), src);
    m_report = parameterReportRows(programState(), src);
    const ReportRow *row = rowOf(QStringLiteral("F023"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ((*row)[D], QStringLiteral("2.5 Sec."));
    const QString path = m_env.file(QStringLiteral("compare.pdf"));
    ASSERT_TRUE(report::exportReport(r, report::ExportFormat::Pdf, path).ok);
    const QString text = pdfText(path);
    EXPECT_TRUE(text.contains(QStringLiteral("2.5 Sec.")));
    EXPECT_TRUE(text.contains(QStringLiteral("KLN2-TEST-MODEL")));
    EXPECT_TRUE(text.contains(QStringLiteral("9.87")));
    // The selection is printed beside it.
    const ProgramState &s = programState();
    // Entry 4 of the inverter table and entry 18 of the flash table are the selection made in
    // SetUp, printed beside the compared model and firmware.
    EXPECT_TRUE(text.contains(s.inverterTable[4].invStr)) << s.inverterTable[4].invStr.toStdString();
    EXPECT_TRUE(text.contains(s.flashTable[18].flashVersionDisplay));
}

// The project information, the project and the user name are what the user typed: they print as
// they stand in every format, while the report's own marks and headings keep their formatting.
TEST_F(ParameterReportTest, TypedProjectTextsPrintAsTheyStand) {
    edit(QStringLiteral("F023"), fx(1, 5000));
    const QStringList typed = {QStringLiteral("<b>x</b>"), QStringLiteral("&amp;"), QStringLiteral("<br>"),
                               QStringLiteral("<font color=red>"), QStringLiteral("a < b > c")};
    programState().currentProjectName = QStringLiteral("Second line <b>x</b> & 100%");
    programState().currentUserName = QStringLiteral("J <b>Doe</b>");
    ParameterReportSource src = source(0);
    src.infoLines = typed;
    // One prepared report feeds the preview and every export, so all formats are checked on the
    // same content.
    const report::PreparedReport prepared(buildParameterReport(programState(), src));
    QStringList expected = typed;
    expected << programState().currentProjectName << programState().currentUserName;

    // Takes the text by value, so removing blanks does not alter the caller's string.
    const auto withoutBlanks = [](QString text) { return text.remove(QLatin1Char(' ')); };
    const QString preview = prepared.toPlainText();
    const QString pdf = m_env.file(QStringLiteral("typed.pdf"));
    ASSERT_TRUE(report::exportReport(prepared, report::ExportFormat::Pdf, pdf).ok);
    const QString pdfWords = pdfText(pdf);
    const QString rtf = m_env.file(QStringLiteral("typed.rtf"));
    ASSERT_TRUE(report::exportReport(prepared, report::ExportFormat::Rtf, rtf).ok);
    QFile rtfFile(rtf);
    ASSERT_TRUE(rtfFile.open(QIODevice::ReadOnly));
    const QByteArray rtfBytes = rtfFile.readAll();
    QTextDocument html;
    html.setHtml(prepared.toHtml());
    // Each typed text, markup-like or not, must come out literally: in the preview, the PDF text,
    // the HTML once rendered back to plain text, and the raw RTF bytes.
    for (const QString &t : expected) {
        EXPECT_TRUE(preview.contains(t)) << "preview: " << t.toStdString();
        // pdftotext's layout may close up a lone short line's blanks ("a<b>c"): those are compared
        // without blanks.
        EXPECT_TRUE(withoutBlanks(pdfWords).contains(withoutBlanks(t))) << "PDF: " << t.toStdString();
        EXPECT_TRUE(html.toPlainText().contains(t)) << "HTML: " << t.toStdString();
        // The texts are plain ASCII, so their Latin-1 bytes can be searched for in the RTF file.
        EXPECT_TRUE(rtfBytes.contains(t.toLatin1())) << "RTF: " << t.toStdString();
    }
    const QString xlsx = m_env.file(QStringLiteral("typed.xlsx"));
    ASSERT_TRUE(report::exportReport(prepared, report::ExportFormat::Xlsx, xlsx).ok);
    // Row 3: "Project:", the name, "User:", the user; row 7 (the comparison's line is hidden): the
    // information lines.
    EXPECT_EQ(xlsxCell(xlsx, QStringLiteral("B3")), programState().currentProjectName);
    EXPECT_EQ(xlsxCell(xlsx, QStringLiteral("D3")), programState().currentUserName);
    // The information lines fill one cell, each followed by a newline, the last one included.
    EXPECT_EQ(xlsxCell(xlsx, QStringLiteral("A7")), typed.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    // The report's own marking still marks: the red " [M]" of the changed parameter, the headings.
    EXPECT_TRUE(prepared.toHtml().contains(QStringLiteral("<span style=\"color:#ff0000\"><b> [M]</b></span>")));
    EXPECT_TRUE(prepared.toHtml().contains(QStringLiteral("<b><u>")));
    // Words with "ff" read as their letters: "Off" is found as typed.
    EXPECT_TRUE(pdfWords.contains(QStringLiteral("Off"))) << pdfWords.toStdString();
}

}  // namespace
}  // namespace kln2::test
