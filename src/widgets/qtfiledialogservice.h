#pragma once

#include "platform/filedialogservice.h"

namespace kln2 {

// The file dialog service of the program with windows: QFileDialog, owned by the active window.
// Save dialogs do not ask about replacing a file: the commands ask that question themselves, with
// their own text. Without a QApplication every dialog is cancelled.
class QtFileDialogService final : public FileDialogService {
public:
    std::optional<QString> choose(const FileDialogRequest &request) override;
};

}  // namespace kln2
