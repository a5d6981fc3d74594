#pragma once

#include <QDialog>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace kln2 {

class Program;
class SettingsSection;
class UpdateDialog;
struct ProgramState;

// "Program Properties": the program's options and access levels. Created once at start-up, when
// it loads every option into the option globals; afterwards the main window's Properties command
// shows it modally. Each show loads the boxes from the store, "&Accept" writes them back and
// reloads the globals, "&Cancel" leaves store and globals as they were. The test mode is guarded
// by the password dialog; the factory and custom modes are kept but never offered.
class ProgramPropertiesDialog : public QDialog {
    Q_OBJECT
public:
    explicit ProgramPropertiesDialog(Program &program, QWidget *parent = nullptr);
    ~ProgramPropertiesDialog() override;

    // The main window's drive-selection command, run when the user accepts the question after a
    // change of "Standard software".
    void setDriveSelection(std::function<void()> command) { m_driveSelection = std::move(command); }
    // The update dialog, whose notification switch L60 shows and whose proxy page the link opens.
    void setUpdateDialog(UpdateDialog *dialog);

    QTabWidget *pages() const { return m_pages; }
    // The option boxes by their names ("L1", "L31", "L60", ...); nullptr for an unknown name.
    QCheckBox *box(const QString &name) const;
    QLineEdit *scanNodesEdit() const { return m_scanNode; }
    QLabel *proxySettingsLink() const { return m_url; }
    QPushButton *saveButton() const { return m_accept; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *helpButton() const { return m_help; }
    QPushButton *nextStepButton() const { return m_next; }
    QPushButton *backStepButton() const { return m_back; }

    // The password dialog in test mode; true when it was left with the right access code.
    bool showPasswordDialog();

public slots:
    void saveOptions();
    void cancel();
    void showHelp();
    void nextPage();
    void previousPage();
    void onStandardSoftwareToggled();
    void onStartupQuestionsToggled(bool checked);
    void onVisualSetupFirstToggled(bool checked);
    void onTestModeToggled(bool checked);
    void showProxySettings();
    void normalizeScanNodes();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setUpWindow();
    void prepareToShow();
    QCheckBox *addBox(QWidget *page, const char *name, const QString &caption);
    void stepPage(int direction);

    ProgramState &m_state;
    SettingsSection *m_reg;
    QTabWidget *m_pages;
    QList<QCheckBox *> m_boxes;
    QLineEdit *m_scanNode = nullptr;
    QLabel *m_url = nullptr;
    QPushButton *m_accept;
    QPushButton *m_cancel;
    QPushButton *m_help;
    QPushButton *m_next;
    QPushButton *m_back;
    std::function<void()> m_driveSelection;
    UpdateDialog *m_updateDialog = nullptr;

    // L1 as it was when the window was last shown.
    bool m_standardAtShow = false;
    // False while the window fills its boxes: the two start-up hints stay quiet.
    bool m_shown = false;
    // Off while the mode boxes are loaded, so that loading never asks for the password.
    bool m_passwordGuard = true;
};

}  // namespace kln2
