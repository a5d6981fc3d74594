#pragma once

#include <QObject>
#include <QString>

namespace kln2 {

// Descriptions of one stored setting, gathered by each window into a table of its settings.
struct BooleanSetting {
    bool defaultValue = false;
    QString keyName;
};

struct IntegerSetting {
    qint32 defaultValue = 0;
    qint32 minValue = 0;
    qint32 maxValue = 0;
    QString keyName;
};

struct StringSetting {
    QString defaultValue;
    QString keyName;
};

enum SettingsRoot { rHKEY_CURRENT_USER, rHKEY_LOCAL_MACHINE };

// The settings store. A window points it at its area (`Path`) and reads and writes typed
// values under a section, each with a default. Every value is kept as text in the user's
// settings file; reads never fail (a missing or unreadable value gives the default). A write
// goes to the file at once unless a SettingsBatch is open. A write the file cannot take stays
// in effect in memory until the program ends, and the user is told so once
// (settingsNotSavedText), from the event loop; so is the user whose settings file could not be
// read, wholly or in part, and was kept aside before the first write replaced it
// (settingsKeptAsideText, settingsPartlyKeptAsideText).
class SettingsStore : public QObject {
    Q_OBJECT
public:
    explicit SettingsStore(QObject *owner = nullptr);
    ~SettingsStore() override;

    QString path() const { return m_path; }
    void setPath(const QString &path) { m_path = path; }
    QString section() const { return m_section; }
    void setSection(const QString &section) { m_section = section; }
    SettingsRoot root() const { return m_root; }
    void setRoot(SettingsRoot root) { m_root = root; }

    // Opens Path\Section without creating it; the values do not depend on it.
    bool open();
    void close();

    bool readBoolean(const QString &section, const QString &keyName, bool defaultValue) const;
    bool readBoolean(const QString &section, const BooleanSetting &settings) const;
    qint32 readInteger(const QString &section, const QString &keyName, qint32 defaultValue) const;
    qint32 readInteger(const QString &section, const QString &keyName, qint32 defaultValue, qint32 minValue,
                       qint32 maxValue) const;
    qint32 readInteger(const QString &section, const IntegerSetting &settings) const;
    QString readIntegerAsString(const QString &section, const QString &keyName, qint32 defaultValue,
                                qint32 minValue, qint32 maxValue) const;
    QString readIntegerAsString(const QString &section, const IntegerSetting &settings) const;
    QString readString(const QString &section, const QString &keyName, const QString &defaultValue) const;
    QString readString(const QString &section, const StringSetting &settings) const;

    void writeBoolean(const QString &section, const QString &keyName, bool keyValue);
    void writeBoolean(const QString &section, const BooleanSetting &settings, bool keyValue);
    void writeInteger(const QString &section, const QString &keyName, qint32 keyValue);
    void writeInteger(const QString &section, const QString &keyName, qint32 keyValue, qint32 minValue,
                      qint32 maxValue);
    void writeInteger(const QString &section, const IntegerSetting &settings, qint32 keyValue);
    void writeIntegerAsString(const QString &section, const QString &keyName, const QString &keyValue,
                              qint32 minValue, qint32 maxValue);
    void writeIntegerAsString(const QString &section, const IntegerSetting &settings,
                              const QString &keyValue);
    void writeString(const QString &section, const QString &keyName, const QString &keyValue);
    void writeString(const QString &section, const StringSetting &settings, const QString &keyValue);

    // The group under which Path\section lives in the settings file.
    QString keyPath(const QString &section) const;

private:
    QString m_path;
    QString m_section;
    SettingsRoot m_root = rHKEY_CURRENT_USER;
    bool m_open = false;
};

// The component a window drops on itself; it only publishes what SettingsStore has.
class SettingsSection : public SettingsStore {
    Q_OBJECT
public:
    using SettingsStore::SettingsStore;
};

// The settings written while it lives go to the user's settings file in one write when it ends
// (only when something changed): a dialog's Accept, the program's end, a window's settings.
// Batches nest; the outermost one writes. Hold one only around writes, never around a wait for
// the user or the link, so that what was accepted is on disk before anything else can happen.
class SettingsBatch {
public:
    // How the user hears that the write failed: from the event loop (a window being shown is not
    // held back), or at once, before the batch's end returns, for the program's last batch.
    enum class Telling { FromTheEventLoop, AtOnce };

    explicit SettingsBatch(Telling telling = Telling::FromTheEventLoop);
    ~SettingsBatch();
    SettingsBatch(const SettingsBatch &) = delete;
    SettingsBatch &operator=(const SettingsBatch &) = delete;

private:
    QString m_fileName;
    Telling m_telling;
};

// "The settings could not be saved to <file>: <reason>. Your changes are in effect until the
// program ends."
QString settingsNotSavedText(const QString &fileName, const QString &reason);
// "The settings in <file> could not be read, and the program uses its default settings. The
// file as it was is kept as <copy>."
QString settingsKeptAsideText(const QString &fileName, const QString &copyName);
// "Some lines of the settings in <file> could not be read, and the program uses its default
// settings in their place. The file as it was is kept as <copy>."
QString settingsPartlyKeptAsideText(const QString &fileName, const QString &copyName);

// The areas of the program's settings.
inline const QString kRegSetupPath = QStringLiteral("SOFTWARE\\QUENDERSTALL\\KLN2\\SETUP");
inline const QString kRegComPath = QStringLiteral("SOFTWARE\\QUENDERSTALL\\KLN2\\COM\\SETTINGS");
inline const QString kRegMonPath = QStringLiteral("SOFTWARE\\QUENDERSTALL\\KLN2\\MON\\SETTINGS");
inline const QString kRegOscPath = QStringLiteral("SOFTWARE\\QUENDERSTALL\\KLN2\\OSC\\SETTINGS");
inline const QString kRegSclPath = QStringLiteral("SOFTWARE\\QUENDERSTALL\\KLN2\\SCL\\SETTINGS");

}  // namespace kln2
