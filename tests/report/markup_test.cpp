/*
 * Tests the report library's small markup and its file helpers. parseMarkup turns tagged text into
 * runs that each carry bold, underline and color. textRuns takes text as plain. escapeMarkup,
 * markupToPlainText and markupToHtml convert between the forms. Further tests cover page file
 * names, export format names and item lookup on a Report. Most tests walk a table of cases and add
 * the input to each failure message, so a failure names its case.
 */
#include "report/report.h"

#include <gtest/gtest.h>

namespace kln2::report {
namespace {

// The color that both "#FF0000" and "#ff0000" parse to, and the color redMarking gives. QColor
// compares by value.
const QColor kRed(255, 0, 0);

// One markup string and the runs it must give, in order.
struct MarkupCase {
    const char *markup;
    QList<TextRun> runs;
};

TEST(ReportMarkup, RunsOfTheMarkup) {
    // The cases vary tag case ("b" and "B", "FONT" and "font") and quoted and unquoted colors.
    // Neighbouring text of the same formatting forms a single run, so the line-break case is one
    // run. Empty markup gives no run at all, not one empty run.
    const MarkupCase cases[] = {
        {"plain", {{QStringLiteral("plain"), false, false, QColor()}}},
        {" <b><u>Motor Data</u></b>",
         {{QStringLiteral(" "), false, false, QColor()}, {QStringLiteral("Motor Data"), true, true, QColor()}}},
        {"<FONT COLOR=\"#FF0000\"><b>*</b></FONT>", {{QStringLiteral("*"), true, false, kRed}}},
        {"F001 Motor FLA...<font color=#ff0000><B> [M]</B></font>",
         {{QStringLiteral("F001 Motor FLA..."), false, false, QColor()}, {QStringLiteral(" [M]"), true, false, kRed}}},
        // What is not one of our tags is text, whatever it looks like.
        {"< 5 & <i>x</i> <bogus>", {{QStringLiteral("< 5 & <i>x</i> <bogus>"), false, false, QColor()}}},
        {"a\rb\r\nc<br>d<BR/>e", {{QStringLiteral("a\nb\nc\nd\ne"), false, false, QColor()}}},
        // Unbalanced closing tags do not turn formatting negative.
        {"</b>x<b>y", {{QStringLiteral("x"), false, false, QColor()}, {QStringLiteral("y"), true, false, QColor()}}},
        {"", {}},
    };
    for (const MarkupCase &c : cases) {
        const QList<TextRun> runs = parseMarkup(QString::fromUtf8(c.markup));
        // An assertion, not an expectation, so the loop below never indexes past the shorter list.
        ASSERT_EQ(runs.size(), c.runs.size()) << c.markup;
        for (qsizetype i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].text, c.runs[i].text) << c.markup;
            EXPECT_EQ(runs[i].bold, c.runs[i].bold) << c.markup << " run " << i;
            EXPECT_EQ(runs[i].underline, c.runs[i].underline) << c.markup << " run " << i;
            // A run without color holds an invalid QColor(), so this also checks that no color was
            // set.
            EXPECT_EQ(runs[i].color, c.runs[i].color) << c.markup << " run " << i;
        }
    }
}

// Plain text is one run whatever it holds; escaped into markup it reads back as it was.
TEST(ReportMarkup, PlainTextStaysAsItStands) {
    // These texts look like tags, entities or breaks. Each must still come back as one unformatted
    // run.
    const char *const texts[] = {"<b>x</b>", "&amp;", "<br>", "<font color=red>", "a < b > c", "&lt;&gt;", "&", "",
                                 "J <b>Doe</b> & 100%"};
    for (const char *t : texts) {
        const QString text = QString::fromUtf8(t);
        const QList<TextRun> runs = textRuns(text, false);
        // Empty text gives zero runs; any other text gives exactly one.
        EXPECT_EQ(runs.size(), text.isEmpty() ? 0 : 1) << t;
        if (!runs.isEmpty()) {
            EXPECT_EQ(runs.first().text, text) << t;
            EXPECT_FALSE(runs.first().bold) << t;
            EXPECT_FALSE(runs.first().color.isValid()) << t;
        }
        // Escaping and then reading back as plain text gives the input. "&amp;" must come back as
        // "&amp;", not as "&".
        EXPECT_EQ(markupToPlainText(escapeMarkup(text)), text) << t;
        // Escaped text has no tags left, so parseMarkup sees a single run.
        EXPECT_EQ(parseMarkup(escapeMarkup(text)).size(), text.isEmpty() ? 0 : 1) << t;
    }
    // Line breaks of plain text: "\r", "\n" and "\r\n" each break once; "<br>" does not.
    EXPECT_EQ(textRuns(QStringLiteral("a\rb\r\nc\nd<br>e"), false).first().text, QStringLiteral("a\nb\nc\nd<br>e"));
    // The markup's own entities; an "&" that starts none stays.
    EXPECT_EQ(markupToPlainText(QStringLiteral("&lt;b&gt; &amp;amp; & &nbsp;")), QStringLiteral("<b> &amp; & &nbsp;"));
    // The red marking takes plain text.
    EXPECT_EQ(parseMarkup(redMarking(QStringLiteral("<x> & y"))),
              (QList<TextRun>{{QStringLiteral("<x> & y"), true, false, kRed}}));
}

TEST(ReportMarkup, HtmlKeepsOnlyOurTagsAndEscapesTheRest) {
    // The input mixes our tags, a bare "&", an unknown script tag and the red marking. Only the
    // known tags survive; the red marking becomes a styled span around bold.
    const QString html = markupToHtml(QStringLiteral("<b>A&B</b> <script>x</script>") + redMarking(QStringLiteral("*")));
    EXPECT_EQ(html, QStringLiteral("<b>A&amp;B</b> &lt;script&gt;x&lt;/script&gt;<span style=\"color:#ff0000\"><b>*</b></span>"));
    // Tags are dropped but their contents are kept.
    EXPECT_EQ(markupToPlainText(QStringLiteral("1<b>2</b><u>3</u>")), QStringLiteral("123"));
}

// Page 1 keeps the path and later pages put ".N" before the extension. A dot in a folder name is
// not taken as an extension, a name without one gets ".N" at its end, and zero pages give an empty
// list.
TEST(ReportFiles, PageFileNames) {
    const struct {
        const char *path;
        int pages;
        QStringList expected;
    } cases[] = {
        {"/tmp/r.jpg", 1, {QStringLiteral("/tmp/r.jpg")}},
        {"/tmp/r.jpg", 3, {QStringLiteral("/tmp/r.jpg"), QStringLiteral("/tmp/r.2.jpg"), QStringLiteral("/tmp/r.3.jpg")}},
        {"/tmp/a.b/KLN2 PROJECT Parameters.tiff", 2,
         {QStringLiteral("/tmp/a.b/KLN2 PROJECT Parameters.tiff"), QStringLiteral("/tmp/a.b/KLN2 PROJECT Parameters.2.tiff")}},
        {"/tmp/a.b/noext", 2, {QStringLiteral("/tmp/a.b/noext"), QStringLiteral("/tmp/a.b/noext.2")}},
        {"/tmp/r.gif", 0, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(pageFileNames(QString::fromUtf8(c.path), c.pages), c.expected) << c.path << " " << c.pages;
}

// Names match without regard to case and accept aliases (htm/html, jpg/jpeg, tif/tiff). Unknown
// and empty names return false.
TEST(ReportFiles, FormatNames) {
    const struct {
        const char *name;
        bool known;
        ExportFormat format;
    } cases[] = {{"pdf", true, ExportFormat::Pdf},    {"HTM", true, ExportFormat::Html}, {"html", true, ExportFormat::Html},
                 {"rtf", true, ExportFormat::Rtf},    {"xlsx", true, ExportFormat::Xlsx}, {"jpg", true, ExportFormat::Jpeg},
                 {"jpeg", true, ExportFormat::Jpeg},  {"gif", true, ExportFormat::Gif},   {"bmp", true, ExportFormat::Bmp},
                 {"tif", true, ExportFormat::Tiff},   {"tiff", true, ExportFormat::Tiff}, {"doc", false, ExportFormat::Pdf},
                 {"", false, ExportFormat::Pdf}};
    for (const auto &c : cases) {
        ExportFormat f = ExportFormat::Pdf;
        EXPECT_EQ(formatFromName(QString::fromUtf8(c.name), f), c.known) << c.name;
        if (c.known) {
            EXPECT_EQ(f, c.format) << c.name;
            ExportFormat back = ExportFormat::Pdf;
            // The extension of a format reads back as that same format, whichever alias was
            // parsed.
            EXPECT_TRUE(formatFromName(formatExtension(f), back));
            EXPECT_EQ(back, f);
        }
    }
}

// Lookup reaches the items of lines, both names of a column (label and field) and the footer.
TEST(ReportDescription, ItemsAreFoundWithoutRegardToCase) {
    Report r;
    r.addLine({{QStringLiteral("ReportTitle"), QString(), ItemStyle::Heading}});
    r.addColumn(QStringLiteral("ValueLabel"), QStringLiteral("Value"), QStringLiteral("ValueField"));
    r.footer.append({QStringLiteral("PrintFooter"), QStringLiteral("f")});
    // Asserted first so the dereference on the next line cannot touch null.
    ASSERT_NE(r.item(u"reporttitle"), nullptr);
    EXPECT_EQ(r.item(u"REPORTTITLE")->style, ItemStyle::Heading);
    ASSERT_NE(r.item(u"valuefield"), nullptr);
    EXPECT_EQ(r.item(u"VALUELABEL")->text, QStringLiteral("Value"));
    EXPECT_EQ(r.item(u"printfooter")->text, QStringLiteral("f"));
    // An unknown name gives nullptr.
    EXPECT_EQ(r.item(u"Missing"), nullptr);
}

}  // namespace
}  // namespace kln2::report
