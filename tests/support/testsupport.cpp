#include "support/testsupport.h"

#include <QDir>

namespace kln2::test {

namespace {
const char *const kVars[4] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"};
}

IsolatedEnvironment::IsolatedEnvironment() {
    for (int i = 0; i < 4; ++i) {
        m_had[i] = qEnvironmentVariableIsSet(kVars[i]);
        m_saved[i] = qgetenv(kVars[i]);
        const QString sub = m_dir.filePath(QString::fromLatin1(kVars[i]).toLower());
        QDir().mkpath(sub);
        QFile::setPermissions(sub, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv(kVars[i], sub.toLocal8Bit());
    }
}

IsolatedEnvironment::~IsolatedEnvironment() {
    if (!m_unscriptedExpected && !m_prompts.unscripted().isEmpty())
        ADD_FAILURE() << "prompts that no script answered: \""
                      << m_prompts.unscripted().join(QStringLiteral("\", \"")).toStdString() << '"';
    for (int i = 0; i < 4; ++i) {
        if (m_had[i])
            qputenv(kVars[i], m_saved[i]);
        else
            qunsetenv(kVars[i]);
    }
}

QString sourceDir() { return qEnvironmentVariable("KLN2_SOURCE_DIR", QStringLiteral(KLN2_TEST_SOURCE_DIR)); }

QString binaryDir() { return qEnvironmentVariable("KLN2_BINARY_DIR", QStringLiteral(KLN2_TEST_BINARY_DIR)); }

}  // namespace kln2::test
