#pragma once

#include <QDialog>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace kln2 {

class Program;

// The "Network Tree" window: the nodes the last scan found, and in picker mode the place where
// the user chooses the node a command acts on (selectNetworkNode).
class NodePickerDialog : public QDialog {
    Q_OBJECT
public:
    explicit NodePickerDialog(Program &program, QWidget *parent = nullptr);
    ~NodePickerDialog() override;

    Program &program() const { return m_program; }

    QTreeWidget *networkTree = nullptr;
    QPushButton *selectButton = nullptr;
    QPushButton *closeButton = nullptr;

    // Fills the tree from networkNodes (done on every show).
    void rebuildTree();

public slots:
    void selectNode();
    void cancel();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void pickFrom(const QTreeWidgetItem *item);

    Program &m_program;
};

// The program's one network tree window; fatal when none exists.
NodePickerDialog &nodePickerDialog();
bool hasNodePickerDialog();

// Shows the network tree as node picker; the chosen node address, or -1 when none was chosen.
// The choice is made in the window's program.
int selectNetworkNode();

// The address a tree text names: its first three characters as a number, -1 when they are none.
int nodeAddressOfText(const QString &text);

}  // namespace kln2
