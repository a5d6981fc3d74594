/*
 * Builds the main window's tabbed command bar and keeps every tab's groups within the bar's width.
 * Each tab page is a fixed-height frame holding a horizontal row that ends in a stretch, and
 * addGroup inserts CommandGroup widgets just before that stretch. On every resize, fitTabs calls
 * fitTab for each tab with the bar's width as the room. fitTab first puts every group back in its
 * widest form, then narrows the groups one step at a time, measuring the page again after each
 * step, until the page's size hint fits.
 */
#include "app/commandbar.h"

#include "app/commandgroup.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLayout>
#include <QTabBar>

namespace kln2 {

// The object name scopes the style sheet below to this bar. The fixed vertical policy keeps the
// bar at its pages' height.
CommandBar::CommandBar(QWidget *parent) : QTabWidget(parent) {
    setObjectName(QStringLiteral("RibbonMenu"));
    setDocumentMode(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    tabBar()->setFocusPolicy(Qt::StrongFocus);
    setStyleSheet(QStringLiteral(
        "QTabWidget#RibbonMenu QTabBar::tab { padding: 5px 16px; font-weight: 600; }"
        "QTabWidget#RibbonMenu > QWidget { background: palette(base); }"
        "QFrame#CommandTab { background: #f4f6f9; border-bottom: 1px solid #c5ccd6; }"
        "QFrame#CommandGroup { border-right: 1px solid #d3d9e1; }"
        "QLabel#CommandGroupCaption { color: #5a6470; }"));
}

int CommandBar::addCommandTab(const QString &title, const QString &objectName) {
    auto *page = new QFrame;
    page->setObjectName(QStringLiteral("CommandTab"));
    // The page's own object name stays CommandTab so the style sheet still matches it, so the
    // tab's name is kept as a dynamic property instead.
    page->setProperty("tabObjectName", objectName);
    auto *row = new QHBoxLayout(page);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(0);
    // addGroup relies on this stretch always being the row's last item.
    row->addStretch(1);
    page->setFixedHeight(104);
    return addTab(page, title);
}

QHBoxLayout *CommandBar::rowOf(int tab) const {
    QWidget *page = widget(tab);
    // Null for an index out of range or for a page whose layout is not a horizontal box; addGroup
    // then adds nothing.
    return page ? qobject_cast<QHBoxLayout *>(page->layout()) : nullptr;
}

CommandGroup *CommandBar::addGroup(int tab, const QString &caption) {
    QHBoxLayout *row = rowOf(tab);
    if (!row)
        return nullptr;
    auto *group = new CommandGroup(caption, widget(tab));
    // Groups go before the closing stretch, so they stay packed to the left.
    row->insertWidget(row->count() - 1, group);
    return group;
}

void CommandBar::resizeEvent(QResizeEvent *event) {
    // The base class handles the event first, so width() in fitTabs already holds the new width.
    QTabWidget::resizeEvent(event);
    fitTabs();
}

void CommandBar::fitTabs() {
    // Hidden tabs are fitted as well, so switching tabs shows a page that already fits.
    for (int tab = 0; tab < count(); ++tab)
        fitTab(tab, width());
}

void CommandBar::fitTab(int tab, int room) {
    QWidget *page = widget(tab);
    // A missing page or layout, or no room at all (a zero width before the bar is laid out),
    // leaves the page as it is.
    if (!page || !page->layout() || room <= 0)
        return;
    // Only the page's direct children are taken, in the page's child order, which the loops below
    // treat as left to right.
    const QList<CommandGroup *> groups = page->findChildren<CommandGroup *>(Qt::FindDirectChildrenOnly);
    // The groups' layouts, and the page's record of each group's size, keep the sizes they had
    // until the event loop comes round: every group is measured afresh.
    const auto fits = [page, room, &groups] {
        for (QLayout *layout : page->findChildren<QLayout *>())
            layout->invalidate();
        for (CommandGroup *group : groups)
            group->updateGeometry();
        page->layout()->invalidate();
        return page->sizeHint().width() <= room;
    };
    // Every group is reset to its widest form first, so a bar that has grown gets its captions
    // back.
    for (CommandGroup *group : groups) {
        group->setLargeCaptionsWrapped(false);
        for (int column = 0; column < group->smallColumnCount(); ++column)
            group->setSmallCaptionsShown(column, true);
    }
    if (fits())
        return;
    // First step: every large caption goes onto two lines at once.
    for (CommandGroup *group : groups)
        group->setLargeCaptionsWrapped(true);
    // Second step: the loop walks the groups from the last, and each group's columns from the
    // right, testing before every hide. With two groups of 2 and 1 columns the order is: test,
    // hide group 1 column 0, test, hide group 0 column 1, test, hide group 0 column 0. No test
    // follows the last hide, so the page is left in that state.
    for (qsizetype g = groups.size() - 1; g >= 0; --g) {
        for (int column = groups[g]->smallColumnCount() - 1; column >= 0; --column) {
            if (fits())
                return;
            groups[g]->setSmallCaptionsShown(column, false);
        }
    }
}

// Returns the first tab whose text matches exactly, with case counted.
int CommandBar::tabIndexOf(const QString &title) const {
    for (int i = 0; i < count(); ++i)
        if (tabText(i) == title)
            return i;
    return -1;
}

}  // namespace kln2
