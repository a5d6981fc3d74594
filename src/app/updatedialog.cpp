/*
 * Builds a nine-page modal update wizard on top of the update client m_webUpdate and answers the
 * client's callbacks while an update runs. The constructor creates every page at the stack index
 * of its Page value and routes the client's callbacks to dialog methods; initializeAU must succeed
 * first, or each check and show method only reports that the update is not initialized. During a
 * run started by updateNow, each question page waits in processNextStep, which pumps events until
 * a button or reject sets m_boolUpdateStatus. The settings store holds the notification switch,
 * the first-start key and the proxy fields under the path given to initializeAU.
 */
#include "app/updatedialog.h"

#include "widgets/programinfo.h"
#include "foundation/settingsstore.h"
#include "widgets/modalrunner.h"
#include "platform/paths.h"
#include "platform/promptservice.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSslCertificate>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <limits>

namespace kln2 {

namespace {

// Sections under the store path set in initializeAU; the notification switch and the first-start
// key share the first section.
const QString kNotificationSection = QStringLiteral("AutomaticUpdate\\UpdateNotification");
const QString kProxySection = QStringLiteral("AutomaticUpdate\\ProxySettings");
// Where the update server is; not shown anywhere, so that a test or a site can point the
// program at its own server and trust its own certificate authority.
const QString kServerSection = QStringLiteral("AutomaticUpdate\\Server");
// Used by infoFileUrl when the stored Server URL is absent or only whitespace.
const QString kDefaultInfoFileUrl =
    QStringLiteral("https://update.quenderstall.example/update/QS/KLN2NDALTO/KLN2NDALTO.INF");
const QString kMightBeAvailable = QStringLiteral("Updates might be available for this software.");
const QString kNoUpdate =
    QStringLiteral("No update available, you are currently using the most recent version of this software.");
const QString kCheckOnStartup = QStringLiteral("Check for updates on startup of this program (recommended).");
// Port used when none is stored, or when the port field does not parse while the proxy is on.
constexpr int kDefaultProxyPort = 8080;
// Port handed to the client whenever the proxy is switched off.
constexpr int kNoProxyPort = 21;

// Bold and 1.25 times the default size; for example, an 8 pt font becomes 10 pt.
QLabel *heading(QWidget *parent, const QString &text) {
    auto *label = new QLabel(text, parent);
    QFont f = label->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.25);
    label->setFont(f);
    return label;
}

QLabel *wrapped(QWidget *parent, const QString &text) {
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

}  // namespace

// m_reg is parented to the dialog, so it is destroyed with it; until initializeAU runs, settings
// are read and written under kRegSetupPath.
UpdateDialog::UpdateDialog(QWidget *parent)
    : QDialog(parent), m_reg(new SettingsSection(this)), m_pages(new QStackedWidget(this)) {
    setObjectName(QStringLiteral("UpdateAvailableDialog"));
    setWindowTitle(QStringLiteral("Automatic Update"));
    setModal(true);
    m_pages->setObjectName(QStringLiteral("PageControl"));
    m_auRgpUpdate = kRegSetupPath;

    // 0: the first start
    QWidget *p0 = newPage(FirstStartPage);
    // The cast holds because newPage always installs a QVBoxLayout on the page it returns.
    auto *l0 = static_cast<QVBoxLayout *>(p0->layout());
    l0->addWidget(heading(p0, QStringLiteral("Automatic Update Notification")));
    m_yes = new QRadioButton(
        QStringLiteral("Yes, I would like to enable the automatic update notification (recommended)."), p0);
    m_no = new QRadioButton(QStringLiteral("No, I would like to check for updates manually (See info below)."), p0);
    m_yes->setObjectName(QStringLiteral("rbYes"));
    m_no->setObjectName(QStringLiteral("rbNo"));
    l0->addWidget(m_yes);
    l0->addWidget(m_no);
    l0->addSpacing(8);
    auto *how = wrapped(p0, QStringLiteral("How to check for automatic updates manually:"));
    how->setStyleSheet(QStringLiteral("font-weight: bold;"));
    l0->addWidget(how);
    l0->addWidget(wrapped(p0, QStringLiteral("Select \"Check for updates\" located under the help menu in the main window.")));
    auto *note = wrapped(p0, QStringLiteral("Important Note:"));
    note->setStyleSheet(QStringLiteral("font-weight: bold;"));
    l0->addWidget(note);
    l0->addWidget(wrapped(p0, QStringLiteral("The automatic update needs a connection to the internet. Use the proxy "
                                             "settings when your network reaches the internet through a proxy server.")));
    // Either radio only mirrors the choice into both startup checkboxes; the choice is stored when
    // Close calls saveSettingAndClose.
    connect(m_yes, &QRadioButton::clicked, this, &UpdateDialog::followStartupCheckChoice);
    connect(m_no, &QRadioButton::clicked, this, &UpdateDialog::followStartupCheckChoice);
    l0->addStretch(1);
    // Close stores the choice and the start key, so loadAutoUpdateCheckSetting no longer reports a
    // first start.
    addButton(p0, QStringLiteral("&Close"), &UpdateDialog::saveSettingAndClose);
    addButton(p0, QStringLiteral("&Proxy Settings"), &UpdateDialog::openProxySettings);

    // 1: check now
    QWidget *p1 = newPage(CheckPage);
    auto *l1 = static_cast<QVBoxLayout *>(p1->layout());
    l1->addWidget(heading(p1, QStringLiteral("Would you like to check for updates now?")));
    m_status = new QLabel(kMightBeAvailable, p1);
    m_status->setObjectName(QStringLiteral("StatusLine"));
    l1->addWidget(m_status);
    l1->addStretch(1);
    m_startupCheckBox = new QCheckBox(kCheckOnStartup, p1);
    m_startupCheckBox->setObjectName(QStringLiteral("cbxCheckOnStartup1"));
    l1->addWidget(m_startupCheckBox);
    // A click writes the switch to the store at once through setAuuCheckForUpdateFlag.
    connect(m_startupCheckBox, &QCheckBox::clicked, this, &UpdateDialog::setStartupCheck);
    m_checkNow = addButton(p1, QStringLiteral("&Check Now"), &UpdateDialog::checkNow);
    // addButton turns autoDefault off on every button, so only the buttons marked as default here
    // respond to Enter.
    m_checkNow->setDefault(true);
    addButton(p1, QStringLiteral("&Cancel"), &UpdateDialog::closeDialog);
    m_checkProxy = addButton(p1, QStringLiteral("&Proxy Settings"), &UpdateDialog::openProxySettings);

    // 2: an update is available
    QWidget *p2 = newPage(AvailablePage);
    auto *l2 = static_cast<QVBoxLayout *>(p2->layout());
    auto *available = heading(p2, QStringLiteral("Updates are available!"));
    available->setStyleSheet(QStringLiteral("color: rgb(0,128,0);"));
    l2->addWidget(available);
    l2->addWidget(wrapped(p2, QStringLiteral("Click 'Update Now' button to start the update process")));
    l2->addSpacing(6);
    const QStringList steps{QStringLiteral("What's new in this update"), QStringLiteral("License Agreement"),
                            QStringLiteral("Files available for update"), QStringLiteral("Download files"),
                            QStringLiteral("Finalize Update")};
    // Produces labels such as "1.  What's new in this update" through "5.  Finalize Update".
    for (int i = 0; i < steps.size(); ++i)
        l2->addWidget(new QLabel(QStringLiteral("%1.  %2").arg(i + 1).arg(steps.at(i)), p2));
    l2->addStretch(1);
    addButton(p2, QStringLiteral("&Update Now"), &UpdateDialog::updateNow)->setDefault(true);
    // Kept so that showUpdateDialog can enable it again; updateNow disables it while a run is
    // active.
    m_updateNowCancel = addButton(p2, QStringLiteral("&Cancel"), &UpdateDialog::closeDialog);

    // 3: what's new
    QWidget *p3 = newPage(WhatsNewPage);
    auto *l3 = static_cast<QVBoxLayout *>(p3->layout());
    l3->addWidget(heading(p3, QStringLiteral("What's new in this update")));
    m_whatsNew = new QPlainTextEdit(p3);
    m_whatsNew->setObjectName(QStringLiteral("WhatsNewMemo"));
    m_whatsNew->setReadOnly(true);
    l3->addWidget(m_whatsNew, 1);
    // Next and Cancel only set m_boolUpdateStatus, which ends the wait in processNextStep.
    addButton(p3, QStringLiteral("&Next"), &UpdateDialog::continueStep)->setDefault(true);
    addButton(p3, QStringLiteral("&Cancel"), &UpdateDialog::cancelStep);

    // 4: the licence, never shown
    newPage(LicencePage);

    // 5: the files
    QWidget *p5 = newPage(FilesPage);
    auto *l5 = static_cast<QVBoxLayout *>(p5->layout());
    l5->addWidget(heading(p5, QStringLiteral("Files available for update")));
    l5->addWidget(wrapped(p5, QStringLiteral("Select files to update then press Next to start update process")));
    m_files = new QListWidget(p5);
    m_files->setObjectName(QStringLiteral("FileList"));
    l5->addWidget(m_files, 1);
    m_fileCount = new QLabel(QStringLiteral("Number of files: 0"), p5);
    m_fileCount->setObjectName(QStringLiteral("FileCount"));
    l5->addWidget(m_fileCount);
    // Ticking or unticking an item recounts; onFileListReceived blocks this signal while filling
    // the list.
    connect(m_files, &QListWidget::itemChanged, this, &UpdateDialog::countTickedFiles);
    // countTickedFiles disables this button when no file is ticked.
    m_filesNext = addButton(p5, QStringLiteral("&Next"), &UpdateDialog::continueStep);
    m_filesNext->setDefault(true);
    addButton(p5, QStringLiteral("&Cancel"), &UpdateDialog::cancelStep);

    // 6: downloading
    QWidget *p6 = newPage(DownloadPage);
    auto *l6 = static_cast<QVBoxLayout *>(p6->layout());
    l6->addWidget(heading(p6, QStringLiteral("Downloading files from update server...")));
    auto *activeRow = new QHBoxLayout;
    activeRow->addWidget(new QLabel(QStringLiteral("Active file: "), p6));
    m_activeFile = new QLabel(p6);
    m_activeFile->setObjectName(QStringLiteral("ActiveFile"));
    activeRow->addWidget(m_activeFile, 1);
    l6->addLayout(activeRow);
    m_progress = new QProgressBar(p6);
    m_progress->setObjectName(QStringLiteral("ProgressBar"));
    l6->addWidget(m_progress);
    // The 20 seconds in this text match receiveTimeout below (20000 ms).
    l6->addWidget(wrapped(p6, QStringLiteral("The automatic update will abort if the connection is lost for more than 20 sec.")));
    l6->addStretch(1);
    addButton(p6, QStringLiteral("&Abort Update"), &UpdateDialog::abortUpdate);

    // 7: ready to restart
    QWidget *p7 = newPage(RestartPage);
    auto *l7 = static_cast<QVBoxLayout *>(p7->layout());
    l7->addWidget(heading(p7, QStringLiteral("Download completed.")));
    l7->addWidget(wrapped(p7, QStringLiteral("Click the 'Restart Now' button to install the update and restart your program.")));
    l7->addStretch(1);
    // Restart Now answers askRestart with 1, which allows the restart.
    addButton(p7, QStringLiteral("&Restart Now"), &UpdateDialog::continueStep)->setDefault(true);
    addButton(p7, QStringLiteral("&Cancel"), &UpdateDialog::cancelStep);

    // 8: the proxy
    QWidget *p8 = newPage(ProxyPage);
    auto *l8 = static_cast<QVBoxLayout *>(p8->layout());
    m_useProxy = new QCheckBox(QStringLiteral("Use Proxy Server"), p8);
    m_useProxy->setObjectName(QStringLiteral("cbxUseProxy"));
    l8->addWidget(m_useProxy);
    auto *form = new QFormLayout;
    // Each edit gets an object name and a maximum length; for example, the port field takes at
    // most 5 characters.
    auto edit = [p8](const char *name, int length) {
        auto *e = new QLineEdit(p8);
        e->setObjectName(QString::fromLatin1(name));
        e->setMaxLength(length);
        return e;
    };
    m_proxyAddress = edit("edtProxyAddress", 60);
    m_proxyPort = edit("edtProxyPort", 5);
    // The validator limits typing to 0–65535, but an empty field is still possible, so
    // saveProxySettings and transferSettings parse the text again.
    m_proxyPort->setValidator(new QIntValidator(0, 65535, m_proxyPort));
    m_proxyPort->setMaximumWidth(80);
    m_proxyUser = edit("edtProxyUserName", 60);
    m_proxyPassword = edit("edtProxyPassword", 60);
    m_proxyPassword->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Address:"), m_proxyAddress);
    form->addRow(QStringLiteral("Port:"), m_proxyPort);
    form->addRow(QStringLiteral("User name:"), m_proxyUser);
    form->addRow(QStringLiteral("Password:"), m_proxyPassword);
    l8->addLayout(form);
    l8->addStretch(1);
    m_proxyPageStartupCheckBox = new QCheckBox(kCheckOnStartup, p8);
    m_proxyPageStartupCheckBox->setObjectName(QStringLiteral("cbxCheckOnStartup8"));
    l8->addWidget(m_proxyPageStartupCheckBox);
    connect(m_proxyPageStartupCheckBox, &QCheckBox::clicked, this, &UpdateDialog::setStartupCheck);
    addButton(p8, QStringLiteral("&Accept"), &UpdateDialog::acceptProxySettings)->setDefault(true);
    addButton(p8, QStringLiteral("&Cancel"), &UpdateDialog::cancelProxySettings);

    // The outer layout has no margins; each page brings its own margins from newPage.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pages);
    resize(560, 380);

    // The component's settings.
    m_webUpdate.userAgent = QStringLiteral("TWebUpdate");
    m_webUpdate.receiveTimeout = 20000;
    // The whole check, start and end included, stays within 20 s.
    m_webUpdate.checkTimeout = 19000;
    m_webUpdate.logFileName = QStringLiteral("UPDATE.LOG");
    m_webUpdate.currentVersion = kProgramVersion;
    // The callbacks capture this; m_webUpdate is a member, so it is destroyed together with the
    // dialog they point to.
    m_webUpdate.onDownloadedWhatsNew = [this](const QString &text, bool &go) { onWhatsNewDownloaded(text, go); };
    m_webUpdate.onGetFileList = [this](QStringList &files) { onFileListReceived(files); };
    m_webUpdate.onFileProgress = [this](const QString &file, qint64 position, qint64 size) {
        showFileProgress(file, position, size);
    };
    m_webUpdate.onAppRestart = [this](bool &allow) { askRestart(allow); };
    m_webUpdate.onEndProgram = [this](bool &mayEnd) { askEndProgram(mayEnd); };
    m_webUpdate.onStatus = [this](int code) { showUpdateError(code); };
    // The result of startBackgroundCheck comes back here, after checkForUpdateAuto has already
    // returned.
    connect(&m_webUpdate, &UpdateClient::backgroundCheckDone, this, &UpdateDialog::finishStartupCheck);
}

UpdateDialog::~UpdateDialog() = default;

// Pages are inserted at their enum value; because the constructor creates them in the order 0 to
// 8, each stack index equals its Page.
QWidget *UpdateDialog::newPage(Page page) {
    auto *w = new QWidget(m_pages);
    w->setObjectName(QStringLiteral("Page%1").arg(int(page)));
    auto *layout = new QVBoxLayout(w);
    layout->setContentsMargins(18, 16, 18, 12);
    layout->setSpacing(8);
    m_pages->insertWidget(int(page), w);
    return w;
}

// Each call appends one button to the page's button bar and connects its click to the given member
// slot.
QPushButton *UpdateDialog::addButton(QWidget *page, const QString &caption,
                                               void (UpdateDialog::*slot)()) {
    // The buttons sit in a bar below the page's content, made with the first of them.
    auto *bar = page->findChild<QWidget *>(QStringLiteral("Buttons"), Qt::FindDirectChildrenOnly);
    // The bar begins with a stretch, so the buttons sit at the right in the order they were added.
    if (!bar) {
        bar = new QWidget(page);
        bar->setObjectName(QStringLiteral("Buttons"));
        auto *row = new QHBoxLayout(bar);
        row->setContentsMargins(0, 0, 0, 0);
        row->addStretch(1);
        page->layout()->addWidget(bar);
    }
    auto *button = new QPushButton(caption, bar);
    button->setAutoDefault(false);
    bar->layout()->addWidget(button);
    connect(button, &QPushButton::clicked, this, slot);
    return button;
}

// Matches the caption exactly, '&' included, across all descendants of the page; returns the first
// match, or nullptr for an unknown page index or caption.
QPushButton *UpdateDialog::button(int page, const QString &caption) const {
    QWidget *w = m_pages->widget(page);
    if (!w)
        return nullptr;
    for (QPushButton *b : w->findChildren<QPushButton *>())
        if (b->text() == caption)
            return b;
    return nullptr;
}

int UpdateDialog::currentPage() const { return m_pages->currentIndex(); }

// Focus goes to the first push button under the page, which is the first one added by addButton;
// for example, Check Now on the check page.
void UpdateDialog::showPage(int page) {
    m_pages->setCurrentIndex(page);
    if (QPushButton *b = m_pages->currentWidget()->findChild<QPushButton *>())
        b->setFocus();
}

// ---------------------------------------------------------------------------------------------
// Settings

QString UpdateDialog::infoFileUrl() {
    // Always reads under kRegSetupPath, not under the path given to initializeAU, so it can be
    // called before initialization.
    SettingsSection reg;
    reg.setPath(kRegSetupPath);
    const QString url = reg.readString(kServerSection, QStringLiteral("URL"), QString()).trimmed();
    return url.isEmpty() ? kDefaultInfoFileUrl : url;
}

void UpdateDialog::initializeAU(const QString &tauRgpUpdate, const QString &tauStrProgramName,
                                          const QString &tauuHttpUsername, const QString &tauuHttpPassword,
                                          const QString &tauuInfoFileUrl, const QString &tauuAuStartKey) {
    // A single empty argument makes the dialog uninitialized, even if an earlier call had
    // succeeded; the fields set by that earlier call keep their values.
    if (tauRgpUpdate.isEmpty() || tauStrProgramName.isEmpty() || tauuHttpUsername.isEmpty() ||
        tauuHttpPassword.isEmpty() || tauuInfoFileUrl.isEmpty() || tauuAuStartKey.isEmpty()) {
        m_auInitialized = false;
        return;
    }
    m_auInitialized = true;
    m_auRgpUpdate = tauRgpUpdate;
    m_auStrProgramName = tauStrProgramName;
    m_webUpdate.userName = tauuHttpUsername;
    m_webUpdate.password = tauuHttpPassword;
    m_webUpdate.infoFileUrl = QUrl(tauuInfoFileUrl);
    m_auStartKey = tauuAuStartKey;
    m_webUpdate.tempDirectory = paths::privateTempFolder();
    m_reg->setPath(m_auRgpUpdate);
    // CAFILE is read under the initialization path; an empty value adds no extra certificate
    // authorities.
    const QString caFile = m_reg->readString(kServerSection, QStringLiteral("CAFILE"), QString());
    m_webUpdate.extraCaCertificates = caFile.isEmpty() ? QList<QSslCertificate>() : QSslCertificate::fromPath(caFile);
    m_intProxyReturnPage = 0;
    // The proxy fields are loaded and passed to the client before the switch is loaded, so both
    // are current before any check.
    loadProxySettings();
    loadAutoUpdateCheckSetting();
}

// Keeps both radios, both checkboxes and the stored value in step; setChecked does not emit
// clicked, so setStartupCheck is not triggered again.
void UpdateDialog::setAuuCheckForUpdateFlag(bool on) {
    m_boolAutoUpdateNotificationEnabled = on;
    m_yes->setChecked(on);
    m_no->setChecked(!on);
    m_startupCheckBox->setChecked(on);
    m_proxyPageStartupCheckBox->setChecked(on);
    m_reg->setPath(m_auRgpUpdate);
    m_reg->writeBoolean(kNotificationSection, QStringLiteral("UpdateNotification"), on);
}

void UpdateDialog::loadAutoUpdateCheckSetting() {
    m_reg->setPath(m_auRgpUpdate);
    // When nothing is stored, the switch defaults to on.
    setAuuCheckForUpdateFlag(m_reg->readBoolean(kNotificationSection, QStringLiteral("UpdateNotification"), true));
    // A first start is any start where the stored ID differs from the start key, including when no
    // ID has been saved yet.
    m_auFirstTimeStart =
        m_reg->readString(kNotificationSection, QStringLiteral("FirstTimeStartID"), QString()) != m_auStartKey;
}

void UpdateDialog::saveAutoUpdateCheckSetting() {
    const SettingsBatch batch;
    // Exactly one radio is checked at this point, because loading the switch always checks one of
    // them.
    setAuuCheckForUpdateFlag(m_yes->isChecked());
    m_reg->setPath(m_auRgpUpdate);
    m_reg->writeString(kNotificationSection, QStringLiteral("FirstTimeStartID"), m_auStartKey);
    m_auFirstTimeStart = false;
}

void UpdateDialog::loadProxySettings() {
    m_reg->setPath(m_auRgpUpdate);
    m_useProxy->setChecked(m_reg->readBoolean(kProxySection, QStringLiteral("USE"), false));
    m_proxyAddress->setText(m_reg->readString(kProxySection, QStringLiteral("ADDR"), QString()));
    // The stored port is read within 0–65535 and defaults to 8080 when absent.
    m_proxyPort->setText(QString::number(
        m_reg->readInteger(kProxySection, QStringLiteral("PORT"), kDefaultProxyPort, 0, 65535)));
    m_proxyUser->setText(m_reg->readString(kProxySection, QStringLiteral("UN"), QString()));
    m_proxyPassword->setText(m_reg->readString(kProxySection, QStringLiteral("PW"), QString()));
    transferSettings();
}

void UpdateDialog::saveProxySettings() {
    const SettingsBatch batch;
    m_reg->setPath(m_auRgpUpdate);
    m_reg->writeBoolean(kProxySection, QStringLiteral("USE"), m_useProxy->isChecked());
    m_reg->writeString(kProxySection, QStringLiteral("ADDR"), m_proxyAddress->text());
    // A port that is not a whole number leaves the stored one in force.
    bool ok = false;
    const int port = m_proxyPort->text().trimmed().toInt(&ok);
    // The field is then reset to the stored port, so what it shows matches the store.
    if (ok && port >= 0 && port <= 65535)
        m_reg->writeInteger(kProxySection, QStringLiteral("PORT"), port);
    else
        m_proxyPort->setText(QString::number(
            m_reg->readInteger(kProxySection, QStringLiteral("PORT"), kDefaultProxyPort, 0, 65535)));
    m_reg->writeString(kProxySection, QStringLiteral("UN"), m_proxyUser->text());
    m_reg->writeString(kProxySection, QStringLiteral("PW"), m_proxyPassword->text());
}

// Copies the field values, not the store, into the client; while the proxy is on, an unparsable
// port becomes 8080.
void UpdateDialog::transferSettings() {
    if (m_useProxy->isChecked()) {
        bool ok = false;
        const int port = m_proxyPort->text().trimmed().toInt(&ok);
        m_webUpdate.proxyAddress = m_proxyAddress->text().trimmed();
        m_webUpdate.proxyPort = ok ? port : kDefaultProxyPort;
        m_webUpdate.proxyUserName = m_proxyUser->text();
        m_webUpdate.proxyPassword = m_proxyPassword->text();
    } else {
        m_webUpdate.proxyAddress.clear();
        m_webUpdate.proxyPort = kNoProxyPort;
        m_webUpdate.proxyUserName.clear();
        m_webUpdate.proxyPassword.clear();
    }
}

// ---------------------------------------------------------------------------------------------
// Checks

bool UpdateDialog::notInitialized() {
    if (m_auInitialized)
        return false;
    showMessage(PromptKind::Error, QStringLiteral("Automatic Update Not Initialized!"));
    return true;
}

void UpdateDialog::checkForUpdateAuto(bool boolForce) {
    Q_UNUSED(boolForce);
    if (notInitialized())
        return;
    // On a first start the first-start page is shown before the switch is tested, so a choice made
    // there decides whether the check below runs.
    if (m_auFirstTimeStart)
        showUpdateDialog(QString());
    // With the switch off the server is not contacted at all, forced or not.
    if (!m_boolAutoUpdateNotificationEnabled)
        return;
    // Reloads the proxy settings so that values saved since initialization reach the client.
    loadProxySettings();
    m_boolAbortAutoUpdate = false;
    // A silent server (a firewall that swallows the request) must not hold the program's start
    // back: the check finishes behind the main window, and reports nothing but its result.
    m_webUpdate.startBackgroundCheck();
}

void UpdateDialog::finishStartupCheck(bool newer) {
    // An update counts only if the version is newer and the control lists at least one file.
    const bool available = newer && !m_webUpdate.control().files.isEmpty();
    m_boolUpdateAvailable = available;
    // The signal reports true only while the switch is on; m_boolUpdateAvailable is set either
    // way, and showUpdateDialog uses it to open on the available page.
    emit startupCheckDone(available && m_boolAutoUpdateNotificationEnabled);
}

bool UpdateDialog::checkForUpdate(bool showDialog) {
    // As in finishStartupCheck, an update needs both a newer version and a non-empty file list.
    const bool available = m_webUpdate.newVersionAvailable() && !m_webUpdate.control().files.isEmpty();
    // Only a check that read the server's answer can say there is nothing new; a failed one has
    // reported its status, a cancelled one says nothing.
    if (!available && showDialog && m_webUpdate.hasControl() && !m_boolAbortAutoUpdate)
        showMessage(PromptKind::Information, kNoUpdate);
    return available;
}

void UpdateDialog::checkNow() {
    if (notInitialized())
        return;
    // The dialog stays alive while the check waits: a second click must not start a second one.
    if (!m_checkNow->isEnabled())
        return;
    // Both buttons are disabled until the check returns and enabled again on every path through
    // the method.
    m_checkNow->setEnabled(false);
    m_checkProxy->setEnabled(false);
    loadProxySettings();
    // While this is set, the what's-new and file-list callbacks answer without showing pages, and
    // progress is not displayed.
    m_boolSuppressDialogs = true;
    m_boolSuppressError = false;
    m_boolAbortAutoUpdate = false;
    m_status->setText(QStringLiteral("Checking for updates..."));
    // repaint draws the status line right away, before the check blocks.
    m_status->repaint();
    const bool available = checkForUpdate(false);
    // Cancel, Esc or the close box during the check closed the window and aborted the request:
    // nothing was checked, and nothing is said.
    const bool aborted = m_boolAbortAutoUpdate || m_webUpdate.cancelled() || !isVisible();
    if (available && !aborted) {
        m_status->setText(QStringLiteral("Update Available"));
        showPage(AvailablePage);
        m_boolUpdateAvailable = true;
    } else if (!aborted && m_webUpdate.hasControl()) {
        m_boolUpdateAvailable = false;
        m_status->setText(kMightBeAvailable);
        showMessage(PromptKind::Information, kNoUpdate);
    }
    m_boolSuppressDialogs = false;
    m_checkNow->setEnabled(true);
    m_checkProxy->setEnabled(true);
}

// The start page depends on state: the first-start page when it is a first start, else the
// available page when an update is known, else the check page.
void UpdateDialog::showUpdateDialog(const QString &caption) {
    if (notInitialized())
        return;
    if (m_auFirstTimeStart)
        showPage(FirstStartPage);
    else if (m_boolUpdateAvailable)
        showPage(AvailablePage);
    else
        showPage(CheckPage);
    m_status->setText(kMightBeAvailable);
    m_startupCheckBox->setChecked(m_boolAutoUpdateNotificationEnabled);
    m_proxyPageStartupCheckBox->setChecked(m_boolAutoUpdateNotificationEnabled);
    // Re-enabled because an earlier run may have closed the dialog while this button was disabled.
    m_updateNowCancel->setEnabled(true);
    setWindowTitle(caption.isEmpty() ? QStringLiteral("Check for Update")
                                     : caption + QStringLiteral(" - Check for Update"));
    showModal(*this);
}

void UpdateDialog::showProxySettingDialog() {
    if (notInitialized())
        return;
    loadProxySettings();
    m_proxyPageStartupCheckBox->setChecked(m_boolAutoUpdateNotificationEnabled);
    // A return page of -1 makes Accept and Cancel close the dialog instead of returning to another
    // page.
    m_intProxyReturnPage = -1;
    showPage(ProxyPage);
    setWindowTitle(QStringLiteral("Proxy Settings - Check for Update"));
    showModal(*this);
    m_intProxyReturnPage = 0;
}

// ---------------------------------------------------------------------------------------------
// The update run

int UpdateDialog::processNextStep() {
    // The status is reset before waiting, so an answer left over from an earlier step cannot end
    // this wait.
    m_boolUpdateStatus = 0;
    // WaitForMoreEvents sleeps until an event arrives; a hidden window also ends the wait, and
    // that case counts as Cancel.
    while (m_boolUpdateStatus == 0 && isVisible())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return m_boolUpdateStatus == 1 ? 1 : 2;
}

void UpdateDialog::updateNow() {
    m_updateNowCancel->setEnabled(false);
    m_programEnding = false;
    m_boolSuppressDialogs = false;
    m_boolSuppressError = false;
    m_boolAbortAutoUpdate = false;
    // doUpdate drives the callbacks below in turn; its result is used here only to choose between
    // Accepted and Rejected.
    const bool restarting = m_webUpdate.doUpdate(true);
    m_updateNowCancel->setEnabled(true);
    // If the program did not agree to end, for example because the user cancelled on the files
    // page, the dialog stays open as it is.
    if (!m_webUpdate.endingProgram())
        return;
    // The program agreed to end for the update, and its outcome has been shown: the new program
    // runs, or the old one was started again. This one is done.
    m_programEnding = false;
    // done closes the dialog without going through reject, so the client is not cancelled at this
    // point.
    if (isVisible())
        done(restarting ? QDialog::Accepted : QDialog::Rejected);
    // Ends the application's event loop, after the dialog has been closed if it was still visible.
    QCoreApplication::quit();
}

void UpdateDialog::continueStep() { m_boolUpdateStatus = 1; }

void UpdateDialog::cancelStep() { m_boolUpdateStatus = 2; }

void UpdateDialog::onWhatsNewDownloaded(const QString &text, bool &continueUpdate) {
    // During checkNow the update goes on without showing the text.
    if (m_boolSuppressDialogs) {
        continueUpdate = true;
        return;
    }
    m_whatsNew->setPlainText(text);
    showPage(WhatsNewPage);
    continueUpdate = processNextStep() == 1;
    // Closing goes through reject, which also cancels the client because the program has not
    // agreed to end.
    if (!continueUpdate)
        closeDialog();
}

void UpdateDialog::onFileListReceived(QStringList &files) {
    {
        // The blocker stops itemChanged from firing once per inserted item; the count is made a
        // single time afterwards.
        const QSignalBlocker quiet(m_files);
        m_files->clear();
        for (const QString &f : files) {
            auto *item = new QListWidgetItem(f, m_files);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            // Every file starts ticked.
            item->setCheckState(Qt::Checked);
        }
    }
    countTickedFiles();
    if (!m_boolSuppressDialogs) {
        showPage(FilesPage);
        if (processNextStep() != 1) {
            // Setting the abort flag first makes showUpdateError ignore the status caused by
            // cancel; processEvents lets the cancellation be handled before the window closes.
            m_boolAbortAutoUpdate = true;
            m_webUpdate.cancel();
            QCoreApplication::processEvents();
            closeDialog();
            return;
        }
    }
    // Unticked entries are emptied, not removed, so positions stay aligned with the client's list;
    // for example, with the second of three files unticked, {a, b, c} becomes {a, "", c}.
    for (int i = 0; i < m_files->count() && i < files.size(); ++i)
        if (m_files->item(i)->checkState() != Qt::Checked)
            files[i].clear();
    // Clears the progress left by an earlier run before the download page appears.
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_activeFile->clear();
    if (!m_boolSuppressDialogs)
        showPage(DownloadPage);
}

void UpdateDialog::countTickedFiles() {
    int ticked = 0;
    for (int i = 0; i < m_files->count(); ++i)
        if (m_files->item(i)->checkState() == Qt::Checked)
            ++ticked;
    m_fileCount->setText(QStringLiteral("Number of files: %1").arg(ticked));
    // With zero files ticked, Next is disabled, so the files page cannot go on with nothing
    // selected.
    m_filesNext->setEnabled(ticked > 0);
}

void UpdateDialog::showFileProgress(const QString &file, qint64 position, qint64 size) {
    if (m_boolSuppressDialogs)
        return;
    m_activeFile->setText(QStringLiteral("Downloading ") + QFileInfo(file).fileName());
    // The bar counts in int: large files are shown in KiB.
    const qint64 scale = size > std::numeric_limits<int>::max() ? 1024 : 1;
    m_progress->setRange(0, int(size / scale));
    // The position is first clamped into 0..size; with a size of 0, the range 0..0 makes
    // QProgressBar show a busy indicator.
    m_progress->setValue(int(qBound<qint64>(0, position, size) / scale));
}

void UpdateDialog::askRestart(bool &allowRestart) {
    // Unlike the other steps, this page is shown even when dialogs are suppressed.
    showPage(RestartPage);
    allowRestart = processNextStep() == 1;
    if (!allowRestart)
        closeDialog();
}

void UpdateDialog::askEndProgram(bool &mayEnd) {
    // Uses the hook set through setEndProgram when there is one; otherwise only OK on the "End
    // Software?" prompt counts as agreement.
    mayEnd = m_endProgram ? m_endProgram()
                          : ask(PromptKind::Confirmation, QStringLiteral("End Software?"), pbOk | pbCancel) == pbOk;
    if (!mayEnd) {
        // The program goes on as it was: the old files stay, no second program is started.
        closeDialog();
        return;
    }
    // From now on reject no longer cancels the client, so the install and restart can finish.
    m_programEnding = true;
}

void UpdateDialog::showUpdateError(int code) {
    if (m_boolSuppressError)
        return;
    QString text;
    // Only the codes listed here produce a message; any other code is ignored.
    switch (code) {
    case 1: text = QStringLiteral("Access Error #"); break;
    case 2: text = QStringLiteral("Update Not Found Error #"); break;
    case 8: text = QStringLiteral("CAB Error #"); break;
    case 9: text = QStringLiteral("Spawning Error #"); break;
    case 10: text = QStringLiteral("Incorrect Source Error #"); break;
    case 11: text = QStringLiteral("Signature Error #"); break;
    case 16: text = QStringLiteral("Post connection Failure Error #"); break;
    case 17: text = QStringLiteral("Post Error #"); break;
    case 19: text = QStringLiteral("File Replace Error #"); break;
    case 255: text = QStringLiteral("Automatic Update Error Code: #"); break;
    default: return;
    }
    text += QString::number(code);
    // Only the first error is reported; after an abort or an earlier error, later codes stay
    // silent.
    if (m_boolAbortAutoUpdate)
        return;
    m_boolAbortAutoUpdate = true;
    m_webUpdate.cancel();
    // The two parts of the message are separated by "\r\r".
    showMessage(PromptKind::Error, QStringLiteral("Update aborted : ") + text + QStringLiteral("\r\r") +
                                       QStringLiteral("Please check your connection or retry at a later time."));
    closeDialog();
}

void UpdateDialog::abortUpdate() {
    // Anything other than Yes leaves the download running.
    if (ask(PromptKind::Confirmation, QStringLiteral("Abort update process?"), pbYes | pbCancel) != pbYes)
        return;
    m_webUpdate.cancel();
    // The status that follows the cancel is not reported; reject then also sets the abort flag.
    m_boolSuppressError = true;
    closeDialog();
}

// ---------------------------------------------------------------------------------------------
// Switch and proxy

void UpdateDialog::followStartupCheckChoice() {
    // Mirrors the radio choice into both checkboxes without storing it.
    m_startupCheckBox->setChecked(m_yes->isChecked());
    m_proxyPageStartupCheckBox->setChecked(m_yes->isChecked());
}

void UpdateDialog::setStartupCheck(bool checked) { setAuuCheckForUpdateFlag(checked); }

void UpdateDialog::saveSettingAndClose() {
    saveAutoUpdateCheckSetting();
    closeDialog();
}

void UpdateDialog::openProxySettings() {
    // Remembers the current page, so that Accept or Cancel can return to it.
    m_intProxyReturnPage = m_pages->currentIndex();
    showPage(ProxyPage);
}

void UpdateDialog::acceptProxySettings() {
    // Saving comes first: it may reset an invalid port field to the stored port, and
    // transferSettings then reads the corrected text.
    saveProxySettings();
    transferSettings();
    if (m_intProxyReturnPage < 0)
        closeDialog();
    else
        showPage(m_intProxyReturnPage);
}

void UpdateDialog::cancelProxySettings() {
    // Nothing is stored or passed to the client; the edited text stays in the fields until
    // loadProxySettings runs again.
    if (m_intProxyReturnPage < 0)
        closeDialog();
    else
        showPage(m_intProxyReturnPage);
}

// ---------------------------------------------------------------------------------------------
// Closing

void UpdateDialog::closeDialog() { reject(); }

void UpdateDialog::reject() {
    // Setting the status to 2 answers any waiting processNextStep with Cancel.
    m_boolUpdateStatus = 2;
    // Once the program agreed to end, the install and restart are carried through and a failure
    // of them is still reported.
    if (!m_programEnding) {
        m_boolAbortAutoUpdate = true;
        m_webUpdate.cancel();
    }
    QDialog::reject();
}

}  // namespace kln2
