/*
 * Turns the test tool's readings into the factory test report and delivers it as a preview, a
 * printout or a PDF. testReportFields formats each value as the text of a named field.
 * buildTestReport lays out the headings, labels and field slots, and has the report layer fill the
 * fields with those texts before printing. All three delivery functions start from
 * buildTestReport. Numbers go through displayText, so the report shows the digits and exponent the
 * tool's eight-place displays show.
 */
#include "diagnostics/testreport.h"

#include "diagnostics/testsequence.h"
#include "drivemodel/parametervalues.h"
#include "foundation/fixedpoint.h"
#include "platform/filedialogservice.h"
#include "platform/promptservice.h"
#include "report/exportcommands.h"

#include <QDir>
#include <QFileInfo>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>

#include <cmath>

namespace kln2 {

namespace {

const QString kPrinterUnavailable = QStringLiteral("The selected printer is currently unavailable.");
const QString kFileExists = QStringLiteral("File Already Exists!, Overwrite");
// Position i must hold the id of row i of testSettingRows, because settings and rows are matched
// only by index.
const QStringList kSettingFields = {"F001", "F038", "F039", "F073", "F074", "F075", "F076",
                                    "F077", "F081", "F098", "F100", "F101", "F112"};

// The test tool's displays show eight places.
constexpr int kDisplayPlaces = 8;

// What a display of the test tool shows for a value: the "%g" form with as many significant digits
// as fit its places, the exponent after a blank ("9.9 E37", "-1 E300", "NAN", "INF").
QString displayText(double value) {
    QString text;
    // Starts at 8 significant digits and drops one at a time until the text fits 8 places.
    // Example: 9.9e37 gives " 9.9e+37", the "e+" becomes " e" for " 9.9 e37", which is 8
    // characters, so the loop stops and "9.9 E37" is returned. If even one digit does not fit, the
    // one-digit text is returned as it is.
    for (int digits = kDisplayPlaces; digits >= 1; --digits) {
        text = QString::asprintf("%*.*g", kDisplayPlaces, digits, value);
        const qsizetype e = text.indexOf(QLatin1Char('e'));
        // Only a '+' exponent gets the blank; the size test keeps at(e + 1) in range.
        if (e > 0 && e + 1 < text.size() && text.at(e + 1) == QLatin1Char('+'))
            text.replace(e, 2, QStringLiteral(" e"));
        if (text.size() <= kDisplayPlaces)
            break;
    }
    return text.trimmed().toUpper();
}

// The value rounded to four decimals, then written with `decimals` and a point, no grouping. A
// value too wide for the display's places (from 1e8 on, or an overload reading such as 9.9E+37)
// is shown there as a number with an exponent, and no number at all as "NAN" or "INF": the report
// prints what the display shows, never a long row of digits the operator never saw (or a number
// wrapped in the fixed point).
QString number(double value, int decimals) {
    const QString shown = displayText(value);
    // Non-finite values and exponent forms return the display text. Everything else is printed in
    // fixed point with the requested decimals, for example 123456.789, which the display shows as
    // "123456.8".
    if (!std::isfinite(value) || shown.contains(QLatin1String(" E")))
        return shown;
    return fixedToStr(decimals, 1, FixedPoint(std::llround(value * double(kFixedOne))));
}

using Label = report::ItemStyle;

// A label cell carries only text. A field cell carries only a name, and its text is filled from
// testReportFields before printing.
report::ReportItem label(const QString &text) { return {QString(), text, Label::Label}; }
report::ReportItem field(const QString &name) { return {name, QString()}; }

}  // namespace

QMap<QString, QString> testReportFields(const TestReportData &d) {
    QMap<QString, QString> f;
    f[QStringLiteral("MODEL_FIELD")] = d.model;
    f[QStringLiteral("SERIAL_FIELD")] = d.serial;
    f[QStringLiteral("TECH_FIELD")] = d.tech;
    f[QStringLiteral("CT_FIELD")] = d.ctRatio + QStringLiteral(":1");
    f[QStringLiteral("CONTROLVOLTAGE_FIELD")] = d.controlVoltage + QStringLiteral(" V.");
    // settings.value(i) gives an empty text when fewer than 13 settings were read, so missing rows
    // print blank.
    for (qsizetype i = 0; i < kSettingFields.size(); ++i)
        f[kSettingFields[i]] = d.settings.value(i);
    const auto put = [&](const QString &memo, const QString &name, int decimals, const char *unit) {
        // A name missing from d.values reads as 0, so an unmeasured reading prints as "0 A."
        // rather than blank.
        f[memo] = number(d.values.value(name), decimals) + QString::fromLatin1(unit);
    };
    const char *phases[] = {"A", "B", "C"};
    for (int i = 0; i < 3; ++i) {
        const int n = i + 1;
        // For phase A (n = 1): CM1_AMPS_FIELD comes from IA and UD1_AMPS_FIELD from IA_UNIT, CM1L_
        // and UD1L_AMPS_FIELD from IAL and IAL_UNIT, and L1T1_FIELD from V1DROP with one decimal.
        put(QStringLiteral("CM%1_AMPS_FIELD").arg(n), QStringLiteral("I%1").arg(QLatin1String(phases[i])), 0,
            " A.");
        put(QStringLiteral("UD%1_AMPS_FIELD").arg(n),
            QStringLiteral("I%1_UNIT").arg(QLatin1String(phases[i])), 0, " A.");
        put(QStringLiteral("CM%1L_AMPS_FIELD").arg(n), QStringLiteral("I%1L").arg(QLatin1String(phases[i])),
            0, " A.");
        put(QStringLiteral("UD%1L_AMPS_FIELD").arg(n),
            QStringLiteral("I%1L_UNIT").arg(QLatin1String(phases[i])), 0, " A.");
        put(QStringLiteral("L%1T%1_FIELD").arg(n), QStringLiteral("V%1DROP").arg(n), 1, " V.");
    }
    // Power factors keep two decimals; they and the ground fault currents carry no unit.
    put(QStringLiteral("PF_AMP_FIELD"), QStringLiteral("PF_CURR"), 2, "");
    put(QStringLiteral("GF_AMPS_FIELD"), QStringLiteral("GF_CURR"), 0, "");
    put(QStringLiteral("PFL_AMP_FIELD"), QStringLiteral("PFL_CURR"), 2, "");
    put(QStringLiteral("GFL_AMPS_FIELD"), QStringLiteral("GFL_CURR"), 0, "");
    const char *pairs[] = {"AB", "BC", "AC"};
    for (int i = 0; i < 3; ++i) {
        put(QStringLiteral("CM%1_VOLT_FIELD").arg(i + 1), QStringLiteral("V%1").arg(QLatin1String(pairs[i])),
            0, " V.");
        put(QStringLiteral("UD%1_VOLT_FIELD").arg(i + 1),
            QStringLiteral("V%1_UNIT").arg(QLatin1String(pairs[i])), 0, " V.");
    }
    f[QStringLiteral("RTBC_FIELD")] = d.rampTime + QStringLiteral(" sec.");
    put(QStringLiteral("CL_FIELD"), QStringLiteral("CLTest"), 0, " A.");
    // Each check box prints as "X" when set and as an empty field otherwise.
    f[QStringLiteral("FO_FIELD")] = d.fans ? QStringLiteral("X") : QString();
    f[QStringLiteral("EB_FIELD")] = d.emergencyBypass ? QStringLiteral("X") : QString();
    return f;
}

report::Report buildTestReport(const TestReportData &data) {
    report::Report r;
    r.documentTitle = QStringLiteral("KLN2 Test Report");
    // Both lambdas work on r, captured by reference. pair returns a label followed by its field,
    // so one line can join several pairs with +.
    const auto heading = [&](const QString &text) { r.addLine({{QString(), text, Label::Heading}}); };
    const auto pair = [&](const QString &text, const QString &name) { return QList{label(text), field(name)}; };

    r.addLine({{QStringLiteral("ReportTitle"), QStringLiteral("KLN2 Series Soft Starter - Factory Test Report"),
                Label::Heading}});
    r.addLine(pair(QStringLiteral("Model:"), QStringLiteral("MODEL_FIELD")) +
              pair(QStringLiteral("Serial Number:"), QStringLiteral("SERIAL_FIELD")));
    r.addLine(pair(QStringLiteral("Technician:"), QStringLiteral("TECH_FIELD")) +
              pair(QStringLiteral("CT Ratio:"), QStringLiteral("CT_FIELD")) +
              pair(QStringLiteral("Control Voltage:"), QStringLiteral("CONTROLVOLTAGE_FIELD")));

    heading(QStringLiteral("Step 1: Phase Current Test (meter / unit display)"));
    // QChar(u'A' + n - 1) turns 1, 2 and 3 into the phase letters A, B and C.
    for (int n = 1; n <= 3; ++n)
        r.addLine({label(QStringLiteral("Phase %1:").arg(QChar(u'A' + n - 1))),
                   field(QStringLiteral("CM%1_AMPS_FIELD").arg(n)), field(QStringLiteral("UD%1_AMPS_FIELD").arg(n))});
    r.addLine(pair(QStringLiteral("Power Factor:"), QStringLiteral("PF_AMP_FIELD")) +
              pair(QStringLiteral("Ground Fault Current:"), QStringLiteral("GF_AMPS_FIELD")));

    heading(QStringLiteral("Step 2: Motor Load Test (meter / unit display)"));
    for (int n = 1; n <= 3; ++n)
        r.addLine({label(QStringLiteral("Phase %1:").arg(QChar(u'A' + n - 1))),
                   field(QStringLiteral("CM%1L_AMPS_FIELD").arg(n)),
                   field(QStringLiteral("UD%1L_AMPS_FIELD").arg(n))});
    r.addLine(pair(QStringLiteral("Power Factor:"), QStringLiteral("PFL_AMP_FIELD")) +
              pair(QStringLiteral("Ground Fault Current:"), QStringLiteral("GFL_AMPS_FIELD")));

    heading(QStringLiteral("Step 3: Phase Voltage Test (meter / unit display)"));
    const char *pairs[] = {"A-B", "B-C", "A-C"};
    for (int n = 1; n <= 3; ++n)
        r.addLine({label(QStringLiteral("Voltage %1:").arg(QLatin1String(pairs[n - 1]))),
                   field(QStringLiteral("CM%1_VOLT_FIELD").arg(n)), field(QStringLiteral("UD%1_VOLT_FIELD").arg(n))});

    heading(QStringLiteral("Step 4: Voltage Drop Test"));
    r.addLine(pair(QStringLiteral("L1-T1:"), QStringLiteral("L1T1_FIELD")) +
              pair(QStringLiteral("L2-T2:"), QStringLiteral("L2T2_FIELD")) +
              pair(QStringLiteral("L3-T3:"), QStringLiteral("L3T3_FIELD")));

    heading(QStringLiteral("Step 5: Bypass, Current Limit, Fan Test"));
    r.addLine(pair(QStringLiteral("Ramp Time until Bypass Close:"), QStringLiteral("RTBC_FIELD")) +
              pair(QStringLiteral("Current Limit:"), QStringLiteral("CL_FIELD")));
    r.addLine(pair(QStringLiteral("Fans Operational:"), QStringLiteral("FO_FIELD")) +
              pair(QStringLiteral("Emergency Bypass Operation:"), QStringLiteral("EB_FIELD")));

    heading(QStringLiteral("Step 6: KLN2 Parameters"));
    const QList<TestSettingRow> &rows = testSettingRows();
    // Stops at the shorter of the two lists, so kSettingFields is never indexed past its end.
    for (qsizetype i = 0; i < rows.size() && i < kSettingFields.size(); ++i)
        r.addLine({label(rows[i].number), label(rows[i].description), field(kSettingFields[i])});

    r.footer.append({QStringLiteral("PrintFooter"), QStringLiteral("KLN2 Series Dalto Software - Test Report")});
    // The field texts are computed here, when the report is built, from data as it stands at that
    // moment.
    const QMap<QString, QString> fields = testReportFields(data);
    r.beforePrint = report::fillFromFields(fields);
    return r;
}

QString proposedTestReportName(const QString &serial) {
    QString safe = serial;
    static const QRegularExpression unsafe(QStringLiteral("[/\\\\:*?\"<>|\\x00-\\x1f]"));
    safe.replace(unsafe, QStringLiteral("_"));
    return QStringLiteral("KLN2_TEST_REPORT_") + safe + QStringLiteral(".pdf");
}

void viewTestReport(const TestReportData &data, QWidget *parent) {
    report::previewReport(buildTestReport(data), parent);
}

bool printTestReport(const TestReportData &data) {
    // Only the system's default printer is used, and no print dialog is shown.
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) {
        showMessage(PromptKind::Warning, kPrinterUnavailable);
        return false;
    }
    const report::PreparedReport prepared(buildTestReport(data));
    QPrinter printer(info, QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setDocName(prepared.report().documentTitle);
    printer.setFullPage(true);
    QPainter painter;
    bool ok = printer.isValid() && painter.begin(&printer);
    if (ok) {
        const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
        // The smaller ratio fits the laid-out page onto the paper in both directions without
        // distortion. Example: paper of 4960 by 7016 device pixels against a 595 by 842 page gives
        // min(8.34, 8.33) = 8.33.
        const qreal scale =
            qMin(paper.width() / prepared.pageSize().width(), paper.height() / prepared.pageSize().height());
        for (int page = 0; ok && page < prepared.pageCount(); ++page) {
            if (page > 0)
                ok = printer.newPage();
            // save and restore keep the scale from compounding from one page to the next.
            painter.save();
            painter.scale(scale, scale);
            prepared.paintPage(painter, page);
            painter.restore();
        }
        // end() is evaluated first, so the painter is closed even after a failed newPage.
        ok = painter.end() && ok;
    }
    // Every failure, from an invalid printer to a failed page, shows the same unavailable-printer
    // warning.
    if (!ok)
        showMessage(PromptKind::Warning, kPrinterUnavailable);
    return ok;
}

bool saveTestReport(const TestReportData &data) {
    // The report is laid out before the dialog opens; a cancelled dialog simply discards it.
    const report::PreparedReport prepared(buildTestReport(data));
    FileDialogRequest request;
    request.kind = FileDialogRequest::Save;
    request.title = QStringLiteral("Save KLN2 Test Report");
    request.filters = {QStringLiteral("PDF File (*.pdf)")};
    request.fileName = proposedTestReportName(data.serial);
    const std::optional<QString> chosen = chooseFile(request);
    if (!chosen)
        return false;
    const QString path = report::withFormatExtension(*chosen, report::ExportFormat::Pdf);
    const QFileInfo target(path);
    // A folder that does not exist ends the save with false and no message.
    if (!target.dir().exists())
        return false;
    // Answering No to the overwrite question returns false with nothing written.
    if (target.exists() && ask(PromptKind::Confirmation, kFileExists, pbYes | pbNo) != pbYes)
        return false;
    const report::ExportResult result = report::exportReport(prepared, report::ExportFormat::Pdf, path);
    // An export failure shows its error text and returns false.
    if (!result.ok)
        showMessage(PromptKind::Error, report::exportErrorText(result));
    return result.ok;
}

}  // namespace kln2
