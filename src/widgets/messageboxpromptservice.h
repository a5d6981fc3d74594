#pragma once

#include "platform/promptservice.h"

namespace kln2 {

// The prompt service of the program with windows: every prompt is a QMessageBox owned by the
// active window. Without a QApplication a prompt takes its default answer.
class MessageBoxPromptService final : public PromptService {
public:
    PromptButton ask(const Prompt &prompt) override;
    void beep() override;
    bool showsWindows() const override { return true; }
};

}  // namespace kln2
