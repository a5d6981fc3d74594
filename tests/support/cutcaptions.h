#pragma once

// Where a window cuts a text short: "name: text" for each visible label, button, list entry and
// tab whose text does not fit the room it has. Used by the tests that look at a window at its
// first size and at the smallest screen the program is used on.

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTextDocument>
#include <QToolButton>
#include <QWidget>

namespace kln2::test {

inline QStringList cutCaptions(const QWidget &window) {
    QStringList cut;
    const auto visible = [&](const QWidget *w) { return w->isVisibleTo(&window) && w->width() > 0; };
    const auto plain = [](QString text) { return text.remove(QLatin1Char('&')); };
    for (const QLabel *label : window.findChildren<QLabel *>()) {
        // Rich text is measured by its layout, not by its characters.
        if (!visible(label) || label->wordWrap() || label->text().isEmpty() || label->textFormat() == Qt::RichText ||
            (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text())))
            continue;
        // A label with a buddy draws its "&" as the underline of the next letter.
        const QString text = label->buddy() ? plain(label->text()) : label->text();
        for (const QString &line : text.split(QLatin1Char('\n')))
            if (label->fontMetrics().horizontalAdvance(line) > label->contentsRect().width())
                cut << label->objectName() + QStringLiteral(": ") + line;
    }
    for (const QAbstractButton *button : window.findChildren<QAbstractButton *>()) {
        if (!visible(button) || button->text().isEmpty())
            continue;
        // A tool button narrower than it asks for elides its text.
        const bool squeezed = qobject_cast<const QToolButton *>(button)
                                  ? button->width() < button->sizeHint().width()
                                  : button->fontMetrics().horizontalAdvance(plain(button->text())) + 4 > button->width();
        if (squeezed)
            cut << button->objectName() + QStringLiteral(": ") + plain(button->text());
    }
    for (const QComboBox *combo : window.findChildren<QComboBox *>()) {
        if (!visible(combo))
            continue;
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        option.frame = combo->hasFrame();
        const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
        for (int i = 0; i < combo->count(); ++i)
            if (combo->fontMetrics().horizontalAdvance(combo->itemText(i)) > field.width())
                cut << combo->objectName() + QStringLiteral(": ") + combo->itemText(i);
    }
    for (const QTabBar *tabs : window.findChildren<QTabBar *>()) {
        if (!visible(tabs))
            continue;
        for (int i = 0; i < tabs->count(); ++i) {
            if (!tabs->isTabVisible(i))
                continue;
            const QRect r = tabs->tabRect(i);
            const int text = tabs->fontMetrics().horizontalAdvance(plain(tabs->tabText(i)));
            if (!tabs->rect().contains(r) || r.width() < text + 8)
                cut << tabs->objectName() + QStringLiteral(" tab: ") + plain(tabs->tabText(i));
        }
    }
    return cut;
}

}  // namespace kln2::test
