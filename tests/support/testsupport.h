#pragma once

#include "platform/promptservice.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <linux/capability.h>
#include <sys/resource.h>

namespace kln2::test {

// A fresh settings, data and cache folder for one test (XDG_*_HOME point into it), and a
// scripted prompt service installed for the test's lifetime. A prompt that no script answered
// fails the test when the environment ends, unless the test called expectUnscriptedPrompts().
class IsolatedEnvironment {
public:
    IsolatedEnvironment();
    ~IsolatedEnvironment();
    IsolatedEnvironment(const IsolatedEnvironment &) = delete;
    IsolatedEnvironment &operator=(const IsolatedEnvironment &) = delete;

    QString path() const { return m_dir.path(); }
    QString file(const QString &name) const { return m_dir.filePath(name); }
    ScriptedPromptService &prompts() { return m_prompts; }
    // The test lets prompts take their default answers without a script (for example one that
    // only counts the prompts shown, or drives a loop until a box appears).
    void expectUnscriptedPrompts() { m_unscriptedExpected = true; }

private:
    QTemporaryDir m_dir;
    bool m_unscriptedExpected = false;
    QByteArray m_saved[4];
    bool m_had[4] = {};
    ScriptedPromptService m_prompts;
    PromptServiceGuard m_guard{&m_prompts};
};

// Sets an environment variable for the lifetime of the object and puts back what was there.
class EnvOverride {
public:
    EnvOverride(const char *name, const QByteArray &value) : m_name(name), m_had(qEnvironmentVariableIsSet(name)) {
        m_old = qgetenv(name);
        qputenv(name, value);
    }
    ~EnvOverride() {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

// Handles the events of the next `ms` milliseconds (timers, paced repaints), then returns.
void pumpEventsFor(int ms);

// Warnings Qt writes (anything above debug output) while the block runs.
QStringList qtWarningsDuring(const std::function<void()> &block);

// Runs `start`, a loop that pumps events until something stops it; `during` is called every 10 ms
// from inside it with the milliseconds since the start. Once `limitMs` have passed the test fails
// (naming `what` and, when given, `describe()`), `stop` is called instead of `during`, and the
// loop is left to end. Returns how long `start` took.
qint64 runPumpingLoop(const std::function<void()> &start, const std::function<void(qint64)> &during,
                      const std::function<void()> &stop, int limitMs, const char *what = "the loop",
                      const std::function<std::string()> &describe = {});

// Base fixture for tests that touch settings, files or prompts.
class IsolatedTest : public ::testing::Test {
protected:
    IsolatedEnvironment m_env;
    ScriptedPromptService &prompts() { return m_env.prompts(); }
    void expectUnscriptedPrompts() { m_env.expectUnscriptedPrompts(); }
};

// Files the process writes are limited to `bytes` for the lifetime of the guard, so a write fails
// with a real error (EFBIG) as on a full disk. SIGXFSZ is ignored meanwhile, as the program does.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

// Folder and file permissions bind root too while the guard lives: the capabilities that override
// them are taken out of the effective set (and put back afterwards).
class ObeyFilePermissions {
public:
    ObeyFilePermissions();
    ~ObeyFilePermissions();
    ObeyFilePermissions(const ObeyFilePermissions &) = delete;
    ObeyFilePermissions &operator=(const ObeyFilePermissions &) = delete;

private:
    __user_cap_header_struct m_header{};
    __user_cap_data_struct m_saved[2]{};
    bool m_active = false;
};

// The source tree (for fixtures under tests/<folder>/data) and the build tree (for tools).
QString sourceDir();
QString binaryDir();

}  // namespace kln2::test
