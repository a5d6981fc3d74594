#include "comm/networktree.h"

#include <QApplication>
#include <QLocale>
#include <QPointer>
#include <QStandardItemModel>
#include <QStyle>

namespace kln2 {

QIcon NetworkTreeIcon(int image) {
    QStyle *style = QApplication::style();
    if (!style)
        return {};
    return style->standardIcon(image == kNetworkRootImage ? QStyle::SP_DriveNetIcon : QStyle::SP_ComputerIcon);
}

QString NodeNumberText(int address) { return QStringLiteral("%1").arg(address, 3, 10, QLatin1Char('0')); }

QString NodeFirmwareText(int srev) { return QLocale().toString(srev / 100.0, 'f', 2); }

QStandardItemModel &NetworkTree() {
    static QPointer<QStandardItemModel> model;
    if (!model)
        model = new QStandardItemModel(QCoreApplication::instance());
    return *model;
}

}  // namespace kln2
