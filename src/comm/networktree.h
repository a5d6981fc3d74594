#pragma once

#include <QAbstractItemModel>
#include <QString>

#include <functional>
#include <memory>

namespace kln2 {

// The network tree: what the last scan found, as the main window's network selector and the
// node tree window show it. Texts and picture numbers are shared by all three.
inline constexpr const char *kNetworkRootText = "KLN2 Network";
inline constexpr int kNetworkRootImage = 10;
inline constexpr int kNetworkNodeImage = 11;
inline constexpr int kNetworkImageRole = Qt::UserRole + 1;  // the picture number of a tree item

// A node address as the tree writes it: three digits with leading zeros ("003").
QString nodeNumberText(int address);
// A firmware number (x 100, 401 for 4.01) as the tree writes it: two decimals in the user's locale.
QString nodeFirmwareText(int srev);

// The main window's network tree, rebuilt by every scan: the root, one item per node found
// ("003 : KLN2-361") and below each node what can be done with it. Items carry their picture
// number (kNetworkImageRole); the picture itself comes from the icon source that the windows
// install, so the tree is usable without them.
class NetworkTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit NetworkTreeModel(QObject *parent = nullptr);
    ~NetworkTreeModel() override;

    // The decoration of a picture number (an icon), or an empty value for none.
    using IconSource = std::function<QVariant(int image)>;
    static void setIconSource(IconSource source);

    void clear();
    // Appends an item below `parent` (an invalid index for a top-level item); a negative image
    // is no picture.
    QModelIndex appendItem(const QModelIndex &parent, const QString &text, int image = -1);

    // What a scan builds: the tree emptied down to its root, then each node found with its
    // actions and firmware (firmware as x 100).
    QModelIndex startScanTree();
    void addScannedNode(int address, const QString &model, int srev);

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    struct Item;
    Item *itemOf(const QModelIndex &index) const;

    std::unique_ptr<Item> m_root;
};

// The one network tree of the program, owned by the application object.
NetworkTreeModel &networkTree();

}  // namespace kln2
