#pragma once

#include <QFrame>

class QAction;
class QGridLayout;
class QHBoxLayout;
class QToolButton;

namespace kln2 {

// One group of a command bar tab: a row of large buttons (icon above text) and small buttons
// (icon beside text, three to a column), with the group's caption underneath.
class CommandGroup : public QFrame {
    Q_OBJECT
public:
    CommandGroup(const QString &caption, QWidget *parent = nullptr);

    QString caption() const { return m_caption; }

    QToolButton *addLargeButton(QAction *action);
    QToolButton *addSmallButton(QAction *action);

private:
    QToolButton *makeButton(QAction *action);

    QString m_caption;
    QHBoxLayout *m_row;
    QGridLayout *m_smallColumn = nullptr;
    int m_smallCount = 0;
};

}  // namespace kln2
