#pragma once

#include <QApplication>

namespace kln2 {

// The program's application object. An exception that escapes an event handler goes to the
// last-resort handler instead of unwinding through the event loop.
class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;
};

}  // namespace kln2
