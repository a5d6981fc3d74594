#include "report/report.h"

#include "widgets/modalrunner.h"
#include "reporttools.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>

#include <gtest/gtest.h>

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
    for (int i = 1; i <= rows; ++i)
        r.rows.append({QStringLiteral("Row%1 name").arg(i, 3, 10, QLatin1Char('0')),
                       i % 7 == 0 ? RedMarking(QStringLiteral("V%1")).arg(i) : QStringLiteral("V%1").arg(i),
                       QStringLiteral("XCELL%1").arg(i)});
    r.footer.append({QStringLiteral("PrintFooter"), QString()});
    r.BeforePrint = [](ReportItem &item) {
        if (item.is(u"reporttitle"))
            item.text = QStringLiteral("Filled Title, first flow");
        if (item.is(u"SECRET") || item.is(u"extrafield"))
            item.visible = false;
        if (item.is(u"printfooter"))
            item.text = QStringLiteral("Footer words");
    };
    return r;
}

class ReportExport : public test::IsolatedTest {
protected:
    QString out(const QString &name) const { return env.file(name); }
};

TEST_F(ReportExport, PdfShowsTitleRowsAndFootersOnEveryPageWithoutEncryption) {
    const Report r = sampleReport(120);
    const PreparedReport prepared(r);
    ASSERT_GE(prepared.pageCount(), 2);
    const ExportResult res = exportReport(prepared, ExportFormat::Pdf, out(QStringLiteral("r.pdf")));
    ASSERT_TRUE(res.ok) << res.error.toStdString();
    EXPECT_EQ(res.files, QStringList{out(QStringLiteral("r.pdf"))});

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
        EXPECT_TRUE(text.contains(QStringLiteral("%1/%2").arg(page).arg(prepared.pageCount()))) << page;
        EXPECT_TRUE(text.contains(QStringLiteral("Footer words"))) << page;
    }
    // The title block is printed once.
    EXPECT_FALSE(pdfPageText(res.files[0], 2).contains(QStringLiteral("Filled Title")));
}

TEST_F(ReportExport, XlsxIsAValidWorkbookWithTheTableAsCells) {
    const ExportResult res = exportReport(sampleReport(10), ExportFormat::Xlsx, out(QStringLiteral("r.xlsx")));
    ASSERT_TRUE(res.ok) << res.error.toStdString();
    EXPECT_EQ(runTool(QStringLiteral("unzip"), {QStringLiteral("-t"), res.files[0]}).exitCode, 0);
    EXPECT_FALSE(QFile::exists(out(QStringLiteral("r.xlsx.part"))));
    // Title lines in rows 1-2, an empty row, the labels, then the data.
    EXPECT_EQ(xlsxCell(res.files[0], QStringLiteral("A1")), QStringLiteral("Filled Title, first flow"));
    EXPECT_EQ(xlsxCell(res.files[0], QStringLiteral("B2")), QStringLiteral("Zürich & <Co>"));
    EXPECT_EQ(xlsxCell(res.files[0], QStringLiteral("A4")), QStringLiteral("Parameter"));
    EXPECT_EQ(xlsxCell(res.files[0], QStringLiteral("A5")), QStringLiteral("Row001 name"));
    EXPECT_EQ(xlsxCell(res.files[0], QStringLiteral("B11")), QStringLiteral("V7"));
    EXPECT_EQ(xlsxCell(res.files[0], QStringLiteral("A14")), QStringLiteral("Row010 name"));
    EXPECT_EQ(xlsxCell(res.files[0], QStringLiteral("C5")), QString()) << "hidden column written";
}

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
        ASSERT_EQ(res.files, pageFileNames(path, pages));
        for (const QString &file : res.files) {
            const QImage image(file);
            ASSERT_FALSE(image.isNull()) << file.toStdString();
            EXPECT_GT(image.height(), image.width()) << "portrait page";
            // Text was drawn: a good share of the page is not white.
            int dark = 0;
            for (int y = 0; y < image.height(); y += 3)
                for (int x = 0; x < image.width(); x += 3)
                    dark += qGray(image.pixel(x, y)) < 128;
            EXPECT_GT(dark, 200) << file.toStdString();
        }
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
    const test::ToolRun lint = runTool(QStringLiteral("xmllint"), {QStringLiteral("--html"), QStringLiteral("--noout"), res.files[0]});
    EXPECT_EQ(lint.exitCode, 0) << lint.out.toStdString();
    EXPECT_TRUE(lint.out.isEmpty()) << lint.out.toStdString();
    QFile f(res.files[0]);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(html.contains(QStringLiteral("Zürich &amp; &lt;Co&gt;")));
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
    EXPECT_TRUE(rtf.startsWith("{\\rtf1"));
    EXPECT_TRUE(rtf.endsWith("}\n"));
    EXPECT_EQ(rtf.count('{'), rtf.count('}')) << "unbalanced groups";
    EXPECT_TRUE(rtf.contains("Z\\u252?rich & <Co>"));
    EXPECT_TRUE(rtf.contains("\\red255\\green0\\blue0;"));
    EXPECT_TRUE(rtf.contains("{\\b\\cf1 V7}"));
    EXPECT_TRUE(rtf.contains("\\trhdr"));
    EXPECT_FALSE(rtf.contains("XCELL"));
}

TEST_F(ReportExport, AFailedExportReportsItAndLeavesNoFile) {
    const QString missingFolder = out(QStringLiteral("no/such/folder/"));
    for (ExportFormat format : {ExportFormat::Pdf, ExportFormat::Html, ExportFormat::Rtf, ExportFormat::Xlsx,
                                ExportFormat::Jpeg, ExportFormat::Gif, ExportFormat::Bmp, ExportFormat::Tiff}) {
        const QString path = missingFolder + QStringLiteral("r.") + formatExtension(format);
        const ExportResult res = exportReport(sampleReport(3), format, path);
        EXPECT_FALSE(res.ok) << formatExtension(format).toStdString();
        EXPECT_FALSE(res.error.isEmpty()) << formatExtension(format).toStdString();
        EXPECT_FALSE(QFile::exists(path));
    }
}

TEST_F(ReportExport, PictureItemIsDrawnOnThePage) {
    Report r = sampleReport(2);
    QImage chart(400, 120, QImage::Format_RGB32);
    chart.fill(QColor(0, 0, 255));
    r.addPicture(QStringLiteral("Chart"), chart);
    const PreparedReport prepared(r);
    const QImage page = prepared.pageImage(0, 1.0);
    int blue = 0;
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
    EXPECT_TRUE(f.readAll().contains("src=\"data:image/png;base64,"));
}

TEST_F(ReportExport, PrintGoesToThePrinterChosenInTheDialog) {
    ModalScript script;
    const QString pdf = out(QStringLiteral("printed.pdf"));
    script.then(QString(), [&](QDialog &d) {
        auto &dialog = static_cast<QPrintDialog &>(d);
        dialog.accept();
        // The machine running the tests has no printer of its own: the chosen one prints to a file.
        dialog.printer()->setOutputFormat(QPrinter::PdfFormat);
        dialog.printer()->setOutputFileName(pdf);
    });
    EXPECT_TRUE(printReport(sampleReport(60), nullptr));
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
    script.then(QString(), [](QDialog &d) { d.reject(); });
    EXPECT_FALSE(printReport(sampleReport(3), nullptr));
    EXPECT_TRUE(prompts().shown().isEmpty());
}

TEST_F(ReportExport, PreviewShowsEveryPage) {
    const Report r = sampleReport(120);
    const int pages = PreparedReport(r).pageCount();
    ModalScript script;
    int shown = -1;
    script.then(QString(), [&](QDialog &d) {
        auto *widget = d.findChild<QPrintPreviewWidget *>();
        ASSERT_NE(widget, nullptr);
        widget->updatePreview();
        QApplication::processEvents();
        shown = widget->pageCount();
        d.reject();
    });
    previewReport(r, nullptr);
    EXPECT_EQ(shown, pages);
}

}  // namespace
}  // namespace kln2::report
