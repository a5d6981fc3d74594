#include "platform/filedialogservice.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>

namespace kln2 {

namespace {

FileDialogService *g_installed = nullptr;

QtFileDialogService &qtDialogs() {
    static QtFileDialogService service;
    return service;
}

}  // namespace

FileDialogService &fileDialogService() { return g_installed ? *g_installed : qtDialogs(); }

void installFileDialogService(FileDialogService *service) { g_installed = service; }

std::optional<QString> chooseFile(const FileDialogRequest &request) { return fileDialogService().choose(request); }

std::optional<QString> QtFileDialogService::choose(const FileDialogRequest &request) {
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return std::nullopt;
    QFileDialog dialog(QApplication::activeWindow(), request.title);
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
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return QDir::cleanPath(dialog.selectedFiles().first());
}

ScriptedFileDialogService &ScriptedFileDialogService::then(std::optional<QString> answer) {
    m_script.push_back(answer ? Answer{true, *answer} : Answer{});
    return *this;
}

std::optional<QString> ScriptedFileDialogService::choose(const FileDialogRequest &request) {
    m_requests.append(request);
    if (m_script.empty()) {
        m_mismatches.append(QStringLiteral("unscripted file dialog: ") + request.title);
        return std::nullopt;
    }
    const Answer answer = m_script.front();
    m_script.pop_front();
    if (!answer.chosen)
        return std::nullopt;
    return answer.path;
}

FileDialogServiceGuard::FileDialogServiceGuard(FileDialogService *service) : m_previous(g_installed) {
    g_installed = service;
}

FileDialogServiceGuard::~FileDialogServiceGuard() { g_installed = m_previous; }

}  // namespace kln2
