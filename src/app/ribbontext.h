#pragma once

#include <QString>
#include <QStringList>

class QAction;

namespace kln2 {

// Captions and hints of the command bar, built from templates in which "%p1%", "%p2%", ...
// (any letter case) stand for the drive family and similar values.

// Replaces every placeholder k by value k, then sets the result as setRibbonButtonText does.
bool formatRibbonButtonText(QAction *button, const QString &pattern, const QStringList &values, bool hintOnly);

// False for no button or a text that is empty once trimmed (the button keeps its texts);
// otherwise sets the hint and, unless hintOnly, the caption, to the trimmed text.
bool setRibbonButtonText(QAction *button, const QString &text, bool hintOnly);

void setRibbonButtonVisible(QAction *button, bool visible);

}  // namespace kln2
