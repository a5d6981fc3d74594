#pragma once

#include <QtGlobal>

class QWidget;

namespace kln2 {

// Prints what a window shows, the way the editor and the wizard print their page: the print
// dialog first (shown modally, so tests answer it by script), then the widget drawn onto one page
// scaled to fit. A printer that cannot be used, or a page that cannot be started, shows "The
// selected printer is currently unavailable.". True when a page was printed.
bool printWindowContents(QWidget *content, QWidget *dialogParent, bool landscape);

}  // namespace kln2
