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

// Status codes the update component reports through onStatus.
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
// The component's own files (the log, the installer's backup list) live in tempDirectory and are
// written by it alone; the server's files only ever land in the run's download folder inside it,
// whatever they are called.
class UpdateClient : public QObject {
    Q_OBJECT
public:
    explicit UpdateClient(QObject *parent = nullptr);
    ~UpdateClient() override;

    // --- Settings
    QUrl infoFileUrl;                 // address of the update-control file (https only)
    QString userName;         // basic authentication at the server
    QString password;
    QString proxyAddress;     // empty: no proxy
    int proxyPort = 0;
    QString proxyUserName;
    QString proxyPassword;
    QString userAgent = QStringLiteral("TWebUpdate");
    // A transfer that moves no data for this long is given up.
    int receiveTimeout = 20000;
    // The whole check (name lookup, connect, control file) ends within this time.
    int checkTimeout = 20000;
    QString currentVersion;   // the running program's version
    QString tempDirectory;    // the private folder: the log, the backup list, the download folders
    QString logFileName = QStringLiteral("UPDATE.LOG");
    QString programFolder;    // where the files are installed
    QString programFile;      // started again after the install
    QStringList programArguments;
    QList<QSslCertificate> extraCaCertificates;
    // While the check waits, user input stays queued (a silent check behind a start-up window).
    QEventLoop::ProcessEventsFlags waitFlags = QEventLoop::AllEvents;

    // --- Events, raised in this order by doUpdate
    std::function<void(const QString &text, bool &continueUpdate)> onDownloadedWhatsNew;
    // Entries left empty are not fetched.
    std::function<void(QStringList &files)> onGetFileList;
    std::function<void(const QString &file, qint64 position, qint64 size)> onFileProgress;
    std::function<void(bool &allowRestart)> onAppRestart;
    // Once the restart is allowed and the files can be put in place: may this program end now?
    // Nothing is installed before it agrees; once it has, the run goes to its end (install and
    // restart) whatever else happens, since this program is on its way out.
    std::function<void(bool &mayEnd)> onEndProgram;
    std::function<void(int code)> onStatus;

    // Starts the program again once its files were replaced; false when it could not. The
    // default starts programFile with programArguments and quits this program.
    std::function<bool(const QString &program, const QStringList &arguments)> restarter;

    // Fetches the control file; true when it names a newer version than currentVersion.
    // Errors are raised through onStatus.
    bool newVersionAvailable();
    // The control file of the last successful check.
    const UpdateControl &control() const { return m_control; }
    bool hasControl() const { return m_haveControl; }

    // The update run: what's new, file list, downloads with progress, the restart question,
    // then (with `restart`) the install and the restart. False when it stopped early.
    bool doUpdate(bool restart);
    // Stops the running transfer and the run.
    void cancel();
    bool cancelled() const { return m_cancelled; }

    // The files of the last run that were downloaded and verified (paths in downloadDirectory()).
    const QStringList &downloadedFiles() const { return m_downloaded; }
    // The download folder of the last run (made fresh for it, private); empty before the first
    // run. It goes when the next run starts or the component ends.
    QString downloadDirectory() const;
    // Download folders older than this that a program which did not end properly left behind
    // are removed when a run starts.
    static constexpr qint64 kStaleDownloadSeconds = 24 * 60 * 60;

    void log(const QString &text) const;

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
