#pragma once

// The program's one report layer. A report is described once as plain data and rendered to the
// preview window, a printer, PDF, HTML, RTF, an .xlsx workbook or page images. It knows nothing
// about starters: the parameter, monitor, trend, status and test reports all fill it.
//
// How a report uses it:
//
//     report::Report r;
//     r.documentTitle = QStringLiteral("Monitor Report");
//     r.addLine({{QStringLiteral("ReportTitle"), QString(), report::ItemStyle::Heading}});
//     r.addLine({{QStringLiteral("Memo7"), QStringLiteral("Series:"), report::ItemStyle::Label},
//                {QStringLiteral("ModelNumber"), QString()}});
//     r.addPicture(QStringLiteral("Chart"), chartImage);          // optional picture item
//     r.addColumn(QStringLiteral("NameLabel"), QStringLiteral("Name"), QStringLiteral("NameField"), 3);
//     r.addColumn(QStringLiteral("ValueLabel"), QStringLiteral("Value"), QStringLiteral("ValueField"), 2);
//     r.rows.append({QStringLiteral("Current"), report::ReportCell::marked(report::redMarking(QStringLiteral("12 A")))});
//     r.footer.append({QStringLiteral("PrintFooter"), QStringLiteral("...")});
//     // The fill hook runs on every named item (title lines, column labels and fields, footer)
//     // just before the report is laid out; names compare without regard to case.
//     r.beforePrint = [](report::ReportItem &item) {
//         if (item.is(u"ReportTitle")) item.text = QStringLiteral("Monitor Report");
//         if (item.is(u"ValueField")) item.visible = showValues;   // hides the whole column
//     };
//     report::previewReport(r, parentWindow);                      // or printReport(...)
//     report::ExportResult res = report::exportReport(r, report::ExportFormat::Pdf, path);
//
// Every text is plain text: it prints as it stands in every format, whatever it holds ("<b>",
// "&amp;", "a < b"), so what a user typed, a file held or a starter sent is never read as
// formatting; "\r", "\n" and "\r\n" break the line. Only the program's own marking is markup, and
// only where a text is made so (ReportItem::markup, ReportCell::marked): <b>, <u>,
// <font color="#RRGGBB"> (and their closing tags), <br>, and &lt; &gt; &amp; for those characters
// (escapeMarkup gives them). Every page carries the footer items on the left and "page/total" on
// the right; the table's column labels are repeated on each page. Several pages written as
// images give one file per page: "name.jpg", "name.2.jpg", "name.3.jpg", ...
//
// A file is replaced only by a complete new one: each export is made in memory, then written to
// a temporary file beside the target and renamed over it (platform/atomicfile). A failed export
// leaves the old file as it was and nothing beside it; a target that is read-only or not a
// regular file is refused.

#include <QColor>
#include <QImage>
#include <QList>
#include <QMap>
#include <QPageLayout>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <memory>

class QPainter;
class QTextDocument;
class QWidget;

namespace kln2 {
struct FileIdentity;
}

namespace kln2::report {

// ---- Markup

struct TextRun {
    QString text;  // "\n" inside a run is a line break
    bool bold = false;
    bool underline = false;
    QColor color;  // invalid: the default text colour
    bool operator==(const TextRun &) const = default;
};

QList<TextRun> parseMarkup(const QString &markup);
// The runs of a text: the markup's runs, or the plain text as one run with its line breaks.
QList<TextRun> textRuns(const QString &text, bool markup);
// Markup that shows `plain` exactly as it stands.
QString escapeMarkup(const QString &plain);
QString markupToPlainText(const QString &markup);
// HTML for a cell: the text escaped, only the markup's own tags kept.
QString markupToHtml(const QString &markup);
// The red marking of the reports: a bold element inside a red FONT element around `text`,
// which is plain text.
QString redMarking(const QString &text);

// ---- Description

enum class ItemStyle { Text, Label, Heading };

// A named object of the report (a "memo"): a text, or a picture when one is set.
struct ReportItem {
    QString name;
    QString text;
    ItemStyle style = ItemStyle::Text;
    bool visible = true;
    // The text is the program's own markup, not plain text.
    bool markup = false;
    QImage picture;

    ReportItem() = default;
    ReportItem(QString itemName, QString itemText, ItemStyle itemStyle = ItemStyle::Text)
        : name(std::move(itemName)), text(std::move(itemText)), style(itemStyle) {}

    // The item's name, letter case ignored.
    bool is(QStringView other) const { return name.compare(other, Qt::CaseInsensitive) == 0; }
};

// An item whose text is the program's own markup (a coloured mark, for example).
ReportItem markupItem(QString name, QString markup);

// A cell of the table: plain text, or the program's own markup when made by `marked`.
struct ReportCell {
    QString text;
    bool markup = false;

    ReportCell() = default;
    ReportCell(QString plainText) : text(std::move(plainText)) {}  // NOLINT: a cell is mostly a plain text
    static ReportCell marked(QString markupText) {
        ReportCell cell(std::move(markupText));
        cell.markup = true;
        return cell;
    }
    bool isEmpty() const { return text.isEmpty(); }
    bool operator==(const ReportCell &) const = default;
};
using ReportRow = QList<ReportCell>;

// A before-print hook that gives each item named in `fields` (any letter case) its text and shows
// the items named in `networkItems` only when `multiDrop`.
std::function<void(ReportItem &)> fillFromFields(QMap<QString, QString> fields, QStringList networkItems = {},
                                                 bool multiDrop = false);

struct ReportColumn {
    ReportItem label;  // the header cell
    ReportItem field;  // stands for the column's data cells: hiding it hides the column
    int width = 1;     // share of the page width among the visible columns
};

class Report {
public:
    QString documentTitle;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    // Title block: lines of items, left to right, printed once above the table.
    QList<QList<ReportItem>> titleBlock;
    QList<ReportColumn> columns;
    // One cell per column; missing cells are empty. A row of a single cell (a group heading)
    // spans every column.
    QList<ReportRow> rows;
    // Every second row drawn on a light background.
    bool shadeAlternateRows = true;
    QList<ReportItem> footer;
    std::function<void(ReportItem &)> beforePrint;

    void addLine(QList<ReportItem> items) { titleBlock.append(std::move(items)); }
    void addPicture(const QString &name, const QImage &picture);
    void addColumn(const QString &labelName, const QString &labelText, const QString &fieldName, int width = 1);

    // A named item anywhere in the report, letter case ignored; nullptr when there is none.
    ReportItem *item(QStringView name);
    const ReportItem *item(QStringView name) const;
};

// ---- Output

enum class ExportFormat { Pdf, Html, Rtf, Xlsx, Jpeg, Gif, Bmp, Tiff };

// "pdf", "html", "rtf", "xlsx", "jpg", "gif", "bmp", "tiff".
QString formatExtension(ExportFormat format);
// The format of a name or extension as above ("htm", "jpeg", "tif", "xls" also accepted);
// false when there is none.
bool formatFromName(const QString &name, ExportFormat &format);
// The files of a paged image export: page 1 keeps the path, page n puts ".n" before the extension.
QStringList pageFileNames(const QString &path, int pageCount);
// A name chosen in a save dialog with the format's extension added when the file name has none
// ("/tmp/report" gives "/tmp/report.pdf"; "/tmp/a.b/report.PDF" stays as it is).
QString withFormatExtension(const QString &path, ExportFormat format);

struct ExportResult {
    bool ok = false;
    QStringList files;  // what was written
    QString error;      // why not, when it failed: the system's reason ("Permission denied", "File too large")
};

// A report with its fill hook applied and its pages laid out.
class PreparedReport {
public:
    explicit PreparedReport(const Report &report);
    ~PreparedReport();
    PreparedReport(const PreparedReport &) = delete;
    PreparedReport &operator=(const PreparedReport &) = delete;

    const Report &report() const { return m_report; }
    int pageCount() const;
    // The page in layout units (1/96 inch).
    QSizeF pageSize() const;
    // Paints one page (0-based) with the painter set up in layout units.
    void paintPage(QPainter &painter, int page) const;
    // One page as an image at the given scale of the layout units.
    QImage pageImage(int page, qreal scale) const;
    // The visible columns, in order.
    QList<int> visibleColumns() const;
    // The report as one HTML document.
    QString toHtml() const;
    // The text of the laid-out pages as the preview and the printer show them, without formatting,
    // then the footer's text.
    QString toPlainText() const;
    // The footer items' texts as every page prints them on the left.
    QString footerText() const;

private:
    // The pages are laid out when first needed: the table formats never need them.
    QTextDocument &document() const;

    Report m_report;
    mutable std::unique_ptr<QTextDocument> m_document;
};

ExportResult exportReport(const PreparedReport &prepared, ExportFormat format, const QString &path);
ExportResult exportReport(const Report &report, ExportFormat format, const QString &path);
// The PDF that a mail carries, written as every export is, but into a private folder (the
// program's temporary folder): the folder must be the user's alone, else nothing is written and
// the error says which folder and why; the file is made new for the user alone, a link of its
// name replaced, never followed. `written` tells which file was put in place, so that this file
// and no other is handed on. The caller mails it only when this succeeded, so an older file left
// at `path` by a failed export is never mailed in its place.
ExportResult exportMailAttachment(const PreparedReport &prepared, const QString &path, FileIdentity *written);

// The preview window, modal (through showModal).
void previewReport(const Report &report, QWidget *parent);
// The print dialog, then the printer; a printer that cannot be used shows "The selected printer
// is currently unavailable.". True when the report was printed.
bool printReport(const Report &report, QWidget *parent);

}  // namespace kln2::report
