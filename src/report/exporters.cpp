/*
 * Turns a prepared report into the bytes of each export format and hands them to the atomic file
 * writer, so a failed export never leaves a half-written file. PDF and page images are painted
 * from the prepared pages, while RTF and the Excel workbook are built from the report's title
 * block, visible columns, rows and footer. The Excel path runs through a scratch file, because the
 * workbook library only writes to a named file; the bytes are read back before being written out.
 * `exportReport` first checks the target, then renders, then writes, and `exportMailAttachment`
 * writes a PDF into a private folder and records the file's identity for the caller.
 */
#include "report/report.h"

#include "report/reportlayout.h"

#include "platform/atomicfile.h"
#include "platform/paths.h"
#include "platform/privatefolder.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRandomGenerator>

#include <gif_lib.h>
#include <xlsxwriter.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace kln2::report {

namespace {

// Page images are drawn at 1.5 times the layout resolution (144 dpi): small files, legible text.
constexpr qreal kImageScale = 1.5;
// Pictures in the table formats are placed at the layout's resolution: one pixel, 15 twips.
constexpr int kTwipsPerPixel = 15;

ExportResult failed(const QString &error) {
    ExportResult r;
    r.error = error;
    return r;
}

// Every format leaves through here: each file is replaced only by its complete new content, and
// the pages of an image export all together or none of them.
ExportResult writeOut(const QList<std::pair<QString, QByteArray>> &files) {
    // One file goes through the single-file writer; several pages go through the multi-file
    // writer, which replaces all of the files or none of them.
    const FileWriteResult w =
        files.size() == 1 ? writeFileAtomically(files.first().first, files.first().second) : writeFilesAtomically(files);
    if (!w.ok())
        return failed(w.error);
    ExportResult r;
    r.ok = true;
    // The result lists the paths in the order they were given, which for images is page order.
    for (const auto &file : files)
        r.files.append(file.first);
    return r;
}

QList<TextRun> runsOf(const ReportItem &item) { return textRuns(item.text, item.markup); }
QList<TextRun> runsOf(const ReportCell &cell) { return textRuns(cell.text, cell.markup); }

// A picture as PNG at the layout's resolution, so that readers that honour it show it at its size.
QByteArray pngOf(const QImage &picture) {
    QImage image = picture;
    // Dots per metre from the layout's dots per inch (0.0254 m to the inch); at 96 dpi this is
    // qRound(3779.5) = 3780.
    const int dpm = qRound(layout::kDpi / 0.0254);
    image.setDotsPerMeterX(dpm);
    image.setDotsPerMeterY(dpm);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// The scale that fits a picture into the width the other formats give it.
qreal pictureScale(const QImage &picture) {
    // Only pictures wider than the layout's maximum are scaled down; narrower ones keep scale 1.0,
    // so none is ever enlarged.
    return picture.width() > layout::kPictureMaxWidth ? layout::kPictureMaxWidth / picture.width() : 1.0;
}

// ---- PDF

bool renderPdf(const PreparedReport &p, QByteArray &pdf, QString &error) {
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPdfVersion(QPagedPaintDevice::PdfVersion_1_6);
    writer.setTitle(p.report().documentTitle);
    writer.setCreator(QString());
    // The writer works at 288 dpi, and each page is scaled up from the layout's resolution (3
    // times at 96 dpi), so text and lines stay sharp.
    const int resolution = 288;
    writer.setResolution(resolution);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageOrientation(p.report().orientation);
    // The margins are zero because the layout paints the whole page, margins included.
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter;
    if (!painter.begin(&writer)) {
        error = QStringLiteral("The PDF file could not be started.");
        return false;
    }
    const qreal scale = resolution / layout::kDpi;
    for (int page = 0; page < p.pageCount(); ++page) {
        // The writer starts with one page already open, so a new page is added only before the
        // second page and the ones after it.
        if (page > 0 && !writer.newPage()) {
            error = QStringLiteral("A page could not be added.");
            return false;
        }
        // Saving and restoring the painter around each page keeps the scale from piling up from
        // one page to the next.
        painter.save();
        painter.scale(scale, scale);
        p.paintPage(painter, page);
        painter.restore();
    }
    // An empty buffer after `end` is also treated as failure, since no complete PDF can be empty.
    if (!painter.end() || pdf.isEmpty()) {
        error = QStringLiteral("The PDF file could not be finished.");
        return false;
    }
    return true;
}

// ---- RTF

QByteArray rtfEscape(const QString &text) {
    QByteArray out;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // These three characters are RTF syntax and must be escaped with a backslash to appear
        // literally.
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

QByteArray rtfRuns(const QList<TextRun> &runs, QList<QColor> &colors) {
    QByteArray out;
    for (const TextRun &run : runs) {
        out += '{';
        if (run.bold)
            out += "\\b";
        if (run.underline)
            out += "\\ul";
        if (run.color.isValid()) {
            // Colours are collected into the shared table while the body is built. RTF colour 0 is
            // the default (the table begins with an empty entry), so the first collected colour is
            // \cf1.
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

// A picture as an RTF PNG picture, as wide as the other formats show it and never wider than the
// text area.
QByteArray rtfPicture(const QImage &picture, int usableTwips) {
    const QByteArray png = pngOf(picture);
    // Goal size in twips. For example, a 200×100 picture under the maximum width gets 200 × 1 × 15
    // = 3000 by 1500 twips; a wider result is clamped to the text width, and the height keeps the
    // aspect ratio.
    qreal goalWidth = picture.width() * pictureScale(picture) * kTwipsPerPixel;
    if (goalWidth > usableTwips)
        goalWidth = usableTwips;
    // qMax guards against division by zero for a zero-width picture.
    const qreal goalHeight = goalWidth * picture.height() / qMax(1, picture.width());
    QByteArray out = "{\\pict\\pngblip\\picw" + QByteArray::number(picture.width()) + "\\pich" +
                     QByteArray::number(picture.height()) + "\\picwgoal" + QByteArray::number(qRound(goalWidth)) +
                     "\\pichgoal" + QByteArray::number(qRound(goalHeight)) + '\n';
    // The PNG is written as hex, split into lines of 128 characters.
    const QByteArray hex = png.toHex();
    for (qsizetype i = 0; i < hex.size(); i += 128)
        out += hex.mid(i, 128) + '\n';
    out += '}';
    return out;
}

QByteArray renderRtf(const PreparedReport &p) {
    const Report &r = p.report();
    QList<QColor> colors;
    QByteArray body;
    const bool landscape = r.orientation == QPageLayout::Landscape;
    // Twips: A4 is 11906 x 16838, margins 12 mm.
    const int pageWidth = landscape ? 16838 : 11906;
    const int pageHeight = landscape ? 11906 : 16838;
    const int margin = 680;
    // Usable text width: portrait gives 11906 − 2 × 680 = 10546 twips, landscape gives 16838 −
    // 1360 = 15478.
    const int usable = pageWidth - 2 * margin;
    body += "\\paperw" + QByteArray::number(pageWidth) + "\\paperh" + QByteArray::number(pageHeight) + "\\margl" +
            QByteArray::number(margin) + "\\margr" + QByteArray::number(margin) + "\\margt" +
            QByteArray::number(margin) + "\\margb" + QByteArray::number(margin) + (landscape ? "\\landscape" : "") +
            "\n";

    QList<TextRun> foot;
    for (const ReportItem &item : r.footer) {
        if (!item.visible || item.text.isEmpty())
            continue;
        // Visible footer items are joined by a run of two spaces. Empty and hidden items add no
        // gap.
        if (!foot.isEmpty()) {
            TextRun gap;
            gap.text = QStringLiteral("  ");
            foot.append(gap);
        }
        foot += runsOf(item);
    }
    // PAGE and NUMPAGES are fields that the reader fills in; "1" is only the cached result shown
    // until it does.
    body += "{\\footer\\pard\\plain\\f0\\fs16 " + rtfRuns(foot, colors) +
            "\\tab {\\field{\\*\\fldinst PAGE}{\\fldrslt 1}}/{\\field{\\*\\fldinst NUMPAGES}{\\fldrslt 1}}\\par}\n";

    // Each title-block line becomes one paragraph. Pictures are separated from what comes before
    // by a line break, text items by a tab, and a line with nothing visible writes no paragraph.
    for (const auto &line : r.titleBlock) {
        QByteArray text;
        for (const ReportItem &item : line) {
            if (!item.visible)
                continue;
            if (!item.picture.isNull()) {
                if (!text.isEmpty())
                    text += "\\line ";
                text += rtfPicture(item.picture, usable);
                continue;
            }
            if (item.text.isEmpty())
                continue;
            if (!text.isEmpty())
                text += "\\tab ";
            QByteArray runs = rtfRuns(runsOf(item), colors);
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
        QByteArray rowDef = "\\trowd\\trgaph60\\trleft0";
        int right = 0;
        QByteArray cellDefs;
        for (qsizetype i = 0; i < columns.size(); ++i) {
            // Cell right edges are cumulative shares of the usable width; the last edge is pinned
            // to the full width so that integer rounding is absorbed. For example, widths 1, 1, 2
            // on 10546 twips give 2636, 5272, 10546.
            right = i + 1 == columns.size() ? usable : right + usable * r.columns[columns[i]].width / total;
            cellDefs += "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10\\clbrdrr\\brdrs"
                        "\\brdrw10\\cellx" +
                        QByteArray::number(right);
        }
        // The header row repeats on every page.
        body += rowDef + "\\trhdr" + cellDefs + "\n";
        for (int c : columns)
            body += "\\pard\\intbl\\plain\\f0\\fs18{\\b " + rtfRuns(runsOf(r.columns[c].label), colors) + "}\\cell ";
        body += "\\row\n";
        const QByteArray spanDef = "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10\\clbrdrr"
                                   "\\brdrs\\brdrw10\\cellx" +
                                   QByteArray::number(usable);
        for (const ReportRow &cells : r.rows) {
            // A row with a single cell is a heading spanning the whole table width, with its own
            // one-cell definition.
            if (cells.size() == 1) {
                body += rowDef + spanDef + "\n\\pard\\intbl\\plain\\f0\\fs18 " + rtfRuns(runsOf(cells[0]), colors) +
                        "\\cell \\row\n";
                continue;
            }
            body += rowDef + cellDefs + "\n";
            // Cells are indexed by report column number, not by visible position, so hidden
            // columns are skipped. A row shorter than the column gets an empty cell.
            for (int c : columns)
                body += "\\pard\\intbl\\plain\\f0\\fs18 " +
                        (c < cells.size() ? rtfRuns(runsOf(cells[c]), colors) : QByteArray()) + "\\cell ";
            body += "\\row\n";
        }
    }

    // The header is assembled last because the colour table must come before the body, yet it is
    // only complete once the body has been built.
    QByteArray doc = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl{\\f0\\fswiss Arial;}}\n{\\colortbl;";
    for (const QColor &c : colors)
        doc += "\\red" + QByteArray::number(c.red()) + "\\green" + QByteArray::number(c.green()) + "\\blue" +
               QByteArray::number(c.blue()) + ';';
    doc += "}\n{\\info{\\title " + rtfEscape(r.documentTitle) + "}}\n" + body + "}\n";
    return doc;
}

// ---- Excel workbook

class XlsxFormats {
public:
    explicit XlsxFormats(lxw_workbook *book) : m_book(book) {}

    lxw_format *get(bool bold, bool underline, const QColor &color, bool header = false, bool wrap = true) {
        // The key records both the colour value and whether the colour is valid, so "no colour"
        // (stored as 0) is not confused with black.
        const auto key = std::make_tuple(bold, underline, color.isValid() ? color.rgb() : 0u, color.isValid(), header, wrap);
        auto it = m_formats.find(key);
        if (it != m_formats.end())
            return it->second;
        // Each distinct combination is added to the workbook once and then reused; the workbook
        // keeps the format object.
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

// A cell of runs; `bold` makes every run bold (labels and headings).
lxw_error writeRunsCell(lxw_worksheet *sheet, XlsxFormats &formats, lxw_row_t row, lxw_col_t col,
                        QList<TextRun> runs, bool header = false, bool bold = false) {
    // An empty header cell is still written blank in the header format, so it keeps its grey fill
    // and border. Other empty cells are not written at all.
    if (runs.isEmpty())
        return header ? worksheet_write_blank(sheet, row, col, formats.get(true, false, QColor(), true)) : LXW_NO_ERROR;
    for (TextRun &run : runs)
        run.bold = run.bold || bold || header;
    if (runs.size() == 1) {
        const TextRun &run = runs.first();
        const QByteArray text = run.text.toUtf8();
        return worksheet_write_string(sheet, row, col, text.constData(),
                                      formats.get(run.bold, run.underline, run.color, header));
    }
    // Several differently formatted parts: one rich string, the text of the cell unchanged.
    QList<QByteArray> texts;
    QList<lxw_rich_string_tuple> tuples;
    texts.reserve(runs.size());
    tuples.reserve(runs.size());
    for (const TextRun &run : runs) {
        texts.append(run.text.toUtf8());
        lxw_rich_string_tuple t;
        // Parts of a rich string take font formats only (no fill, no wrap); the cell format passed
        // last supplies the header look and wrapping.
        t.format = formats.get(run.bold, run.underline, run.color, false, false);
        t.string = const_cast<char *>(texts.last().constData());
        tuples.append(t);
    }
    QList<lxw_rich_string_tuple *> pointers;
    for (auto &t : tuples)
        pointers.append(&t);
    // The library reads the tuple array until it reaches a null pointer.
    pointers.append(nullptr);
    return worksheet_write_rich_string(sheet, row, col, pointers.data(), formats.get(false, false, QColor(), header));
}

// libxlsxwriter writes a workbook only to a named file. It gets an unnamed file of the private
// folder, named through /proc, so that nothing of it is left behind whatever happens to the
// program; where the system has no unnamed files, a named one there, removed again. The folder
// must be the user's alone: whoever else could write it could swap the workbook between its
// writing and its reading.
class ScratchFile {
public:
    ScratchFile() : m_folder(paths::privateTempFolder()) {
        if (!m_folder.isOpen()) {
            m_error = m_folder.error();
            return;
        }
        // Opens an unnamed file in the private folder. Writability through its /proc name is
        // checked, because libxlsxwriter will reopen the file by that name.
        m_fd = ::openat(m_folder.handle(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (m_fd >= 0) {
            m_name = "/proc/self/fd/" + QByteArray::number(m_fd);
            if (::access(m_name.constData(), W_OK) == 0)
                return;
            ::close(m_fd);
        }
        // The fallback name is ".report-" followed by eight zero-padded hex digits from a random
        // 32-bit number.
        m_named = QStringLiteral(".report-%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        m_fd = m_folder.createFile(m_named, O_RDWR);
        if (m_fd < 0) {
            m_error = m_folder.error();
            m_named.clear();
            m_name.clear();
            return;
        }
        // A named file is addressed by its full path in the folder.
        m_name = QFile::encodeName(QDir(m_folder.path()).filePath(m_named));
    }
    ~ScratchFile() {
        // A named fallback file is unlinked from the folder by name; the unnamed file disappears
        // once its descriptor is closed.
        if (!m_named.isEmpty())
            ::unlinkat(m_folder.handle(), QFile::encodeName(m_named).constData(), 0);
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ScratchFile(const ScratchFile &) = delete;
    ScratchFile &operator=(const ScratchFile &) = delete;

    bool ok() const { return m_fd >= 0; }
    const QString &error() const { return m_error; }
    const QByteArray &name() const { return m_name; }
    QString folder() const { return m_folder.path(); }

    // What was written to the file by its name.
    bool contents(QByteArray &bytes) {
        struct stat st {};
        // The file's size is taken from the descriptor, because the library wrote the file through
        // its name, not through this handle.
        if (::fstat(m_fd, &st) != 0)
            return fail();
        bytes.resize(qsizetype(st.st_size));
        qsizetype have = 0;
        while (have < bytes.size()) {
            // Reads from absolute offsets, looping over short reads and retrying when interrupted.
            // A read that ends early, before the recorded size, returns false.
            const ssize_t n = ::pread(m_fd, bytes.data() + have, size_t(bytes.size() - have), off_t(have));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return n < 0 ? fail() : false;
            have += n;
        }
        return true;
    }

private:
    bool fail() {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }

    PrivateFolder m_folder;
    QByteArray m_name;
    QString m_named;  // the file's name in the folder, when it has one
    int m_fd = -1;
    QString m_error;
};

// The footer of the printed sheet: the report's footer on the left, "page/total" on the right.
// "&" starts a code of Excel's header language; a footer holds at most 255 characters.
QByteArray xlsxFooter(const QString &footerText) {
    // "&P" and "&N" are the page number and the page count, right-aligned by "&R".
    const QString right = QStringLiteral("&R&P/&N");
    QString left = footerText;
    left.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QString escaped;
    for (const QChar c : left) {
        const QString next = c == QLatin1Char('&') ? QStringLiteral("&&") : QString(c);
        // The budget is 2 for "&L", plus the escaped text, plus the 7 characters of the right
        // part, which caps the text at 246 characters. The loop stops instead of splitting a
        // doubled "&", so a 250-character footer keeps its first 246 characters.
        if (2 + escaped.size() + next.size() + right.size() > 255)
            break;
        escaped += next;
    }
    // An empty footer text leaves only the page number part.
    return (escaped.isEmpty() ? right : QStringLiteral("&L") + escaped + right).toUtf8();
}

bool renderXlsx(const PreparedReport &p, QByteArray &xlsx, QString &error) {
    const Report &r = p.report();
    // The scratch file must stay open until the bytes are read back at the end of this function.
    ScratchFile scratch;
    if (!scratch.ok()) {
        error = scratch.error();
        return false;
    }
    // libxlsxwriter's own temporary files go into the same folder, each made exclusively.
    QByteArray tmpdir = QFile::encodeName(scratch.folder());
    lxw_workbook_options options{};
    options.tmpdir = tmpdir.data();
    lxw_workbook *book = workbook_new_opt(scratch.name().constData(), &options);
    if (!book) {
        error = QStringLiteral("The workbook could not be created.");
        return false;
    }
    lxw_worksheet *sheet = workbook_add_worksheet(book, "Report");
    XlsxFormats formats(book);
    lxw_error result = LXW_NO_ERROR;
    // Only the first library error is kept; later calls still run, but they do not overwrite it.
    const auto check = [&result](lxw_error e) {
        if (e != LXW_NO_ERROR && result == LXW_NO_ERROR)
            result = e;
    };
    lxw_row_t row = 0;
    // The pictures' PNG data, kept until the workbook is closed.
    QList<QByteArray> pictures;

    // Title-block items go left to right, one per column. Pictures are inserted as images with the
    // same scale the other formats use.
    for (const auto &line : r.titleBlock) {
        lxw_col_t col = 0;
        lxw_row_t pictureRows = 0;
        for (const ReportItem &item : line) {
            if (!item.visible)
                continue;
            if (!item.picture.isNull()) {
                pictures.append(pngOf(item.picture));
                lxw_image_options picture{};
                picture.x_scale = picture.y_scale = pictureScale(item.picture);
                const QByteArray description = item.name.toUtf8();
                picture.description = const_cast<char *>(description.constData());
                check(worksheet_insert_image_buffer_opt(sheet, row, col, reinterpret_cast<const unsigned char *>(
                                                                            pictures.last().constData()),
                                                        size_t(pictures.last().size()), &picture));
                // Rows of the default height (20 pixels) the picture covers.
                pictureRows = qMax(pictureRows, lxw_row_t(std::ceil(item.picture.height() * picture.y_scale / 20.0)));
                ++col;
                continue;
            }
            if (item.text.isEmpty())
                continue;
            check(writeRunsCell(sheet, formats, row, col++, runsOf(item), false, item.style != ItemStyle::Text));
        }
        // A line advances by its tallest picture or by one row if it wrote anything; a line with
        // nothing visible takes no row.
        row += qMax<lxw_row_t>(pictureRows, col > 0 ? 1 : 0);
    }
    // One empty row separates the title block from the table.
    ++row;

    const QList<int> columns = p.visibleColumns();
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const ReportColumn &column = r.columns[columns[i]];
        // The column width in characters is 12 times the report's width units.
        worksheet_set_column(sheet, lxw_col_t(i), lxw_col_t(i), 12.0 * column.width, nullptr);
        check(writeRunsCell(sheet, formats, row, lxw_col_t(i), runsOf(column.label), true));
    }
    if (!columns.isEmpty()) {
        // The header row is printed again at the top of every printed page.
        worksheet_repeat_rows(sheet, row, row);
        ++row;
    }
    for (const ReportRow &cells : r.rows) {
        // A single-cell row counts as a heading only when there are columns; with no columns
        // nothing is written, but the row counter still advances.
        if (cells.size() == 1 && !columns.isEmpty()) {
            // A heading: in the first column, running over the empty ones beside it.
            check(writeRunsCell(sheet, formats, row++, 0, runsOf(cells[0])));
            continue;
        }
        for (qsizetype i = 0; i < columns.size(); ++i) {
            const int c = columns[i];
            if (c < cells.size())
                check(writeRunsCell(sheet, formats, row, lxw_col_t(i), runsOf(cells[c])));
        }
        ++row;
    }
    if (r.orientation == QPageLayout::Landscape)
        worksheet_set_landscape(sheet);
    worksheet_set_paper(sheet, 9);  // A4
    check(worksheet_set_footer(sheet, xlsxFooter(p.footerText()).constData()));

    // The library's own error names its step ("Zip error..."); the system's reason, when a write
    // failed, says why: "File too large", "No space left on device".
    errno = 0;
    // errno is cleared just before closing the workbook, so any value it holds afterwards comes
    // from the close, which is when the file is actually written.
    check(workbook_close(book));
    const int systemError = errno;
    if (result != LXW_NO_ERROR) {
        error = systemError != 0 ? QString::fromLocal8Bit(std::strerror(systemError))
                                 : QString::fromUtf8(lxw_strerror(result));
        return false;
    }
    if (!scratch.contents(xlsx)) {
        error = scratch.error();
        return false;
    }
    return true;
}

// ---- Images

int appendGifBytes(GifFileType *gif, const GifByteType *data, int size) {
    // Output callback for giflib: the buffer passed to EGifOpen comes back as UserData, and every
    // chunk is appended to it.
    static_cast<QByteArray *>(gif->UserData)->append(reinterpret_cast<const char *>(data), size);
    return size;
}

bool renderGif(const QImage &source, QByteArray &out, QString &error) {
    // The conversion to one byte per pixel with a colour table uses threshold dithering and avoids
    // dithering where it can.
    const QImage image = source.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
    QList<QRgb> table = image.colorTable();
    // giflib wants a power of two colours.
    int mapSize = 2;
    // The table size is rounded up to a power of two, at least 2; for example, 5 colours give 8,
    // and the 3 extra entries are filled with black.
    while (mapSize < table.size())
        mapSize *= 2;
    while (table.size() < mapSize)
        table.append(qRgb(0, 0, 0));
    QList<GifColorType> colors;
    for (QRgb rgb : table)
        colors.append(GifColorType{GifByteType(qRed(rgb)), GifByteType(qGreen(rgb)), GifByteType(qBlue(rgb))});

    int gifError = 0;
    GifFileType *gif = EGifOpen(&out, appendGifBytes, &gifError);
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
    // Closing releases the giflib handle in any case. Its error replaces the message only when
    // everything before it succeeded, so the first failure is the one reported.
    if (EGifCloseFile(gif, &gifError) != GIF_OK && ok) {
        ok = false;
        error = QString::fromLatin1(GifErrorString(gifError));
    }
    return ok;
}

bool renderImage(const QImage &image, ExportFormat format, QByteArray &out, QString &error) {
    if (format == ExportFormat::Gif)
        return renderGif(image, out, error);
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format == ExportFormat::Jpeg ? "JPG" : format == ExportFormat::Bmp ? "BMP" : "TIFF");
    if (format == ExportFormat::Jpeg)
        writer.setQuality(90);
    if (!writer.write(image)) {
        error = writer.errorString();
        return false;
    }
    return true;
}

}  // namespace

ExportResult exportReport(const PreparedReport &prepared, ExportFormat format, const QString &path) {
    // A target that may not be replaced is refused before any work is done.
    if (const FileWriteResult check = AtomicFile::checkTarget(path); !check.ok())
        return failed(check.error);
    QString error;
    switch (format) {
    case ExportFormat::Pdf: {
        QByteArray pdf;
        if (!renderPdf(prepared, pdf, error))
            return failed(error);
        return writeOut({{path, pdf}});
    }
    case ExportFormat::Html: return writeOut({{path, prepared.toHtml().toUtf8()}});
    case ExportFormat::Rtf: return writeOut({{path, renderRtf(prepared)}});
    case ExportFormat::Xlsx: {
        QByteArray xlsx;
        if (!renderXlsx(prepared, xlsx, error))
            return failed(error);
        return writeOut({{path, xlsx}});
    }
    case ExportFormat::Jpeg:
    case ExportFormat::Gif:
    case ExportFormat::Bmp:
    case ExportFormat::Tiff: {
        // Each page gets its own file name derived from `path`. Every page is rendered in memory
        // before any file is written, and the first page that fails ends the export with nothing
        // written.
        const QStringList names = pageFileNames(path, prepared.pageCount());
        QList<std::pair<QString, QByteArray>> pages;
        for (int page = 0; page < names.size(); ++page) {
            QByteArray bytes;
            if (!renderImage(prepared.pageImage(page, kImageScale), format, bytes, error))
                return failed(error.isEmpty() ? QStringLiteral("The image could not be written.") : error);
            pages.append({names[page], bytes});
        }
        return writeOut(pages);
    }
    }
    // Reached only for a format value outside the listed cases.
    return failed(QStringLiteral("Unknown format."));
}

ExportResult exportReport(const Report &report, ExportFormat format, const QString &path) {
    const PreparedReport prepared(report);
    return exportReport(prepared, format, path);
}

// Mail attachments are always PDF. The private-folder writer records the identity of the file it
// wrote, which the mail code compares against the folder again just before handing the file over.
ExportResult exportMailAttachment(const PreparedReport &prepared, const QString &path, FileIdentity *written) {
    QString error;
    QByteArray pdf;
    if (!renderPdf(prepared, pdf, error))
        return failed(error);
    const FileWriteResult w = writePrivateFileAtomically(path, pdf, written);
    if (!w.ok())
        return failed(w.error);
    ExportResult r;
    r.ok = true;
    r.files.append(path);
    return r;
}

}  // namespace kln2::report
