/*
 * Sets texts on command-bar actions: fills numbered placeholders in a caption template, then sets
 * the caption and a plain-text hint, and shows or hides a button, with a null action ignored.
 */
#include "app/ribbontext.h"

#include <QAction>

namespace kln2 {

// Values replace placeholders in order, in any letter case; with values {"X"}, "Read %P1% data"
// becomes "Read X data", and a placeholder without a value stays as written.
bool formatRibbonButtonText(QAction *button, const QString &pattern, const QStringList &values, bool hintOnly) {
    QString text = pattern;
    for (qsizetype k = 1; k <= values.size(); ++k)
        text.replace(QStringLiteral("%p%1%").arg(k), values.at(k - 1), Qt::CaseInsensitive);
    return setRibbonButtonText(button, text, hintOnly);
}

bool setRibbonButtonText(QAction *button, const QString &caption, bool hintOnly) {
    const QString text = caption.trimmed();
    if (!button || text.isEmpty())
        return false;
    if (!hintOnly)
        button->setText(text);
    // The hint is plain text: a mnemonic mark would show as "&".
    QString hint = text;
    // A doubled "&" is a literal ampersand, so it is parked as \x01 while single mnemonic marks
    // are removed; "Save && &Print" becomes "Save & Print".
    hint.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    hint.remove(QLatin1Char('&'));
    hint.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    button->setToolTip(hint);
    button->setStatusTip(hint);
    return true;
}

void setRibbonButtonVisible(QAction *button, bool visible) {
    if (button)
        button->setVisible(visible);
}

}  // namespace kln2
