#pragma once

#include "update/updateclient.h"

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

class SettingsSection;

// "Automatic Update": checks the update server for a newer version of the program, shows what
// is new, lets the user pick the files, downloads them with progress and restarts the program.
// Created once at start-up and initialised by the main window, which runs a silent check when
// it is first shown; its "Check for updates" command shows the dialog, and the program
// properties use its notification switch and proxy page. The pages are switched by code; the
// update component's events drive them while a run waits for the user by pumping events.
class UpdateDialog : public QDialog {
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

    explicit UpdateDialog(QWidget *parent = nullptr);
    ~UpdateDialog() override;

    void initializeAU(const QString &tauRgpUpdate, const QString &tauStrProgramName,
                      const QString &tauuHttpUsername, const QString &tauuHttpPassword,
                      const QString &tauuInfoFileUrl, const QString &tauuAuStartKey);
    // The silent start-up check. It runs behind the program: this returns at once (after the
    // first-start notice, when that is due), and startupCheckDone() follows from the event loop.
    // With the switch off nothing is asked of the server and nothing follows.
    void checkForUpdateAuto(bool boolForce);
    bool checkForUpdate(bool showDialog);
    void showUpdateDialog(const QString &caption);
    void showProxySettingDialog();

    bool auuCheckForUpdateFlag() const { return m_boolAutoUpdateNotificationEnabled; }
    void setAuuCheckForUpdateFlag(bool on);

    // The address of the update-control file: the stored one, else the built-in server's.
    static QString infoFileUrl();

    UpdateClient &updateClient() { return m_webUpdate; }

    // How this program ends for "Restart Now": the program's own end, its questions ("End
    // Software?") included; true once it has ended. Asked before any file is put in place, so a
    // refusal leaves the old files and this one program running. Without it the dialog asks
    // "End Software?" itself. Once it agreed, this window stays to finish the update and say how
    // it went, then quits the application: the program's end must leave the event loop running
    // until then.
    void setEndProgram(std::function<bool()> endProgram) { m_endProgram = std::move(endProgram); }

    bool auInitialized() const { return m_auInitialized; }
    bool auFirstTimeStart() const { return m_auFirstTimeStart; }
    bool updateAvailable() const { return m_boolUpdateAvailable; }
    int currentPage() const;

    // --- Controls other code and tests look at
    QStackedWidget *pageControl() const { return m_pages; }
    QLabel *statusLine() const { return m_status; }
    QRadioButton *yesRadio() const { return m_yes; }
    QRadioButton *noRadio() const { return m_no; }
    QCheckBox *startupCheckBox() const { return m_startupCheckBox; }
    QCheckBox *proxyPageStartupCheckBox() const { return m_proxyPageStartupCheckBox; }
    QPlainTextEdit *whatsNewMemo() const { return m_whatsNew; }
    QListWidget *fileList() const { return m_files; }
    QLabel *fileCount() const { return m_fileCount; }
    QLabel *activeFile() const { return m_activeFile; }
    QProgressBar *progress() const { return m_progress; }
    QCheckBox *useProxy() const { return m_useProxy; }
    QLineEdit *proxyAddress() const { return m_proxyAddress; }
    QLineEdit *proxyPort() const { return m_proxyPort; }
    QLineEdit *proxyUserName() const { return m_proxyUser; }
    QLineEdit *proxyPassword() const { return m_proxyPassword; }
    // The buttons by their captions on a page ("&Next", "&Cancel", ...); nullptr when absent.
    QPushButton *button(int page, const QString &caption) const;

signals:
    // The start-up check ended: true when an update is available and the switch is on.
    void startupCheckDone(bool available);

public slots:
    void saveSettingAndClose();
    void openProxySettings();
    void checkNow();
    void updateNow();
    void continueStep();
    void cancelStep();
    void abortUpdate();
    void acceptProxySettings();
    void cancelProxySettings();
    void followStartupCheckChoice();
    void setStartupCheck(bool checked);
    void countTickedFiles();

protected:
    // Esc, the close box and every Cancel are one action: the step waiting is answered Cancel, a
    // running check or transfer is aborted at once, and the run reports nothing more.
    void reject() override;

private:
    void loadAutoUpdateCheckSetting();
    void saveAutoUpdateCheckSetting();
    void loadProxySettings();
    void saveProxySettings();
    void transferSettings();
    // Waits until a button answers the page shown: 1 Next, 2 Cancel.
    int processNextStep();
    void showPage(int page);
    void closeDialog();
    bool notInitialized();

    void onWhatsNewDownloaded(const QString &text, bool &continueUpdate);
    void onFileListReceived(QStringList &files);
    void showFileProgress(const QString &file, qint64 position, qint64 size);
    void askRestart(bool &allowRestart);
    void askEndProgram(bool &mayEnd);
    void finishStartupCheck(bool newer);
    void showUpdateError(int code);

    QWidget *newPage(Page page);
    QPushButton *addButton(QWidget *page, const QString &caption, void (UpdateDialog::*slot)());

    UpdateClient m_webUpdate;
    SettingsSection *m_reg;
    QStackedWidget *m_pages;
    QLabel *m_status = nullptr;
    QRadioButton *m_yes = nullptr;
    QRadioButton *m_no = nullptr;
    QCheckBox *m_startupCheckBox = nullptr;
    QCheckBox *m_proxyPageStartupCheckBox = nullptr;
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
    QString m_auRgpUpdate;
    QString m_auStrProgramName;
    QString m_auStartKey;
    bool m_auFirstTimeStart = false;
    bool m_boolAutoUpdateNotificationEnabled = true;
    bool m_boolSuppressDialogs = false;
    bool m_boolSuppressError = false;
    bool m_boolAbortAutoUpdate = false;
    bool m_boolUpdateAvailable = false;
    int m_boolUpdateStatus = 0;
    int m_intProxyReturnPage = 0;
    std::function<bool()> m_endProgram;
    // The program agreed to end for the update: what follows (install, restart, a failure of
    // either) is carried through and reported even if the window goes.
    bool m_programEnding = false;
};

}  // namespace kln2
