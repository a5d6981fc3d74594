#include "report/report.h"

#include "report/reportlayout.h"

#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <gif_lib.h>
#include <xlsxwriter.h>

#include <map>
#include <tuple>

namespace kln2::report {

namespace {

// Page images are drawn at 1.5 times the layout resolution (144 dpi): small files, legible text.
constexpr qreal kImageScale = 1.5;

ExportResult failed(const QString &error) {
    ExportResult r;
    r.error = error;
    return r;
}

ExportResult written(const QStringList &files) {
    ExportResult r;
    r.ok = true;
    r.files = files;
    return r;
}

// Writes a whole file or nothing: an export that fails leaves no half-written file behind.
ExportResult writeWhole(const QString &path, const QByteArray &data) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return failed(file.errorString());
    file.write(data);
    if (!file.commit())
        return failed(file.errorString());
    return written({path});
}

// ---- PDF

ExportResult exportPdf(const PreparedReport &p, const QString &path) {
    {
        // QPdfWriter reports nothing when it cannot open its file; find out first.
        QFile probe(path);
        if (!probe.open(QIODevice::WriteOnly))
            return failed(probe.errorString());
    }
    QPdfWriter writer(path);
    writer.setPdfVersion(QPagedPaintDevice::PdfVersion_1_6);
    writer.setTitle(p.report().documentTitle);
    writer.setCreator(QString());
    const int resolution = 288;
    writer.setResolution(resolution);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageOrientation(p.report().orientation);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter;
    if (!painter.begin(&writer))
        return failed(QStringLiteral("The PDF file could not be started."));
    const qreal scale = resolution / layout::kDpi;
    for (int page = 0; page < p.pageCount(); ++page) {
        if (page > 0 && !writer.newPage())
            return failed(QStringLiteral("A page could not be added."));
        painter.save();
        painter.scale(scale, scale);
        p.paintPage(painter, page);
        painter.restore();
    }
    if (!painter.end())
        return failed(QStringLiteral("The PDF file could not be finished."));
    QFile check(path);
    if (!check.exists() || check.size() == 0)
        return failed(QStringLiteral("The PDF file was not written."));
    return written({path});
}

// ---- RTF

QByteArray rtfEscape(const QString &text) {
    QByteArray out;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += char(u);
        } else if (u == '\n') {
            out += "\\line ";
        } else if (u == '\t') {
            out += "\\tab ";
        } else if (u >= 0x20 && u < 0x80) {
            out += char(u);
        } else if (u >= 0x20) {
            // RTF takes a signed 16-bit code; "?" is what readers without Unicode show.
            out += "\\u" + QByteArray::number(qint16(u)) + '?';
        }
    }
    return out;
}

QByteArray rtfRuns(const QString &markup, QList<QColor> &colors) {
    QByteArray out;
    for (const TextRun &run : parseMarkup(markup)) {
        out += '{';
        if (run.bold)
            out += "\\b";
        if (run.underline)
            out += "\\ul";
        if (run.color.isValid()) {
            qsizetype index = colors.indexOf(run.color);
            if (index < 0) {
                colors.append(run.color);
                index = colors.size() - 1;
            }
            out += "\\cf" + QByteArray::number(index + 1);
        }
        out += ' ' + rtfEscape(run.text) + '}';
    }
    return out;
}

ExportResult exportRtf(const PreparedReport &p, const QString &path) {
    const Report &r = p.report();
    QList<QColor> colors;
    QByteArray body;
    const bool landscape = r.orientation == QPageLayout::Landscape;
    // Twips: A4 is 11906 x 16838, margins 12 mm.
    const int pageWidth = landscape ? 16838 : 11906;
    const int pageHeight = landscape ? 11906 : 16838;
    const int margin = 680;
    body += "\\paperw" + QByteArray::number(pageWidth) + "\\paperh" + QByteArray::number(pageHeight) + "\\margl" +
            QByteArray::number(margin) + "\\margr" + QByteArray::number(margin) + "\\margt" +
            QByteArray::number(margin) + "\\margb" + QByteArray::number(margin) + (landscape ? "\\landscape" : "") +
            "\n";

    QStringList foot;
    for (const ReportItem &item : r.footer)
        if (item.visible && !item.text.isEmpty())
            foot.append(item.text);
    body += "{\\footer\\pard\\plain\\f0\\fs16 " + rtfRuns(foot.join(QStringLiteral("  ")), colors) +
            "\\tab {\\field{\\*\\fldinst PAGE}{\\fldrslt 1}}/{\\field{\\*\\fldinst NUMPAGES}{\\fldrslt 1}}\\par}\n";

    for (const auto &line : r.titleBlock) {
        QByteArray text;
        for (const ReportItem &item : line) {
            if (!item.visible || item.text.isEmpty() || !item.picture.isNull())
                continue;
            if (!text.isEmpty())
                text += "\\tab ";
            QByteArray runs = rtfRuns(item.text, colors);
            if (item.style == ItemStyle::Heading)
                runs = "{\\b\\fs30 " + runs + '}';
            else if (item.style == ItemStyle::Label)
                runs = "{\\b " + runs + '}';
            text += runs;
        }
        if (!text.isEmpty())
            body += "\\pard\\plain\\f0\\fs18 " + text + "\\par\n";
    }
    body += "\\pard\\par\n";

    const QList<int> columns = p.visibleColumns();
    if (!columns.isEmpty()) {
        int total = 0;
        for (int c : columns)
            total += r.columns[c].width;
        const int usable = pageWidth - 2 * margin;
        QByteArray rowDef = "\\trowd\\trgaph60\\trleft0";
        int right = 0;
        QByteArray cellDefs;
        for (qsizetype i = 0; i < columns.size(); ++i) {
            right = i + 1 == columns.size() ? usable : right + usable * r.columns[columns[i]].width / total;
            cellDefs += "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10\\clbrdrr\\brdrs"
                        "\\brdrw10\\cellx" +
                        QByteArray::number(right);
        }
        // The header row repeats on every page.
        body += rowDef + "\\trhdr" + cellDefs + "\n";
        for (int c : columns)
            body += "\\pard\\intbl\\plain\\f0\\fs18{\\b " + rtfRuns(r.columns[c].label.text, colors) + "}\\cell ";
        body += "\\row\n";
        const QByteArray spanDef = "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10\\clbrdrr"
                                   "\\brdrs\\brdrw10\\cellx" +
                                   QByteArray::number(usable);
        for (const QStringList &cells : r.rows) {
            if (cells.size() == 1) {
                body += rowDef + spanDef + "\n\\pard\\intbl\\plain\\f0\\fs18 " + rtfRuns(cells[0], colors) + "\\cell \\row\n";
                continue;
            }
            body += rowDef + cellDefs + "\n";
            for (int c : columns)
                body += "\\pard\\intbl\\plain\\f0\\fs18 " + (c < cells.size() ? rtfRuns(cells[c], colors) : QByteArray()) +
                        "\\cell ";
            body += "\\row\n";
        }
    }

    QByteArray doc = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl{\\f0\\fswiss Arial;}}\n{\\colortbl;";
    for (const QColor &c : colors)
        doc += "\\red" + QByteArray::number(c.red()) + "\\green" + QByteArray::number(c.green()) + "\\blue" +
               QByteArray::number(c.blue()) + ';';
    doc += "}\n{\\info{\\title " + rtfEscape(r.documentTitle) + "}}\n" + body + "}\n";
    return writeWhole(path, doc);
}

// ---- Excel workbook

class XlsxFormats {
public:
    explicit XlsxFormats(lxw_workbook *book) : m_book(book) {}

    lxw_format *get(bool bold, bool underline, const QColor &color, bool header = false, bool wrap = true) {
        const auto key = std::make_tuple(bold, underline, color.isValid() ? color.rgb() : 0u, color.isValid(), header, wrap);
        auto it = m_formats.find(key);
        if (it != m_formats.end())
            return it->second;
        lxw_format *f = workbook_add_format(m_book);
        if (bold)
            format_set_bold(f);
        if (underline)
            format_set_underline(f, LXW_UNDERLINE_SINGLE);
        if (color.isValid())
            format_set_font_color(f, color.rgb() & 0xFFFFFF);
        if (header) {
            format_set_bg_color(f, 0xDCDCDC);
            format_set_border(f, LXW_BORDER_THIN);
        }
        if (wrap) {
            format_set_text_wrap(f);
            format_set_align(f, LXW_ALIGN_VERTICAL_TOP);
        }
        m_formats.emplace(key, f);
        return f;
    }

private:
    lxw_workbook *m_book;
    std::map<std::tuple<bool, bool, QRgb, bool, bool, bool>, lxw_format *> m_formats;
};

lxw_error writeMarkupCell(lxw_worksheet *sheet, XlsxFormats &formats, lxw_row_t row, lxw_col_t col,
                          const QString &markup, bool header = false) {
    const QList<TextRun> runs = parseMarkup(markup);
    if (runs.isEmpty())
        return header ? worksheet_write_blank(sheet, row, col, formats.get(true, false, QColor(), true)) : LXW_NO_ERROR;
    if (runs.size() == 1) {
        const TextRun &run = runs.first();
        const QByteArray text = run.text.toUtf8();
        return worksheet_write_string(sheet, row, col, text.constData(),
                                      formats.get(run.bold || header, run.underline, run.color, header));
    }
    // Several differently formatted parts: one rich string, the text of the cell unchanged.
    QList<QByteArray> texts;
    QList<lxw_rich_string_tuple> tuples;
    texts.reserve(runs.size());
    tuples.reserve(runs.size());
    for (const TextRun &run : runs) {
        texts.append(run.text.toUtf8());
        lxw_rich_string_tuple t;
        t.format = formats.get(run.bold || header, run.underline, run.color, false, false);
        t.string = const_cast<char *>(texts.last().constData());
        tuples.append(t);
    }
    QList<lxw_rich_string_tuple *> pointers;
    for (auto &t : tuples)
        pointers.append(&t);
    pointers.append(nullptr);
    return worksheet_write_rich_string(sheet, row, col, pointers.data(), formats.get(false, false, QColor(), header));
}

ExportResult exportXlsx(const PreparedReport &p, const QString &path) {
    const Report &r = p.report();
    // libxlsxwriter writes the file at close; it goes to a temporary name first so that a failure
    // leaves no broken workbook under the target's name.
    const QString temporary = path + QStringLiteral(".part");
    QFile::remove(temporary);
    const QByteArray tempName = QFile::encodeName(temporary);
    lxw_workbook *book = workbook_new(tempName.constData());
    if (!book)
        return failed(QStringLiteral("The workbook could not be created."));
    lxw_worksheet *sheet = workbook_add_worksheet(book, "Report");
    XlsxFormats formats(book);
    lxw_error error = LXW_NO_ERROR;
    lxw_row_t row = 0;

    for (const auto &line : r.titleBlock) {
        lxw_col_t col = 0;
        for (const ReportItem &item : line) {
            if (!item.visible || item.text.isEmpty() || !item.picture.isNull())
                continue;
            QString text = item.text;
            if (item.style != ItemStyle::Text)
                text = QStringLiteral("<b>") + text + QStringLiteral("</b>");
            if (lxw_error e = writeMarkupCell(sheet, formats, row, col++, text); e != LXW_NO_ERROR)
                error = e;
        }
        if (col > 0)
            ++row;
    }
    ++row;

    const QList<int> columns = p.visibleColumns();
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const ReportColumn &column = r.columns[columns[i]];
        worksheet_set_column(sheet, lxw_col_t(i), lxw_col_t(i), 12.0 * column.width, nullptr);
        if (lxw_error e = writeMarkupCell(sheet, formats, row, lxw_col_t(i), column.label.text, true); e != LXW_NO_ERROR)
            error = e;
    }
    if (!columns.isEmpty()) {
        worksheet_repeat_rows(sheet, row, row);
        ++row;
    }
    for (const QStringList &cells : r.rows) {
        if (cells.size() == 1 && !columns.isEmpty()) {
            // A heading: in the first column, running over the empty ones beside it.
            if (lxw_error e = writeMarkupCell(sheet, formats, row++, 0, cells[0]); e != LXW_NO_ERROR)
                error = e;
            continue;
        }
        for (qsizetype i = 0; i < columns.size(); ++i) {
            const int c = columns[i];
            if (c < cells.size())
                if (lxw_error e = writeMarkupCell(sheet, formats, row, lxw_col_t(i), cells[c]); e != LXW_NO_ERROR)
                    error = e;
        }
        ++row;
    }
    if (r.orientation == QPageLayout::Landscape)
        worksheet_set_landscape(sheet);
    worksheet_set_paper(sheet, 9);  // A4
    worksheet_set_footer(sheet, "&R&P/&N");

    const lxw_error closed = workbook_close(book);
    if (error == LXW_NO_ERROR)
        error = closed;
    if (error != LXW_NO_ERROR) {
        QFile::remove(temporary);
        return failed(QString::fromUtf8(lxw_strerror(error)));
    }
    QFile::remove(path);
    if (!QFile::rename(temporary, path)) {
        QFile::remove(temporary);
        return failed(QStringLiteral("The workbook could not be moved into place."));
    }
    return written({path});
}

// ---- Images

bool writeGif(const QImage &source, const QString &path, QString &error) {
    const QImage image = source.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
    QList<QRgb> table = image.colorTable();
    // giflib wants a power of two colours.
    int mapSize = 2;
    while (mapSize < table.size())
        mapSize *= 2;
    while (table.size() < mapSize)
        table.append(qRgb(0, 0, 0));
    QList<GifColorType> colors;
    for (QRgb rgb : table)
        colors.append(GifColorType{GifByteType(qRed(rgb)), GifByteType(qGreen(rgb)), GifByteType(qBlue(rgb))});

    int gifError = 0;
    const QByteArray name = QFile::encodeName(path);
    GifFileType *gif = EGifOpenFileName(name.constData(), false, &gifError);
    if (!gif) {
        error = QString::fromLatin1(GifErrorString(gifError));
        return false;
    }
    ColorMapObject *map = GifMakeMapObject(mapSize, colors.data());
    bool ok = map != nullptr;
    ok = ok && EGifPutScreenDesc(gif, image.width(), image.height(), 8, 0, map) == GIF_OK;
    ok = ok && EGifPutImageDesc(gif, 0, 0, image.width(), image.height(), false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < image.height(); ++y)
        ok = EGifPutLine(gif, const_cast<GifByteType *>(image.constScanLine(y)), image.width()) == GIF_OK;
    if (!ok)
        error = QString::fromLatin1(GifErrorString(gif->Error));
    if (map)
        GifFreeMapObject(map);
    if (EGifCloseFile(gif, &gifError) != GIF_OK && ok) {
        ok = false;
        error = QString::fromLatin1(GifErrorString(gifError));
    }
    return ok;
}

ExportResult exportImages(const PreparedReport &p, ExportFormat format, const QString &path) {
    const QStringList files = pageFileNames(path, p.pageCount());
    for (int page = 0; page < files.size(); ++page) {
        const QImage image = p.pageImage(page, kImageScale);
        QString error;
        bool ok = false;
        if (format == ExportFormat::Gif) {
            ok = writeGif(image, files[page], error);
        } else {
            const char *kind = format == ExportFormat::Jpeg ? "JPG" : format == ExportFormat::Bmp ? "BMP" : "TIFF";
            QSaveFile file(files[page]);
            ok = file.open(QIODevice::WriteOnly) && image.save(&file, kind, format == ExportFormat::Jpeg ? 90 : -1) &&
                 file.commit();
            if (!ok)
                error = file.errorString().isEmpty() ? QStringLiteral("The image could not be written.") : file.errorString();
        }
        if (!ok) {
            for (int written = 0; written <= page; ++written)
                QFile::remove(files[written]);
            return failed(error);
        }
    }
    return written(files);
}

}  // namespace

ExportResult exportReport(const PreparedReport &prepared, ExportFormat format, const QString &path) {
    switch (format) {
    case ExportFormat::Pdf: return exportPdf(prepared, path);
    case ExportFormat::Html: return writeWhole(path, prepared.toHtml().toUtf8());
    case ExportFormat::Rtf: return exportRtf(prepared, path);
    case ExportFormat::Xlsx: return exportXlsx(prepared, path);
    case ExportFormat::Jpeg:
    case ExportFormat::Gif:
    case ExportFormat::Bmp:
    case ExportFormat::Tiff: return exportImages(prepared, format, path);
    }
    return failed(QStringLiteral("Unknown format."));
}

ExportResult exportReport(const Report &report, ExportFormat format, const QString &path) {
    const PreparedReport prepared(report);
    return exportReport(prepared, format, path);
}

ExportResult exportMailAttachment(const PreparedReport &prepared, const QString &path) {
    QFile::remove(path);
    return exportReport(prepared, ExportFormat::Pdf, path);
}

}  // namespace kln2::report
