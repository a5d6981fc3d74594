/*
 * Runs each report export, print and preview path end to end and checks the results with outside
 * tools (pdf text and info readers, unzip, file, xmllint, pdfimages) and by reading pixels back
 * with QImage. A few builders (sampleReport, typedTextsReport, chartReport) make reports whose
 * texts can be found again in every format; their beforePrint hooks fill, hide or replace named
 * items before anything is laid out. Tests either pass a Report straight to exportReport or first
 * build a PreparedReport, whose pageCount and pageImage give the expected page count and pixels.
 * Print and preview tests drive the modal dialogs through ModalScript and prompts(). The
 * ReportExport fixture puts every written file under its own environment through out().
 */
#include "report/report.h"

#include "widgets/modalrunner.h"
#include "reporttools.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTextDocument>
#include <QXmlStreamReader>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace kln2::report {
namespace {

using test::pdfInfo;
using test::pdfPageText;
using test::pdfText;
using test::runTool;
using test::xlsxCell;

// A report of `rows` rows: a title filled by the hook, a visible and a hidden column, red marks,
// characters that need escaping in every format.
Report sampleReport(int rows) {
    Report r;
    r.documentTitle = QStringLiteral("Sample Report");
    r.addLine({{QStringLiteral("ReportTitle"), QString(), ItemStyle::Heading}});
    r.addLine({{QStringLiteral("SeriesLabel"), QStringLiteral("Series:"), ItemStyle::Label},
               {QStringLiteral("Series"), QStringLiteral("Zürich & <Co>")}});
    r.addLine({{QStringLiteral("Secret"), QStringLiteral("HIDDEN-TITLE-ITEM")}});
    r.addColumn(QStringLiteral("NameLabel"), QStringLiteral("Parameter"), QStringLiteral("NameField"), 3);
    r.addColumn(QStringLiteral("ValueLabel"), QStringLiteral("Value"), QStringLiteral("ValueField"), 2);
    r.addColumn(QStringLiteral("ExtraLabel"), QStringLiteral("HIDDENCOLUMN"), QStringLiteral("ExtraField"), 2);
    // Names are zero-padded to three digits (i = 7 gives "Row007 name"), so a search for "Row060
    // name" cannot also match a longer name. Every seventh value is red-marked (rows 7, 14, ...),
    // and the third cell "XCELL<i>" only exists to prove that the hidden column never reaches any
    // output.
    for (int i = 1; i <= rows; ++i) {
        const QString value = QStringLiteral("V%1").arg(i);
        r.rows.append({QStringLiteral("Row%1 name").arg(i, 3, 10, QLatin1Char('0')),
                       i % 7 == 0 ? ReportCell::marked(redMarking(value)) : ReportCell(value),
                       QStringLiteral("XCELL%1").arg(i)});
    }
    // The footer text starts empty; only the hook below gives it "Footer words".
    r.footer.append({QStringLiteral("PrintFooter"), QString()});
    // The names passed to is() differ in case from those given to addLine ("reporttitle" against
    // "ReportTitle", "SECRET" against "Secret"), so the tests that look for the filled title and
    // miss the hidden items depend on is() ignoring case.
    r.beforePrint = [](ReportItem &item) {
        if (item.is(u"reporttitle"))
            item.text = QStringLiteral("Filled Title, first flow");
        if (item.is(u"SECRET") || item.is(u"extrafield"))
            item.visible = false;
        if (item.is(u"printfooter"))
            item.text = QStringLiteral("Footer words");
    };
    return r;
}

// out() turns a bare file name into a path inside the fixture's m_env, so each test writes only
// into its own place.
class ReportExport : public test::IsolatedTest {
protected:
    QString out(const QString &name) const { return m_env.file(name); }
};

TEST_F(ReportExport, PdfShowsTitleRowsAndFootersOnEveryPageWithoutEncryption) {
    const Report r = sampleReport(120);
    const PreparedReport prepared(r);
    // 120 rows must run past one page, or the per-page checks for labels, footers and "page/total"
    // below would prove nothing about repeating them.
    ASSERT_GE(prepared.pageCount(), 2);
    const ExportResult res = exportReport(prepared, ExportFormat::Pdf, out(QStringLiteral("r.pdf")));
    ASSERT_TRUE(res.ok) << res.error.toStdString();
    EXPECT_EQ(res.files, QStringList{out(QStringLiteral("r.pdf"))});

    // pdfInfo reads one named metadata field of the file; the test expects an unencrypted PDF 1.6
    // file whose title is the report's documentTitle, not the filled heading.
    EXPECT_EQ(pdfInfo(res.files[0], QStringLiteral("Encrypted")), QStringLiteral("no"));
    EXPECT_EQ(pdfInfo(res.files[0], QStringLiteral("PDF version")), QStringLiteral("1.6"));
    EXPECT_EQ(pdfInfo(res.files[0], QStringLiteral("Pages")).toInt(), prepared.pageCount());
    EXPECT_EQ(pdfInfo(res.files[0], QStringLiteral("Title")), QStringLiteral("Sample Report"));

    const QString all = pdfText(res.files[0]);
    EXPECT_TRUE(all.contains(QStringLiteral("Filled Title, first flow")));
    EXPECT_TRUE(all.contains(QStringLiteral("Zürich & <Co>")));
    EXPECT_FALSE(all.contains(QStringLiteral("HIDDEN-TITLE-ITEM")));
    EXPECT_FALSE(all.contains(QStringLiteral("HIDDENCOLUMN")));
    EXPECT_FALSE(all.contains(QStringLiteral("XCELL")));
    for (int i = 1; i <= 120; ++i)
        EXPECT_TRUE(all.contains(QStringLiteral("Row%1 name").arg(i, 3, 10, QLatin1Char('0')))) << i;
    // Every row once: none lost or doubled at a page break.
    EXPECT_EQ(all.count(QStringLiteral("Row060 name")), 1);

    for (int page = 1; page <= prepared.pageCount(); ++page) {
        const QString text = pdfPageText(res.files[0], page);
        EXPECT_TRUE(text.contains(QStringLiteral("Parameter"))) << "column labels on page " << page;
        // The page number is written as "page/total", so with 3 pages page 2 must show "2/3".
        EXPECT_TRUE(text.contains(QStringLiteral("%1/%2").arg(page).arg(prepared.pageCount()))) << page;
        EXPECT_TRUE(text.contains(QStringLiteral("Footer words"))) << page;
    }
    // The title block is printed once.
    EXPECT_FALSE(pdfPageText(res.files[0], 2).contains(QStringLiteral("Filled Title")));
}

TEST_F(ReportExport, XlsxIsAValidWorkbookWithTheTableAsCells) {
    const ExportResult res = exportReport(sampleReport(10), ExportFormat::Xlsx, out(QStringLiteral("r.xlsx")));
    ASSERT_TRUE(res.ok) << res.error.toStdString();
    // unzip -t tests every member of the archive and exits with 0 only when all are intact.
    EXPECT_EQ(runTool(QStringLiteral("unzip"), {QStringLiteral("-t"), res.files[0]}).exitCode, 0);
    // No "r.xlsx.part" may be left beside the finished workbook.
    EXPECT_FALSE(QFile::exists(out(QStringLiteral("r.xlsx.part"))));
    // Title lines in rows 1-2, an empty row, the labels, then the data.
    EXPECT_EQ(xlsxCell(res.files[0], QStringLiteral("A1")), QStringLiteral("Filled Title, first flow"));
    EXPECT_EQ(xlsxCell(res.files[0], QStringLiteral("B2")), QStringLiteral("Zürich & <Co>"));
    EXPECT_EQ(xlsxCell(res.files[0], QStringLiteral("A4")), QStringLiteral("Parameter"));
    EXPECT_EQ(xlsxCell(res.files[0], QStringLiteral("A5")), QStringLiteral("Row001 name"));
    EXPECT_EQ(xlsxCell(res.files[0], QStringLiteral("B11")), QStringLiteral("V7"));
    EXPECT_EQ(xlsxCell(res.files[0], QStringLiteral("A14")), QStringLiteral("Row010 name"));
    // C5 would hold "XCELL1" if the hidden column were written, so it must read back empty.
    EXPECT_EQ(xlsxCell(res.files[0], QStringLiteral("C5")), QString()) << "hidden column written";
}

// Each case pairs a format with a substring that "file -b" prints for that kind of content, so the
// check looks at the bytes written and not at the extension.
TEST_F(ReportExport, EachFormatIsRecognisedByFile) {
    const struct {
        ExportFormat format;
        const char *name;
        const char *fileSays;
    } cases[] = {
        {ExportFormat::Rtf, "r.rtf", "Rich Text Format"},  {ExportFormat::Jpeg, "r.jpg", "JPEG image data"},
        {ExportFormat::Gif, "r.gif", "GIF image data"},    {ExportFormat::Bmp, "r.bmp", "PC bitmap"},
        {ExportFormat::Tiff, "r.tiff", "TIFF image data"}, {ExportFormat::Pdf, "r.pdf", "PDF document"},
        {ExportFormat::Html, "r.html", "HTML document"},   {ExportFormat::Xlsx, "r.xlsx", "Excel"},
    };
    const Report r = sampleReport(8);
    for (const auto &c : cases) {
        const ExportResult res = exportReport(r, c.format, out(QString::fromUtf8(c.name)));
        ASSERT_TRUE(res.ok) << c.name << ": " << res.error.toStdString();
        // The -b flag leaves the file name out of the output, so the name cannot match the
        // expected words by itself.
        const test::ToolRun f = runTool(QStringLiteral("file"), {QStringLiteral("-b"), res.files[0]});
        EXPECT_TRUE(f.out.contains(QString::fromUtf8(c.fileSays))) << c.name << ": " << f.out.toStdString();
    }
}

TEST_F(ReportExport, PageImagesOneFilePerPageWithTheReportDrawn) {
    const Report r = sampleReport(120);
    const PreparedReport prepared(r);
    const int pages = prepared.pageCount();
    ASSERT_GE(pages, 2);
    for (ExportFormat format : {ExportFormat::Gif, ExportFormat::Jpeg}) {
        const QString path = out(QStringLiteral("pages.") + formatExtension(format));
        const ExportResult res = exportReport(prepared, format, path);
        ASSERT_TRUE(res.ok) << res.error.toStdString();
        // Image formats write one file per page, named by pageFileNames from the chosen path, and
        // the result must list exactly those files in page order.
        ASSERT_EQ(res.files, pageFileNames(path, pages));
        for (const QString &file : res.files) {
            const QImage image(file);
            ASSERT_FALSE(image.isNull()) << file.toStdString();
            EXPECT_GT(image.height(), image.width()) << "portrait page";
            // Text was drawn: a good share of the page is not white.
            int dark = 0;
            // Every third pixel in both directions is sampled, and a gray level under 128 counts
            // as dark; more than 200 dark samples shows that text was drawn and not just a blank
            // page.
            for (int y = 0; y < image.height(); y += 3)
                for (int x = 0; x < image.width(); x += 3)
                    dark += qGray(image.pixel(x, y)) < 128;
            EXPECT_GT(dark, 200) << file.toStdString();
        }
        // A file named for page pages + 1 must not exist, so no extra page image was written.
        EXPECT_FALSE(QFile::exists(pageFileNames(path, pages + 1).last()));
    }
    // The red mark of row 7 survives in the GIF's palette.
    const QImage first(out(QStringLiteral("pages.gif")));
    bool red = false;
    for (int y = 0; y < first.height() && !red; ++y)
        for (int x = 0; x < first.width() && !red; ++x) {
            const QRgb p = first.pixel(x, y);
            red = qRed(p) > 200 && qGreen(p) < 80 && qBlue(p) < 80;
        }
    EXPECT_TRUE(red);
}

TEST_F(ReportExport, HtmlParsesAndEscapesTheTexts) {
    const ExportResult res = exportReport(sampleReport(7), ExportFormat::Html, out(QStringLiteral("r.htm")));
    ASSERT_TRUE(res.ok);
    // With --noout, xmllint prints only problems, so an exit code of 0 and empty output together
    // mean the HTML parsed without a warning.
    const test::ToolRun lint = runTool(QStringLiteral("xmllint"), {QStringLiteral("--html"), QStringLiteral("--noout"), res.files[0]});
    EXPECT_EQ(lint.exitCode, 0) << lint.out.toStdString();
    EXPECT_TRUE(lint.out.isEmpty()) << lint.out.toStdString();
    QFile f(res.files[0]);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(f.readAll());
    // The series text has to appear escaped (&amp;, &lt;, &gt;), which proves it is written as
    // text and not as markup.
    EXPECT_TRUE(html.contains(QStringLiteral("Zürich &amp; &lt;Co&gt;")));
    // The red-marked V7 must come out as a red, bold span inside its cell, while the unmarked V6
    // on the next line stays a bare cell.
    EXPECT_TRUE(html.contains(QStringLiteral("<td><span style=\"color:#ff0000\"><b>V7</b></span></td>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<td>V6</td>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<th")));
    EXPECT_FALSE(html.contains(QStringLiteral("XCELL")));
}

TEST_F(ReportExport, RtfCarriesTheTextsAndTheRedMark) {
    Report r = sampleReport(7);
    const ExportResult res = exportReport(r, ExportFormat::Rtf, out(QStringLiteral("r.rtf")));
    ASSERT_TRUE(res.ok);
    QFile f(res.files[0]);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray rtf = f.readAll();
    // The file must open with the RTF header group and end with its closing brace and a newline;
    // equal counts of '{' and '}' below are a cheap check that the groups are balanced.
    EXPECT_TRUE(rtf.startsWith("{\\rtf1"));
    EXPECT_TRUE(rtf.endsWith("}\n"));
    EXPECT_EQ(rtf.count('{'), rtf.count('}')) << "unbalanced groups";
    EXPECT_TRUE(rtf.contains("Z\\u252?rich & <Co>"));
    // The colour table must hold pure red; since the marked value uses \cf1, red has to be the
    // first entry of that table.
    EXPECT_TRUE(rtf.contains("\\red255\\green0\\blue0;"));
    EXPECT_TRUE(rtf.contains("{\\b\\cf1 V7}"));
    // \trhdr marks a table row as a header row that repeats at the top of each page.
    EXPECT_TRUE(rtf.contains("\\trhdr"));
    EXPECT_FALSE(rtf.contains("XCELL"));
}

TEST_F(ReportExport, AFailedExportReportsItAndLeavesNoFile) {
    // The folder does not exist, so every format has to fail when it opens its output.
    const QString missingFolder = out(QStringLiteral("no/such/folder/"));
    for (ExportFormat format : {ExportFormat::Pdf, ExportFormat::Html, ExportFormat::Rtf, ExportFormat::Xlsx,
                                ExportFormat::Jpeg, ExportFormat::Gif, ExportFormat::Bmp, ExportFormat::Tiff}) {
        const QString path = missingFolder + QStringLiteral("r.") + formatExtension(format);
        const ExportResult res = exportReport(sampleReport(3), format, path);
        EXPECT_FALSE(res.ok) << formatExtension(format).toStdString();
        EXPECT_FALSE(res.error.isEmpty()) << formatExtension(format).toStdString();
        // A failed export must report ok as false with a non-empty message and must leave no file
        // at the requested path.
        EXPECT_FALSE(QFile::exists(path));
    }
}

TEST_F(ReportExport, PictureItemIsDrawnOnThePage) {
    Report r = sampleReport(2);
    QImage chart(400, 120, QImage::Format_RGB32);
    chart.fill(QColor(0, 0, 255));
    r.addPicture(QStringLiteral("Chart"), chart);
    const PreparedReport prepared(r);
    // Page 0 is drawn at scale 1.0, so the 400 x 120 blue picture should appear at about its own
    // size.
    const QImage page = prepared.pageImage(0, 1.0);
    int blue = 0;
    // Sampling every second pixel in both directions sees a quarter of the pixels: 400 * 120 / 4 =
    // 12000 samples of the picture, of which at least 90 percent, 10800, must read as strong blue.
    for (int y = 0; y < page.height(); y += 2)
        for (int x = 0; x < page.width(); x += 2) {
            const QRgb p = page.pixel(x, y);
            blue += qBlue(p) > 200 && qRed(p) < 50 && qGreen(p) < 50;
        }
    // About a quarter of the 400 x 120 picture's pixels are sampled.
    EXPECT_GT(blue, 400 * 120 / 4 * 9 / 10);
    const ExportResult html = exportReport(prepared, ExportFormat::Html, out(QStringLiteral("p.html")));
    ASSERT_TRUE(html.ok);
    QFile f(html.files[0]);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // HTML embeds the picture inline as a base64 PNG data URI, so the page needs no file beside
    // it.
    EXPECT_TRUE(f.readAll().contains("src=\"data:image/png;base64,"));
}

// What a user typed, a file held or a starter sent prints as it stands in every format: the
// project information, the technician, the serial and the node names of the reports.
const char *const kTypedTexts[] = {"<b>x</b>", "&amp;", "<br>", "<font color=red>", "a < b > c"};

// The technician, serial and information texts are empty in the layout and only filled by the
// fillFromFields hook, so they go the same way as data read from a file at print time.
Report typedTextsReport() {
    Report r;
    r.documentTitle = QStringLiteral("Typed Texts");
    r.addLine({{QStringLiteral("ReportTitle"), QStringLiteral("Typed Texts"), ItemStyle::Heading}});
    // The hook fills UserInfo with the five info texts joined by '\r' plus a trailing '\r'; the
    // workbook check later expects '\n' in their place.
    r.addLine({{QStringLiteral("UserInfo"), QString()}});
    r.addLine({{QStringLiteral("TechLabel"), QStringLiteral("Technician:"), ItemStyle::Label},
               {QStringLiteral("TECH_FIELD"), QString()},
               {QStringLiteral("SerialLabel"), QStringLiteral("Serial:"), ItemStyle::Label},
               {QStringLiteral("SERIAL_FIELD"), QString()}});
    r.addColumn(QStringLiteral("SignalLabel"), QStringLiteral("Signal"), QStringLiteral("SIGNAL"), 2);
    r.addColumn(QStringLiteral("NodeLabel"), QStringLiteral("Network Node"), QStringLiteral("NODE"), 2);
    QStringList info;
    for (int i = 0; i < 5; ++i) {
        info << QStringLiteral("Info%1 ").arg(i) + QString::fromUtf8(kTypedTexts[i]);
        r.rows.append({QStringLiteral("Signal %1").arg(i), QStringLiteral("Node%1 ").arg(i) + QString::fromUtf8(kTypedTexts[i])});
    }
    // The program's own marking still marks.
    r.rows.append({ReportCell::marked(redMarking(QStringLiteral("Marked <red>"))), QStringLiteral("plain")});
    r.footer.append({QStringLiteral("PrintFooter"), QStringLiteral("Footer <b>f</b>")});
    r.beforePrint = fillFromFields({{QStringLiteral("UserInfo"), info.join(QLatin1Char('\r')) + QLatin1Char('\r')},
                                    {QStringLiteral("TECH_FIELD"), QStringLiteral("J <b>Doe</b>")},
                                    {QStringLiteral("SERIAL_FIELD"), QStringLiteral("S&amp;N <u>7</u>")}});
    return r;
}

// Every text that must be found as typed in each output: the filled fields, the footer, the marked
// cell and each info and node line made from kTypedTexts.
QStringList typedTexts() {
    QStringList texts = {QStringLiteral("J <b>Doe</b>"), QStringLiteral("S&amp;N <u>7</u>"), QStringLiteral("Footer <b>f</b>"),
                         QStringLiteral("Marked <red>")};
    for (int i = 0; i < 5; ++i)
        texts << QStringLiteral("Info%1 ").arg(i) + QString::fromUtf8(kTypedTexts[i])
              << QStringLiteral("Node%1 ").arg(i) + QString::fromUtf8(kTypedTexts[i]);
    return texts;
}

// Returns an empty array when the file cannot be opened, so the contains checks that follow fail
// instead of reading a closed file.
QByteArray bytesOf(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST_F(ReportExport, TypedTextsPrintAsTheyStandInEveryFormat) {
    const PreparedReport prepared(typedTextsReport());
    const QStringList texts = typedTexts();

    // The preview's plain text is checked first, as every export below is drawn from the same
    // PreparedReport.
    const QString preview = prepared.toPlainText();
    for (const QString &t : texts)
        EXPECT_TRUE(preview.contains(t)) << "preview lacks " << t.toStdString();

    const QString pdf = out(QStringLiteral("typed.pdf"));
    ASSERT_TRUE(exportReport(prepared, ExportFormat::Pdf, pdf).ok);
    const QString pdfWords = pdfText(pdf);
    for (const QString &t : texts)
        EXPECT_TRUE(pdfWords.contains(t)) << "PDF lacks " << t.toStdString();

    const QString html = out(QStringLiteral("typed.html"));
    ASSERT_TRUE(exportReport(prepared, ExportFormat::Html, html).ok);
    QTextDocument shown;
    // Rendering the HTML with QTextDocument and reading its plain text shows what a browser-like
    // viewer displays; each typed text must show with its angle brackets and ampersands as typed.
    shown.setHtml(QString::fromUtf8(bytesOf(html)));
    for (const QString &t : texts)
        EXPECT_TRUE(shown.toPlainText().contains(t)) << "HTML shows no " << t.toStdString();
    // In the raw HTML the technician field must be escaped, and the marked cell must keep its red
    // bold span around the escaped text.
    EXPECT_TRUE(QString::fromUtf8(bytesOf(html)).contains(QStringLiteral("J &lt;b&gt;Doe&lt;/b&gt;")));
    EXPECT_TRUE(QString::fromUtf8(bytesOf(html)).contains(QStringLiteral("<span style=\"color:#ff0000\"><b>Marked &lt;red&gt;</b></span>")));

    const QString rtf = out(QStringLiteral("typed.rtf"));
    ASSERT_TRUE(exportReport(prepared, ExportFormat::Rtf, rtf).ok);
    const QByteArray rtfBytes = bytesOf(rtf);
    // The typed texts are all ASCII, so toLatin1 is lossless and the RTF must hold them byte for
    // byte; <, > and & are not RTF control characters.
    for (const QString &t : texts)
        EXPECT_TRUE(rtfBytes.contains(t.toLatin1())) << "RTF lacks " << t.toStdString();
    EXPECT_TRUE(rtfBytes.contains("{\\b\\cf1 Marked <red>}"));
    EXPECT_TRUE(rtfBytes.contains("\\red255\\green0\\blue0;"));

    const QString xlsx = out(QStringLiteral("typed.xlsx"));
    ASSERT_TRUE(exportReport(prepared, ExportFormat::Xlsx, xlsx).ok);
    // Rows: title, information, technician and serial, a gap, labels, then the data.
    QStringList info;
    for (int i = 0; i < 5; ++i)
        info << QStringLiteral("Info%1 ").arg(i) + QString::fromUtf8(kTypedTexts[i]);
    // Rows are 1 title, 2 information, 3 technician and serial, 4 gap, 5 labels, 6 to 10 the five
    // node rows (B6 to B10), and 11 the marked row.
    EXPECT_EQ(xlsxCell(xlsx, QStringLiteral("A2")), info.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    EXPECT_EQ(xlsxCell(xlsx, QStringLiteral("B3")), QStringLiteral("J <b>Doe</b>"));
    EXPECT_EQ(xlsxCell(xlsx, QStringLiteral("D3")), QStringLiteral("S&amp;N <u>7</u>"));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(xlsxCell(xlsx, QStringLiteral("B%1").arg(6 + i)), QStringLiteral("Node%1 ").arg(i) + QString::fromUtf8(kTypedTexts[i]));
    EXPECT_EQ(xlsxCell(xlsx, QStringLiteral("A11")), QStringLiteral("Marked <red>"));
    // Workbook colours are ARGB, so FFFF0000 in xl/styles.xml is opaque red, the marked cell's
    // fill or font colour.
    EXPECT_TRUE(runTool(QStringLiteral("unzip"), {QStringLiteral("-p"), xlsx, QStringLiteral("xl/styles.xml")})
                    .out.contains(QStringLiteral("FFFF0000")))
        << "the red mark's colour is in the workbook";
}

// Text is drawn as its letters: no ligature glyph stands for "fi" or "ff", so a viewer's search
// and copy find "Modified" and "Off".
TEST_F(ReportExport, PdfTextIsItsLettersWithoutLigatures) {
    Report r;
    r.documentTitle = QStringLiteral("Modified Parameters");
    r.addLine({{QStringLiteral("ReportTitle"), QStringLiteral("Modified Parameters"), ItemStyle::Heading}});
    r.addLine({{QStringLiteral("Label"), QStringLiteral("Fault:"), ItemStyle::Label}, {QStringLiteral("Lbl6"), QStringLiteral("Off")}});
    r.addColumn(QStringLiteral("A"), QStringLiteral("Affix"), QStringLiteral("AF"), 1);
    r.rows.append({QStringLiteral("official fluffy afflict")});
    r.footer.append({QStringLiteral("PrintFooter"), QStringLiteral("Office fine")});
    const QString pdf = out(QStringLiteral("letters.pdf"));
    ASSERT_TRUE(exportReport(r, ExportFormat::Pdf, pdf).ok);
    const QString text = pdfText(pdf);
    for (const char *word : {"Modified Parameters", "Off", "Affix", "official fluffy afflict", "Office fine"})
        EXPECT_TRUE(text.contains(QLatin1String(word))) << word << " in " << text.toStdString();
    // U+FB00 to U+FB06 are Unicode's Latin ligature forms (ff, fi, fl, ffi, ffl and two st forms);
    // none may appear in the extracted text.
    for (char16_t ligature = 0xFB00; ligature <= 0xFB06; ++ligature)
        EXPECT_FALSE(text.contains(QChar(ligature))) << "ligature U+" << std::hex << int(ligature);
}

// The printed sheet carries the report's footer on the left and "page/total" on the right.
TEST_F(ReportExport, XlsxFooterCarriesTheFooterText) {
    // In the expected strings &L starts the left section and &R the right one, &P is the page
    // number and &N the page count, and a literal & is doubled to &&.
    const struct {
        const char *footer;
        const char *expected;  // the footer as Excel's header language writes it
    } cases[] = {
        {"KLN2 Series Dalto Software - Monitor Panel", "&LKLN2 Series Dalto Software - Monitor Panel&R&P/&N"},
        {"Smith & Sons <b>", "&LSmith && Sons <b>&R&P/&N"},
        {"", "&R&P/&N"},
    };
    for (const auto &c : cases) {
        Report r = sampleReport(2);
        // Clearing the hook keeps sampleReport's hook from replacing PrintFooter with "Footer
        // words", so the case text reaches the workbook unchanged.
        r.beforePrint = nullptr;
        r.footer = {{QStringLiteral("PrintFooter"), QString::fromUtf8(c.footer)}};
        const QString path = out(QStringLiteral("footer.xlsx"));
        ASSERT_TRUE(exportReport(r, ExportFormat::Xlsx, path).ok) << c.footer;
        QXmlStreamReader xml(runTool(QStringLiteral("unzip"), {QStringLiteral("-p"), path, QStringLiteral("xl/worksheets/sheet1.xml")}).out);
        // Stays empty if sheet1.xml has no oddFooter element, which matches only the expectation
        // of the empty-footer case.
        QString footer;
        while (!xml.atEnd())
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("oddFooter"))
                footer = xml.readElementText();
        EXPECT_EQ(footer, QString::fromUtf8(c.expected));
    }
}

// A report like the trend report: title lines (a fixed date and time among them), a chart
// picture, then the signals. Every format carries the picture and the title lines.
Report chartReport(const QImage &chart) {
    Report r;
    r.documentTitle = QStringLiteral("Trend Report");
    r.addLine({{QStringLiteral("ReportTitle"), QStringLiteral("Trend Report"), ItemStyle::Heading}});
    r.addLine({{QStringLiteral("Memo6"), QStringLiteral("[14/03/2024] [13:45:07]")}});
    r.addLine({{QStringLiteral("ProjectLabel"), QStringLiteral("Project:"), ItemStyle::Label},
               {QStringLiteral("ProjectName"), QStringLiteral("Conveyor 3")}});
    r.addPicture(QStringLiteral("CHART01"), chart);
    // Six lines pair a markup item with the signal name, so the last title line, "Signal number
    // 6", sits after the picture.
    for (int n = 1; n <= 6; ++n)
        r.addLine({markupItem(QStringLiteral("SIG%1COLOR").arg(n), QStringLiteral("<font color=\"#00aa00\"><b>\u25A0</b></font>")),
                   {QStringLiteral("SIGNAL%1").arg(n), QStringLiteral("Signal number %1").arg(n)}});
    r.footer.append({QStringLiteral("PrintFooter"), QStringLiteral("KLN2 Series Dalto Software - Trend Recorder")});
    return r;
}

QImage chartPicture() {
    // Blue with a yellow band: its own size and colours can be told apart in every format.
    QImage chart(750, 275, QImage::Format_RGB32);
    chart.fill(QColor(0, 0, 255));
    for (int y = 100; y < 140; ++y)
        for (int x = 0; x < 750; ++x)
            chart.setPixel(x, y, qRgb(255, 255, 0));
    return chart;
}

bool isChart(const QImage &image) {
    return image.size() == QSize(750, 275) && image.pixel(10, 10) == qRgb(0, 0, 255) &&
           image.pixel(10, 120) == qRgb(255, 255, 0);
}

// The limits of 200 and 60 leave room for the colour drift of lossy formats.
int bluePixels(const QImage &image) {
    int blue = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            blue += qBlue(p) > 200 && qRed(p) < 60 && qGreen(p) < 60;
        }
    return blue;
}

TEST_F(ReportExport, EveryFormatCarriesTheChartPictureAndTheTitleLines) {
    const QImage chart = chartPicture();
    const PreparedReport prepared(chartReport(chart));
    const QStringList titleLines = {QStringLiteral("Trend Report"), QStringLiteral("[14/03/2024] [13:45:07]"),
                                    QStringLiteral("Conveyor 3"), QStringLiteral("Signal number 6")};

    const QString pdf = out(QStringLiteral("chart.pdf"));
    ASSERT_TRUE(exportReport(prepared, ExportFormat::Pdf, pdf).ok);
    for (const QString &line : titleLines)
        EXPECT_TRUE(pdfText(pdf).contains(line)) << "PDF lacks " << line.toStdString();
    const QString images = runTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf}).out;
    // pdfimages -list prints the width and height of each embedded image; a 750 by 275 entry shows
    // the picture was embedded at its own pixel size.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\\s750\\s+275\\s")).match(images).hasMatch()) << images.toStdString();

    const QString html = out(QStringLiteral("chart.html"));
    ASSERT_TRUE(exportReport(prepared, ExportFormat::Html, html).ok);
    const QString page = QString::fromUtf8(bytesOf(html));
    for (const QString &line : titleLines)
        EXPECT_TRUE(page.contains(line)) << "HTML lacks " << line.toStdString();
    const QRegularExpressionMatch inline_ = QRegularExpression(QStringLiteral("src=\"data:image/png;base64,([^\"]+)\"")).match(page);
    ASSERT_TRUE(inline_.hasMatch());
    EXPECT_TRUE(isChart(QImage::fromData(QByteArray::fromBase64(inline_.captured(1).toLatin1()), "PNG")));

    const QString rtf = out(QStringLiteral("chart.rtf"));
    ASSERT_TRUE(exportReport(prepared, ExportFormat::Rtf, rtf).ok);
    const QByteArray rtfBytes = bytesOf(rtf);
    for (const QString &line : titleLines)
        EXPECT_TRUE(rtfBytes.contains(line.toLatin1())) << "RTF lacks " << line.toStdString();
    // The \pict group must carry the PNG at its own size (\picw750, \pich275), goal sizes, and the
    // PNG bytes as hex that may span lines.
    const QRegularExpressionMatch pict =
        QRegularExpression(QStringLiteral("\\{\\\\pict\\\\pngblip\\\\picw750\\\\pich275\\\\picwgoal(\\d+)\\\\pichgoal(\\d+)\\s([0-9a-f\\s]+)\\}"))
            .match(QString::fromLatin1(rtfBytes));
    ASSERT_TRUE(pict.hasMatch());
    // As wide as the other formats show it (690 pixels of the layout), in proportion.
    EXPECT_EQ(pict.captured(1).toInt(), 690 * 15);
    EXPECT_NEAR(pict.captured(2).toDouble(), 690 * 15 * 275 / 750.0, 1);
    QByteArray hex = pict.captured(3).toLatin1();
    // The hex is wrapped across lines, so the newlines are removed before decoding it back to a
    // PNG.
    hex.replace('\n', "");
    EXPECT_TRUE(isChart(QImage::fromData(QByteArray::fromHex(hex), "PNG")));
    EXPECT_EQ(rtfBytes.count('{'), rtfBytes.count('}'));

    const QString xlsx = out(QStringLiteral("chart.xlsx"));
    ASSERT_TRUE(exportReport(prepared, ExportFormat::Xlsx, xlsx).ok);
    EXPECT_EQ(runTool(QStringLiteral("unzip"), {QStringLiteral("-t"), xlsx}).exitCode, 0);
    EXPECT_EQ(xlsxCell(xlsx, QStringLiteral("A1")), QStringLiteral("Trend Report"));
    EXPECT_EQ(xlsxCell(xlsx, QStringLiteral("A2")), QStringLiteral("[14/03/2024] [13:45:07]"));
    EXPECT_EQ(xlsxCell(xlsx, QStringLiteral("B3")), QStringLiteral("Conveyor 3"));
    const QString media = runTool(QStringLiteral("unzip"), {QStringLiteral("-Z1"), xlsx}).out;
    const QRegularExpressionMatch png = QRegularExpression(QStringLiteral("xl/media/[^\\s]+\\.png")).match(media);
    ASSERT_TRUE(png.hasMatch()) << media.toStdString();
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), xlsx, png.captured(0)});
    ASSERT_TRUE(unzip.waitForFinished());
    EXPECT_TRUE(isChart(QImage::fromData(unzip.readAllStandardOutput(), "PNG")));
    // The picture is placed through a drawing part; without xl/drawings/drawing1.xml the PNG would
    // be in the archive but not on the sheet.
    EXPECT_TRUE(media.contains(QStringLiteral("xl/drawings/drawing1.xml")));
    // The signal lines come below the picture, not under it: at 690 of its 750 pixels' width the
    // picture covers 13 rows of 20 pixels from row 4.
    EXPECT_EQ(xlsxCell(xlsx, QStringLiteral("B17")), QStringLiteral("Signal number 1"));

    // The page pictures are the pages as drawn for the PDF and the preview; lossless formats are
    // exactly those pixels.
    const QImage drawn = prepared.pageImage(0, 1.5);
    // The picture is drawn 690 pixels wide, 1.5 times that on the page picture; its blue part
    // leaves out the yellow band.
    const double drawnWidth = 690 * 1.5;
    // At scale 1.5 the picture is 1035 by 379.5 pixels; 235 of its 275 rows are blue, so the limit
    // is about 1035 * 379.5 * 235 / 275 * 0.95, near 318869 pixels.
    const double drawnHeight = 690 * 1.5 * 275 / 750;
    ASSERT_GT(bluePixels(drawn), int(drawnWidth * drawnHeight * 235 / 275 * 0.95));
    for (ExportFormat format : {ExportFormat::Jpeg, ExportFormat::Gif, ExportFormat::Bmp, ExportFormat::Tiff}) {
        const QString path = out(QStringLiteral("chart.") + formatExtension(format));
        const ExportResult res = exportReport(prepared, format, path);
        ASSERT_TRUE(res.ok) << formatExtension(format).toStdString();
        // This report fits on one page, so each image format writes a single file at exactly the
        // chosen path.
        ASSERT_EQ(res.files.size(), 1);
        const QImage image(path);
        EXPECT_EQ(image.size(), drawn.size());
        // Each format may differ from the drawn page by 5 percent of its blue pixels, which allows
        // for JPEG's loss and GIF's palette.
        EXPECT_NEAR(bluePixels(image), bluePixels(drawn), bluePixels(drawn) / 20) << formatExtension(format).toStdString();
        // BMP and TIFF are lossless, so after conversion to RGB32 they must equal the drawn page
        // pixel for pixel.
        if (format == ExportFormat::Bmp || format == ExportFormat::Tiff) {
            EXPECT_EQ(image.convertToFormat(QImage::Format_RGB32), drawn) << formatExtension(format).toStdString();
        }
    }
}

// A new export file gets the user's umask like any file the user saves; one that is replaced
// keeps its mode.
TEST_F(ReportExport, NewFilesFollowTheUmaskAndReplacedOnesKeepTheirMode) {
    const Report r = sampleReport(120);
    const PreparedReport prepared(r);
    // Umask 027 removes group write and all rights for others, so a file created with mode 0666
    // ends up 0640.
    const mode_t old = ::umask(027);
    for (ExportFormat format : {ExportFormat::Pdf, ExportFormat::Html, ExportFormat::Rtf, ExportFormat::Xlsx,
                                ExportFormat::Jpeg, ExportFormat::Gif, ExportFormat::Bmp, ExportFormat::Tiff}) {
        const QString path = out(QStringLiteral("mode.") + formatExtension(format));
        const ExportResult res = exportReport(prepared, format, path);
        ASSERT_TRUE(res.ok) << formatExtension(format).toStdString();
        for (const QString &file : res.files) {
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, mode_t(0640)) << file.toStdString();
        }
        ::chmod(QFile::encodeName(path).constData(), 0604);
        ASSERT_TRUE(exportReport(prepared, format, path).ok);
        struct stat st {};
        ::stat(QFile::encodeName(path).constData(), &st);
        EXPECT_EQ(st.st_mode & 07777, mode_t(0604)) << formatExtension(format).toStdString();
    }
    ::umask(old);
}

TEST(ReportFiles, ATypedNameWithoutExtensionGetsTheFormats) {
    const struct {
        const char *chosen;
        ExportFormat format;
        const char *expected;
    } cases[] = {
        {"/tmp/report", ExportFormat::Pdf, "/tmp/report.pdf"},
        {"/tmp/a.b/report", ExportFormat::Xlsx, "/tmp/a.b/report.xlsx"},
        {"/tmp/report.pdf", ExportFormat::Pdf, "/tmp/report.pdf"},
        {"/tmp/report.PDF", ExportFormat::Pdf, "/tmp/report.PDF"},
        {"/tmp/KLN2 PROJECT Status.v2", ExportFormat::Html, "/tmp/KLN2 PROJECT Status.v2"},
        {"/tmp/pages", ExportFormat::Tiff, "/tmp/pages.tiff"},
    };
    // An extension is added only when the file name has none: a dot in a folder name does not
    // count, a matching extension is kept in any case, and any other extension (".v2" for HTML) is
    // left alone. TIFF adds ".tiff".
    for (const auto &c : cases)
        EXPECT_EQ(withFormatExtension(QString::fromUtf8(c.chosen), c.format), QString::fromUtf8(c.expected)) << c.chosen;
}

TEST_F(ReportExport, PrintGoesToThePrinterChosenInTheDialog) {
    ModalScript script;
    const QString pdf = out(QStringLiteral("printed.pdf"));
    // An empty name makes the step accept the first modal dialog, here the print dialog.
    script.then(QString(), [&](QDialog &d) {
        auto &dialog = static_cast<QPrintDialog &>(d);
        dialog.accept();
        // The machine running the tests has no printer of its own: the chosen one prints to a file.
        dialog.printer()->setOutputFormat(QPrinter::PdfFormat);
        dialog.printer()->setOutputFileName(pdf);
    });
    EXPECT_TRUE(printReport(sampleReport(60), nullptr));
    // mismatches() is empty only when the dialogs shown matched the script's steps.
    EXPECT_TRUE(script.mismatches().isEmpty());
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Filled Title")));
    EXPECT_TRUE(text.contains(QStringLiteral("Row060 name")));
}

TEST_F(ReportExport, APrinterThatCannotBeUsedIsReported) {
    ModalScript script;
    script.then(QString(), [](QDialog &d) {
        auto &dialog = static_cast<QPrintDialog &>(d);
        dialog.accept();
        // A native printer with a name that no printer has cannot be used, so printReport must
        // show the message scripted on prompts() and return false.
        dialog.printer()->setOutputFormat(QPrinter::NativeFormat);
        dialog.printer()->setPrinterName(QStringLiteral("no-such-printer-here"));
    });
    prompts().then(pbOk, QStringLiteral("The selected printer is currently unavailable."));
    EXPECT_FALSE(printReport(sampleReport(3), nullptr));
    EXPECT_TRUE(prompts().scriptDone());
    EXPECT_TRUE(prompts().mismatches().isEmpty());
}

TEST_F(ReportExport, PrintCancelledPrintsNothing) {
    ModalScript script;
    // Rejecting the print dialog must end printing with false and without showing any message.
    script.then(QString(), [](QDialog &d) { d.reject(); });
    EXPECT_FALSE(printReport(sampleReport(3), nullptr));
    EXPECT_TRUE(prompts().shown().isEmpty());
}

TEST_F(ReportExport, PreviewShowsEveryPage) {
    const Report r = sampleReport(120);
    const int pages = PreparedReport(r).pageCount();
    ModalScript script;
    // Starts at -1 so that, if no preview dialog appears, the count cannot match.
    int shown = -1;
    script.then(QString(), [&](QDialog &d) {
        auto *widget = d.findChild<QPrintPreviewWidget *>();
        ASSERT_NE(widget, nullptr);
        // The preview is refreshed and pending events handled before reading pageCount, so the
        // count covers every page laid out.
        widget->updatePreview();
        QApplication::processEvents();
        shown = widget->pageCount();
        // Rejecting closes the preview, letting previewReport return.
        d.reject();
    });
    previewReport(r, nullptr);
    EXPECT_EQ(shown, pages);
}

}  // namespace
}  // namespace kln2::report
