#pragma once

#include <QObject>
#include <QString>

namespace kln2 {

// Descriptions of one stored setting, gathered by each window into a table of its settings.
struct TKeyValueSettings_Boolean {
    bool DefaultValue = false;
    QString KeyName;
};

struct TKeyValueSettings_Integer {
    qint32 DefaultValue = 0;
    qint32 MinValue = 0;
    qint32 MaxValue = 0;
    QString KeyName;
};

struct TKeyValueSettings_String {
    QString DefaultValue;
    QString KeyName;
};

enum TRoot { rHKEY_CURRENT_USER, rHKEY_LOCAL_MACHINE };

// The settings store. A window points it at its area (`Path`) and reads and writes typed
// values under a section, each with a default. Every value is kept as text in the user's
// settings file; reads never fail (a missing or unreadable value gives the default). A write
// the file cannot take stays in effect in memory until the program ends, and the user is told
// so once (SettingsNotSavedText), from the event loop.
class TCustomRegistry : public QObject {
    Q_OBJECT
public:
    explicit TCustomRegistry(QObject *owner = nullptr);
    ~TCustomRegistry() override;

    QString Path() const { return m_Path; }
    void setPath(const QString &path) { m_Path = path; }
    QString Section() const { return m_Section; }
    void setSection(const QString &section) { m_Section = section; }
    TRoot Root() const { return m_Root; }
    void setRoot(TRoot root) { m_Root = root; }

    // Opens Path\Section without creating it; the values do not depend on it.
    bool Open();
    void Close();

    bool ReadBoolean(const QString &section, const QString &keyName, bool defaultValue) const;
    bool ReadBoolean(const QString &section, const TKeyValueSettings_Boolean &settings) const;
    qint32 ReadInteger(const QString &section, const QString &keyName, qint32 defaultValue) const;
    qint32 ReadInteger(const QString &section, const QString &keyName, qint32 defaultValue, qint32 minValue,
                       qint32 maxValue) const;
    qint32 ReadInteger(const QString &section, const TKeyValueSettings_Integer &settings) const;
    QString ReadIntegerAsString(const QString &section, const QString &keyName, qint32 defaultValue,
                                qint32 minValue, qint32 maxValue) const;
    QString ReadIntegerAsString(const QString &section, const TKeyValueSettings_Integer &settings) const;
    QString ReadString(const QString &section, const QString &keyName, const QString &defaultValue) const;
    QString ReadString(const QString &section, const TKeyValueSettings_String &settings) const;

    void WriteBoolean(const QString &section, const QString &keyName, bool keyValue);
    void WriteBoolean(const QString &section, const TKeyValueSettings_Boolean &settings, bool keyValue);
    void WriteInteger(const QString &section, const QString &keyName, qint32 keyValue);
    void WriteInteger(const QString &section, const QString &keyName, qint32 keyValue, qint32 minValue,
                      qint32 maxValue);
    void WriteInteger(const QString &section, const TKeyValueSettings_Integer &settings, qint32 keyValue);
    void WriteIntegerAsString(const QString &section, const QString &keyName, const QString &keyValue,
                              qint32 minValue, qint32 maxValue);
    void WriteIntegerAsString(const QString &section, const TKeyValueSettings_Integer &settings,
                              const QString &keyValue);
    void WriteString(const QString &section, const QString &keyName, const QString &keyValue);
    void WriteString(const QString &section, const TKeyValueSettings_String &settings, const QString &keyValue);

    // The group under which Path\section lives in the settings file.
    QString keyPath(const QString &section) const;

private:
    QString m_Path;
    QString m_Section;
    TRoot m_Root = rHKEY_CURRENT_USER;
    bool m_open = false;
};

// The component a window drops on itself; it only publishes what TCustomRegistry has.
class TReg : public TCustomRegistry {
    Q_OBJECT
public:
    using TCustomRegistry::TCustomRegistry;
};

// "The settings could not be saved to <file>: <reason>. Your changes are in effect until the
// program ends."
QString SettingsNotSavedText(const QString &fileName, const QString &reason);

// The areas of the program's settings.
inline const QString kRegSetupPath = QStringLiteral("SOFTWARE\\QUENDERSTALL\\KLN2\\SETUP");
inline const QString kRegComPath = QStringLiteral("SOFTWARE\\QUENDERSTALL\\KLN2\\COM\\SETTINGS");
inline const QString kRegMonPath = QStringLiteral("SOFTWARE\\QUENDERSTALL\\KLN2\\MON\\SETTINGS");
inline const QString kRegOscPath = QStringLiteral("SOFTWARE\\QUENDERSTALL\\KLN2\\OSC\\SETTINGS");
inline const QString kRegSclPath = QStringLiteral("SOFTWARE\\QUENDERSTALL\\KLN2\\SCL\\SETTINGS");

}  // namespace kln2
