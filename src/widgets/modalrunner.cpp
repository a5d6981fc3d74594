#include "widgets/modalrunner.h"

#include <QDialog>

namespace kln2 {

namespace {
ModalScript *g_script = nullptr;
}

int showModal(QDialog &dialog) {
    if (g_script)
        return g_script->run(dialog);
    return dialog.exec();
}

ModalScript::ModalScript() : m_previous(g_script) { g_script = this; }

ModalScript::~ModalScript() { g_script = m_previous; }

ModalScript &ModalScript::then(const QString &expectedTitle, Action action) {
    m_script.push_back(Step{expectedTitle, std::move(action)});
    return *this;
}

int ModalScript::run(QDialog &dialog) {
    const QString title = dialog.windowTitle();
    m_shown.append(title);
    // Shown for real (invisibly under the offscreen platform), so the window's own show
    // handling runs exactly as it does for a user.
    dialog.setResult(QDialog::Rejected);
    dialog.show();
    if (m_script.empty()) {
        m_mismatches.append(QStringLiteral("unscripted window: ") + title);
    } else {
        Step step = std::move(m_script.front());
        m_script.pop_front();
        if (!step.expectedTitle.isEmpty() && step.expectedTitle != title)
            m_mismatches.append(QStringLiteral("expected window \"%1\" but \"%2\" was shown").arg(step.expectedTitle, title));
        if (step.action)
            step.action(dialog);
        if (dialog.isVisible())
            m_mismatches.append(QStringLiteral("window left open: ") + title);
    }
    // A window nobody answered is closed the way Esc closes it.
    if (dialog.isVisible())
        dialog.reject();
    const int result = dialog.result();
    if (m_observer)
        m_observer(title, result);
    return result;
}

}  // namespace kln2
