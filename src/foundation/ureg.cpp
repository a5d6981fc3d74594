/*
 * Keeps typed settings as text in the user's settings file through IniStore, under a group built
 * from Path and the section. Reads fall back to the default when a value is missing or unparsable,
 * and the clamped overloads limit integers. Booleans are written as "1" or "0" and read back as
 * any integer above 0. Every write ends in WriteString, whose failure is reported through
 * tellSettingsNotSaved. Open and Close only track whether the group exists; reads and writes do
 * not consult m_open.
 */
#include "foundation/ureg.h"

#include "foundation/integertext.h"
#include "platform/inistore.h"
#include "platform/promptservice.h"

#include <QCoreApplication>
#include <QSet>

#include <algorithm>

namespace kln2 {

namespace {

// Avoids a doubled backslash: "A\\" with "B" gives "A\\B", "A" with "B" also gives "A\\B", and an
// empty first part returns "B" as it is.
QString joinKey(const QString &a, const QString &b) {
    if (a.isEmpty())
        return b;
    if (a.endsWith(QLatin1Char('\\')))
        return a + b;
    return a + QLatin1Char('\\') + b;
}

// When maxValue is below minValue, maxValue wins, so clampTo(5, 10, 3) is 3. An integer setting
// left at its zero MinValue and MaxValue therefore always reads as 0.
qint32 clampTo(qint32 value, qint32 minValue, qint32 maxValue) {
    return std::min(std::max(value, minValue), maxValue);
}

// The user hears once per settings file and run that the settings stay in memory. The message
// waits for the event loop: a write while a window is being shown must not hold that window
// back behind a message box.
void tellSettingsNotSaved(const QString &fileName, const FileWriteResult &result) {
    // The set lives for the whole process and is keyed by file name, so each settings file warns
    // at most once.
    static QSet<QString> told;
    if (told.contains(fileName))
        return;
    told.insert(fileName);
    const QString text = SettingsNotSavedText(fileName, result.error);
    // A queued call posts the warning to the application's event loop. Without an application
    // object it is shown at once.
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [text] { showWarning(text); }, Qt::QueuedConnection);
    else
        showWarning(text);
}

}  // namespace

QString SettingsNotSavedText(const QString &fileName, const QString &reason) {
    return QStringLiteral("The settings could not be saved to %1: %2. Your changes are in effect until the program ends.")
        .arg(fileName, reason);
}

TCustomRegistry::TCustomRegistry(QObject *owner) : QObject(owner) {}

TCustomRegistry::~TCustomRegistry() = default;

// Only the local-machine root adds a leading "HKEY_LOCAL_MACHINE" level. Current-user paths are
// Path\section as they stand.
QString TCustomRegistry::keyPath(const QString &section) const {
    QString path = joinKey(m_Path, section);
    if (m_Root == rHKEY_LOCAL_MACHINE)
        path = joinKey(QStringLiteral("HKEY_LOCAL_MACHINE"), path);
    return path;
}

// Checks the group of the stored Section, not a parameter, and never creates it.
bool TCustomRegistry::Open() {
    m_open = IniStore::user().hasGroup(keyPath(m_Section));
    return m_open;
}

void TCustomRegistry::Close() { m_open = false; }

QString TCustomRegistry::ReadString(const QString &section, const QString &keyName,
                                    const QString &defaultValue) const {
    return IniStore::user().value(keyPath(section), keyName).value_or(defaultValue);
}

QString TCustomRegistry::ReadString(const QString &section, const TKeyValueSettings_String &settings) const {
    return ReadString(section, settings.KeyName, settings.DefaultValue);
}

// "1" and "5" read as true, "0" and "-1" as false, and text that is no integer gives the default.
bool TCustomRegistry::ReadBoolean(const QString &section, const QString &keyName, bool defaultValue) const {
    const auto text = IniStore::user().value(keyPath(section), keyName);
    if (!text)
        return defaultValue;
    const auto number = parseIntegerText(*text);
    return number ? *number > 0 : defaultValue;
}

bool TCustomRegistry::ReadBoolean(const QString &section, const TKeyValueSettings_Boolean &settings) const {
    return ReadBoolean(section, settings.KeyName, settings.DefaultValue);
}

// No clamping here; the five-argument overload clamps afterwards, so a default outside the range
// is clamped as well.
qint32 TCustomRegistry::ReadInteger(const QString &section, const QString &keyName, qint32 defaultValue) const {
    const auto text = IniStore::user().value(keyPath(section), keyName);
    if (!text)
        return defaultValue;
    return parseIntegerText(*text).value_or(defaultValue);
}

qint32 TCustomRegistry::ReadInteger(const QString &section, const QString &keyName, qint32 defaultValue,
                                    qint32 minValue, qint32 maxValue) const {
    return clampTo(ReadInteger(section, keyName, defaultValue), minValue, maxValue);
}

qint32 TCustomRegistry::ReadInteger(const QString &section, const TKeyValueSettings_Integer &settings) const {
    return ReadInteger(section, settings.KeyName, settings.DefaultValue, settings.MinValue, settings.MaxValue);
}

QString TCustomRegistry::ReadIntegerAsString(const QString &section, const QString &keyName, qint32 defaultValue,
                                             qint32 minValue, qint32 maxValue) const {
    return QString::number(ReadInteger(section, keyName, defaultValue, minValue, maxValue));
}

QString TCustomRegistry::ReadIntegerAsString(const QString &section,
                                             const TKeyValueSettings_Integer &settings) const {
    return QString::number(ReadInteger(section, settings));
}

// setValue's FileWriteResult tests false on failure. Its error text and the store's file name feed
// the one-time warning.
void TCustomRegistry::WriteString(const QString &section, const QString &keyName, const QString &keyValue) {
    IniStore store = IniStore::user();
    const FileWriteResult result = store.setValue(keyPath(section), keyName, keyValue);
    if (!result)
        tellSettingsNotSaved(store.fileName(), result);
}

void TCustomRegistry::WriteString(const QString &section, const TKeyValueSettings_String &settings,
                                  const QString &keyValue) {
    WriteString(section, settings.KeyName, keyValue);
}

// "1" and "0" are what ReadBoolean's greater-than-zero test reads back.
void TCustomRegistry::WriteBoolean(const QString &section, const QString &keyName, bool keyValue) {
    WriteString(section, keyName, keyValue ? QStringLiteral("1") : QStringLiteral("0"));
}

void TCustomRegistry::WriteBoolean(const QString &section, const TKeyValueSettings_Boolean &settings,
                                   bool keyValue) {
    WriteBoolean(section, settings.KeyName, keyValue);
}

void TCustomRegistry::WriteInteger(const QString &section, const QString &keyName, qint32 keyValue) {
    WriteString(section, keyName, QString::number(keyValue));
}

// Clamps before storing, so a value written through this overload is always within the range (with
// the max-wins rule when max is below min).
void TCustomRegistry::WriteInteger(const QString &section, const QString &keyName, qint32 keyValue,
                                   qint32 minValue, qint32 maxValue) {
    WriteInteger(section, keyName, clampTo(keyValue, minValue, maxValue));
}

void TCustomRegistry::WriteInteger(const QString &section, const TKeyValueSettings_Integer &settings,
                                   qint32 keyValue) {
    WriteInteger(section, settings.KeyName, keyValue, settings.MinValue, settings.MaxValue);
}

// Text that is no integer writes nothing and raises no warning.
void TCustomRegistry::WriteIntegerAsString(const QString &section, const QString &keyName, const QString &keyValue,
                                           qint32 minValue, qint32 maxValue) {
    if (const auto number = parseIntegerText(keyValue))
        WriteInteger(section, keyName, *number, minValue, maxValue);
}

void TCustomRegistry::WriteIntegerAsString(const QString &section, const TKeyValueSettings_Integer &settings,
                                           const QString &keyValue) {
    WriteIntegerAsString(section, settings.KeyName, keyValue, settings.MinValue, settings.MaxValue);
}

}  // namespace kln2
