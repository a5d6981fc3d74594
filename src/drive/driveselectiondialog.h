#pragma once

#include "drive/driveidentification.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QLabel;
class QPushButton;

namespace kln2 {

class CloseOnDeactivation;
class Program;

// "Selection": the drive model and firmware version the parameter model is built for. The user
// picks both by hand, or lets Scan identify the connected starter; Accept applies the choice and
// rebuilds the parameter tables. scandriveprocedure is also the program's one drive
// identification, which every command that talks to a starter runs first.
//
// The two lists show the selection in force whenever the window is shown and after every change
// of the selection; only the Scan button (mode 0) and the user move them, so applying them never
// switches the program to a starter it merely identified.
class DriveSelectionDialog : public QDialog {
    Q_OBJECT
public:
    explicit DriveSelectionDialog(Program &program, QWidget *parent = nullptr);
    ~DriveSelectionDialog() override;

    // Identifies the starter at deviceAddress into identification(). Mode 0 (the Scan button) also selects the
    // starter in both lists, and when it fails puts them back on the selection in force; mode 1
    // (every other caller) leaves them alone. True when the starter answered and the program knows
    // its firmware and model. Otherwise the reason has been shown, except a failed request in
    // mode 1, which its caller reports in its own words.
    bool scandriveprocedure(int mode);

    // Makes the two lists' entries the selection; a changed entry rebuilds the tables (program
    // values back to their defaults).
    void updateControlTableAndDefaultSettings();

    // Puts the identified starter into the two lists for the user to see, without applying it.
    void transferScanDataToTable();

    // The lists show the selection in force, and count as the entries last shown.
    void followSelection();

    // What the last identification found; the commands that adopt a starter note its list
    // entries here too.
    const DriveIdentification &identification() const { return m_identification; }
    DriveIdentification &identification() { return m_identification; }

    // The window was last left with Cancel (or not yet with Accept since it was shown).
    bool selectionCancelled() const { return m_cancelled; }

    // How the Scan button goes online when the program is offline (the main window's
    // communication setup command).
    void setCommunicationSetup(std::function<void()> setup) { m_communicationSetup = std::move(setup); }

    QComboBox *firmwareBox = nullptr;
    QComboBox *modelBox = nullptr;
    QPushButton *identifyButton = nullptr;
    QPushButton *acceptButton = nullptr;
    QPushButton *cancelButton = nullptr;
    QPushButton *helpButton = nullptr;
    QLabel *modelLabel = nullptr;
    QLabel *firmwareLabel = nullptr;

public slots:
    void acceptSelection();
    void cancel();
    void identifyStarter();
    void showHelp();

    // Esc and the close box act as Cancel.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    Program &m_program;
    void setUpWindow();
    void prepareToShow();
    void cleanUpOnClose();
    void onDeactivated();

    void setIdentificationButtonsEnabled(bool enabled);
    // The lists show the entries noted when the window was shown (the "Standard" firmware under
    // the standard software), as Accept compares them.
    void showSelectionInForce();
    // The flashTable index of the first entry with that firmware number, -1 when none.
    int flashIndexOf(int firmware) const;

    std::function<void()> m_communicationSetup;
    DriveIdentification m_identification;
    // The list entries when the window was last shown or last followed the selection.
    quint16 m_previousModelIndex = 0;
    quint16 m_previousFlashIndex = 0;
    bool m_cancelled = false;
    bool m_counted = false;
    // Another window of the program taking over closes this one.
    CloseOnDeactivation *m_deactivation;
};

}  // namespace kln2
