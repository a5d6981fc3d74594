#pragma once

#include "comm/drivelink.h"

#include <QDialog>
#include <QList>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace kln2 {

class LedBar;
class Program;

// The communication setup window ("Communication Setup"): the view of the program's drive link.
// On show it fills its controls from the link's stored settings; Accept hands them to the link,
// reopens it and stores them; Cancel and Esc put back what is stored and the link as it was;
// Test opens the link with the settings shown and reads the drive ten times.
class CommunicationSetupDialog : public QDialog {
    Q_OBJECT
public:
    explicit CommunicationSetupDialog(Program &program, QWidget *parent = nullptr);
    ~CommunicationSetupDialog() override;

    DriveLink &link() { return m_link; }

    // The page shown is the medium.
    bool isModbusTcp() const;
    static int getInterfaceIdentifier(const QList<QRadioButton *> &controls);

    // The link reads the stored settings and the controls show them.
    bool loadBaud();
    // The link takes the settings shown and stores them.
    bool saveBaud();
    // The settings the controls show; what they cannot tell (a number not typed in full) keeps
    // the link's value.
    DriveLinkSettings settingsFromControls() const;
    void showSettings(const DriveLinkSettings &settings);
    // The master settings the controls describe.
    ModbusSettings buildModbusSettings() const;
    // The show handler without showing.
    void prepareToShow();

    // Controls, named as the rest of the program and the tests know them.
    QTabWidget *pages = nullptr;
    QWidget *serialPage = nullptr;
    QWidget *ethernetPage = nullptr;
    QRadioButton *rs232Radio = nullptr;
    QRadioButton *rs485Radio = nullptr;
    QRadioButton *rs422Radio = nullptr;
    QRadioButton *modbusTcpRadio = nullptr;
    QRadioButton *modbusTcpMultiDropRadio = nullptr;
    QComboBox *comPort = nullptr;
    QComboBox *baudRateBox = nullptr;
    QComboBox *parity = nullptr;
    QComboBox *stopBits = nullptr;
    QComboBox *tcpMediumBox = nullptr;
    QCheckBox *echoSuppressionBox = nullptr;
    QCheckBox *rtsControlBox = nullptr;
    QLineEdit *address = nullptr;
    QLineEdit *transmitDelay = nullptr;
    QLineEdit *response = nullptr;
    QLineEdit *transmitDelayIp = nullptr;
    QLineEdit *responseDelayIp = nullptr;
    QLineEdit *ipAddressEdit = nullptr;
    QLineEdit *portEdit = nullptr;
    QPushButton *okButton = nullptr;
    QPushButton *cancelButton = nullptr;
    QPushButton *helpButton = nullptr;
    QPushButton *testButton = nullptr;
    LedBar *testProgressBar = nullptr;
    QLabel *testPercentLabel = nullptr;

public slots:
    void acceptSettings();
    void cancel();
    void testCommunication();
    void showHelp();

    // Esc and the close box act as Cancel, so a link the test opened is never left behind.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void fillSerialDevices(const QString &keepText);
    // Accept's steps 1 to 3; false when the port did not open (the dialog then stays open).
    bool applyAddressAndReopen();
    void normalizeIntEditOf(QLineEdit *edit);
    void setTestControlsEnabled(bool enabled);

    QList<QRadioButton *> serialRadios() const;
    QList<QRadioButton *> ethernetRadios() const;
    QList<QRadioButton *> activePageRadios() const;

    Program &m_program;
    DriveLink &m_link;
    bool m_counted = false;
    bool m_testRunning = false;
};

// The program's one communication setup window (the last one created); fatal when none exists.
CommunicationSetupDialog &communicationSetupDialog();
bool hasCommunicationSetupDialog();

}  // namespace kln2
