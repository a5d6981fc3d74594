/*
 * Runs the automatic update inside one modal dialog whose stacked pages are the first start,
 * check, available, what's new, licence, files, download, restart and proxy steps. The pages sit
 * around the web-update component m_webUpdate, and the component's callbacks pick the page to
 * show. The settings (the start-up switch, the first-start key and the proxy fields) are read and
 * written through m_reg under the path that initializeAU sets, and initializeAU must succeed
 * before the checks or showings will run. During an update run each callback shows its page and
 * blocks in process_next_step, a nested event loop, until Next, a step Cancel or closing the
 * dialog gives an answer. The boolSuppressDialogs and boolSuppressError flags separate the silent
 * start-up check from the interactive one.
 */
#include "app/tupdateavailabledialog.h"

#include "app/programinfo.h"
#include "foundation/ureg.h"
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

// Sections below the path given to setPath: the start-up switch with the first-start key, and the
// proxy fields.
const QString kNotificationSection = QStringLiteral("AutomaticUpdate\\UpdateNotification");
const QString kProxySection = QStringLiteral("AutomaticUpdate\\ProxySettings");
// Where the update server is; not shown anywhere, so that a test or a site can point the
// program at its own server and trust its own certificate authority.
const QString kServerSection = QStringLiteral("AutomaticUpdate\\Server");
// Used when the server section holds no URL, or only whitespace; see InfoFileUrl.
const QString kDefaultInfoFileUrl =
    QStringLiteral("https://update.quenderstall.example/update/QS/KLN2NDALTO/KLN2NDALTO.INF");
const QString kMightBeAvailable = QStringLiteral("Updates might be available for this software.");
const QString kNoUpdate =
    QStringLiteral("No update available, you are currently using the most recent version of this software.");
const QString kCheckOnStartup = QStringLiteral("Check for updates on startup of this program (recommended).");
// kDefaultProxyPort serves when no port is stored, or when the proxy is on but its field is not a
// number; kNoProxyPort goes to the component whenever the proxy is off.
constexpr int kDefaultProxyPort = 8080;
constexpr int kNoProxyPort = 21;

// A section title, bold at 1.25 times the label's point size; for example, 8 pt becomes 10 pt.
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

TUpdateAvailableDialog::TUpdateAvailableDialog(QWidget *parent)
    : QDialog(parent), m_reg(new TReg(this)), m_pages(new QStackedWidget(this)) {
    setObjectName(QStringLiteral("UpdateAvailableDialog"));
    setWindowTitle(QStringLiteral("Automatic Update"));
    setModal(true);
    m_pages->setObjectName(QStringLiteral("PageControl"));
    // Gives the registry calls a path before initializeAU replaces it with the one it is passed.
    AU_RGP_Update = kRegSetupPath;

    // 0: the first start
    QWidget *p0 = newPage(FirstStartPage);
    // newPage gives every page a QVBoxLayout, so this cast and the same cast on each page below
    // hold.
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
    // The radio buttons only copy the choice into the two check-on-start-up boxes; the choice is
    // stored when &Close runs Save_AutoUpdate_Check_Setting.
    connect(m_yes, &QRadioButton::clicked, this, &TUpdateAvailableDialog::rbYesNoClick);
    connect(m_no, &QRadioButton::clicked, this, &TUpdateAvailableDialog::rbYesNoClick);
    l0->addStretch(1);
    // addButton lines buttons up to the right of a stretch in call order, so &Close comes before
    // &Proxy Settings.
    addButton(p0, QStringLiteral("&Close"), &TUpdateAvailableDialog::btnCloseClick);
    addButton(p0, QStringLiteral("&Proxy Settings"), &TUpdateAvailableDialog::btnProxySettingsClick);

    // 1: check now
    QWidget *p1 = newPage(CheckPage);
    auto *l1 = static_cast<QVBoxLayout *>(p1->layout());
    l1->addWidget(heading(p1, QStringLiteral("Would you like to check for updates now?")));
    m_status = new QLabel(kMightBeAvailable, p1);
    m_status->setObjectName(QStringLiteral("StatusLine"));
    l1->addWidget(m_status);
    l1->addStretch(1);
    m_checkOnStartup1 = new QCheckBox(kCheckOnStartup, p1);
    m_checkOnStartup1->setObjectName(QStringLiteral("cbxCheckOnStartup1"));
    l1->addWidget(m_checkOnStartup1);
    connect(m_checkOnStartup1, &QCheckBox::clicked, this, &TUpdateAvailableDialog::cbxCheckOnStartupClick);
    // Kept so that btnCheckNowClick can disable both buttons while a check waits.
    m_checkNow = addButton(p1, QStringLiteral("&Check Now"), &TUpdateAvailableDialog::btnCheckNowClick);
    m_checkNow->setDefault(true);
    addButton(p1, QStringLiteral("&Cancel"), &TUpdateAvailableDialog::closeDialog);
    m_checkProxy = addButton(p1, QStringLiteral("&Proxy Settings"), &TUpdateAvailableDialog::btnProxySettingsClick);

    // 2: an update is available
    QWidget *p2 = newPage(AvailablePage);
    auto *l2 = static_cast<QVBoxLayout *>(p2->layout());
    auto *available = heading(p2, QStringLiteral("Updates are available!"));
    available->setStyleSheet(QStringLiteral("color: rgb(0,128,0);"));
    l2->addWidget(available);
    l2->addWidget(wrapped(p2, QStringLiteral("Click 'Update Now' button to start the update process")));
    l2->addSpacing(6);
    // This page only lists the steps as numbered labels; the pages that follow carry out each
    // step.
    const QStringList steps{QStringLiteral("What's new in this update"), QStringLiteral("License Agreement"),
                            QStringLiteral("Files available for update"), QStringLiteral("Download files"),
                            QStringLiteral("Finalize Update")};
    for (int i = 0; i < steps.size(); ++i)
        l2->addWidget(new QLabel(QStringLiteral("%1.  %2").arg(i + 1).arg(steps.at(i)), p2));
    l2->addStretch(1);
    addButton(p2, QStringLiteral("&Update Now"), &TUpdateAvailableDialog::btnUpdateNowClick)->setDefault(true);
    // Kept so that ShowUpdateDialog and btnUpdateNowClick can enable and disable it around
    // DoUpdate.
    m_updateNowCancel = addButton(p2, QStringLiteral("&Cancel"), &TUpdateAvailableDialog::closeDialog);

    // 3: what's new
    QWidget *p3 = newPage(WhatsNewPage);
    auto *l3 = static_cast<QVBoxLayout *>(p3->layout());
    l3->addWidget(heading(p3, QStringLiteral("What's new in this update")));
    m_whatsNew = new QPlainTextEdit(p3);
    m_whatsNew->setObjectName(QStringLiteral("WhatsNewMemo"));
    m_whatsNew->setReadOnly(true);
    l3->addWidget(m_whatsNew, 1);
    // Next and Cancel on the step pages neither navigate nor close; they only set
    // boolUpdateStatus, which process_next_step waits for.
    addButton(p3, QStringLiteral("&Next"), &TUpdateAvailableDialog::btnNextClick)->setDefault(true);
    addButton(p3, QStringLiteral("&Cancel"), &TUpdateAvailableDialog::btnStepCancelClick);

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
    // itemChanged fires on every tick change; FileListChange then recounts the ticked items and
    // disables Next when none are ticked.
    connect(m_files, &QListWidget::itemChanged, this, &TUpdateAvailableDialog::FileListChange);
    m_filesNext = addButton(p5, QStringLiteral("&Next"), &TUpdateAvailableDialog::btnNextClick);
    m_filesNext->setDefault(true);
    addButton(p5, QStringLiteral("&Cancel"), &TUpdateAvailableDialog::btnStepCancelClick);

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
    // Matches the 20000 ms ReceiveTimeout given to the component below.
    l6->addWidget(wrapped(p6, QStringLiteral("The automatic update will abort if the connection is lost for more than 20 sec.")));
    l6->addStretch(1);
    addButton(p6, QStringLiteral("&Abort Update"), &TUpdateAvailableDialog::btnAbortUpdateClick);

    // 7: ready to restart
    QWidget *p7 = newPage(RestartPage);
    auto *l7 = static_cast<QVBoxLayout *>(p7->layout());
    l7->addWidget(heading(p7, QStringLiteral("Download completed.")));
    l7->addWidget(wrapped(p7, QStringLiteral("Click the 'Restart Now' button to install the update and restart your program.")));
    l7->addStretch(1);
    // Restart Now answers like Next: it sets boolUpdateStatus to 1 for the waiting
    // WebUpdate1AppRestart.
    addButton(p7, QStringLiteral("&Restart Now"), &TUpdateAvailableDialog::btnNextClick)->setDefault(true);
    addButton(p7, QStringLiteral("&Cancel"), &TUpdateAvailableDialog::btnStepCancelClick);

    // 8: the proxy
    QWidget *p8 = newPage(ProxyPage);
    auto *l8 = static_cast<QVBoxLayout *>(p8->layout());
    m_useProxy = new QCheckBox(QStringLiteral("Use Proxy Server"), p8);
    m_useProxy->setObjectName(QStringLiteral("cbxUseProxy"));
    l8->addWidget(m_useProxy);
    auto *form = new QFormLayout;
    auto edit = [p8](const char *name, int length) {
        auto *e = new QLineEdit(p8);
        e->setObjectName(QString::fromLatin1(name));
        e->setMaxLength(length);
        return e;
    };
    // The lengths cap what can be typed: 60 characters, or 5 digits for the port, whose validator
    // also bounds it to 0..65535.
    m_proxyAddress = edit("edtProxyAddress", 60);
    m_proxyPort = edit("edtProxyPort", 5);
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
    m_checkOnStartup8 = new QCheckBox(kCheckOnStartup, p8);
    m_checkOnStartup8->setObjectName(QStringLiteral("cbxCheckOnStartup8"));
    l8->addWidget(m_checkOnStartup8);
    connect(m_checkOnStartup8, &QCheckBox::clicked, this, &TUpdateAvailableDialog::cbxCheckOnStartupClick);
    addButton(p8, QStringLiteral("&Accept"), &TUpdateAvailableDialog::btnAcceptProxyClick)->setDefault(true);
    addButton(p8, QStringLiteral("&Cancel"), &TUpdateAvailableDialog::btnCancelProxyClick);

    // No outer margins, because each page sets its own (18, 16, 18, 12) in newPage.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pages);
    resize(560, 380);

    // The component's settings.
    m_webUpdate.UserAgent = QStringLiteral("TWebUpdate");
    m_webUpdate.ReceiveTimeout = 20000;
    // The whole check, start and end included, stays within 20 s.
    m_webUpdate.CheckTimeout = 19000;
    m_webUpdate.LogFileName = QStringLiteral("UPDATE.LOG");
    m_webUpdate.CurrentVersion = kProgramVersion;
    m_webUpdate.ProgramFolder = QCoreApplication::applicationDirPath();
    m_webUpdate.ProgramFile = QCoreApplication::applicationFilePath();
    m_webUpdate.ProgramArguments = QCoreApplication::arguments().mid(1);
    // Each callback forwards to a WebUpdate1 method; during an interactive run these may block in
    // process_next_step until the user answers.
    m_webUpdate.OnDownloadedWhatsNew = [this](const QString &text, bool &go) { WebUpdate1DownloadedWhatsNew(text, go); };
    m_webUpdate.OnGetFileList = [this](QStringList &files) { WebUpdate1GetFileList(files); };
    m_webUpdate.OnFileProgress = [this](const QString &file, qint64 position, qint64 size) {
        WebUpdate1FileProgress(file, position, size);
    };
    m_webUpdate.OnAppRestart = [this](bool &allow) { WebUpdate1AppRestart(allow); };
    m_webUpdate.OnEndProgram = [this](bool &mayEnd) { WebUpdate1EndProgram(mayEnd); };
    m_webUpdate.OnStatus = [this](int code) { WebUpdate1Status(code); };
}

TUpdateAvailableDialog::~TUpdateAvailableDialog() = default;

// insertWidget at the Page value gives stack index equal to the enum only when pages are created
// in enum order, as the constructor does; the empty licence page keeps that order intact.
QWidget *TUpdateAvailableDialog::newPage(Page page) {
    auto *w = new QWidget(m_pages);
    w->setObjectName(QStringLiteral("Page%1").arg(int(page)));
    auto *layout = new QVBoxLayout(w);
    layout->setContentsMargins(18, 16, 18, 12);
    layout->setSpacing(8);
    m_pages->insertWidget(int(page), w);
    return w;
}

QPushButton *TUpdateAvailableDialog::addButton(QWidget *page, const QString &caption,
                                               void (TUpdateAvailableDialog::*slot)()) {
    // The buttons sit in a bar below the page's content, made with the first of them.
    auto *bar = page->findChild<QWidget *>(QStringLiteral("Buttons"), Qt::FindDirectChildrenOnly);
    if (!bar) {
        bar = new QWidget(page);
        bar->setObjectName(QStringLiteral("Buttons"));
        auto *row = new QHBoxLayout(bar);
        row->setContentsMargins(0, 0, 0, 0);
        row->addStretch(1);
        page->layout()->addWidget(bar);
    }
    auto *button = new QPushButton(caption, bar);
    // Auto-default is off, so Enter only triggers the buttons marked setDefault, not whichever
    // button has focus.
    button->setAutoDefault(false);
    bar->layout()->addWidget(button);
    connect(button, &QPushButton::clicked, this, slot);
    return button;
}

// Matches the caption exactly, ampersand included (for example "&Next"). Returns nullptr for an
// unknown page or caption, and the first match when two buttons share a caption.
QPushButton *TUpdateAvailableDialog::Button(int page, const QString &caption) const {
    QWidget *w = m_pages->widget(page);
    if (!w)
        return nullptr;
    for (QPushButton *b : w->findChildren<QPushButton *>())
        if (b->text() == caption)
            return b;
    return nullptr;
}

int TUpdateAvailableDialog::CurrentPage() const { return m_pages->currentIndex(); }

void TUpdateAvailableDialog::showPage(int page) {
    m_pages->setCurrentIndex(page);
    // Focus moves to the first push button findChild returns on the new page.
    if (QPushButton *b = m_pages->currentWidget()->findChild<QPushButton *>())
        b->setFocus();
}

// ---------------------------------------------------------------------------------------------
// Settings

QString TUpdateAvailableDialog::InfoFileUrl() {
    // A local TReg, so reading the URL leaves m_reg's path untouched; a blank or whitespace-only
    // entry falls back to the default address.
    TReg reg;
    reg.setPath(kRegSetupPath);
    const QString url = reg.ReadString(kServerSection, QStringLiteral("URL"), QString()).trimmed();
    return url.isEmpty() ? kDefaultInfoFileUrl : url;
}

void TUpdateAvailableDialog::initializeAU(const QString &TAU_RGP_Update, const QString &TAU_strProgramName,
                                          const QString &TAUU_HttpUsername, const QString &TAUU_HttpPassword,
                                          const QString &TAUU_InfoFileUrl, const QString &TAUU_AU_StartKey) {
    // Every argument must be non-empty. With any empty one, even on a later call, the dialog is
    // marked uninitialized, and every method that calls notInitialized stops with an error
    // message.
    if (TAU_RGP_Update.isEmpty() || TAU_strProgramName.isEmpty() || TAUU_HttpUsername.isEmpty() ||
        TAUU_HttpPassword.isEmpty() || TAUU_InfoFileUrl.isEmpty() || TAUU_AU_StartKey.isEmpty()) {
        m_auInitialized = false;
        return;
    }
    m_auInitialized = true;
    AU_RGP_Update = TAU_RGP_Update;
    AU_strProgramName = TAU_strProgramName;
    m_webUpdate.UserName = TAUU_HttpUsername;
    m_webUpdate.Password = TAUU_HttpPassword;
    m_webUpdate.URL = QUrl(TAUU_InfoFileUrl);
    AU_StartKey = TAUU_AU_StartKey;
    m_webUpdate.TempDirectory = paths::privateTempFolder();
    m_reg->setPath(AU_RGP_Update);
    // A certificate file named in the server section adds its authorities to the ones the
    // connection accepts; no entry leaves the extra list empty.
    const QString caFile = m_reg->ReadString(kServerSection, QStringLiteral("CAFILE"), QString());
    m_webUpdate.ExtraCaCertificates = caFile.isEmpty() ? QList<QSslCertificate>() : QSslCertificate::fromPath(caFile);
    // 0 sends Accept and Cancel on the proxy page back to the first-start page, unless
    // btnProxySettingsClick or ShowProxySettingDialog sets another value.
    intProxyReturnPage = 0;
    // Load_Proxy_settings also hands the proxy fields to the component through Transfer_Settings.
    Load_Proxy_settings();
    Load_AutoUpdate_Check_Setting();
}

// Sets the switch, both radio buttons and both boxes together and writes the value at once, so
// each click on a box is stored immediately.
void TUpdateAvailableDialog::setAUU_CheckForUpdateFlag(bool on) {
    boolAutoUpdateNotificationEnabled = on;
    m_yes->setChecked(on);
    m_no->setChecked(!on);
    m_checkOnStartup1->setChecked(on);
    m_checkOnStartup8->setChecked(on);
    m_reg->setPath(AU_RGP_Update);
    m_reg->WriteBoolean(kNotificationSection, QStringLiteral("UpdateNotification"), on);
}

void TUpdateAvailableDialog::Load_AutoUpdate_Check_Setting() {
    m_reg->setPath(AU_RGP_Update);
    // The switch is on when nothing is stored.
    setAUU_CheckForUpdateFlag(m_reg->ReadBoolean(kNotificationSection, QStringLiteral("UpdateNotification"), true));
    // A first start means the stored key is missing or differs from the start key passed to
    // initializeAU.
    m_auFirstTimeStart =
        m_reg->ReadString(kNotificationSection, QStringLiteral("FirstTimeStartID"), QString()) != AU_StartKey;
}

void TUpdateAvailableDialog::Save_AutoUpdate_Check_Setting() {
    // The radio choice becomes the switch, and storing the start key ends the first-start state,
    // so the first-start page does not come again while the key stays the same.
    setAUU_CheckForUpdateFlag(m_yes->isChecked());
    m_reg->setPath(AU_RGP_Update);
    m_reg->WriteString(kNotificationSection, QStringLiteral("FirstTimeStartID"), AU_StartKey);
    m_auFirstTimeStart = false;
}

void TUpdateAvailableDialog::Load_Proxy_settings() {
    m_reg->setPath(AU_RGP_Update);
    m_useProxy->setChecked(m_reg->ReadBoolean(kProxySection, QStringLiteral("USE"), false));
    m_proxyAddress->setText(m_reg->ReadString(kProxySection, QStringLiteral("ADDR"), QString()));
    // The stored port is read within 0..65535, with 8080 when none is stored.
    m_proxyPort->setText(QString::number(
        m_reg->ReadInteger(kProxySection, QStringLiteral("PORT"), kDefaultProxyPort, 0, 65535)));
    m_proxyUser->setText(m_reg->ReadString(kProxySection, QStringLiteral("UN"), QString()));
    m_proxyPassword->setText(m_reg->ReadString(kProxySection, QStringLiteral("PW"), QString()));
    Transfer_Settings();
}

void TUpdateAvailableDialog::Save_Proxy_settings() {
    m_reg->setPath(AU_RGP_Update);
    m_reg->WriteBoolean(kProxySection, QStringLiteral("USE"), m_useProxy->isChecked());
    m_reg->WriteString(kProxySection, QStringLiteral("ADDR"), m_proxyAddress->text());
    // A port that is not a whole number leaves the stored one in force.
    bool ok = false;
    const int port = m_proxyPort->text().trimmed().toInt(&ok);
    // For example, "80" is stored, while "abc" or "70000" puts the stored value back into the
    // field (8080 when none is stored).
    if (ok && port >= 0 && port <= 65535)
        m_reg->WriteInteger(kProxySection, QStringLiteral("PORT"), port);
    else
        m_proxyPort->setText(QString::number(
            m_reg->ReadInteger(kProxySection, QStringLiteral("PORT"), kDefaultProxyPort, 0, 65535)));
    m_reg->WriteString(kProxySection, QStringLiteral("UN"), m_proxyUser->text());
    m_reg->WriteString(kProxySection, QStringLiteral("PW"), m_proxyPassword->text());
}

void TUpdateAvailableDialog::Transfer_Settings() {
    // With the proxy on, an unreadable port such as an empty field gives 8080. With it off, the
    // address and credentials are cleared and kNoProxyPort is used.
    if (m_useProxy->isChecked()) {
        bool ok = false;
        const int port = m_proxyPort->text().trimmed().toInt(&ok);
        m_webUpdate.ProxyAddress = m_proxyAddress->text().trimmed();
        m_webUpdate.ProxyPort = ok ? port : kDefaultProxyPort;
        m_webUpdate.ProxyUserName = m_proxyUser->text();
        m_webUpdate.ProxyPassword = m_proxyPassword->text();
    } else {
        m_webUpdate.ProxyAddress.clear();
        m_webUpdate.ProxyPort = kNoProxyPort;
        m_webUpdate.ProxyUserName.clear();
        m_webUpdate.ProxyPassword.clear();
    }
}

// ---------------------------------------------------------------------------------------------
// Checks

bool TUpdateAvailableDialog::notInitialized() {
    // Shows the error on each request made to a dialog that is not initialized.
    if (m_auInitialized)
        return false;
    showMessage(PromptKind::Error, QStringLiteral("Automatic Update Not Initialized!"));
    return true;
}

// The silent start-up check. On a first start ShowUpdateDialog runs before the switch is tested,
// so a choice made on the first-start page already counts.
bool TUpdateAvailableDialog::CheckForUpdateAuto(bool boolForce) {
    Q_UNUSED(boolForce);
    if (notInitialized())
        return false;
    if (m_auFirstTimeStart)
        ShowUpdateDialog(QString());
    // With the switch off the server is not contacted at all, forced or not.
    if (!boolAutoUpdateNotificationEnabled)
        return false;
    Load_Proxy_settings();
    // Both flags keep the component's callbacks from showing pages or error messages during this
    // check.
    boolSuppressDialogs = true;
    boolSuppressError = true;
    boolAbortAutoUpdate = false;
    // The start-up windows take no input while the silent check waits.
    m_webUpdate.WaitFlags = QEventLoop::ExcludeUserInputEvents;
    // A new version only counts when the server's information lists files. The result stays in
    // boolUpdateAvailable, so a later ShowUpdateDialog opens on the available page.
    const bool available = m_webUpdate.NewVersionAvailable() && !m_webUpdate.Control().files.isEmpty();
    m_webUpdate.WaitFlags = QEventLoop::AllEvents;
    boolUpdateAvailable = available;
    boolSuppressDialogs = false;
    boolSuppressError = false;
    return available && boolAutoUpdateNotificationEnabled;
}

bool TUpdateAvailableDialog::CheckForUpdate(bool ShowDialog) {
    // Uses the proxy and suppress flags its caller set, and does not test initialization itself.
    const bool available = m_webUpdate.NewVersionAvailable() && !m_webUpdate.Control().files.isEmpty();
    // Only a check that read the server's answer can say there is nothing new; a failed one has
    // reported its status, a cancelled one says nothing.
    if (!available && ShowDialog && m_webUpdate.HasControl() && !boolAbortAutoUpdate)
        showMessage(PromptKind::Information, kNoUpdate);
    return available;
}

void TUpdateAvailableDialog::btnCheckNowClick() {
    if (notInitialized())
        return;
    // The dialog stays alive while the check waits: a second click must not start a second one.
    if (!m_checkNow->isEnabled())
        return;
    m_checkNow->setEnabled(false);
    m_checkProxy->setEnabled(false);
    Load_Proxy_settings();
    boolSuppressDialogs = true;
    // The pages stay suppressed but errors are reported, so a failed check shows its status
    // through WebUpdate1Status.
    boolSuppressError = false;
    boolAbortAutoUpdate = false;
    m_status->setText(QStringLiteral("Checking for updates..."));
    // repaint draws the text at once, before the check starts waiting.
    m_status->repaint();
    // false: the no-update message is given below instead, after the abort test.
    const bool available = CheckForUpdate(false);
    // Cancel, Esc or the close box during the check closed the window and aborted the request:
    // nothing was checked, and nothing is said.
    const bool aborted = boolAbortAutoUpdate || m_webUpdate.Cancelled() || !isVisible();
    if (available && !aborted) {
        m_status->setText(QStringLiteral("Update Available"));
        showPage(AvailablePage);
        boolUpdateAvailable = true;
    } else if (!aborted && m_webUpdate.HasControl()) {
        boolUpdateAvailable = false;
        m_status->setText(kMightBeAvailable);
        showMessage(PromptKind::Information, kNoUpdate);
    }
    // Dialog pages are shown again for the update run that may follow from the available page.
    boolSuppressDialogs = false;
    m_checkNow->setEnabled(true);
    m_checkProxy->setEnabled(true);
}

void TUpdateAvailableDialog::ShowUpdateDialog(const QString &caption) {
    if (notInitialized())
        return;
    // The page follows the state: the first start comes first, then a known available update,
    // otherwise the check page.
    if (m_auFirstTimeStart)
        showPage(FirstStartPage);
    else if (boolUpdateAvailable)
        showPage(AvailablePage);
    else
        showPage(CheckPage);
    m_status->setText(kMightBeAvailable);
    m_checkOnStartup1->setChecked(boolAutoUpdateNotificationEnabled);
    m_checkOnStartup8->setChecked(boolAutoUpdateNotificationEnabled);
    m_updateNowCancel->setEnabled(true);
    // For example, the caption "Tools" gives the title "Tools - Check for Update".
    setWindowTitle(caption.isEmpty() ? QStringLiteral("Check for Update")
                                     : caption + QStringLiteral(" - Check for Update"));
    showModal(*this);
}

void TUpdateAvailableDialog::ShowProxySettingDialog() {
    if (notInitialized())
        return;
    Load_Proxy_settings();
    m_checkOnStartup8->setChecked(boolAutoUpdateNotificationEnabled);
    // -1 makes Accept and Cancel close the dialog rather than return to a page; after the modal
    // showing ends it goes back to 0.
    intProxyReturnPage = -1;
    showPage(ProxyPage);
    setWindowTitle(QStringLiteral("Proxy Settings - Check for Update"));
    showModal(*this);
    intProxyReturnPage = 0;
}

// ---------------------------------------------------------------------------------------------
// The update run

int TUpdateAvailableDialog::process_next_step() {
    // A nested event loop. The component's callback blocks here until Next sets 1, a step Cancel
    // or reject sets 2, or the dialog is hidden. Any result other than 1 counts as 2, so hiding
    // the window while the value is still 0 returns 2.
    boolUpdateStatus = 0;
    while (boolUpdateStatus == 0 && isVisible())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return boolUpdateStatus == 1 ? 1 : 2;
}

void TUpdateAvailableDialog::btnUpdateNowClick() {
    // The page's Cancel is disabled while DoUpdate runs; the run's callbacks show the step pages,
    // each with its own Cancel.
    m_updateNowCancel->setEnabled(false);
    m_programEnding = false;
    boolSuppressDialogs = false;
    boolSuppressError = false;
    boolAbortAutoUpdate = false;
    const bool restarting = m_webUpdate.DoUpdate(true);
    m_updateNowCancel->setEnabled(true);
    // The files are in place and the new program is on its way: this one is done.
    if (restarting && isVisible())
        done(QDialog::Accepted);
}

void TUpdateAvailableDialog::btnNextClick() { boolUpdateStatus = 1; }

void TUpdateAvailableDialog::btnStepCancelClick() { boolUpdateStatus = 2; }

void TUpdateAvailableDialog::WebUpdate1DownloadedWhatsNew(const QString &text, bool &continueUpdate) {
    // A silent check accepts the notes without showing them.
    if (boolSuppressDialogs) {
        continueUpdate = true;
        return;
    }
    m_whatsNew->setPlainText(text);
    showPage(WhatsNewPage);
    // Next goes on; Cancel or closing stops the run and closes the dialog.
    continueUpdate = process_next_step() == 1;
    if (!continueUpdate)
        closeDialog();
}

void TUpdateAvailableDialog::WebUpdate1GetFileList(QStringList &files) {
    {
        // Signals are blocked while the list fills, so FileListChange runs once afterwards instead
        // of once for each item.
        const QSignalBlocker quiet(m_files);
        m_files->clear();
        for (const QString &f : files) {
            auto *item = new QListWidgetItem(f, m_files);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Checked);
        }
    }
    FileListChange();
    if (!boolSuppressDialogs) {
        showPage(FilesPage);
        // Any answer other than Next aborts the component, and processEvents lets events queued by
        // the cancellation run before the dialog closes.
        if (process_next_step() != 1) {
            boolAbortAutoUpdate = true;
            m_webUpdate.Cancel();
            QCoreApplication::processEvents();
            closeDialog();
            return;
        }
    }
    // Unticked files are cleared to an empty name in the component's list, row by row; for
    // example, unticking the second of three rows leaves files[1] empty.
    for (int i = 0; i < m_files->count() && i < files.size(); ++i)
        if (m_files->item(i)->checkState() != Qt::Checked)
            files[i].clear();
    // The bar is reset here, before the first progress callback sets the real range.
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_activeFile->clear();
    if (!boolSuppressDialogs)
        showPage(DownloadPage);
}

void TUpdateAvailableDialog::FileListChange() {
    int ticked = 0;
    for (int i = 0; i < m_files->count(); ++i)
        if (m_files->item(i)->checkState() == Qt::Checked)
            ++ticked;
    m_fileCount->setText(QStringLiteral("Number of files: %1").arg(ticked));
    // Next needs at least one ticked file.
    m_filesNext->setEnabled(ticked > 0);
}

void TUpdateAvailableDialog::WebUpdate1FileProgress(const QString &file, qint64 position, qint64 size) {
    if (boolSuppressDialogs)
        return;
    m_activeFile->setText(QStringLiteral("Downloading ") + QFileInfo(file).fileName());
    // The bar counts in int: large files are shown in KiB.
    const qint64 scale = size > std::numeric_limits<int>::max() ? 1024 : 1;
    m_progress->setRange(0, int(size / scale));
    m_progress->setValue(int(qBound<qint64>(0, position, size) / scale));
}

void TUpdateAvailableDialog::WebUpdate1AppRestart(bool &allowRestart) {
    // Shown even after a silent check, so restarting always waits for the user's Restart Now.
    showPage(RestartPage);
    allowRestart = process_next_step() == 1;
    if (!allowRestart)
        closeDialog();
}

void TUpdateAvailableDialog::WebUpdate1EndProgram(bool &mayEnd) {
    // When m_endProgram is set it decides; otherwise the user is asked, and only OK lets the
    // program end.
    mayEnd = m_endProgram ? m_endProgram()
                          : ask(PromptKind::Confirmation, QStringLiteral("End Software?"), pbOk | pbCancel) == pbOk;
    if (!mayEnd) {
        // The program goes on as it was: the old files stay, no second program is started.
        closeDialog();
        return;
    }
    // From here on reject no longer cancels the component, so the install goes on even when the
    // dialog closes.
    m_programEnding = true;
}

void TUpdateAvailableDialog::WebUpdate1Status(int code) {
    // Silent checks, and aborts the user has confirmed, report nothing.
    if (boolSuppressError)
        return;
    QString text;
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
    // Codes not listed here are ignored.
    default: return;
    }
    text += QString::number(code);
    // Only the first error is reported, for example "Update Not Found Error #2"; later statuses
    // from the same abort stop here.
    if (boolAbortAutoUpdate)
        return;
    boolAbortAutoUpdate = true;
    m_webUpdate.Cancel();
    showMessage(PromptKind::Error, QStringLiteral("Update aborted : ") + text + QStringLiteral("\r\r") +
                                       QStringLiteral("Please check your connection or retry at a later time."));
    closeDialog();
}

void TUpdateAvailableDialog::btnAbortUpdateClick() {
    // Only Yes aborts; errors are suppressed first, so the cancellation is not reported as a
    // failure.
    if (ask(PromptKind::Confirmation, QStringLiteral("Abort update process?"), pbYes | pbCancel) != pbYes)
        return;
    m_webUpdate.Cancel();
    boolSuppressError = true;
    closeDialog();
}

// ---------------------------------------------------------------------------------------------
// Switch and proxy

void TUpdateAvailableDialog::rbYesNoClick() {
    // Only mirrors the radio choice into the boxes; the switch itself is written by &Close.
    m_checkOnStartup1->setChecked(m_yes->isChecked());
    m_checkOnStartup8->setChecked(m_yes->isChecked());
}

void TUpdateAvailableDialog::cbxCheckOnStartupClick(bool checked) { setAUU_CheckForUpdateFlag(checked); }

void TUpdateAvailableDialog::btnCloseClick() {
    Save_AutoUpdate_Check_Setting();
    closeDialog();
}

void TUpdateAvailableDialog::btnProxySettingsClick() {
    // Remembers the current page, so Accept or Cancel on the proxy page return to it.
    intProxyReturnPage = m_pages->currentIndex();
    showPage(ProxyPage);
}

void TUpdateAvailableDialog::btnAcceptProxyClick() {
    // Saving comes first, so a rejected port is replaced by the stored one before
    // Transfer_Settings reads the field.
    Save_Proxy_settings();
    Transfer_Settings();
    if (intProxyReturnPage < 0)
        closeDialog();
    else
        showPage(intProxyReturnPage);
}

void TUpdateAvailableDialog::btnCancelProxyClick() {
    if (intProxyReturnPage < 0)
        closeDialog();
    else
        showPage(intProxyReturnPage);
}

// ---------------------------------------------------------------------------------------------
// Closing

void TUpdateAvailableDialog::closeDialog() { reject(); }

void TUpdateAvailableDialog::reject() {
    // Ends any wait in process_next_step as a Cancel.
    boolUpdateStatus = 2;
    // Once the program agreed to end, the install and restart are carried through and a failure
    // of them is still reported.
    if (!m_programEnding) {
        // Marks the abort so that later status callbacks stay silent, and stops the component's
        // request.
        boolAbortAutoUpdate = true;
        m_webUpdate.Cancel();
    }
    QDialog::reject();
}

}  // namespace kln2
