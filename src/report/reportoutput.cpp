/*
 * Previews and prints a report through Qt's print dialogs. Both entry points lay the report out
 * once as a PreparedReport and set up a high-resolution A4 printer with the report's orientation
 * and title. They then hand painting to paintOnPrinter, which draws each page scaled from layout
 * units to device pixels. The preview repaints the same prepared pages whenever the dialog asks.
 * Printing paints once, after the dialog is accepted, and warns when the printer can't be used.
 */
#include "report/report.h"

#include "report/reportlayout.h"

#include "widgets/modalrunner.h"
#include "platform/promptservice.h"

#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

namespace kln2::report {

namespace {

// Draws every page onto the printer, scaled from layout units to the printer's resolution.
bool paintOnPrinter(const PreparedReport &prepared, QPrinter &printer) {
    printer.setPageOrientation(prepared.report().orientation);
    // Full-page mode measures the paper from its corner, so the layout's own margins are the only
    // margins printed.
    printer.setFullPage(true);
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    // The smaller ratio keeps the page's shape. For example, an A4 layout is about 794 units wide,
    // which at 1200 dpi is about 9921 pixels, a scale near 12.5.
    const qreal scale =
        qMin(paper.width() / prepared.pageSize().width(), paper.height() / prepared.pageSize().height());
    for (int page = 0; page < prepared.pageCount(); ++page) {
        // Every page after the first needs a new sheet; if one can't be started, printing stops
        // with a failure.
        if (page > 0 && !printer.newPage())
            return false;
        // Saving and restoring the painter keeps the scale from compounding from page to page.
        painter.save();
        painter.scale(scale, scale);
        prepared.paintPage(painter, page);
        painter.restore();
    }
    return painter.end();
}

}  // namespace

void previewReport(const Report &report, QWidget *parent) {
    const PreparedReport prepared(report);
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(report.orientation);
    printer.setDocName(report.documentTitle);
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle(report.documentTitle.isEmpty() ? QStringLiteral("Report Preview") : report.documentTitle);
    dialog.resize(1000, 800);
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&prepared](QPrinter *target) { paintOnPrinter(prepared, *target); });
    showModal(dialog);
}

bool printReport(const Report &report, QWidget *parent) {
    const PreparedReport prepared(report);
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(report.orientation);
    printer.setDocName(report.documentTitle);
    QPrintDialog dialog(&printer, parent);
    if (showModal(dialog) != QDialog::Accepted)
        return false;
    // Only a native printer is checked for validity; other outputs, such as PDF, go straight to
    // painting.
    if ((printer.outputFormat() == QPrinter::NativeFormat && !printer.isValid()) || !paintOnPrinter(prepared, printer)) {
        showMessage(PromptKind::Warning, QStringLiteral("The selected printer is currently unavailable."));
        return false;
    }
    return true;
}

}  // namespace kln2::report
