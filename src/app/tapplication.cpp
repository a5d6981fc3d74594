/*
 * The application object installs its own message boxes and file dialogs as the program's prompt
 * and file dialog services and takes them out again on destruction. It also routes exceptions that
 * escape event handlers to the last-resort handler.
 */
#include "app/tapplication.h"

#include "app/lastresorthandler.h"
#include "platform/fatal.h"

#include <exception>

namespace kln2 {

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv) {
    installPromptService(&m_boxes);
    installFileDialogService(&m_fileDialogs);
}

// A service is removed only while it is still the installed one, so a service installed later by
// other code is left in place.
TApplication::~TApplication() {
    if (&promptService() == &m_boxes)
        installPromptService(nullptr);
    if (&fileDialogService() == &m_fileDialogs)
        installFileDialogService(nullptr);
}

bool TApplication::notify(QObject *receiver, QEvent *event) {
    try {
        // ProgramTerminated is passed on unchanged; any other exception goes to the last-resort
        // handler with its text or "Unknown exception".
        return QApplication::notify(receiver, event);
    } catch (const ProgramTerminated &) {
        throw;  // a test ending the program on purpose
    } catch (const std::exception &e) {
        LastResortHandler::handle(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        LastResortHandler::handle(QStringLiteral("Unknown exception"));
    }
}

}  // namespace kln2
