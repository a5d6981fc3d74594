#pragma once

#include <QStandardItemModel>

#include <vector>

namespace kln2 {

struct ProgramState;

// The tree of parameter groups beside the grid: the root "KLN2 Parameters", one node per group
// of prmTable in the order the groups first appear, and "Modified" last. Every node carries its
// state index (the root 0, the groups 1, 2, ..., "Modified" 29999), which is the group the grid
// filters by.
class ParameterTreeModel : public QStandardItemModel {
    Q_OBJECT
public:
    static constexpr int StateIndexRole = Qt::UserRole + 1;
    static constexpr int kModifiedStateIndex = 29999;

    explicit ParameterTreeModel(const ProgramState &state, QObject *parent = nullptr);

    // Clears the tree and builds it again from the parameter table.
    void initialize();

    QModelIndex rootNode() const;
    // The node with that absolute index: 0 the root, then its children in order.
    QModelIndex node(int absoluteIndex) const;
    int nodeCount() const;
    static int stateIndexOf(const QModelIndex &node);

    // Entry g - 1 holds the absolute index of group g's node.
    const std::vector<int> &groupNodeIndex() const { return m_groupNodeIndex; }

private:
    const ProgramState &m_state;
    std::vector<int> m_groupNodeIndex;
};

}  // namespace kln2
