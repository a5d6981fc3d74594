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

private:
    QHBoxLayout *rowOf(int tab) const;
};

}  // namespace kln2
