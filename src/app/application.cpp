#include "app/application.h"

#include "app/lastresorthandler.h"
#include "app/programinfo.h"
#include "platform/fatal.h"

#include <QFileDialog>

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

bool Application::notify(QObject *receiver, QEvent *event) {
    try {
        if (event->type() == QEvent::Show && receiver->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(receiver);
            if (widget->isWindow())
                prepareWindow(*widget);
        }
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
