// Runs the program's application object and shows, one after the other, what a user meets: a
// message box and a question of the prompt service, a dialog without a caption of its own, a
// dialog with one, and a file dialog that Qt opens by itself (not through the program's file
// dialog service). For each it prints the caption on the screen; for the file dialog also the
// type it gives a file of an unknown kind, which tells whether it names files without reading
// them.

#include "app/application.h"
#include "platform/promptservice.h"

#include <QDialog>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>

using namespace kln2;

namespace {

// Prints the caption of the modal window that is up next and closes it.
void closeNextModal(const char *what) {
    QTimer::singleShot(50, [what] {
        QWidget *w = QApplication::activeModalWidget();
        if (!w) {
            closeNextModal(what);
            return;
        }
        std::printf("%s: %s\n", what, qPrintable(w->windowTitle()));
        if (auto *files = qobject_cast<QFileDialog *>(w)) {
            const QString type = files->iconProvider() ? files->iconProvider()->type(QFileInfo(QStringLiteral("/x/probe.xyz")))
                                                       : QStringLiteral("none");
            std::printf("file type: %s\n", qPrintable(type));
        }
        std::fflush(stdout);
        if (auto *dialog = qobject_cast<QDialog *>(w))
            dialog->reject();
        else
            w->close();
    });
}

}  // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Application app(argc, argv);
    Application::setApplicationName(QStringLiteral("kln2dalto"));

    closeNextModal("message box");
    showInformation(QStringLiteral("probe"));
    closeNextModal("question");
    ask(PromptKind::Confirmation, QStringLiteral("probe?"), pbYes | pbNo);
    closeNextModal("titled box");
    showMessage(PromptKind::Warning, QStringLiteral("probe"), QStringLiteral("Own Box Caption"));

    QDialog plain;
    closeNextModal("dialog without caption");
    plain.exec();
    QDialog titled;
    titled.setWindowTitle(QStringLiteral("Own Caption"));
    closeNextModal("dialog with caption");
    titled.exec();

    QFileDialog files(nullptr, QString(), QStringLiteral("/tmp"));
    closeNextModal("file dialog");
    files.exec();
    return 0;
}
