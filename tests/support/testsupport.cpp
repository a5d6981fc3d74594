/*
 * Helpers that wrap a test body. Guards point the XDG folders into a private temporary folder, cap
 * the size of the files the process writes, or take root's permission-overriding capabilities out
 * of its effective set; each puts back in its destructor what its constructor saved. Free
 * functions pump Qt events for a time, collect Qt messages, or drive a blocking loop under a
 * watchdog timer. sourceDir and binaryDir return built-in paths unless an environment variable
 * overrides them.
 */
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>

#include <csignal>
#include <sys/syscall.h>
#include <unistd.h>

namespace kln2::test {

namespace {
// The variables IsolatedEnvironment redirects. m_had and m_saved are indexed in step with this
// array, so all three must keep the same length of four.
const char *const kVars[4] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"};
}

IsolatedEnvironment::IsolatedEnvironment() {
    for (int i = 0; i < 4; ++i) {
        // Whether a variable was set is kept apart from its value, so a variable that was set but
        // empty is put back as set instead of being removed.
        m_had[i] = qEnvironmentVariableIsSet(kVars[i]);
        m_saved[i] = qgetenv(kVars[i]);
        // Each variable gets a sub-folder named after it in lower case, for example
        // XDG_CONFIG_HOME gets <temp>/xdg_config_home. The folder is made owner-only (0700), the
        // mode the XDG spec requires of the runtime folder.
        const QString sub = m_dir.filePath(QString::fromLatin1(kVars[i]).toLower());
        QDir().mkpath(sub);
        QFile::setPermissions(sub, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv(kVars[i], sub.toLocal8Bit());
    }
}

IsolatedEnvironment::~IsolatedEnvironment() {
    // The unscripted-prompt check runs first. The members, the prompt guard among them, are
    // destroyed only after this body ends.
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

// Keeps calling processEvents, each call capped at 5 ms, instead of sleeping, so timers and posted
// events still fire. With ms at 0 or below it returns without handling anything.
void pumpEventsFor(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

QStringList qtWarningsDuring(const std::function<void()> &block) {
    // qInstallMessageHandler takes a plain function pointer, so the lambda cannot capture. It
    // reaches the list through this static pointer, which is null outside a call.
    static QStringList *sink = nullptr;
    QStringList warnings;
    sink = &warnings;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
        // Every message type except QtDebugMsg is kept, so info messages count as warnings too.
        if (type != QtDebugMsg && sink)
            *sink << text;
    });
    block();
    qInstallMessageHandler(previous);
    sink = nullptr;
    return warnings;
}

// start is expected to block in an event loop of its own, and the 10 ms tick fires inside that
// loop. The failure is added once, on the first tick past the limit, and every later tick calls
// stop again until start returns. For example, with limitMs 20000 the ticks call during(elapsed)
// until elapsed passes 20000, and then call stop().
qint64 runPumpingLoop(const std::function<void()> &start, const std::function<void(qint64)> &during,
                      const std::function<void()> &stop, int limitMs, const char *what,
                      const std::function<std::string()> &describe) {
    QElapsedTimer clock;
    clock.start();
    bool overdue = false;
    QTimer tick;
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (!overdue && clock.elapsed() > limitMs) {
            overdue = true;
            ADD_FAILURE() << what << " was still running after " << limitMs << " ms"
                          << (describe ? ", " + describe() : std::string());
        }
        if (overdue)
            stop();
        else if (during)
            during(clock.elapsed());
    });
    tick.start();
    start();
    tick.stop();
    return clock.elapsed();
}

// SIGXFSZ is ignored before the limit is lowered, so a write past the limit returns EFBIG instead
// of ending the process. Only the soft limit changes; the hard limit is copied from the old one.
FileSizeLimit::FileSizeLimit(rlim_t bytes) {
    m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &m_old);
    rlimit limited = m_old;
    limited.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limited);
}

FileSizeLimit::~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &m_old);
    std::signal(SIGXFSZ, m_oldHandler);
}

// The guard acts only for euid 0. For anyone else m_active stays false and the destructor does
// nothing.
ObeyFilePermissions::ObeyFilePermissions() {
    if (geteuid() != 0)
        return;
    // Version 3 uses two data structs for 64 capability bits. Both DAC capabilities have numbers
    // below 32, so both sit in the first struct.
    m_header.version = _LINUX_CAPABILITY_VERSION_3;
    syscall(SYS_capget, &m_header, m_saved);
    // Only the effective set is lowered. The permitted set is left as it was, which is what lets
    // the destructor raise the capabilities again.
    __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
    lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    m_active = syscall(SYS_capset, &m_header, lowered) == 0;
}

ObeyFilePermissions::~ObeyFilePermissions() {
    if (m_active)
        syscall(SYS_capset, &m_header, m_saved);
}

}  // namespace kln2::test
