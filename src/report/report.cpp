/*
 * Describes a report (title lines of items and pictures, table columns with label and field items,
 * rows of cells, and a footer) and turns it into output. Report holds the description and looks
 * items up by name. The free functions map export formats to extensions and file names, and build
 * a fill-in hook from field values. PreparedReport copies a report, runs its beforePrint hook on
 * every item, and builds a single QTextDocument from generated HTML on first use, laid out at the
 * fixed layout resolution. pageCount, paintPage, pageImage and toPlainText all read that document,
 * while toHtml builds a separate standalone HTML file with the pictures inline.
 */
#include "report/report.h"

#include "report/reportlayout.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFileInfo>
#include <QPainter>
#include <QTextDocument>
#include <QUrl>

namespace kln2::report {

// ---------------------------------------------------------------------------------------------
// Description

ReportItem markupItem(QString name, QString markup) {
    ReportItem item(std::move(name), std::move(markup));
    // The markup flag makes every HTML and text output parse the text as markup instead of
    // escaping it.
    item.markup = true;
    return item;
}

void Report::addPicture(const QString &name, const QImage &picture) {
    ReportItem item(name, QString());
    item.picture = picture;
    // A picture always gets a title line of its own.
    titleBlock.append({item});
}

void Report::addColumn(const QString &labelName, const QString &labelText, const QString &fieldName, int width) {
    ReportColumn column;
    column.label = ReportItem(labelName, labelText, ItemStyle::Label);
    column.field = ReportItem(fieldName, QString());
    // Widths are relative shares of the table width; a width of 0 or less counts as 1.
    column.width = qMax(1, width);
    columns.append(column);
}

const ReportItem *Report::item(QStringView name) const {
    // The search order is the title block, then each column's label before its field, then the
    // footer. With duplicate names the first one found wins, and no match gives nullptr.
    for (const auto &line : titleBlock)
        for (const ReportItem &i : line)
            if (i.is(name))
                return &i;
    for (const ReportColumn &c : columns) {
        if (c.label.is(name))
            return &c.label;
        if (c.field.is(name))
            return &c.field;
    }
    for (const ReportItem &i : footer)
        if (i.is(name))
            return &i;
    return nullptr;
}

ReportItem *Report::item(QStringView name) {
    // This reuses the const lookup and drops its constness, since this Report is itself non-const.
    return const_cast<ReportItem *>(static_cast<const Report *>(this)->item(name));
}

// ---------------------------------------------------------------------------------------------
// Formats and file names

QString formatExtension(ExportFormat format) {
    switch (format) {
    case ExportFormat::Pdf: return QStringLiteral("pdf");
    case ExportFormat::Html: return QStringLiteral("html");
    case ExportFormat::Rtf: return QStringLiteral("rtf");
    case ExportFormat::Xlsx: return QStringLiteral("xlsx");
    case ExportFormat::Jpeg: return QStringLiteral("jpg");
    case ExportFormat::Gif: return QStringLiteral("gif");
    case ExportFormat::Bmp: return QStringLiteral("bmp");
    case ExportFormat::Tiff: return QStringLiteral("tiff");
    }
    // This is reached only for a value outside the enumeration, which gives an empty extension.
    return QString();
}

bool formatFromName(const QString &name, ExportFormat &format) {
    // Matching ignores case and accepts "htm", "xls", "jpeg" and "tif" as aliases; when nothing
    // matches, format is left untouched and false is returned.
    const QString n = name.toLower();
    static const struct {
        const char *name;
        ExportFormat format;
    } names[] = {{"pdf", ExportFormat::Pdf},   {"html", ExportFormat::Html}, {"htm", ExportFormat::Html},
                 {"rtf", ExportFormat::Rtf},   {"xlsx", ExportFormat::Xlsx}, {"xls", ExportFormat::Xlsx},
                 {"jpg", ExportFormat::Jpeg},  {"jpeg", ExportFormat::Jpeg}, {"gif", ExportFormat::Gif},
                 {"bmp", ExportFormat::Bmp},   {"tiff", ExportFormat::Tiff}, {"tif", ExportFormat::Tiff}};
    for (const auto &entry : names) {
        if (n == QLatin1String(entry.name)) {
            format = entry.format;
            return true;
        }
    }
    return false;
}

QString withFormatExtension(const QString &path, ExportFormat format) {
    // Only the file-name part counts: "/tmp/a.b/report" has no extension.
    if (!QFileInfo(path).suffix().isEmpty() || path.isEmpty() || path.endsWith(QLatin1Char('/')))
        return path;
    return path + QLatin1Char('.') + formatExtension(format);
}

std::function<void(ReportItem &)> fillFromFields(QMap<QString, QString> fields, QStringList networkItems,
                                                 bool multiDrop) {
    // The closure holds its own copies of the fields and names. A network item gets visible set to
    // multiDrop. Then the first field, in the QMap's key order, whose key the item answers to sets
    // the item's text. One item can be affected by both steps.
    return [fields = std::move(fields), networkItems = std::move(networkItems), multiDrop](ReportItem &item) {
        for (const QString &name : networkItems)
            if (item.is(name))
                item.visible = multiDrop;
        for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
            if (item.is(it.key())) {
                item.text = it.value();
                return;
            }
        }
    };
}

QStringList pageFileNames(const QString &path, int pageCount) {
    QStringList names;
    // A page count of zero or less gives no names.
    if (pageCount < 1)
        return names;
    names.append(path);
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    // Only the file-name part may carry the extension: a dot in a folder name is not one.
    const QString stem = suffix.isEmpty() ? path : path.left(path.size() - suffix.size() - 1);
    // Page 1 keeps the given path, and later pages put their number before the extension. For
    // example, "out.jpg" with 3 pages gives out.jpg, out.2.jpg and out.3.jpg, and "/tmp/a.b/out"
    // gives /tmp/a.b/out.2 for page 2.
    for (int page = 2; page <= pageCount; ++page)
        names.append(suffix.isEmpty() ? QStringLiteral("%1.%2").arg(stem).arg(page)
                                      : QStringLiteral("%1.%2.%3").arg(stem).arg(page).arg(suffix));
    return names;
}

// ---------------------------------------------------------------------------------------------
// The prepared report

namespace {

// Pictures are numbered by their order among the visible title-block pictures; buildHtml and
// document() count the same way, so each img source finds its resource.
QString pictureUrl(int index) { return QStringLiteral("report-picture-%1").arg(index); }

// A text of the report as HTML: plain text escaped, the program's markup turned into its tags.
QString textHtml(const QString &text, bool markup) { return markupToHtml(markup ? text : escapeMarkup(text)); }
QString cellHtml(const ReportCell &cell) { return textHtml(cell.text, cell.markup); }

// Headings get 15pt bold, labels get bold, and plain text gets no wrapper; the text inside is
// already HTML.
QString itemHtml(const ReportItem &item) {
    const QString text = textHtml(item.text, item.markup);
    switch (item.style) {
    case ItemStyle::Heading: return QStringLiteral("<span style=\"font-size:15pt; font-weight:bold\">%1</span>").arg(text);
    case ItemStyle::Label: return QStringLiteral("<b>%1</b>").arg(text);
    case ItemStyle::Text: break;
    }
    return text;
}

// The report as HTML: for the layout of the pages (pictures as document resources) or as a file
// of its own (pictures inline, a full document head).
QString buildHtml(const Report &r, const QList<int> &columns, bool standalone) {
    QString h;
    h.reserve(4096 + int(r.rows.size()) * 256);
    if (standalone) {
        h += QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>%1</title>\n")
                 .arg(r.documentTitle.toHtmlEscaped());
        h += QStringLiteral(
            "<style>\nbody { font-family: Arial, Helvetica, sans-serif; font-size: 9pt; }\n"
            "table.data { border-collapse: collapse; width: 100%; }\n"
            "table.data th, table.data td { border: 1px solid #a0a0a0; padding: 3px; text-align: left; vertical-align: top; }\n"
            "table.data th { background: #dcdcdc; }\n"
            "tr.shade td { background: #f0f0f0; }\np.line { margin: 2px 0; }\n</style>\n</head>\n<body>\n");
    } else {
        h += QStringLiteral("<html><body style=\"font-family: Arial, Helvetica, sans-serif; font-size: 9pt\">");
    }

    int picture = 0;
    for (const auto &line : r.titleBlock) {
        QStringList parts;
        for (const ReportItem &item : line) {
            if (!item.visible)
                continue;
            if (!item.picture.isNull()) {
                const QString src = [&] {
                    if (!standalone)
                        return pictureUrl(picture);
                    QByteArray png;
                    QBuffer buffer(&png);
                    buffer.open(QIODevice::WriteOnly);
                    item.picture.save(&buffer, "PNG");
                    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
                }();
                ++picture;
                // The width is the picture's own, capped at kPictureMaxWidth; no height is given.
                parts.append(QStringLiteral("<img src=\"%1\" width=\"%2\" alt=\"%3\">")
                                 .arg(src)
                                 .arg(qMin(item.picture.width(), int(layout::kPictureMaxWidth)))
                                 .arg(item.name.toHtmlEscaped()));
                continue;
            }
            // Invisible items and items with empty text add nothing, and a line left with no parts
            // is not written at all. The remaining parts are separated by three non-breaking
            // spaces.
            if (!item.text.isEmpty())
                parts.append(itemHtml(item));
        }
        if (!parts.isEmpty())
            h += QStringLiteral("<p class=\"line\" style=\"margin-top:2px; margin-bottom:2px\">") +
                 parts.join(QStringLiteral("&nbsp;&nbsp;&nbsp;")) + QStringLiteral("</p>\n");
    }

    if (!columns.isEmpty()) {
        int total = 0;
        for (int c : columns)
            total += r.columns[c].width;
        h += standalone ? QStringLiteral("<table class=\"data\">\n")
                        : QStringLiteral("<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"3\" "
                                         "style=\"border-collapse:collapse; border-color:#a0a0a0; margin-top:8px\">");
        h += QStringLiteral("<thead><tr>");
        for (int c : columns) {
            // Each column gets its share of the summed widths as a whole percentage, at least 1:
            // widths 2 and 3 give 40% and 60%, and widths 1, 1 and 1 give 33% each.
            const int percent = qMax(1, r.columns[c].width * 100 / qMax(1, total));
            h += QStringLiteral("<th width=\"%1%\" align=\"left\"%2>%3</th>")
                     .arg(percent)
                     .arg(standalone ? QString() : QStringLiteral(" bgcolor=\"#dcdcdc\""))
                     .arg(r.columns[c].label.visible ? textHtml(r.columns[c].label.text, r.columns[c].label.markup)
                                                      : QString());
        }
        h += QStringLiteral("</tr></thead>\n<tbody>\n");
        for (qsizetype row = 0; row < r.rows.size(); ++row) {
            // When shadeAlternateRows is set, rows 1, 3, 5 and so on are shaded; the standalone
            // file uses a class for this and the page layout uses an attribute.
            const bool shade = r.shadeAlternateRows && row % 2 == 1;
            if (standalone)
                h += shade ? QStringLiteral("<tr class=\"shade\">") : QStringLiteral("<tr>");
            else
                h += shade ? QStringLiteral("<tr bgcolor=\"#f0f0f0\">") : QStringLiteral("<tr>");
            const ReportRow &cells = r.rows[row];
            // A row with exactly one cell becomes a single cell spanning all visible columns.
            if (cells.size() == 1) {
                h += QStringLiteral("<td colspan=\"%1\">").arg(columns.size()) + cellHtml(cells[0]) +
                     QStringLiteral("</td></tr>\n");
                continue;
            }
            // Cells are picked by report column index, not by position among the visible columns,
            // so a hidden column's cell is skipped; a row shorter than that index gives an empty
            // cell.
            for (int c : columns)
                h += QStringLiteral("<td>") + (c < cells.size() ? cellHtml(cells[c]) : QString()) +
                     QStringLiteral("</td>");
            h += QStringLiteral("</tr>\n");
        }
        h += QStringLiteral("</tbody></table>\n");
    }

    // The footer goes into the standalone file only; paged output draws it in paintPage instead.
    if (standalone) {
        QStringList foot;
        for (const ReportItem &item : r.footer)
            if (item.visible && !item.text.isEmpty())
                foot.append(textHtml(item.text, item.markup));
        if (!foot.isEmpty())
            h += QStringLiteral("<p class=\"line\">") + foot.join(QStringLiteral(" ")) + QStringLiteral("</p>\n");
        h += QStringLiteral("</body>\n</html>\n");
    } else {
        h += QStringLiteral("</body></html>");
    }
    return h;
}

// The report's font. Latin text is drawn without the font's shaping, so no ligature glyph ("fi",
// "ff") stands for two letters: text copied or searched in a PDF reads as its letters.
QFont reportFont() {
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif, QFont::StyleStrategy(QFont::PreferDefault | QFont::PreferNoShaping));
    return font;
}

QImage referenceDevice() {
    QImage image(1, 1, QImage::Format_RGB32);
    // Dots per metre come from the layout's dots per inch, since one inch is 0.0254 metres.
    const int dpm = qRound(layout::kDpi / 0.0254);
    image.setDotsPerMeterX(dpm);
    image.setDotsPerMeterY(dpm);
    return image;
}

}  // namespace

PreparedReport::PreparedReport(const Report &report) : m_report(report) {
    // The hook edits this object's own copy of every title item, column label, column field and
    // footer item. Rows are not passed to the hook, and the given report is left unchanged.
    if (m_report.beforePrint) {
        for (auto &line : m_report.titleBlock)
            for (ReportItem &item : line)
                m_report.beforePrint(item);
        for (ReportColumn &column : m_report.columns) {
            m_report.beforePrint(column.label);
            m_report.beforePrint(column.field);
        }
        for (ReportItem &item : m_report.footer)
            m_report.beforePrint(item);
    }
}

QTextDocument &PreparedReport::document() const {
    // The document is built on first use and kept, so every later call returns the same document.
    if (m_document)
        return *m_document;
    m_document = std::make_unique<QTextDocument>();
    // The layout is made against a device of the layout's own resolution, so that a page looks
    // the same on screen, paper, PDF and images; each output scales it to its device.
    static const QImage device = referenceDevice();
    // setPaintDevice takes a non-const pointer; the static image is shared by every document.
    m_document->documentLayout()->setPaintDevice(const_cast<QImage *>(&device));
    m_document->setDocumentMargin(0);
    QFont font = reportFont();
    font.setPointSizeF(9);
    m_document->setDefaultFont(font);
    // Resources are added in the same visible-picture order that buildHtml numbers them, so each
    // img source finds its image.
    int picture = 0;
    for (const auto &line : m_report.titleBlock)
        for (const ReportItem &item : line)
            if (item.visible && !item.picture.isNull())
                m_document->addResource(QTextDocument::ImageResource, QUrl(pictureUrl(picture++)), item.picture);
    m_document->setHtml(buildHtml(m_report, visibleColumns(), false));
    const QSizeF page = pageSize();
    // The document paginates itself to the body area: the page width minus both margins, and
    // bodyHeight of the page.
    m_document->setPageSize(QSizeF(page.width() - 2 * layout::kMargin, layout::bodyHeight(page)));
    return *m_document;
}

PreparedReport::~PreparedReport() = default;

QList<int> PreparedReport::visibleColumns() const {
    QList<int> columns;
    for (int c = 0; c < m_report.columns.size(); ++c)
        if (m_report.columns[c].field.visible)
            columns.append(c);
    return columns;
}

QString PreparedReport::toHtml() const { return buildHtml(m_report, visibleColumns(), true); }

QString PreparedReport::footerText() const {
    QStringList left;
    // Each footer item is reduced to plain text, and the items are joined by two spaces.
    for (const ReportItem &item : m_report.footer)
        if (item.visible && !item.text.isEmpty())
            left.append(markupToPlainText(item.markup ? item.text : escapeMarkup(item.text)));
    return left.join(QStringLiteral("  "));
}

// The plain text is the document's text, then a newline, then the footer once rather than once per
// page.
QString PreparedReport::toPlainText() const { return document().toPlainText() + QLatin1Char('\n') + footerText(); }

QSizeF PreparedReport::pageSize() const {
    return m_report.orientation == QPageLayout::Landscape ? QSizeF(layout::kA4Height, layout::kA4Width)
                                                         : QSizeF(layout::kA4Width, layout::kA4Height);
}

// The count is at least 1, so an empty report still has one page to print.
int PreparedReport::pageCount() const { return qMax(1, document().pageCount()); }

void PreparedReport::paintPage(QPainter &painter, int page) const {
    const QSizeF size = pageSize();
    const qreal body = layout::bodyHeight(size);
    const qreal width = size.width() - 2 * layout::kMargin;

    painter.save();
    // The document is one tall strip of pages. Shifting it up by the page index times the body
    // height puts that page's slice at the top margin, and the clip hides the rest: index 1 shows
    // document y from body to 2 × body.
    painter.translate(layout::kMargin, layout::kMargin - page * body);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = QRectF(0, page * body, width, body);
    painter.setClipRect(context.clip);
    // Text without a colour of its own is drawn black.
    context.palette.setColor(QPalette::Text, Qt::black);
    document().documentLayout()->draw(&painter, context);
    painter.restore();

    // Footer: the footer items on the left, "page/total" on the right, a rule above.
    painter.save();
    // The rule sits 6 units below the top of the footer band at the foot of the page, and the text
    // area is the band below it, 8 units shorter.
    const qreal top = size.height() - layout::kMargin - layout::kFooterHeight + 6;
    painter.setPen(QPen(QColor(160, 160, 160), 0.8));
    painter.drawLine(QPointF(layout::kMargin, top), QPointF(size.width() - layout::kMargin, top));
    QFont font = reportFont();
    font.setPixelSize(11);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const QRectF area(layout::kMargin, top + 2, width, layout::kFooterHeight - 8);
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, footerText());
    // Page numbers are shown starting from 1: painting index 0 of a 3-page report writes "1/3".
    painter.drawText(area, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("%1/%2").arg(page + 1).arg(pageCount()));
    painter.restore();
}

QImage PreparedReport::pageImage(int page, qreal scale) const {
    const QSizeF size = pageSize() * scale;
    QImage image(size.toSize(), QImage::Format_RGB32);
    // The image's resolution is scaled like its size, and the painter is scaled by the same
    // factor, so paintPage draws in page units. A scale of 2 gives an image twice the page size in
    // each direction at twice the dots per metre.
    const int dpm = qRound(layout::kDpi * scale / 0.0254);
    image.setDotsPerMeterX(dpm);
    image.setDotsPerMeterY(dpm);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.scale(scale, scale);
    paintPage(painter, page);
    painter.end();
    return image;
}

}  // namespace kln2::report
