/*
 * Helpers that run command-line tools and read their output so tests can check written reports.
 * runTool runs a program and merges its stdout and stderr. The pdf helpers use pdftotext and
 * pdfinfo, and xlsxCell reads a cell through unzip and XML. ProgramStub writes a shell script
 * under a program's name and puts its folder first on PATH. The script records its arguments in a
 * file the test reads back, and the destructor restores PATH.
 */
#include "reporttools.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QXmlStreamReader>

namespace kln2::test {

// Merged channels, so `out` also holds any error messages. After 60 s without an end it returns
// the default run.
ToolRun runTool(const QString &program, const QStringList &args) {
    ToolRun run;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(60000))
        return run;
    // A crash or signal gives -1.
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = QString::fromUtf8(p.readAll());
    return run;
}

QString pdfText(const QString &path) {
    // "-" sends the text to stdout. "-layout" keeps column positions, so a row's cells stay on one
    // line.
    const ToolRun r = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    // As a viewer's search and copy read it: a ligature glyph would read as "ﬁ", not as "fi".
    return r.exitCode == 0 ? r.out : QString();
}

QString pdfPageText(const QString &path, int page) {
    // The same page for -f and -l extracts just that page.
    const ToolRun r = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-f"),
                                                            QString::number(page), QStringLiteral("-l"),
                                                            QString::number(page), path, QStringLiteral("-")});
    return r.exitCode == 0 ? r.out : QString();
}

QString pdfInfo(const QString &path, const QString &field) {
    const ToolRun r = runTool(QStringLiteral("pdfinfo"), {path});
    // The field name is escaped and matched per line. "Title:   x" gives "x", and a missing field
    // gives an empty string.
    const QRegularExpression re(QStringLiteral("^%1:\\s*(.*)$").arg(QRegularExpression::escape(field)),
                                QRegularExpression::MultilineOption);
    const auto m = re.match(r.out);
    return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

namespace {

// All text inside <t> elements below the current element, up to its end.
QString readText(QXmlStreamReader &xml, const QString &endName) {
    // Joins every <t> up to the end of `endName`, so several rich-text pieces of one entry read as
    // one string.
    QString text;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("t"))
            text += xml.readElementText();
        if (xml.isEndElement() && xml.name() == endName)
            break;
    }
    return text;
}

}  // namespace

QString xlsxCell(const QString &path, const QString &cell) {
    // A cell typed "s" holds an index into this shared string table, one <si> per entry.
    const ToolRun strings = runTool(QStringLiteral("unzip"), {QStringLiteral("-p"), path, QStringLiteral("xl/sharedStrings.xml")});
    QStringList shared;
    {
        QXmlStreamReader xml(strings.out);
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QLatin1String("si"))
                shared.append(readText(xml, QStringLiteral("si")));
        }
    }
    const ToolRun sheet = runTool(QStringLiteral("unzip"), {QStringLiteral("-p"), path, QStringLiteral("xl/worksheets/sheet1.xml")});
    QXmlStreamReader xml(sheet.out);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement() || xml.name() != QLatin1String("c"))
            continue;
        // The "r" attribute is the cell reference, such as "A1".
        if (xml.attributes().value(QLatin1String("r")) != cell)
            continue;
        const QString type = xml.attributes().value(QLatin1String("t")).toString();
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QLatin1String("v")) {
                const QString v = xml.readElementText();
                if (type == QLatin1String("s")) {
                    const int index = v.toInt();
                    // An out-of-range index gives an empty string.
                    return index >= 0 && index < shared.size() ? shared[index] : QString();
                }
                return v;
            }
            // Inline string cells keep their text in <is>.
            if (xml.isStartElement() && xml.name() == QLatin1String("is"))
                return readText(xml, QStringLiteral("is"));
            // A cell without a value reads as empty.
            if (xml.isEndElement() && xml.name() == QLatin1String("c"))
                return QString();
        }
    }
    return QString();
}

ProgramStub::ProgramStub(const QString &folder, const QString &program)
    : m_argv(QDir(folder).filePath(program + QStringLiteral(".argv"))), m_oldPath(qgetenv("PATH")) {
    const QString bin = QDir(folder).filePath(QStringLiteral("bin-") + program);
    QDir().mkpath(bin);
    QFile stub(QDir(bin).filePath(program));
    if (stub.open(QIODevice::WriteOnly)) {
        // Each call's lines appear at once (written aside, then renamed over the list), so a test
        // that sees the list never reads a call half written.
        stub.write(QStringLiteral("#!/bin/sh\n"
                                  "{ [ -f '%1' ] && cat '%1'; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '%1.$$'\n"
                                  "mv -f '%1.$$' '%1'\nexit 0\n")
                       .arg(m_argv)
                       .toUtf8());
        stub.close();
    }
    // Owner read, write and execute, so the shell can run it.
    stub.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Prepended, so this stub is found before any real program of the same name.
    qputenv("PATH", (bin + QLatin1Char(':')).toLocal8Bit() + m_oldPath);
}

// Restores the PATH saved at construction.
ProgramStub::~ProgramStub() { qputenv("PATH", m_oldPath); }

// True once any call has written the list.
bool ProgramStub::called() const { return QFile::exists(m_argv); }

QStringList ProgramStub::arguments() const {
    QFile f(m_argv);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // The arguments of every call since the last forget(), one per line. Empty arguments are
    // dropped.
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Removes the list, so called() is false until the next call.
void ProgramStub::forget() const { QFile::remove(m_argv); }

}  // namespace kln2::test
