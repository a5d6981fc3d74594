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

// The communication setup window ("Communication Setup"): the view of the program's drive link.
// On show it fills its controls from the link's stored settings; Accept hands them to the link,
// reopens it and stores them; Cancel and Esc put back what is stored and the link as it was;
// Test opens the link with the settings shown and reads the drive ten times.
class TSerialSetup : public QDialog {
    Q_OBJECT
public:
    explicit TSerialSetup(DriveLink &link, QWidget *parent = nullptr);
    ~TSerialSetup() override;

    DriveLink &Link() { return m_link; }

    // The page shown is the medium.
    bool IsModbusTcp() const;
    static int GetInterfaceIdentifier(const QList<QRadioButton *> &Controls);

    // The link reads the stored settings and the controls show them.
    bool Load_Baud();
    // The link takes the settings shown and stores them.
    bool Save_Baud();
    // The settings the controls show; what they cannot tell (a number not typed in full) keeps
    // the link's value.
    DriveLinkSettings SettingsFromControls() const;
    void ShowSettings(const DriveLinkSettings &settings);
    // The master settings the controls describe.
    TZanModbus_Settings BuildModbusSettings() const;
    // The show handler without showing.
    void FormShow();

    // Controls, named as the rest of the program and the tests know them.
    QTabWidget *Pages = nullptr;
    QWidget *SerialPage = nullptr;
    QWidget *EthernetPage = nullptr;
    QRadioButton *Rs232L = nullptr;
    QRadioButton *Rs485L = nullptr;
    QRadioButton *Rs422L = nullptr;
    QRadioButton *optModbTcp = nullptr;
    QRadioButton *optModbTcp_Mult = nullptr;
    QComboBox *ComPort = nullptr;
    QComboBox *BaudR = nullptr;
    QComboBox *Parity = nullptr;
    QComboBox *StopBits = nullptr;
    QComboBox *cboModbTcp_Medm = nullptr;
    QCheckBox *EchoB = nullptr;
    QCheckBox *Usb = nullptr;
    QLineEdit *Address = nullptr;
    QLineEdit *Transmit_Delay = nullptr;
    QLineEdit *Response = nullptr;
    QLineEdit *Transmit_Delay_Ip = nullptr;
    QLineEdit *Response_Delay_Ip = nullptr;
    QLineEdit *IpAddr = nullptr;
    QLineEdit *FixedPort502 = nullptr;
    QPushButton *OkBtn = nullptr;
    QPushButton *Cancel = nullptr;
    QPushButton *Help = nullptr;
    QPushButton *TestCom = nullptr;
    LedBar *PBar1 = nullptr;
    QLabel *Perc = nullptr;

public slots:
    void OkBtnClick();
    void CancelClick();
    void TestComClick();
    void HelpClick();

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

    DriveLink &m_link;
    bool m_counted = false;
    bool m_testRunning = false;
};

// The program's one communication setup window (the last one created); fatal when none exists.
TSerialSetup &SerialSetup();
bool HasSerialSetup();

}  // namespace kln2
