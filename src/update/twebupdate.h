#pragma once

#include "update/updatecontrol.h"

#include <QEventLoop>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QTemporaryDir;

namespace kln2 {

// Status codes the update component reports through OnStatus.
enum WebUpdateStatus : int {
    wusAccessError = 1,           // no answer, refused connection or certificate, time-out
    wusUpdateNotFound = 2,        // the server has no such file
    wusSpawningError = 9,         // the new program could not be started
    wusIncorrectSource = 10,      // the control file is not one we accept
    wusSignatureError = 11,       // a file does not match its size or SHA-256
    wusFileReplaceError = 19,     // the program's files could not be replaced
};

// The update component: reads the update-control file over HTTPS, compares the version with
// ours, downloads the chosen files into a folder made fresh for the run, checks each against the
// control file and, when allowed and once this program may end, installs them and starts the
// program again. It waits by pumping events (the caller's window stays alive) and reports
// through the On... handlers, which the update dialog answers. Certificate checks are always on;
// extra trust anchors can be added.
//
// The component's own files (the log, the installer's backup list) live in TempDirectory and are
// written by it alone; the server's files only ever land in the run's download folder inside it,
// whatever they are called.
class TWebUpdate : public QObject {
    Q_OBJECT
public:
    explicit TWebUpdate(QObject *parent = nullptr);
    ~TWebUpdate() override;

    // --- Settings
    QUrl URL;                 // address of the update-control file (https only)
    QString UserName;         // basic authentication at the server
    QString Password;
    QString ProxyAddress;     // empty: no proxy
    int ProxyPort = 0;
    QString ProxyUserName;
    QString ProxyPassword;
    QString UserAgent = QStringLiteral("TWebUpdate");
    // A transfer that moves no data for this long is given up.
    int ReceiveTimeout = 20000;
    // The whole check (name lookup, connect, control file) ends within this time.
    int CheckTimeout = 20000;
    QString CurrentVersion;   // the running program's version
    QString TempDirectory;    // the private folder: the log, the backup list, the download folders
    QString LogFileName = QStringLiteral("UPDATE.LOG");
    QString ProgramFolder;    // where the files are installed
    QString ProgramFile;      // started again after the install
    QStringList ProgramArguments;
    QList<QSslCertificate> ExtraCaCertificates;
    // While the check waits, user input stays queued (a silent check behind a start-up window).
    QEventLoop::ProcessEventsFlags WaitFlags = QEventLoop::AllEvents;

    // --- Events, raised in this order by DoUpdate
    std::function<void(const QString &text, bool &continueUpdate)> OnDownloadedWhatsNew;
    // Entries left empty are not fetched.
    std::function<void(QStringList &files)> OnGetFileList;
    std::function<void(const QString &file, qint64 position, qint64 size)> OnFileProgress;
    std::function<void(bool &allowRestart)> OnAppRestart;
    // Once the restart is allowed and the files can be put in place: may this program end now?
    // Nothing is installed before it agrees; once it has, the run goes to its end (install and
    // restart) whatever else happens, since this program is on its way out.
    std::function<void(bool &mayEnd)> OnEndProgram;
    std::function<void(int code)> OnStatus;

    // Starts the program again once its files were replaced; false when it could not. The
    // default starts ProgramFile with ProgramArguments and quits this program.
    std::function<bool(const QString &program, const QStringList &arguments)> Restarter;

    // Fetches the control file; true when it names a newer version than CurrentVersion.
    // Errors are raised through OnStatus.
    bool NewVersionAvailable();
    // The control file of the last successful check.
    const UpdateControl &Control() const { return m_control; }
    bool HasControl() const { return m_haveControl; }

    // The update run: what's new, file list, downloads with progress, the restart question,
    // then (with `restart`) the install and the restart. False when it stopped early.
    bool DoUpdate(bool restart);
    // Stops the running transfer and the run.
    void Cancel();
    bool Cancelled() const { return m_cancelled; }

    // The files of the last run that were downloaded and verified (paths in DownloadDirectory()).
    const QStringList &DownloadedFiles() const { return m_downloaded; }
    // The download folder of the last run (made fresh for it, private); empty before the first
    // run. It goes when the next run starts or the component ends.
    QString DownloadDirectory() const;
    // Download folders older than this that a program which did not end properly left behind
    // are removed when a run starts.
    static constexpr qint64 kStaleDownloadSeconds = 24 * 60 * 60;

    void Log(const QString &text) const;

private:
    enum class Fetch { Ok, Failed, Cancelled };
    QNetworkReply *get(const QUrl &url);
    Fetch waitFor(QNetworkReply *reply, int overallMs);
    int statusFor(QNetworkReply *reply) const;
    void raise(int code, const QString &why);
    bool fetchControl();
    bool makeDownloadFolder();
    bool download(const UpdateFileEntry &entry);
    bool finishRestart();

    std::unique_ptr<QNetworkAccessManager> m_manager;
    QPointer<QNetworkReply> m_current;
    QEventLoop *m_loop = nullptr;
    UpdateControl m_control;
    bool m_haveControl = false;
    bool m_cancelled = false;
    bool m_timedOut = false;
    QStringList m_downloaded;
    std::unique_ptr<QTemporaryDir> m_downloadDir;
};

}  // namespace kln2
