#pragma once

#include "update/twebupdate.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;

namespace kln2 {

class TReg;

// "Automatic Update": checks the update server for a newer version of the program, shows what
// is new, lets the user pick the files, downloads them with progress and restarts the program.
// Created once at start-up and initialised by the main window, which runs a silent check when
// it is first shown; its "Check for updates" command shows the dialog, and the program
// properties use its notification switch and proxy page. The pages are switched by code; the
// update component's events drive them while a run waits for the user by pumping events.
class TUpdateAvailableDialog : public QDialog {
    Q_OBJECT
public:
    enum Page {
        FirstStartPage = 0,
        CheckPage = 1,
        AvailablePage = 2,
        WhatsNewPage = 3,
        LicencePage = 4,
        FilesPage = 5,
        DownloadPage = 6,
        RestartPage = 7,
        ProxyPage = 8,
    };

    explicit TUpdateAvailableDialog(QWidget *parent = nullptr);
    ~TUpdateAvailableDialog() override;

    void initializeAU(const QString &TAU_RGP_Update, const QString &TAU_strProgramName,
                      const QString &TAUU_HttpUsername, const QString &TAUU_HttpPassword,
                      const QString &TAUU_InfoFileUrl, const QString &TAUU_AU_StartKey);
    // The silent start-up check: true when an update is available and the switch is on. With
    // the switch off nothing is asked of the server.
    bool CheckForUpdateAuto(bool boolForce);
    bool CheckForUpdate(bool ShowDialog);
    void ShowUpdateDialog(const QString &caption);
    void ShowProxySettingDialog();

    bool AUU_CheckForUpdateFlag() const { return boolAutoUpdateNotificationEnabled; }
    void setAUU_CheckForUpdateFlag(bool on);

    // The address of the update-control file: the stored one, else the built-in server's.
    static QString InfoFileUrl();

    TWebUpdate &WebUpdate1() { return m_webUpdate; }

    // How this program ends for "Restart Now": the program's own end, its questions ("End
    // Software?") included; true once it has ended. Asked before any file is put in place, so a
    // refusal leaves the old files and this one program running. Without it the dialog asks
    // "End Software?" itself.
    void setEndProgram(std::function<bool()> endProgram) { m_endProgram = std::move(endProgram); }

    bool AuInitialized() const { return m_auInitialized; }
    bool AuFirstTimeStart() const { return m_auFirstTimeStart; }
    bool UpdateAvailable() const { return boolUpdateAvailable; }
    int CurrentPage() const;

    // --- Controls other code and tests look at
    QStackedWidget *PageControl() const { return m_pages; }
    QLabel *StatusLine() const { return m_status; }
    QRadioButton *YesRadio() const { return m_yes; }
    QRadioButton *NoRadio() const { return m_no; }
    QCheckBox *CheckOnStartup1() const { return m_checkOnStartup1; }
    QCheckBox *CheckOnStartup8() const { return m_checkOnStartup8; }
    QPlainTextEdit *WhatsNewMemo() const { return m_whatsNew; }
    QListWidget *FileList() const { return m_files; }
    QLabel *FileCount() const { return m_fileCount; }
    QLabel *ActiveFile() const { return m_activeFile; }
    QProgressBar *Progress() const { return m_progress; }
    QCheckBox *UseProxy() const { return m_useProxy; }
    QLineEdit *ProxyAddress() const { return m_proxyAddress; }
    QLineEdit *ProxyPort() const { return m_proxyPort; }
    QLineEdit *ProxyUserName() const { return m_proxyUser; }
    QLineEdit *ProxyPassword() const { return m_proxyPassword; }
    // The buttons by their captions on a page ("&Next", "&Cancel", ...); nullptr when absent.
    QPushButton *Button(int page, const QString &caption) const;

public slots:
    void btnCloseClick();
    void btnProxySettingsClick();
    void btnCheckNowClick();
    void btnUpdateNowClick();
    void btnNextClick();
    void btnStepCancelClick();
    void btnAbortUpdateClick();
    void btnAcceptProxyClick();
    void btnCancelProxyClick();
    void rbYesNoClick();
    void cbxCheckOnStartupClick(bool checked);
    void FileListChange();

protected:
    // Esc, the close box and every Cancel are one action: the step waiting is answered Cancel, a
    // running check or transfer is aborted at once, and the run reports nothing more.
    void reject() override;

private:
    void Load_AutoUpdate_Check_Setting();
    void Save_AutoUpdate_Check_Setting();
    void Load_Proxy_settings();
    void Save_Proxy_settings();
    void Transfer_Settings();
    // Waits until a button answers the page shown: 1 Next, 2 Cancel.
    int process_next_step();
    void showPage(int page);
    void closeDialog();
    bool notInitialized();

    void WebUpdate1DownloadedWhatsNew(const QString &text, bool &continueUpdate);
    void WebUpdate1GetFileList(QStringList &files);
    void WebUpdate1FileProgress(const QString &file, qint64 position, qint64 size);
    void WebUpdate1AppRestart(bool &allowRestart);
    void WebUpdate1EndProgram(bool &mayEnd);
    void WebUpdate1Status(int code);

    QWidget *newPage(Page page);
    QPushButton *addButton(QWidget *page, const QString &caption, void (TUpdateAvailableDialog::*slot)());

    TWebUpdate m_webUpdate;
    TReg *m_reg;
    QStackedWidget *m_pages;
    QLabel *m_status = nullptr;
    QRadioButton *m_yes = nullptr;
    QRadioButton *m_no = nullptr;
    QCheckBox *m_checkOnStartup1 = nullptr;
    QCheckBox *m_checkOnStartup8 = nullptr;
    QPlainTextEdit *m_whatsNew = nullptr;
    QListWidget *m_files = nullptr;
    QLabel *m_fileCount = nullptr;
    QLabel *m_activeFile = nullptr;
    QProgressBar *m_progress = nullptr;
    QCheckBox *m_useProxy = nullptr;
    QLineEdit *m_proxyAddress = nullptr;
    QLineEdit *m_proxyPort = nullptr;
    QLineEdit *m_proxyUser = nullptr;
    QLineEdit *m_proxyPassword = nullptr;
    QPushButton *m_checkNow = nullptr;
    QPushButton *m_checkProxy = nullptr;
    QPushButton *m_updateNowCancel = nullptr;
    QPushButton *m_filesNext = nullptr;

    bool m_auInitialized = false;
    QString AU_RGP_Update;
    QString AU_strProgramName;
    QString AU_StartKey;
    bool m_auFirstTimeStart = false;
    bool boolAutoUpdateNotificationEnabled = true;
    bool boolSuppressDialogs = false;
    bool boolSuppressError = false;
    bool boolAbortAutoUpdate = false;
    bool boolUpdateAvailable = false;
    int boolUpdateStatus = 0;
    int intProxyReturnPage = 0;
    std::function<bool()> m_endProgram;
    // The program agreed to end for the update: what follows (install, restart, a failure of
    // either) is carried through and reported even if the window goes.
    bool m_programEnding = false;
};

}  // namespace kln2
