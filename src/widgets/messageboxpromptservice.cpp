/*
 * Turns a Prompt into a QMessageBox: its icon, title, text, button set, default button and Esc
 * button. The box is shown through showModal, so a test's ModalScript can answer it. The result is
 * then mapped back to a PromptButton.
 */
#include "widgets/messageboxpromptservice.h"

#include "widgets/modalrunner.h"

#include <QApplication>
#include <QMessageBox>

namespace kln2 {

namespace {

// Every button a prompt can offer. pbNone is left out, since it is no button.
constexpr PromptButton kAllButtons[] = {pbYes, pbOk, pbRetry, pbNo, pbCancel, pbAbort, pbIgnore, pbClose};

// pbNone maps to NoButton.
QMessageBox::StandardButton toStandard(PromptButton b) {
    switch (b) {
    case pbOk: return QMessageBox::Ok;
    case pbCancel: return QMessageBox::Cancel;
    case pbYes: return QMessageBox::Yes;
    case pbNo: return QMessageBox::No;
    case pbAbort: return QMessageBox::Abort;
    case pbRetry: return QMessageBox::Retry;
    case pbIgnore: return QMessageBox::Ignore;
    case pbClose: return QMessageBox::Close;
    case pbNone: break;
    }
    return QMessageBox::NoButton;
}

// Takes an int because showModal returns one. Any value that is not one of these buttons, such as
// a scripted rejection, gives pbNone.
PromptButton fromStandard(int b) {
    switch (b) {
    case QMessageBox::Ok: return pbOk;
    case QMessageBox::Cancel: return pbCancel;
    case QMessageBox::Yes: return pbYes;
    case QMessageBox::No: return pbNo;
    case QMessageBox::Abort: return pbAbort;
    case QMessageBox::Retry: return pbRetry;
    case QMessageBox::Ignore: return pbIgnore;
    case QMessageBox::Close: return pbClose;
    default: return pbNone;
    }
}

}  // namespace

PromptButton MessageBoxPromptService::ask(const Prompt &prompt) {
    // Without a widget application (QCoreApplication only), no box can be shown, so the prompt's
    // default answer is returned directly.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return effectiveDefault(prompt);

    QMessageBox box(QApplication::activeWindow());
    switch (prompt.kind) {
    case PromptKind::Information: box.setIcon(QMessageBox::Information); break;
    case PromptKind::Warning: box.setIcon(QMessageBox::Warning); break;
    case PromptKind::Error: box.setIcon(QMessageBox::Critical); break;
    case PromptKind::Confirmation: box.setIcon(QMessageBox::Question); break;
    }
    // An empty prompt title falls back to the service's own title.
    box.setWindowTitle(prompt.title.isEmpty() ? m_title : prompt.title);
    box.setText(prompt.text);
    QMessageBox::StandardButtons set;
    for (PromptButton b : kAllButtons)
        if (prompt.buttons & b)
            set |= toStandard(b);
    box.setStandardButtons(set);
    box.setDefaultButton(toStandard(effectiveDefault(prompt)));
    box.setEscapeButton(toStandard(escapeAnswer(prompt.buttons)));
    const PromptButton answer = fromStandard(showModal(box));
    // A result naming no button (the box closed or rejected) is answered as Esc would answer it.
    return answer == pbNone ? escapeAnswer(prompt.buttons) : answer;
}

void MessageBoxPromptService::beep() { QApplication::beep(); }

}  // namespace kln2
