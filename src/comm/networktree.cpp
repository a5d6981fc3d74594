/*
 * Keeps the network tree as owned Item nodes under a hidden root and serves it through
 * QAbstractItemModel. Each index carries a raw Item pointer, parent() follows the item's parent
 * link, and row() finds the item among its siblings. A scan resets the tree to one top item and
 * adds each node with five action children. The icon source is one static shared by every model,
 * and networkTree() creates its model on first use with the application object as parent.
 */
#include "comm/networktree.h"

#include <QCoreApplication>
#include <QLocale>
#include <QPointer>

#include <vector>

namespace kln2 {

namespace {
// A function-local static, so the source is there before first use and shared by all models.
NetworkTreeModel::IconSource &iconSource() {
    static NetworkTreeModel::IconSource source;
    return source;
}
}  // namespace

QString nodeNumberText(int address) { return QStringLiteral("%1").arg(address, 3, 10, QLatin1Char('0')); }

// The number is divided by 100 and shown with two decimals; 401 becomes "4.01", or "4,01" under a
// locale that uses a decimal comma.
QString nodeFirmwareText(int srev) { return QLocale().toString(srev / 100.0, 'f', 2); }

struct NetworkTreeModel::Item {
    QString text;
    int image = -1;
    Item *parent = nullptr;
    std::vector<std::unique_ptr<Item>> children;

    // Found by a linear search of the parent's children; the hidden root, which has no parent,
    // answers 0.
    int row() const {
        if (!parent)
            return 0;
        for (size_t i = 0; i < parent->children.size(); ++i)
            if (parent->children[i].get() == this)
                return int(i);
        return 0;
    }
};

NetworkTreeModel::NetworkTreeModel(QObject *parent) : QAbstractItemModel(parent), m_root(std::make_unique<Item>()) {}

NetworkTreeModel::~NetworkTreeModel() = default;

void NetworkTreeModel::setIconSource(IconSource source) { iconSource() = std::move(source); }

void NetworkTreeModel::clear() {
    // The reset brackets the deletion, so views drop indexes whose internal pointers would
    // otherwise point at freed items.
    beginResetModel();
    m_root->children.clear();
    endResetModel();
}

QModelIndex NetworkTreeModel::appendItem(const QModelIndex &parent, const QString &text, int image) {
    Item *owner = parent.isValid() ? itemOf(parent) : m_root.get();
    // The new item always goes at the end, and the insert signals announce exactly that row.
    const int row = int(owner->children.size());
    beginInsertRows(parent, row, row);
    auto item = std::make_unique<Item>();
    item->text = text;
    item->image = image;
    item->parent = owner;
    owner->children.push_back(std::move(item));
    endInsertRows();
    return index(row, 0, parent);
}

QModelIndex NetworkTreeModel::startScanTree() {
    clear();
    return appendItem(QModelIndex(), QString::fromLatin1(kNetworkRootText), kNetworkRootImage);
}

void NetworkTreeModel::addScannedNode(int address, const QString &model, int srev) {
    // When no scan has started the top item is created first, so nodes always sit under a single
    // root.
    QModelIndex root = index(0, 0);
    if (!root.isValid())
        root = startScanTree();
    const QString number = nodeNumberText(address);
    const QModelIndex node = appendItem(root, number + QStringLiteral(" : ") + model, kNetworkNodeImage);
    // Each child text starts with the node number; address 3 with srev 401 gives "003: Firmware:
    // 4.01", and the children are added with no picture (-1).
    for (const QString &action : {QStringLiteral(": Parameters"), QStringLiteral(": Monitor Panel"),
                                  QStringLiteral(": Trend Recorder"), QStringLiteral(": Diagnostics"),
                                  QStringLiteral(": Firmware: ") + nodeFirmwareText(srev)})
        appendItem(node, number + action);
}

NetworkTreeModel::Item *NetworkTreeModel::itemOf(const QModelIndex &index) const {
    // An invalid index stands for the hidden root, so top-level lookups go through the same child
    // lists.
    return index.isValid() ? static_cast<Item *>(index.internalPointer()) : m_root.get();
}

QModelIndex NetworkTreeModel::index(int row, int column, const QModelIndex &parent) const {
    // Rejects out-of-range rows and indexes that belong to another model, because their internal
    // pointer is not one of this model's items.
    if (column != 0 || row < 0 || (parent.isValid() && parent.model() != this))
        return {};
    const Item *owner = itemOf(parent);
    if (size_t(row) >= owner->children.size())
        return {};
    return createIndex(row, 0, owner->children[size_t(row)].get());
}

QModelIndex NetworkTreeModel::parent(const QModelIndex &child) const {
    if (!child.isValid())
        return {};
    const Item *owner = itemOf(child)->parent;
    // Items directly under the hidden root report an invalid parent, as Qt expects for top-level
    // rows.
    if (!owner || owner == m_root.get())
        return {};
    return createIndex(owner->row(), 0, const_cast<Item *>(owner));
}

int NetworkTreeModel::rowCount(const QModelIndex &parent) const {
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return int(itemOf(parent)->children.size());
}

int NetworkTreeModel::columnCount(const QModelIndex &) const { return 1; }

QVariant NetworkTreeModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid())
        return {};
    const Item *item = itemOf(index);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: return item->text;
    case Qt::DecorationRole:
        // Gives no decoration for an item without a picture or when no icon source is installed;
        // the picture number stays available through kNetworkImageRole.
        if (item->image < 0 || !iconSource())
            return {};
        return iconSource()(item->image);
    case kNetworkImageRole: return item->image < 0 ? QVariant() : QVariant(item->image);
    default: return {};
    }
}

Qt::ItemFlags NetworkTreeModel::flags(const QModelIndex &index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

NetworkTreeModel &networkTree() {
    // QPointer becomes null if the model is destroyed, and the next call then creates a new one.
    static QPointer<NetworkTreeModel> model;
    if (!model)
        model = new NetworkTreeModel(QCoreApplication::instance());
    return *model;
}

}  // namespace kln2
