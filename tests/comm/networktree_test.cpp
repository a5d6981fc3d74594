// The network tree as a model without any window: what a scan puts in it, the picture numbers,
// the pictures the windows supply, and a model that item views can rely on.

#include "comm/networktree.h"
#include "support/testsupport.h"

#include <QAbstractItemModelTester>
#include <QLocale>

namespace kln2 {
namespace {

class NetworkTreeTest : public test::IsolatedTest {
protected:
    // The icon source is set on the class rather than on a model. Resetting it here keeps one
    // test's source from reaching the next.
    void TearDown() override { NetworkTreeModel::setIconSource({}); }

    // The walk is depth-first, two spaces of indent per level, one line per item in row order, so
    // a whole tree compares as a single list.
    static QStringList texts(const NetworkTreeModel &tree, const QModelIndex &parent = QModelIndex(),
                             const QString &indent = QString()) {
        QStringList out;
        for (int row = 0; row < tree.rowCount(parent); ++row) {
            const QModelIndex item = tree.index(row, 0, parent);
            out << indent + item.data().toString();
            out << texts(tree, item, indent + QStringLiteral("  "));
        }
        return out;
    }
};

TEST_F(NetworkTreeTest, ScanTreeHoldsTheRootAndEachNodeWithItsActions) {
    NetworkTreeModel tree;
    // Any inconsistency an item view would trip over ends the test.
    QAbstractItemModelTester checker(&tree, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // startScanTree() makes the root. Each scanned node is shown with its number padded to three
    // digits and gets five action children. Firmware 401 reads as 4.01, and 300 as 3.00.
    tree.startScanTree();
    tree.addScannedNode(3, QStringLiteral("KLN2-361"), 401);
    tree.addScannedNode(12, QStringLiteral("KLN2-18"), 300);
    EXPECT_EQ(texts(tree), (QStringList{
                               "KLN2 Network",
                               "  003 : KLN2-361",
                               "    003: Parameters",
                               "    003: Monitor Panel",
                               "    003: Trend Recorder",
                               "    003: Diagnostics",
                               "    003: Firmware: 4.01",
                               "  012 : KLN2-18",
                               "    012: Parameters",
                               "    012: Monitor Panel",
                               "    012: Trend Recorder",
                               "    012: Diagnostics",
                               "    012: Firmware: 3.00",
                           }));

    const QModelIndex root = tree.index(0, 0);
    const QModelIndex node = tree.index(1, 0, root);
    // Root at row 0. Row 1 under it is node 012, and row 4 under that is its firmware item.
    const QModelIndex action = tree.index(4, 0, node);
    struct Case {
        QModelIndex item;
        QVariant image;
    } cases[] = {{root, kNetworkRootImage}, {node, kNetworkNodeImage}, {action, QVariant()}};
    for (const auto &c : cases) {
        EXPECT_EQ(c.item.data(kNetworkImageRole), c.image) << c.item.data().toString().toStdString();
        EXPECT_FALSE(tree.flags(c.item) & Qt::ItemIsEditable);
        EXPECT_TRUE(tree.flags(c.item) & Qt::ItemIsSelectable);
    }
    EXPECT_EQ(tree.parent(action), node);
    EXPECT_EQ(tree.parent(node), root);
    EXPECT_FALSE(tree.parent(root).isValid());

    // A new scan starts from the root alone.
    tree.startScanTree();
    // A second scan drops the earlier nodes and leaves only the root.
    EXPECT_EQ(texts(tree), QStringList{"KLN2 Network"});
}

TEST_F(NetworkTreeTest, PicturesComeFromTheWindowsWhenTheyGiveThem) {
    NetworkTreeModel tree;
    tree.startScanTree();
    tree.addScannedNode(7, QStringLiteral("KLN2-361"), 401);
    const QModelIndex root = tree.index(0, 0);
    const QModelIndex node = tree.index(0, 0, root);
    const QModelIndex action = tree.index(0, 0, node);
    // With no source set, no item has a picture.
    EXPECT_FALSE(root.data(Qt::DecorationRole).isValid());

    // The source receives the image number: 10 for the root and 11 for a node. An action has no
    // number and so gets no picture.
    NetworkTreeModel::setIconSource([](int image) { return QVariant(QStringLiteral("picture %1").arg(image)); });
    EXPECT_EQ(root.data(Qt::DecorationRole).toString(), "picture 10");
    EXPECT_EQ(node.data(Qt::DecorationRole).toString(), "picture 11");
    EXPECT_FALSE(action.data(Qt::DecorationRole).isValid());
}

TEST_F(NetworkTreeTest, FirmwareFollowsTheUsersLocaleAndNodeNumbersHaveThreeDigits) {
    // German is the default only while the node is added. The firmware still reads "4,01" after
    // the locale is set back to C, so the text is fixed when the node is added. The root is there
    // here too, without startScanTree().
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    NetworkTreeModel tree;
    tree.addScannedNode(5, QStringLiteral("KLN2-361"), 401);
    QLocale::setDefault(QLocale::c());
    const QModelIndex node = tree.index(0, 0, tree.index(0, 0));
    EXPECT_EQ(tree.index(0, 0).data().toString(), "KLN2 Network");
    EXPECT_EQ(node.data().toString(), "005 : KLN2-361");
    EXPECT_EQ(tree.index(4, 0, node).data().toString(), "005: Firmware: 4,01");
}

}  // namespace
}  // namespace kln2
