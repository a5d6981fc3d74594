/*
 * Prints a widget, as it appears on screen, onto a single printer page. The print dialog runs
 * through showModal, then the printer is checked and painted on. The widget is scaled uniformly to
 * fit the printable area, keeping its proportions.
 */
#include "parameters/printwindow.h"

#include "widgets/modalrunner.h"
#include "platform/promptservice.h"

#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QWidget>

namespace kln2 {

bool printWindowContents(QWidget *content, QWidget *dialogParent, bool landscape) {
    // Without a widget nothing is printed and no dialog is shown.
    if (!content)
        return false;
    QPrinter printer;
    printer.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    QPrintDialog dialog(&printer, dialogParent);
    if (showModal(dialog) != QDialog::Accepted)
        return false;
    const auto unavailable = [] {
        showMessage(PromptKind::Warning, QStringLiteral("The selected printer is currently unavailable."));
        return false;
    };
    // Only a native printer is checked for validity; other output formats rely on the painter
    // start below, whose failure gives the same warning.
    if (printer.outputFormat() == QPrinter::NativeFormat && !printer.isValid())
        return unavailable();
    QPainter painter;
    if (!painter.begin(&printer))
        return unavailable();
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
    const QSize size = content->size();
    // The smaller ratio makes both sides fit: an 800x600 widget on a 4000x2000 area scales by
    // min(5, 3.33) = 3.33. qMax(1, ...) keeps a zero-size widget from dividing by zero.
    const qreal scale = qMin(page.width() / qMax(1, size.width()), page.height() / qMax(1, size.height()));
    painter.scale(scale, scale);
    content->render(&painter);
    painter.end();
    return true;
}

}  // namespace kln2
