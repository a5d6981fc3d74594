#pragma once

#include <QDialog>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace kln2 {

// The "Network Tree" window: the nodes the last scan found, and in picker mode the place where
// the user chooses the node a command acts on (SelectNetworkNode).
class TNwT : public QDialog {
    Q_OBJECT
public:
    explicit TNwT(QWidget *parent = nullptr);
    ~TNwT() override;

    QTreeWidget *NETWORK = nullptr;
    QPushButton *SelectDrive = nullptr;
    QPushButton *CloseButton = nullptr;

    // Fills the tree from NetworkNodes (done on every show).
    void RebuildTree();

public slots:
    void SelectDriveClick();
    void CloseButtonClick();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void pickFrom(const QTreeWidgetItem *item);
};

// The program's one network tree window; fatal when none exists.
TNwT &NwT();
bool HasNwT();

// Shows the network tree as node picker; the chosen node address, or -1 when none was chosen.
int SelectNetworkNode();

// The address a tree text names: its first three characters as a number, -1 when they are none.
int NodeAddressOfText(const QString &text);

}  // namespace kln2
