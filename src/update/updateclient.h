#pragma once

#include "update/updatecontrol.h"
#include "update/updateinstaller.h"

#include <QEventLoop>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace kln2 {

class DownloadFolder;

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
// whatever they are called. A tempDirectory that others could write (or that is not the user's)
// is not used at all: nothing is downloaded, installed or logged there.
//
// A check can also run behind the program (the start-up check): startBackgroundCheck() asks and
// returns at once, and backgroundCheckDone() follows from the event loop.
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
    // This program's own, unless set otherwise: the files are installed into the folder of the
    // file it runs from; programFile is the path it was started by (a link stays a link), and
    // what is started after the install is chosen from it (chooseRestartProgram()).
    QString programFolder;
    QString programFile;
    QString runningProgram = QStringLiteral("/proc/self/exe");  // the file this program runs from
    QStringList programArguments;
    QList<QSslCertificate> extraCaCertificates;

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

    // Starts a program (the new one once its files were replaced, or the old one again after the
    // install failed; restartProgram()); false when it could not. Empty: startProgram(). Ending
    // this program is the caller's.
    std::function<bool(const QString &program, const QStringList &arguments)> restarter;
    // Starts a program detached and waits until it has come up: it removed the backup list the
    // install left (what the program does first), or it still runs after startSettleMs. False when
    // it could not be started or ended before either.
    bool startProgram(const QString &program, const QStringList &arguments);
    int startSettleMs = 3000;

    // Fetches the control file; true when it names a newer version than currentVersion.
    // Errors are raised through onStatus. A background check still running is given up first.
    bool newVersionAvailable();

    // The same check without waiting and without a word: returns at once, and
    // backgroundCheckDone() follows from the event loop once the control file was read or the
    // check gave up (within checkTimeout); failures only go to the log. A check or run of the
    // user's gives it up first, and so does the end of the component; cancel() does not.
    void startBackgroundCheck();
    bool backgroundCheckRunning() const { return m_background != nullptr; }
    void stopBackgroundCheck();
    // The control file of the last successful check.
    const UpdateControl &control() const { return m_control; }
    bool hasControl() const { return m_haveControl; }

    // The update run: what's new, file list, downloads with progress, the restart question,
    // then (with `restart`) the install and the restart. False when it stopped early.
    //
    // Once onEndProgram agreed, the run goes to an end the user sees: the new program started,
    // or, when the install or that start failed, the program folder as it was, the error raised
    // through onStatus and the old program started again. endingProgram() tells the caller that
    // this program is to end when the run returns, whatever it returned.
    bool doUpdate(bool restart);
    bool endingProgram() const { return m_ending; }
    // The program the last run started, or would have started, after its install; empty when
    // the run did not get that far.
    QString restartProgram() const { return m_restartProgram; }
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

signals:
    // The background check ended: true when it read a control file of a newer version.
    void backgroundCheckDone(bool newer);

private:
    // The program file started with its arguments, by the restarter or startProgram().
    bool launchProgram();

    enum class Fetch { Ok, Failed, Cancelled };
    QNetworkReply *get(QNetworkAccessManager &manager, const QUrl &url);
    Fetch waitFor(QNetworkReply *reply, int overallMs);
    int statusFor(QNetworkReply *reply) const;
    void raise(int code, const QString &why);
    bool addressAccepted(QString &why) const;
    void applyProxy(QNetworkAccessManager &manager) const;
    // Takes a control file the server sent; 0, or the status that refuses it.
    int takeControl(const QByteArray &body, QString &why);
    bool fetchControl();
    void finishBackgroundCheck();
    bool makeDownloadFolder();
    bool download(const UpdateFileEntry &entry);
    bool finishRestart();
    void startOldProgram();

    std::unique_ptr<QNetworkAccessManager> m_manager;
    // The background check has a manager of its own: a cancel of the user's never touches it.
    std::unique_ptr<QNetworkAccessManager> m_backgroundManager;
    QPointer<QNetworkReply> m_current;
    QNetworkReply *m_background = nullptr;
    QByteArray m_backgroundBody;
    bool m_backgroundTooLong = false;
    bool m_backgroundTimedOut = false;
    QTimer m_backgroundDeadline;
    QEventLoop *m_loop = nullptr;
    UpdateControl m_control;
    bool m_haveControl = false;
    bool m_cancelled = false;
    bool m_timedOut = false;
    bool m_ending = false;
    QString m_restartProgram;
    QStringList m_downloaded;
    QList<InstallFile> m_verified;
    std::unique_ptr<DownloadFolder> m_downloadDir;
};

}  // namespace kln2
