/*
 * Maps network tree image numbers to the current style's standard icons and gives that mapping to
 * the tree model as its icon source.
 */
#include "commwindows/networktreeicons.h"

#include "comm/networktree.h"

#include <QApplication>
#include <QStyle>

namespace kln2 {

QIcon networkTreeIcon(int image) {
    QStyle *style = QApplication::style();
    // Without a style an empty icon comes back and the tree shows none.
    if (!style)
        return {};
    // The root image gets the network drive icon; every other number gets the computer icon.
    return style->standardIcon(image == kNetworkRootImage ? QStyle::SP_DriveNetIcon : QStyle::SP_ComputerIcon);
}

void installNetworkTreeIcons() {
    NetworkTreeModel::setIconSource([](int image) { return QVariant(networkTreeIcon(image)); });
}

}  // namespace kln2
