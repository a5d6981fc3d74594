#include "commwindows/networktreeicons.h"

#include "comm/networktree.h"

#include <QApplication>
#include <QStyle>

namespace kln2 {

QIcon NetworkTreeIcon(int image) {
    QStyle *style = QApplication::style();
    if (!style)
        return {};
    return style->standardIcon(image == kNetworkRootImage ? QStyle::SP_DriveNetIcon : QStyle::SP_ComputerIcon);
}

void InstallNetworkTreeIcons() {
    NetworkTreeModel::setIconSource([](int image) { return QVariant(NetworkTreeIcon(image)); });
}

}  // namespace kln2
