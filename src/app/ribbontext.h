#pragma once

#include <QString>
#include <QStringList>

class QAction;

namespace kln2 {

// Captions and hints of the command bar, built from templates in which "%p1%", "%p2%", ...
// (any letter case) stand for the drive family and similar values.

// Replaces every placeholder k by value k, then sets the result as SetRibbonButtonText does.
bool formatRibbonButtonText(QAction *Button, const QString &Template, const QStringList &Values, bool HintOnly);

// False for no button or a text that is empty once trimmed (the button keeps its texts);
// otherwise sets the hint and, unless HintOnly, the caption, to the trimmed text.
bool setRibbonButtonText(QAction *Button, const QString &Text, bool HintOnly);

void setRibbonButtonVisible(QAction *Button, bool Visible);

}  // namespace kln2
