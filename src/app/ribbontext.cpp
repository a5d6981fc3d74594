#include "app/ribbontext.h"

#include <QAction>

namespace kln2 {

bool formatRibbonButtonText(QAction *Button, const QString &Template, const QStringList &Values, bool HintOnly) {
    QString text = Template;
    for (qsizetype k = 1; k <= Values.size(); ++k)
        text.replace(QStringLiteral("%p%1%").arg(k), Values.at(k - 1), Qt::CaseInsensitive);
    return setRibbonButtonText(Button, text, HintOnly);
}

bool setRibbonButtonText(QAction *Button, const QString &Text, bool HintOnly) {
    const QString text = Text.trimmed();
    if (!Button || text.isEmpty())
        return false;
    if (!HintOnly)
        Button->setText(text);
    // The hint is plain text: a mnemonic mark would show as "&".
    QString hint = text;
    hint.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    hint.remove(QLatin1Char('&'));
    hint.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    Button->setToolTip(hint);
    Button->setStatusTip(hint);
    return true;
}

void setRibbonButtonVisible(QAction *Button, bool Visible) {
    if (Button)
        Button->setVisible(Visible);
}

}  // namespace kln2
