#include "app/application.h"

#include "widgets/lastresorthandler.h"
#include "widgets/programinfo.h"
#include "platform/fatal.h"
#include "widgets/screenfit.h"

#include <QFileDialog>
#include <QLayout>
#include <QPointer>

#include <exception>

namespace kln2 {

Application::Application(int &argc, char **argv) : QApplication(argc, argv), m_boxes(kProgramTitle) {
    installPromptService(&m_boxes);
    installFileDialogService(&m_fileDialogs);
}

Application::~Application() {
    if (&promptService() == &m_boxes)
        installPromptService(nullptr);
    if (&fileDialogService() == &m_fileDialogs)
        installFileDialogService(nullptr);
}

void Application::prepareWindow(QWidget &window) {
    // Popups, tool tips and the like carry no caption anywhere.
    const Qt::WindowType type = window.windowType();
    if ((type == Qt::Window || type == Qt::Dialog || type == Qt::Sheet) && window.windowTitle().isEmpty())
        window.setWindowTitle(kProgramTitle);
    if (auto *files = qobject_cast<QFileDialog *>(&window))
        QtFileDialogService::keepToNames(*files);
}

void Application::fitWindowToScreen(QWidget &window) {
    if (QLayout *layout = window.layout())
        layout->activate();
    keepWindowWithinScreen(window);
}

bool Application::notify(QObject *receiver, QEvent *event) {
    try {
        // A window the user brings back from the task bar stays where the user left it.
        QPointer<QWidget> shown;
        if (event->type() == QEvent::Show && receiver->isWidgetType() && !event->spontaneous() &&
            static_cast<QWidget *>(receiver)->isWindow())
            shown = static_cast<QWidget *>(receiver);
        if (shown)
            prepareWindow(*shown);
        const bool handled = QApplication::notify(receiver, event);
        // After the window's own show handling, which may fill it with more than it held (or
        // close it again).
        if (shown && shown->isVisible())
            fitWindowToScreen(*shown);
        return handled;
    } catch (const ProgramTerminated &) {
        throw;  // a test ending the program on purpose
    } catch (const std::exception &e) {
        LastResortHandler::handle(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        LastResortHandler::handle(QStringLiteral("Unknown exception"));
    }
}

}  // namespace kln2
