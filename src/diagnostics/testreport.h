#pragma once

// The test report of the factory test: the unit's identity, the starter's settings and every
// reading of the six steps, each under the name of its field, on the program's report layer.

#include "report/report.h"

#include <QMap>
#include <QString>
#include <QStringList>

class QWidget;

namespace kln2 {

// What the test tool shows when the report is made.
struct TestReportData {
    QString Model;
    QString Serial;
    QString Tech;
    QString CtRatio;
    QString ControlVoltage;
    QString RampTime;
    bool Fans = false;
    bool EmergencyBypass = false;
    QStringList Settings;          // the Setting column of the 13 rows
    QMap<QString, double> Values;  // "IA", "IA_UNIT", ..., "CLTest"
};

// The text of every field by its name ("SERIAL_FIELD", "F001", "CM1_AMPS_FIELD", ...).
QMap<QString, QString> TestReportFields(const TestReportData &Data);

// The report, its fields filled just before it is laid out.
report::Report BuildTestReport(const TestReportData &Data);

// "KLN2_TEST_REPORT_" + the serial with characters a file name cannot hold made "_" + ".pdf".
QString ProposedTestReportName(const QString &Serial);

// Preview, print to the system's printer ("The selected printer is currently unavailable."
// without one) and save as PDF through the save dialog; false when nothing was made.
void ViewTestReport(const TestReportData &Data, QWidget *Parent);
bool PrintTestReport(const TestReportData &Data);
bool SaveTestReport(const TestReportData &Data);

}  // namespace kln2
