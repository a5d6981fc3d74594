// The pictures the windows give the network tree: the main window's network selector shows the
// model's decoration, so the root and the nodes must have one once the program installed them.

#include "comm/networktree.h"
#include "commwindows/networktreeicons.h"
#include "support/testsupport.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>

namespace kln2 {
namespace {

class NetworkTreeIcons : public test::IsolatedTest {
protected:
    void TearDown() override { NetworkTreeModel::setIconSource({}); }
    static QImage picture(const QIcon &icon) { return icon.pixmap(16, 16).toImage(); }
};

TEST_F(NetworkTreeIcons, RootAndNodesShowTheirPicturesOnceInstalled) {
    NetworkTreeModel tree;
    tree.addScannedNode(3, QStringLiteral("KLN2-361"), 401);
    const QModelIndex root = tree.index(0, 0);
    const QModelIndex node = tree.index(0, 0, root);
    ASSERT_FALSE(root.data(Qt::DecorationRole).isValid());

    installNetworkTreeIcons();
    for (const auto &[item, image] : {std::pair{root, kNetworkRootImage}, std::pair{node, kNetworkNodeImage}}) {
        const QVariant decoration = item.data(Qt::DecorationRole);
        ASSERT_TRUE(decoration.canConvert<QIcon>()) << image;
        const QIcon icon = decoration.value<QIcon>();
        EXPECT_FALSE(icon.isNull()) << image;
        EXPECT_EQ(picture(icon), picture(networkTreeIcon(image))) << image;
    }
    EXPECT_NE(picture(networkTreeIcon(kNetworkRootImage)), picture(networkTreeIcon(kNetworkNodeImage)));
    EXPECT_FALSE(tree.index(0, 0, node).data(Qt::DecorationRole).isValid());
}

}  // namespace
}  // namespace kln2
