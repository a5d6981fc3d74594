#pragma once

#include "platform/promptservice.h"

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kln2::test {

// A fresh settings, data and cache folder for one test (XDG_*_HOME point into it), and a
// scripted prompt service installed for the test's lifetime.
class IsolatedEnvironment {
public:
    IsolatedEnvironment();
    ~IsolatedEnvironment();
    IsolatedEnvironment(const IsolatedEnvironment &) = delete;
    IsolatedEnvironment &operator=(const IsolatedEnvironment &) = delete;

    QString path() const { return m_dir.path(); }
    QString file(const QString &name) const { return m_dir.filePath(name); }
    ScriptedPromptService &prompts() { return m_prompts; }

private:
    QTemporaryDir m_dir;
    QByteArray m_saved[4];
    bool m_had[4] = {};
    ScriptedPromptService m_prompts;
    PromptServiceGuard m_guard{&m_prompts};
};

// Base fixture for tests that touch settings, files or prompts.
class IsolatedTest : public ::testing::Test {
protected:
    IsolatedEnvironment env;
    ScriptedPromptService &prompts() { return env.prompts(); }
};

// The source tree (for fixtures under tests/<folder>/data) and the build tree (for tools).
QString sourceDir();
QString binaryDir();

}  // namespace kln2::test
