#pragma once

#include "widgets/messageboxpromptservice.h"
#include "widgets/qtfiledialogservice.h"

#include <QApplication>

namespace kln2 {

// The program's application object. It puts the message boxes and the file dialogs in place as
// the prompt and file dialog services for its lifetime. An exception that escapes an event handler goes to the last-resort handler
// instead of unwinding through the event loop.
class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int &argc, char **argv);
    ~TApplication() override;

    bool notify(QObject *receiver, QEvent *event) override;

private:
    MessageBoxPromptService m_boxes;
    QtFileDialogService m_fileDialogs;
};

}  // namespace kln2
