#pragma once

#include <QFrame>
#include <QList>

class QAction;
class QGridLayout;
class QHBoxLayout;
class QToolButton;

namespace kln2 {

// One group of a command bar tab: a row of large buttons (icon above text) and small buttons
// (icon beside text, three to a column), with the group's caption underneath.
//
// Where the window is too narrow for the whole tab, a group takes less room in two steps:
// its large buttons put their captions on two lines, then columns of its small buttons show
// only their pictures (their names stay in the tool tips). A caption is never cut short.
class CommandGroup : public QFrame {
    Q_OBJECT
public:
    CommandGroup(const QString &caption, QWidget *parent = nullptr);

    QString caption() const { return m_caption; }

    QToolButton *addLargeButton(QAction *action);
    QToolButton *addSmallButton(QAction *action);

    void setLargeCaptionsWrapped(bool wrapped);
    // The small buttons stand in columns of three; each column shows or hides its captions.
    int smallColumnCount() const { return int(m_smallColumns.size()); }
    void setSmallCaptionsShown(int column, bool shown);

    // A caption on two lines, broken at the blank nearest its middle ("Read from\nKLN2"); a
    // caption of one word stays on one line.
    static QString wrappedCaption(const QString &caption);

private:
    // What every button of the bar does with its action.
    static void follow(QToolButton *button, QAction *action);

    QString m_caption;
    QHBoxLayout *m_row;
    QGridLayout *m_smallColumn = nullptr;
    int m_smallCount = 0;
    QList<QToolButton *> m_large;
    QList<QList<QToolButton *>> m_smallColumns;
};

}  // namespace kln2
