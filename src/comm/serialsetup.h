#pragma once

#include "comm/drivegateway.h"
#include "foundation/ureg.h"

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

// The communication setup window ("Communication Setup") and the program's one way to the
// drive: it keeps the link settings, opens and closes the link, answers whether the program is
// online and on a multi-drop network, and carries every register read and write of the program
// through its gateway. One instance lives for the whole run (see SerialSetup()).
class TSerialSetup : public QDialog {
    Q_OBJECT
public:
    explicit TSerialSetup(QWidget *parent = nullptr);
    ~TSerialSetup() override;

    // Queries
    bool IsModbusTcp() const;
    void GetInterfaceDescription(QString &InterfaceText, QString &ConnectionTypeText) const;
    bool IsMultiDrop() const;
    bool IsConnected() const;
    bool InterfaceTextContains(const QString &Text) const;

    static void GetInterfaceDescription(int InterfaceIdentifier, QString &InterfaceText, QString &ConnectionTypeText);
    static int GetInterfaceIdentifier(const QList<QRadioButton *> &Controls);

    // Link control
    void open_communications();
    void Close_Communications();
    bool Load_Baud();
    bool Save_Baud();
    // The master settings that open_communications opens with, built from the controls.
    TZanModbus_Settings BuildModbusSettings() const;
    // The show handler without showing: other windows call it before open_communications.
    void FormShow();

    // Gateway (see DriveGateway for the block fallback)
    DriveGateway &Gateway() { return m_gateway; }
    bool ReadHoldingRegister(quint8 DeviceAddress, quint16 FirstRegister, quint16 &Value,
                             TZanModbus_Options Options, const bool *CancelFlag, bool *ErrorWasIgnored = nullptr);
    bool ReadHoldingRegisters(quint8 DeviceAddress, quint16 FirstRegister, std::span<quint16> Values,
                              TZanModbus_Options Options, const bool *CancelFlag, bool *ErrorWasIgnored = nullptr,
                              QList<bool> *FailedElements = nullptr);
    bool WriteMultipleRegisters(quint8 DeviceAddress, quint16 FirstRegister, std::span<const quint16> Values,
                                TZanModbus_Options Options, const bool *CancelFlag, bool *ErrorWasIgnored = nullptr,
                                QList<bool> *FailedElements = nullptr);
    bool WriteSingleRegister(quint8 DeviceAddress, quint16 RegisterAddress, quint16 Value,
                             TZanModbus_Options Options, const bool *CancelFlag, bool *ErrorWasIgnored = nullptr);
    TZanModbus_CheckResponseError HandleRequest(quint8 DeviceAddress, quint8 FunctionCode, const QByteArray &Request,
                                                int DataLength, QByteArray &Data, TZanModbus_Options Options,
                                                const bool *CancelFlag);

    // The master's error event.
    void ModbusError(TZanModbus_CheckResponseError Error, const QString &Description, bool AllowIgnore,
                     TZanModbus_ErrorEventAction &Action);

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
    TReg *Regist = nullptr;

    bool m_blnCancelTest = false;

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
    void showLinkState();
    // Accept's steps 1 to 3; false when the port did not open (the dialog then stays open).
    bool applyAddressAndReopen();
    void normalizeIntEditOf(QLineEdit *edit);
    void setTestControlsEnabled(bool enabled);

    QList<QRadioButton *> serialRadios() const;
    QList<QRadioButton *> ethernetRadios() const;
    QList<QRadioButton *> activePageRadios() const;

    DriveGateway m_gateway;
    bool m_counted = false;
    bool m_testRunning = false;
};

// The program's one communication setup window; fatal when none exists.
TSerialSetup &SerialSetup();
bool HasSerialSetup();

}  // namespace kln2
