#pragma once

#include "platform/promptservice.h"

namespace kln2 {

// The prompt service of the program with windows: every prompt is a QMessageBox owned by the
// active window, titled with the prompt's own title or else with the service's title (the
// program's). Without a QApplication a prompt takes its default answer.
class MessageBoxPromptService final : public PromptService {
public:
    explicit MessageBoxPromptService(const QString &title = QString()) : m_title(title) {}
    const QString &title() const { return m_title; }

    PromptButton ask(const Prompt &prompt) override;
    void beep() override;
    bool showsWindows() const override { return true; }

private:
    QString m_title;
};

}  // namespace kln2
