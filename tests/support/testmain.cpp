#include "platform/fatal.h"

#include <QApplication>

#include <gtest/gtest.h>

// Every test binary runs with a QApplication (offscreen under ctest), and a broken built-in
// definition throws instead of ending the process, so tests can observe it.
int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kln2dalto-tests"));
    kln2::setTerminateHandler(kln2::throwingTerminateHandler());
    return RUN_ALL_TESTS();
}
