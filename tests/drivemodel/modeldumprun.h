#pragma once

// Runs the built kln2-modeldump with the given arguments and returns what it printed.

#include "support/testsupport.h"

#include <QProcess>

namespace kln2::test {

struct ModelDumpOutput {
    int exitCode = -1;  // -1 also when it crashed or did not finish
    QByteArray out;
    QByteArray err;
};

inline ModelDumpOutput runModelDump(const QStringList &args) {
    QProcess p;
    p.start(binaryDir() + QStringLiteral("/tools/kln2-modeldump/kln2-modeldump"), args);
    ModelDumpOutput r;
    if (!p.waitForFinished(60000)) {
        ADD_FAILURE() << "kln2-modeldump did not finish";
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

}  // namespace kln2::test
