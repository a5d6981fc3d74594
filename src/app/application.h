#pragma once

#include "widgets/messageboxpromptservice.h"
#include "widgets/qtfiledialogservice.h"

#include <QApplication>

namespace kln2 {

// The program's application object. It puts the message boxes and the file dialogs in place as
// the prompt and file dialog services for its lifetime. An exception that escapes an event handler goes to the last-resort handler
// instead of unwinding through the event loop.
//
// Every window that shows without a caption of its own (a message box, a question, a dialog of
// Qt's) carries the program's title, and every file dialog, also those that Qt opens by itself
// (the print dialog's "Print to file"), names its files without reading them. Every window opens
// within the screen it opens on (keepWindowWithinScreen).
class Application : public QApplication {
    Q_OBJECT
public:
    Application(int &argc, char **argv);
    ~Application() override;

    bool notify(QObject *receiver, QEvent *event) override;

    // What the application object does to a window about to be shown (see above).
    static void prepareWindow(QWidget &window);
    // What it does once the window's own show handling ran: its layout brought up to date and
    // the window kept within its screen.
    static void fitWindowToScreen(QWidget &window);

private:
    MessageBoxPromptService m_boxes;
    QtFileDialogService m_fileDialogs;
};

}  // namespace kln2
