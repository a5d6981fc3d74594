/*
 * Shows a QFileDialog built from a FileDialogRequest and returns the cleaned path of the chosen
 * file, or nothing on cancel or without a QApplication. Before showing, each dialog gets an icon
 * provider that judges entries only by the directory flag, existence and suffix. A holder object
 * parented to the dialog owns that provider.
 */
#include "widgets/qtfiledialogservice.h"

#include "widgets/modalrunner.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>

#include <memory>

namespace kln2 {

namespace {

// Pictures and types from what a directory entry is and what it is called, never from what is
// in it: nothing here opens a file.
class NameOnlyFileIconProvider final : public QFileIconProvider {
public:
    using QFileIconProvider::icon;

    // Picks the standard folder or file picture from isDir alone.
    QIcon icon(const QFileInfo &info) const override { return icon(info.isDir() ? Folder : File); }

    QString type(const QFileInfo &info) const override {
        if (info.isDir())
            return QStringLiteral("Folder");
        if (info.exists() && !info.isFile())
            return QStringLiteral("Special file");  // a device, a FIFO, a socket
        const QString suffix = info.suffix();
        // Example: "drive.cfg" gives "CFG File", and a name without a suffix gives "File".
        return suffix.isEmpty() ? QStringLiteral("File") : suffix.toUpper() + QStringLiteral(" File");
    }
};

// Keeps the provider as long as the dialog whose model uses it.
class IconProviderHolder final : public QObject {
public:
    explicit IconProviderHolder(QObject *parent) : QObject(parent) { setObjectName(kName); }
    NameOnlyFileIconProvider provider;
    static constexpr const char *kName = "kln2NameOnlyIcons";
};

}  // namespace

void QtFileDialogService::keepToNames(QFileDialog &dialog) {
    // The holder's object name marks a dialog already set up, so a second call keeps the first
    // provider.
    if (dialog.findChild<IconProviderHolder *>(QLatin1String(IconProviderHolder::kName), Qt::FindDirectChildrenOnly))
        return;
    // Parented to the dialog, the holder is destroyed with it, so the provider lives as long as
    // the dialog's model.
    auto *holder = new IconProviderHolder(&dialog);
    dialog.setIconProvider(&holder->provider);
}

std::optional<QString> QtFileDialogService::choose(const FileDialogRequest &request) {
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return std::nullopt;
    QFileDialog dialog(QApplication::activeWindow(), request.title);
    keepToNames(dialog);
    dialog.setNameFilters(request.filters);
    if (!request.filters.isEmpty())
        dialog.selectNameFilter(request.filters.first());
    if (!request.folder.isEmpty())
        dialog.setDirectory(request.folder);
    if (request.kind == FileDialogRequest::Save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);
    if (showModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    // cleanPath collapses "." parts and doubled separators: "/a/./b//c.x" becomes "/a/b/c.x".
    return QDir::cleanPath(dialog.selectedFiles().first());
}

}  // namespace kln2
