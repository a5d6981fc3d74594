// The program's file dialogs in folders where Qt, left to itself, would read a file to find its
// type and never come back (/proc/kmsg blocks its reader until the kernel logs something), and in
// folders with a FIFO or devices. The dialog is the non-native one the program shows, set up
// as the export commands set it up, under the offscreen platform.

#include "widgets/qtfiledialogservice.h"

#include "support/testsupport.h"

#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <csignal>
#include <unistd.h>
#include <sys/stat.h>

namespace kln2::test {
namespace {

// A dialog stuck in a read would never let the test report: after a generous bound the process
// ends with a message instead of hanging until someone kills it.
class HangWatchdog {
public:
    explicit HangWatchdog(unsigned seconds) {
        m_previous = std::signal(SIGALRM, [](int) {
            static const char message[] = "\nfile dialog test: the dialog hung; ended by its watchdog\n";
            (void)!::write(STDERR_FILENO, message, sizeof message - 1);
            ::_exit(3);
        });
        ::alarm(seconds);
    }
    ~HangWatchdog() {
        ::alarm(0);
        std::signal(SIGALRM, m_previous);
    }
    HangWatchdog(const HangWatchdog &) = delete;
    HangWatchdog &operator=(const HangWatchdog &) = delete;

private:
    void (*m_previous)(int) = nullptr;
};

class FileDialogFolders : public IsolatedTest {
protected:
    // The export dialog: a save dialog of one file type.
    static void setUpAsExport(QFileDialog &dialog) {
        QtFileDialogService::keepToNames(dialog);
        dialog.setNameFilters({QStringLiteral("PDF document (*.pdf)")});
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        dialog.selectFile(QStringLiteral("KLN2 PROJECT Parameters.pdf"));
    }
};

TEST_F(FileDialogFolders, ProcAFifoAndDevicesAreListedWithoutReadingAFile) {
    const QString fifoFolder = m_env.file(QStringLiteral("with-fifo"));
    ASSERT_TRUE(QDir().mkpath(fifoFolder));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifoFolder + QStringLiteral("/pipe")).constData(), 0600), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifoFolder + QStringLiteral("/report.pdf")).constData(), 0600), 0);
    {
        QFile plain(fifoFolder + QStringLiteral("/notes"));
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
        plain.write("plain text\n");
    }

    const HangWatchdog watchdog(90);
    struct Row {
        const char *folder;
        const char *typed;  // what the user types into the name field, as in the trial
    };
    const std::string fifo = fifoFolder.toStdString();
    const Row rows[] = {
        {"/proc", "/proc/k"},
        {fifo.c_str(), "re"},
        {"/dev", "/dev/"},
        {"/sys/kernel", "/sys/kernel/"},
    };
    for (const Row &row : rows) {
        const QString folder = QString::fromLocal8Bit(row.folder);
        SCOPED_TRACE(row.folder);
        QFileDialog dialog(nullptr, QStringLiteral("Export to PDF"));
        setUpAsExport(dialog);
        auto *model = dialog.findChild<QFileSystemModel *>();
        ASSERT_NE(model, nullptr);
        QSignalSpy loaded(model, &QFileSystemModel::directoryLoaded);
        dialog.setDirectory(folder);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        // The folder is listed whole: the model reports it loaded once every entry was looked at.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            for (const QList<QVariant> &args : loaded)
                if (QDir(args.at(0).toString()) == QDir(folder))
                    return true;
            return false;
        }, 30000));
        auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->clear();
        QTest::keyClicks(name, QString::fromLocal8Bit(row.typed));
        QTest::qWait(200);  // the completer's lookups run
        EXPECT_TRUE(dialog.isVisible());
        dialog.reject();
    }

    // Types and pictures come from names and kinds alone.
    QFileDialog dialog;
    setUpAsExport(dialog);
    const QAbstractFileIconProvider *icons = dialog.iconProvider();
    ASSERT_NE(icons, nullptr);
    EXPECT_EQ(icons->type(QFileInfo(fifoFolder + QStringLiteral("/report.pdf"))), QStringLiteral("Special file"));
    EXPECT_EQ(icons->type(QFileInfo(QStringLiteral("/proc/kmsg"))), QStringLiteral("File"));
    EXPECT_EQ(icons->type(QFileInfo(fifoFolder + QStringLiteral("/notes"))), QStringLiteral("File"));
    EXPECT_EQ(icons->type(QFileInfo(fifoFolder)), QStringLiteral("Folder"));
    EXPECT_FALSE(icons->icon(QFileInfo(QStringLiteral("/proc/kmsg"))).isNull());
    // Setting a dialog up twice keeps the one provider.
    QtFileDialogService::keepToNames(dialog);
    EXPECT_EQ(dialog.iconProvider(), icons);
}

}  // namespace
}  // namespace kln2::test
