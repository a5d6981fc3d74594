#pragma once

#include "platform/filedialogservice.h"

class QFileDialog;

namespace kln2 {

// The file dialog service of the program with windows: QFileDialog, owned by the active window.
// Save dialogs do not ask about replacing a file: the commands ask that question themselves, with
// their own text. Without a QApplication every dialog is cancelled.
class QtFileDialogService final : public FileDialogService {
public:
    std::optional<QString> choose(const FileDialogRequest &request) override;

    // Makes a file dialog safe in any folder: its files are named and pictured by their names
    // and kinds alone. Qt would otherwise read the first bytes of a file whose name says nothing
    // to work out its type, and reading a file such as /proc/kmsg never returns. Calling it again
    // on the same dialog does nothing.
    static void keepToNames(QFileDialog &dialog);
};

}  // namespace kln2
