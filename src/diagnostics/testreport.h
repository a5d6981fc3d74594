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
    QString model;
    QString serial;
    QString tech;
    QString ctRatio;
    QString controlVoltage;
    QString rampTime;
    bool fans = false;
    bool emergencyBypass = false;
    QStringList settings;          // the Setting column of the 13 rows
    QMap<QString, double> values;  // "IA", "IA_UNIT", ..., "CLTest"
};

// The text of every field by its name ("SERIAL_FIELD", "F001", "CM1_AMPS_FIELD", ...).
QMap<QString, QString> testReportFields(const TestReportData &data);

// The report, its fields filled just before it is laid out.
report::Report buildTestReport(const TestReportData &data);

// "KLN2_TEST_REPORT_" + the serial with characters a file name cannot hold made "_" + ".pdf".
QString proposedTestReportName(const QString &serial);

// Preview, print to the system's printer ("The selected printer is currently unavailable."
// without one) and save as PDF through the save dialog; false when nothing was made.
void viewTestReport(const TestReportData &data, QWidget *parent);
bool printTestReport(const TestReportData &data);
bool saveTestReport(const TestReportData &data);

}  // namespace kln2
