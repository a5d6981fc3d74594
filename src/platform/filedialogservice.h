#pragma once

#include <QList>
#include <QString>

#include <deque>
#include <optional>

namespace kln2 {

// Every open and save dialog of the program goes through one file dialog service, the way every
// message box goes through the prompt service: the program shows QFileDialog, tests answer from a
// script and read back what each dialog was asked to show.

struct FileDialogRequest {
    enum Kind { Open, Save };
    Kind kind = Open;
    QString title;
    // Name filters in Qt's form, one per entry ("KLN2 Program Files (*.KLN2S *.kln2s)"); the first
    // one is selected.
    QStringList filters;
    QString folder;    // starting folder; empty: the dialog's own choice
    QString fileName;  // proposed name (save dialogs), without folder or with one
};

class FileDialogService {
public:
    virtual ~FileDialogService() = default;
    // The chosen file's full path; nothing when the user cancelled.
    virtual std::optional<QString> choose(const FileDialogRequest &request) = 0;
};

// The service in force. Without an installed one every dialog is cancelled, as a program without
// windows must; the program installs its file dialogs at start.
FileDialogService &fileDialogService();
// Installs a service (not owned); nullptr restores the cancelling default.
void installFileDialogService(FileDialogService *service);

std::optional<QString> chooseFile(const FileDialogRequest &request);

// Answers from a script and records every request. A request with no scripted answer left is
// recorded as unexpected and cancelled.
class ScriptedFileDialogService final : public FileDialogService {
public:
    // Queues the next answer: a path, or nothing for Cancel.
    ScriptedFileDialogService &then(std::optional<QString> answer);
    ScriptedFileDialogService &thenCancel() { return then(std::nullopt); }

    std::optional<QString> choose(const FileDialogRequest &request) override;

    const QList<FileDialogRequest> &requests() const { return m_requests; }
    bool scriptDone() const { return m_script.empty(); }
    const QStringList &mismatches() const { return m_mismatches; }

private:
    struct Answer {
        bool chosen = false;
        QString path;
    };
    std::deque<Answer> m_script;
    QList<FileDialogRequest> m_requests;
    QStringList m_mismatches;
};

class FileDialogServiceGuard {
public:
    explicit FileDialogServiceGuard(FileDialogService *service);
    ~FileDialogServiceGuard();
    FileDialogServiceGuard(const FileDialogServiceGuard &) = delete;
    FileDialogServiceGuard &operator=(const FileDialogServiceGuard &) = delete;

private:
    FileDialogService *m_previous;
};

}  // namespace kln2
