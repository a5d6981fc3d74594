/*
 * Routes every file dialog to the service installed through a single global pointer, and cancels
 * each request when none is installed. FileDialogServiceGuard installs a service and puts the
 * previous one back on destruction, so nested guards must end in reverse order. The scripted
 * service answers from a queue in order and records each request.
 */
#include "platform/filedialogservice.h"

namespace kln2 {

namespace {

FileDialogService *g_installed = nullptr;

// Cancels every dialog: what a program without windows can do.
class NoDialogs final : public FileDialogService {
public:
    std::optional<QString> choose(const FileDialogRequest &) override { return std::nullopt; }
};

NoDialogs &noDialogs() {
    static NoDialogs service;
    return service;
}

}  // namespace

FileDialogService &fileDialogService() { return g_installed ? *g_installed : noDialogs(); }

void installFileDialogService(FileDialogService *service) { g_installed = service; }

std::optional<QString> chooseFile(const FileDialogRequest &request) { return fileDialogService().choose(request); }

ScriptedFileDialogService &ScriptedFileDialogService::then(std::optional<QString> answer) {
    // An empty answer is queued as not chosen, so its turn returns nothing.
    m_script.push_back(answer ? Answer{true, *answer} : Answer{});
    return *this;
}

std::optional<QString> ScriptedFileDialogService::choose(const FileDialogRequest &request) {
    m_requests.append(request);
    // A request past the end of the script is noted as a mismatch by its title and treated as
    // cancelled.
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
