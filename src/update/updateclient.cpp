#include "update/updateclient.h"

#include "platform/privatefolder.h"
#include "update/restartchoice.h"
#include "update/updateinstaller.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QSaveFile>
#include <QSslConfiguration>
#include <QTimer>

#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace kln2 {

namespace {

// Deletes a reply when the scope ends, whatever way it ends.
struct ReplyOwner {
    QNetworkReply *reply;
    ~ReplyOwner() {
        if (reply) {
            reply->disconnect();
            reply->deleteLater();
        }
    }
};

// The log starts over beyond this size; it is read by people, not by the program.
constexpr qint64 kMaxLogBytes = 1024 * 1024;
const QString kDownloadPrefix = QStringLiteral("download-");

// Whether the process is still running: not gone and not a zombie waiting to be collected (a
// detached program's parent is whoever adopts it, which may never collect it).
bool processRunning(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The state follows the name in parentheses, which may itself hold parentheses.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0 || close + 2 >= line.size())
        return false;
    const char state = line.at(close + 2);
    return state != 'Z' && state != 'X' && state != 'x';
}

}  // namespace

UpdateClient::UpdateClient(QObject *parent)
    : QObject(parent),
      m_manager(std::make_unique<QNetworkAccessManager>()),
      m_backgroundManager(std::make_unique<QNetworkAccessManager>()) {
    if (QCoreApplication::instance()) {
        programFolder = QCoreApplication::applicationDirPath();
        programFile = programStartPath();
        programArguments = QCoreApplication::arguments().mid(1);
    }
    m_backgroundDeadline.setSingleShot(true);
    connect(&m_backgroundDeadline, &QTimer::timeout, this, [this] {
        m_backgroundTimedOut = true;
        if (m_background)
            m_background->abort();
    });
}

UpdateClient::~UpdateClient() {
    stopBackgroundCheck();
    if (m_current)
        m_current->abort();
}

QString UpdateClient::downloadDirectory() const { return m_downloadDir ? m_downloadDir->path() : QString(); }

void UpdateClient::log(const QString &text) const {
    if (tempDirectory.isEmpty() || logFileName.isEmpty())
        return;
    // Where the log cannot be kept, the line still reaches whoever reads the program's output:
    // the reason an update was refused must be somewhere.
    const auto elsewhere = [&text] { qWarning("update: %s", qUtf8Printable(text)); };
    // Nobody else may read or plant what the update writes down.
    if (!makePrivateFolder(tempDirectory).isEmpty())
        return elsewhere();
    const QString path = QDir(tempDirectory).filePath(logFileName);
    // Only a regular file of ours is written: a pipe would block, a link would lead elsewhere.
    const QFileInfo info(path);
    if (info.isSymLink() || (info.exists() && !info.isFile()))
        return elsewhere();
    QFile log(path);
    QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Text;
    mode |= info.exists() && info.size() > kMaxLogBytes ? QIODevice::Truncate : QIODevice::Append;
    if (!log.open(mode))
        return elsewhere();
    log.write((QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss ")) + text + QLatin1Char('\n'))
                  .toUtf8());
}

void UpdateClient::raise(int code, const QString &why) {
    log(QStringLiteral("status %1: %2").arg(code).arg(why));
    if (onStatus)
        onStatus(code);
}

void UpdateClient::applyProxy(QNetworkAccessManager &manager) const {
    if (proxyAddress.trimmed().isEmpty()) {
        manager.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    } else {
        const quint16 port = proxyPort > 0 && proxyPort <= 65535 ? quint16(proxyPort) : quint16(8080);
        manager.setProxy(
            QNetworkProxy(QNetworkProxy::HttpProxy, proxyAddress.trimmed(), port, proxyUserName, proxyPassword));
    }
}

QNetworkReply *UpdateClient::get(QNetworkAccessManager &manager, const QUrl &url) {
    applyProxy(manager);
    QNetworkRequest request(url);
    request.setTransferTimeout(receiveTimeout);
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // The login goes to the update server only, never to wherever it redirects.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    if (!userName.isEmpty())
        request.setRawHeader("Authorization", "Basic " + (userName + QLatin1Char(':') + password).toUtf8().toBase64());
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.addCaCertificates(extraCaCertificates);
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    request.setSslConfiguration(ssl);
    return manager.get(request);
}

UpdateClient::Fetch UpdateClient::waitFor(QNetworkReply *reply, int overallMs) {
    m_current = reply;
    m_timedOut = false;
    if (!reply->isFinished()) {
        QEventLoop loop;
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer deadline;
        deadline.setSingleShot(true);
        connect(&deadline, &QTimer::timeout, reply, [this, reply] {
            m_timedOut = true;
            reply->abort();
        });
        if (overallMs > 0)
            deadline.start(overallMs);
        m_loop = &loop;
        if (!m_cancelled)
            loop.exec();
        m_loop = nullptr;
    }
    m_current = nullptr;
    // A request that ran out of time keeps nothing open at the server, no more than a cancelled one.
    if (m_timedOut)
        m_manager->clearConnectionCache();
    if (m_cancelled)
        return Fetch::Cancelled;
    return reply->error() == QNetworkReply::NoError ? Fetch::Ok : Fetch::Failed;
}

int UpdateClient::statusFor(QNetworkReply *reply) const {
    const int http = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (http == 404 || http == 410 || reply->error() == QNetworkReply::ContentNotFoundError)
        return wusUpdateNotFound;
    return wusAccessError;
}

void UpdateClient::cancel() {
    m_cancelled = true;
    if (m_current)
        m_current->abort();
    // An aborted request may leave its connection open in the manager's pool; a cancelled run
    // keeps nothing open at the server.
    m_manager->clearConnectionCache();
    if (m_loop)
        m_loop->quit();
}

bool UpdateClient::addressAccepted(QString &why) const {
    if (infoFileUrl.isValid() && infoFileUrl.scheme() == QLatin1String("https") && !infoFileUrl.host().isEmpty())
        return true;
    why = QStringLiteral("refused address %1").arg(infoFileUrl.toString());
    return false;
}

int UpdateClient::takeControl(const QByteArray &body, QString &why) {
    const UpdateControlResult parsed = parseUpdateControl(body);
    if (!parsed.ok) {
        why = parsed.error;
        return wusIncorrectSource;
    }
    // The install keeps a few names for itself beside the program's files; a server that offers
    // one of them is not ours.
    for (const UpdateFileEntry &entry : parsed.control.files) {
        if (!UpdateInstaller::installableName(entry.name)) {
            why = QStringLiteral("file name \"%1\" is kept for the install").arg(entry.name);
            return wusIncorrectSource;
        }
    }
    m_control = parsed.control;
    m_haveControl = true;
    log(QStringLiteral("server offers version %1 with %2 file(s)").arg(m_control.version).arg(m_control.files.size()));
    return 0;
}

bool UpdateClient::fetchControl() {
    stopBackgroundCheck();
    m_haveControl = false;
    QString why;
    if (!addressAccepted(why)) {
        raise(wusIncorrectSource, why);
        return false;
    }
    log(QStringLiteral("checking %1").arg(infoFileUrl.toString(QUrl::RemoveUserInfo)));
    ReplyOwner owner{get(*m_manager, infoFileUrl)};
    QNetworkReply *reply = owner.reply;
    QByteArray body;
    bool tooLong = false;
    connect(reply, &QNetworkReply::readyRead, reply, [&] {
        body += reply->readAll();
        if (body.size() > kMaxUpdateControlBytes) {
            tooLong = true;
            reply->abort();
        }
    });
    const Fetch fetched = waitFor(reply, checkTimeout);
    if (fetched == Fetch::Cancelled) {
        log(QStringLiteral("check cancelled"));
        return false;
    }
    if (tooLong) {
        raise(wusIncorrectSource, QStringLiteral("control file too long"));
        return false;
    }
    if (fetched == Fetch::Failed) {
        raise(statusFor(reply), m_timedOut ? QStringLiteral("no answer within %1 ms").arg(checkTimeout)
                                           : reply->errorString());
        return false;
    }
    body += reply->readAll();
    const int refused = takeControl(body, why);
    if (refused)
        raise(refused, why);
    return refused == 0;
}

bool UpdateClient::newVersionAvailable() {
    m_cancelled = false;
    if (!fetchControl())
        return false;
    return compareVersions(m_control.version, currentVersion) > 0;
}

void UpdateClient::startBackgroundCheck() {
    stopBackgroundCheck();
    m_haveControl = false;
    QString why;
    if (!addressAccepted(why)) {
        log(QStringLiteral("background check: %1").arg(why));
        // Said from the event loop, as every other end of the check.
        QTimer::singleShot(0, this, [this] { emit backgroundCheckDone(false); });
        return;
    }
    log(QStringLiteral("checking %1 in the background").arg(infoFileUrl.toString(QUrl::RemoveUserInfo)));
    m_backgroundBody.clear();
    m_backgroundTooLong = false;
    m_backgroundTimedOut = false;
    m_background = get(*m_backgroundManager, infoFileUrl);
    connect(m_background, &QNetworkReply::readyRead, this, [this] {
        m_backgroundBody += m_background->readAll();
        if (m_backgroundBody.size() > kMaxUpdateControlBytes) {
            m_backgroundTooLong = true;
            m_background->abort();
        }
    });
    connect(m_background, &QNetworkReply::finished, this, &UpdateClient::finishBackgroundCheck);
    if (checkTimeout > 0)
        m_backgroundDeadline.start(checkTimeout);
}

void UpdateClient::stopBackgroundCheck() {
    m_backgroundDeadline.stop();
    if (!m_background)
        return;
    QNetworkReply *reply = std::exchange(m_background, nullptr);
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
    // Nothing stays open at the server for a check nobody waits for.
    m_backgroundManager->clearConnectionCache();
    log(QStringLiteral("background check given up"));
}

void UpdateClient::finishBackgroundCheck() {
    m_backgroundDeadline.stop();
    QNetworkReply *reply = std::exchange(m_background, nullptr);
    if (!reply)
        return;
    reply->disconnect(this);
    reply->deleteLater();
    bool newer = false;
    QString why;
    if (m_backgroundTooLong) {
        why = QStringLiteral("control file too long");
    } else if (reply->error() != QNetworkReply::NoError) {
        why = m_backgroundTimedOut ? QStringLiteral("no answer within %1 ms").arg(checkTimeout) : reply->errorString();
    } else if (takeControl(m_backgroundBody + reply->readAll(), why) == 0) {
        newer = compareVersions(m_control.version, currentVersion) > 0;
    }
    m_backgroundBody.clear();
    if (!why.isEmpty())
        log(QStringLiteral("background check: %1").arg(why));
    m_backgroundManager->clearConnectionCache();
    emit backgroundCheckDone(newer);
}

bool UpdateClient::makeDownloadFolder() {
    m_downloadDir.reset();
    // Whoever can write the folder could swap a checked download for his own before the install.
    const QString problem = makePrivateFolder(tempDirectory);
    if (!problem.isEmpty()) {
        raise(255, QStringLiteral("the private folder cannot be used: %1").arg(problem));
        return false;
    }
    const QDir folder(tempDirectory);
    // Folders of runs that never ended (the program was killed) go after a day; a younger one may
    // belong to a second copy of the program that is downloading right now. Only a real folder
    // of the user's is taken for one, and its removal follows no link out of it.
    const qint64 stale = QDateTime::currentSecsSinceEpoch() - kStaleDownloadSeconds;
    const QStringList leftovers = folder.entryList({kDownloadPrefix + QLatin1Char('*')},
                                                   QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString &name : leftovers) {
        const QString old = folder.filePath(name);
        struct stat st {};
        if (::lstat(QFile::encodeName(old).constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
            st.st_mtime < stale)
            removeFolderTree(old);
    }
    // Made new for every run, readable by the user alone: nothing in it comes from anyone but
    // the server of this run.
    m_downloadDir = std::make_unique<DownloadFolder>(folder.filePath(kDownloadPrefix + QStringLiteral("XXXXXX")));
    if (!m_downloadDir->isValid()) {
        m_downloadDir.reset();
        raise(255, QStringLiteral("cannot make a download folder in %1").arg(tempDirectory));
        return false;
    }
    return true;
}

bool UpdateClient::download(const UpdateFileEntry &entry) {
    const QString finalPath = QDir(downloadDirectory()).filePath(entry.name);
    // Written under a name of its own and renamed when complete: a partial file never carries a
    // name the server gave, and a name the server gave never meets a partial file.
    QSaveFile out(finalPath);
    if (!out.open(QIODevice::WriteOnly)) {
        raise(255, QStringLiteral("cannot write %1").arg(finalPath));
        return false;
    }
    QUrl relative;
    relative.setPath(entry.name, QUrl::DecodedMode);
    const QUrl url = infoFileUrl.resolved(relative);
    log(QStringLiteral("downloading %1").arg(url.toString(QUrl::RemoveUserInfo)));

    ReplyOwner owner{get(*m_manager, url)};
    QNetworkReply *reply = owner.reply;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 received = 0;
    bool tooLong = false;
    bool writeFailed = false;
    if (onFileProgress)
        onFileProgress(entry.name, 0, entry.size);
    connect(reply, &QNetworkReply::readyRead, reply, [&] {
        const QByteArray data = reply->readAll();
        // An error page is not the file.
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() >= 300)
            return;
        received += data.size();
        if (received > entry.size) {
            tooLong = true;
            reply->abort();
            return;
        }
        hash.addData(data);
        if (out.write(data) != data.size()) {
            writeFailed = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::downloadProgress, reply, [&](qint64, qint64) {
        if (onFileProgress && !m_cancelled)
            onFileProgress(entry.name, received, entry.size);
    });
    const Fetch fetched = waitFor(reply, 0);
    if (fetched == Fetch::Ok) {
        const QByteArray rest = reply->readAll();
        received += rest.size();
        if (received > entry.size)
            tooLong = true;
        else if (out.write(rest) != rest.size())
            writeFailed = true;
        hash.addData(rest);
    }
    if (fetched == Fetch::Cancelled) {
        out.cancelWriting();
        log(QStringLiteral("download of %1 cancelled").arg(entry.name));
        return false;
    }
    if (tooLong || (fetched == Fetch::Ok && (received != entry.size || hash.result() != entry.sha256))) {
        out.cancelWriting();
        raise(wusSignatureError, QStringLiteral("%1 does not match the control file (%2 bytes received)")
                                     .arg(entry.name)
                                     .arg(received));
        return false;
    }
    if (writeFailed) {
        out.cancelWriting();
        raise(255, QStringLiteral("cannot write %1").arg(finalPath));
        return false;
    }
    if (fetched == Fetch::Failed) {
        out.cancelWriting();
        raise(statusFor(reply), reply->errorString());
        return false;
    }
    if (!out.commit()) {
        raise(255, QStringLiteral("cannot write %1").arg(finalPath));
        return false;
    }
    if (onFileProgress)
        onFileProgress(entry.name, received, entry.size);
    m_downloaded.append(finalPath);
    m_verified.append({finalPath, entry.name, entry.size, entry.sha256});
    log(QStringLiteral("%1 verified (%2 bytes)").arg(entry.name).arg(received));
    return true;
}

bool UpdateClient::doUpdate(bool restart) {
    stopBackgroundCheck();
    m_cancelled = false;
    m_ending = false;
    m_restartProgram.clear();
    m_downloaded.clear();
    m_verified.clear();
    if (!m_haveControl && !fetchControl())
        return false;
    const UpdateControl control = m_control;

    bool go = true;
    if (onDownloadedWhatsNew)
        onDownloadedWhatsNew(control.whatsNew, go);
    if (!go || m_cancelled)
        return false;

    QStringList names;
    for (const UpdateFileEntry &entry : control.files)
        names.append(entry.name);
    if (onGetFileList)
        onGetFileList(names);
    if (m_cancelled)
        return false;

    if (!makeDownloadFolder())
        return false;
    for (qsizetype i = 0; i < control.files.size(); ++i) {
        // A handler may blank an entry (not wanted) but never rename one.
        if (i >= names.size() || names.at(i) != control.files.at(i).name)
            continue;
        if (!download(control.files.at(i)))
            return false;
        if (m_cancelled)
            return false;
    }
    if (m_downloaded.isEmpty())
        return false;
    if (!restart)
        return true;

    bool allow = true;
    if (onAppRestart)
        onAppRestart(allow);
    if (!allow || m_cancelled) {
        log(QStringLiteral("restart refused; nothing installed"));
        return false;
    }
    return finishRestart();
}

bool UpdateClient::finishRestart() {
    UpdateInstaller installer(programFolder, tempDirectory);
    // Known before this program is asked to end: an install that cannot happen ends nothing.
    if (!installer.folderWritable()) {
        raise(wusFileReplaceError, QStringLiteral("the program folder %1 is not writable; the files stay in %2 "
                                                  "while this program runs")
                                       .arg(programFolder, downloadDirectory()));
        return false;
    }
    if (!installer.check(m_verified)) {
        raise(wusFileReplaceError, installer.error());
        return false;
    }
    // Which program the user gets afterwards is settled before anything is moved: an install
    // after which the old program would be started instead of the new one does not happen.
    QStringList names;
    for (const InstallFile &file : m_verified)
        names.append(file.name);
    const RestartChoice restart = chooseRestartProgram(programFile, runningProgram, programFolder, names);
    if (restart.program.isEmpty()) {
        raise(wusSpawningError, restart.refusal);
        return false;
    }
    m_restartProgram = restart.program;
    log(QStringLiteral("started as %1; %2 is started after the install").arg(programFile, m_restartProgram));
    bool mayEnd = true;
    if (onEndProgram)
        onEndProgram(mayEnd);
    if (!mayEnd) {
        log(QStringLiteral("the program stays; nothing installed"));
        return false;
    }
    // From here on this program is ending: a late Cancel changes nothing, and the user is left
    // with a program running, the new one or the old one.
    m_ending = true;
    // The downloads are read only from a folder nobody else could have changed since they were
    // checked; the install checks their SHA-256 once more on the bytes it writes.
    const QString problem = privateFolderProblem(downloadDirectory());
    if (!problem.isEmpty()) {
        raise(255, QStringLiteral("the download folder cannot be used: %1").arg(problem));
        startOldProgram();
        return false;
    }
    if (!installer.install(m_verified)) {
        raise(installer.mismatch() ? wusSignatureError : wusFileReplaceError, installer.error());
        startOldProgram();
        return false;
    }
    log(QStringLiteral("installed %1 file(s) in %2").arg(m_verified.size()).arg(programFolder));
    if (!launchProgram()) {
        const bool restored = installer.rollBack();
        log(restored ? QStringLiteral("the new program did not start; the old files are back")
                     : QStringLiteral("the new program did not start; not every old file could be put back"));
        raise(wusSpawningError, QStringLiteral("cannot start %1").arg(m_restartProgram));
        startOldProgram();
        return false;
    }
    return true;
}

void UpdateClient::startOldProgram() {
    // The user agreed to end this program for the update; what he gets back is the program he had.
    if (launchProgram())
        log(QStringLiteral("started %1 again").arg(m_restartProgram));
    else
        log(QStringLiteral("cannot start %1 again").arg(m_restartProgram));
}

bool UpdateClient::launchProgram() {
    return restarter ? restarter(m_restartProgram, programArguments) : startProgram(m_restartProgram, programArguments);
}

bool UpdateClient::startProgram(const QString &program, const QStringList &arguments) {
    const QString list = UpdateInstaller::backupListFile(tempDirectory);
    const bool listLeft = !tempDirectory.isEmpty() && QFileInfo::exists(list);
    qint64 pid = 0;
    if (!QProcess::startDetached(program, arguments, QString(), &pid) || pid <= 0)
        return false;
    // A program that starts and ends at once (a broken file, a missing library) is no program for
    // the user: he would be left with none. It counts as started once it took over the backup
    // list, or once it kept running for a while.
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer poll;
    bool cameUp = false;
    connect(&poll, &QTimer::timeout, &loop, [&] {
        if (listLeft && !QFileInfo::exists(list))
            cameUp = true;
        else if (!processRunning(pid))
            cameUp = false;
        else if (clock.elapsed() < startSettleMs)
            return;
        else
            cameUp = true;
        loop.quit();
    });
    poll.start(20);
    loop.exec();
    log(cameUp ? QStringLiteral("%1 started (process %2)").arg(program).arg(pid)
               : QStringLiteral("%1 ended right after its start (process %2)").arg(program).arg(pid));
    return cameUp;
}

}  // namespace kln2
