/*
 * Implements the settings store on top of the user's INI file. Each typed read or write builds a
 * group name from the store's path, the section and the root, then either reads the text value
 * through IniStore and parses or clamps it, or formats the value as text and writes it. Every
 * write and every batch end hands the resulting IniCommit to a reporting helper. That helper warns
 * about kept-aside files and, once per file, about failed saves. SettingsBatch brackets writes
 * with beginBatch and endBatch on one file.
 */
#include "foundation/settingsstore.h"

#include "foundation/integertext.h"
#include "platform/inistore.h"
#include "platform/promptservice.h"

#include <QCoreApplication>
#include <QSet>

#include <algorithm>

namespace kln2 {

namespace {

// Joins two group parts with one backslash. An empty first part gives the second part alone, and a
// first part that already ends in a backslash gets none added, so "A" with "B" and "A\" with "B"
// both give "A\B".
QString joinKey(const QString &a, const QString &b) {
    if (a.isEmpty())
        return b;
    if (a.endsWith(QLatin1Char('\\')))
        return a + b;
    return a + QLatin1Char('\\') + b;
}

// Raises the value to minValue first, then lowers it to maxValue, so when the limits are crossed
// maxValue wins: clampTo(5, 10, 3) is 3.
qint32 clampTo(qint32 value, qint32 minValue, qint32 maxValue) {
    return std::min(std::max(value, minValue), maxValue);
}

// Messages about the settings file wait for the event loop: a write while a window is being
// shown must not hold that window back behind a message box. The program's last batch cannot
// wait: no event loop runs after it.
void show(const QString &text, SettingsBatch::Telling telling) {
    // Without an application object there is no event loop to queue to, so the warning is shown at
    // once whatever the Telling.
    QCoreApplication *app = QCoreApplication::instance();
    if (app && telling == SettingsBatch::Telling::FromTheEventLoop)
        QMetaObject::invokeMethod(app, [text] { showWarning(text); }, Qt::QueuedConnection);
    else
        showWarning(text);
}

// The user hears once per settings file and run that the settings stay in memory, and of every
// file kept aside because it could not be read.
void tell(const QString &fileName, const IniCommit &commit,
          SettingsBatch::Telling telling = SettingsBatch::Telling::FromTheEventLoop) {
    // The kept-aside message is not limited to once: it appears for each commit that reports a
    // copy, even when the save itself succeeded.
    if (!commit.keptAs.isEmpty())
        show(commit.keptPartlyRead ? settingsPartlyKeptAsideText(fileName, commit.keptAs)
                                   : settingsKeptAsideText(fileName, commit.keptAs),
             telling);
    if (commit.ok())
        return;
    // This set of file names already warned about lives for the whole run, and it limits the
    // not-saved warning to once per file.
    static QSet<QString> told;
    if (told.contains(fileName))
        return;
    told.insert(fileName);
    show(settingsNotSavedText(fileName, commit.result.error), telling);
}

}  // namespace

QString settingsNotSavedText(const QString &fileName, const QString &reason) {
    return QStringLiteral("The settings could not be saved to %1: %2. Your changes are in effect until the program ends.")
        .arg(fileName, reason);
}

QString settingsKeptAsideText(const QString &fileName, const QString &copyName) {
    return QStringLiteral("The settings in %1 could not be read, and the program uses its default settings. "
                          "The file as it was is kept as %2.")
        .arg(fileName, copyName);
}

QString settingsPartlyKeptAsideText(const QString &fileName, const QString &copyName) {
    return QStringLiteral("Some lines of the settings in %1 could not be read, and the program uses its default "
                          "settings in their place. The file as it was is kept as %2.")
        .arg(fileName, copyName);
}

// The file name is taken once here so that the destructor ends the batch on the same file it began
// on.
SettingsBatch::SettingsBatch(Telling telling) : m_fileName(IniStore::user().fileName()), m_telling(telling) {
    IniStore(m_fileName).beginBatch();
}

// Ending the batch yields the commit for everything written inside it. The report uses the Telling
// given at construction, so the program's last batch can warn before the destructor returns.
SettingsBatch::~SettingsBatch() { tell(m_fileName, IniStore(m_fileName).endBatch(), m_telling); }

SettingsStore::SettingsStore(QObject *owner) : QObject(owner) {}

SettingsStore::~SettingsStore() = default;

// For example, path "SOFTWARE\X" and section "Main" give "SOFTWARE\X\Main". With the local-machine
// root the group becomes "HKEY_LOCAL_MACHINE\SOFTWARE\X\Main", so both roots are separate groups
// in the same user file.
QString SettingsStore::keyPath(const QString &section) const {
    QString path = joinKey(m_path, section);
    if (m_root == rHKEY_LOCAL_MACHINE)
        path = joinKey(QStringLiteral("HKEY_LOCAL_MACHINE"), path);
    return path;
}

// Only checks whether the group for the store's own section exists. Nothing is created, and the
// reads and writes here do not consult the open state.
bool SettingsStore::open() {
    m_open = IniStore::user().hasGroup(keyPath(m_section));
    return m_open;
}

void SettingsStore::close() { m_open = false; }

QString SettingsStore::readString(const QString &section, const QString &keyName,
                                    const QString &defaultValue) const {
    return IniStore::user().value(keyPath(section), keyName).value_or(defaultValue);
}

QString SettingsStore::readString(const QString &section, const StringSetting &settings) const {
    return readString(section, settings.keyName, settings.defaultValue);
}

// A value that parses as an integer is true only when positive: "1" and "2" are true, while "0"
// and "-1" are false. Text that is not an integer, such as "yes", gives the default.
bool SettingsStore::readBoolean(const QString &section, const QString &keyName, bool defaultValue) const {
    const auto text = IniStore::user().value(keyPath(section), keyName);
    if (!text)
        return defaultValue;
    const auto number = parseIntegerText(*text);
    return number ? *number > 0 : defaultValue;
}

bool SettingsStore::readBoolean(const QString &section, const BooleanSetting &settings) const {
    return readBoolean(section, settings.keyName, settings.defaultValue);
}

// A missing key and text that does not parse both give the default unchanged, and no range applies
// in this form.
qint32 SettingsStore::readInteger(const QString &section, const QString &keyName, qint32 defaultValue) const {
    const auto text = IniStore::user().value(keyPath(section), keyName);
    if (!text)
        return defaultValue;
    return parseIntegerText(*text).value_or(defaultValue);
}

// The default is clamped too, so a default of 0 with limits 1..10 reads as 1 when the key is
// missing.
qint32 SettingsStore::readInteger(const QString &section, const QString &keyName, qint32 defaultValue,
                                    qint32 minValue, qint32 maxValue) const {
    return clampTo(readInteger(section, keyName, defaultValue), minValue, maxValue);
}

qint32 SettingsStore::readInteger(const QString &section, const IntegerSetting &settings) const {
    return readInteger(section, settings.keyName, settings.defaultValue, settings.minValue, settings.maxValue);
}

QString SettingsStore::readIntegerAsString(const QString &section, const QString &keyName, qint32 defaultValue,
                                             qint32 minValue, qint32 maxValue) const {
    return QString::number(readInteger(section, keyName, defaultValue, minValue, maxValue));
}

QString SettingsStore::readIntegerAsString(const QString &section,
                                             const IntegerSetting &settings) const {
    return QString::number(readInteger(section, settings));
}

// Each write uses a fresh handle on the user's file and passes the resulting commit to tell with
// the event-loop Telling. A failed save is therefore reported later, not inside this call.
void SettingsStore::writeString(const QString &section, const QString &keyName, const QString &keyValue) {
    IniStore store = IniStore::user();
    tell(store.fileName(), store.setValue(keyPath(section), keyName, keyValue));
}

void SettingsStore::writeString(const QString &section, const StringSetting &settings,
                                  const QString &keyValue) {
    writeString(section, settings.keyName, keyValue);
}

void SettingsStore::writeBoolean(const QString &section, const QString &keyName, bool keyValue) {
    // Stored as "1" or "0", which readBoolean reads back as true and false through its
    // greater-than-zero test.
    writeString(section, keyName, keyValue ? QStringLiteral("1") : QStringLiteral("0"));
}

void SettingsStore::writeBoolean(const QString &section, const BooleanSetting &settings,
                                   bool keyValue) {
    writeBoolean(section, settings.keyName, keyValue);
}

void SettingsStore::writeInteger(const QString &section, const QString &keyName, qint32 keyValue) {
    writeString(section, keyName, QString::number(keyValue));
}

void SettingsStore::writeInteger(const QString &section, const QString &keyName, qint32 keyValue,
                                   qint32 minValue, qint32 maxValue) {
    // Out-of-range values are stored clamped: 15 with limits 0..10 is written as "10".
    writeInteger(section, keyName, clampTo(keyValue, minValue, maxValue));
}

void SettingsStore::writeInteger(const QString &section, const IntegerSetting &settings,
                                   qint32 keyValue) {
    writeInteger(section, settings.keyName, keyValue, settings.minValue, settings.maxValue);
}

void SettingsStore::writeIntegerAsString(const QString &section, const QString &keyName, const QString &keyValue,
                                           qint32 minValue, qint32 maxValue) {
    // Text that is not an integer writes nothing and reports nothing, so any stored value stays as
    // it was.
    if (const auto number = parseIntegerText(keyValue))
        writeInteger(section, keyName, *number, minValue, maxValue);
}

void SettingsStore::writeIntegerAsString(const QString &section, const IntegerSetting &settings,
                                           const QString &keyValue) {
    writeIntegerAsString(section, settings.keyName, keyValue, settings.minValue, settings.maxValue);
}

}  // namespace kln2
