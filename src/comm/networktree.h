#pragma once

#include <QIcon>
#include <QString>

class QStandardItemModel;

namespace kln2 {

// The network tree: what the last scan found, as the main window's network selector and the
// node tree window show it. Texts and picture numbers are shared by all three.
inline constexpr const char *kNetworkRootText = "KLN2 Network";
inline constexpr int kNetworkRootImage = 10;
inline constexpr int kNetworkNodeImage = 11;
inline constexpr int kNetworkImageRole = Qt::UserRole + 1;  // the picture number of a tree item

QIcon NetworkTreeIcon(int image);
// A node address as the tree writes it: three digits with leading zeros ("003").
QString NodeNumberText(int address);
// A firmware number (x 100, 401 for 4.01) as the tree writes it: two decimals in the user's locale.
QString NodeFirmwareText(int srev);

// The main window's network tree, rebuilt by every scan; the main window shows it in its
// network selector. Owned by the application object.
QStandardItemModel &NetworkTree();

}  // namespace kln2
