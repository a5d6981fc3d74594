#pragma once

#include <QTabWidget>

class QHBoxLayout;

namespace kln2 {

class CommandGroup;

// The main window's command bar: one tab per area of work, each a row of command groups.
class CommandBar : public QTabWidget {
    Q_OBJECT
public:
    explicit CommandBar(QWidget *parent = nullptr);

    // Adds a tab and returns its index.
    int addCommandTab(const QString &title, const QString &objectName);
    CommandGroup *addGroup(int tab, const QString &caption);

    // The tab with this title, -1 when there is none.
    int tabIndexOf(const QString &title) const;

    // Lets the groups of every tab take as little room as the bar's width asks for: first the
    // large captions on two lines, then the small buttons' captions hidden, column by column
    // from the right. Runs whenever the bar's size changes.
    void fitTabs();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QHBoxLayout *rowOf(int tab) const;
    void fitTab(int tab, int room);
};

}  // namespace kln2
