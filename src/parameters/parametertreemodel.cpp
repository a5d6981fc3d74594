/*
 * Builds the group tree shown beside the parameter grid from the parameter table, and maps
 * absolute node positions to the state index stored on each node. initialize must run before the
 * lookups: until then there is no root, node gives an invalid index and nodeCount is 0.
 */
#include "parameters/parametertreemodel.h"

#include "drivemodel/parameterdefinitions.h"
#include "drivemodel/parameterpredicates.h"
#include "drivemodel/programstate.h"

namespace kln2 {

namespace {

// Nodes are read-only and carry the state index under StateIndexRole, which stateIndexOf reads
// back.
QStandardItem *makeNode(const QString &text, int stateIndex) {
    auto *item = new QStandardItem(text);
    item->setEditable(false);
    item->setData(stateIndex, ParameterTreeModel::StateIndexRole);
    return item;
}

}  // namespace

ParameterTreeModel::ParameterTreeModel(const ProgramState &state, QObject *parent)
    : QStandardItemModel(parent), m_state(state) {}

void ParameterTreeModel::initialize() {
    // The model and the group index list are both cleared, so a rebuild keeps no nodes or entries
    // from the previous table.
    clear();
    m_groupNodeIndex.clear();
    QStandardItem *root = makeNode(QStringLiteral("KLN2 Parameters"), 0);
    appendRow(root);

    const ProgramState &s = m_state;
    // previous holds the key of the last slot that made a node. A new node starts whenever
    // consecutive records' keys differ, so a key that comes back after another one gets a second
    // node.
    QString previous = QStringLiteral("XX");
    int ordinal = 0;
    for (int slot = 1; slot <= s.prmCount; ++slot) {
        const ParameterRecord *rec = parameterRecord(slot);
        // Missing records are skipped without changing previous, so slots with the same key on
        // both sides of a gap stay in one group.
        if (rec == nullptr)
            continue;
        const QString key = QString(rec->menu) + QString(rec->menuSub);
        if (key == previous)
            continue;
        // The ordinal is both the node's state index and its absolute index, since the root is 0
        // and group nodes follow from 1; so groupNodeIndex entry g - 1 holds g.
        ++ordinal;
        root->appendRow(makeNode(parameterGroupTitle(key), ordinal));
        m_groupNodeIndex.push_back(ordinal);
        previous = key;
    }
    // Modified comes last, with a fixed state index above the group ordinals.
    root->appendRow(makeNode(QStringLiteral("Modified"), kModifiedStateIndex));
}

QModelIndex ParameterTreeModel::rootNode() const { return index(0, 0); }

QModelIndex ParameterTreeModel::node(int absoluteIndex) const {
    if (absoluteIndex == 0)
        return rootNode();
    // A child sits one row below its absolute index: absolute index 3 is row 2 under the root.
    return index(absoluteIndex - 1, 0, rootNode());
}

int ParameterTreeModel::nodeCount() const {
    const QModelIndex root = rootNode();
    return root.isValid() ? 1 + rowCount(root) : 0;
}

int ParameterTreeModel::stateIndexOf(const QModelIndex &node) {
    // An invalid node gives -1, distinct from the root's 0.
    return node.isValid() ? node.data(StateIndexRole).toInt() : -1;
}

}  // namespace kln2
