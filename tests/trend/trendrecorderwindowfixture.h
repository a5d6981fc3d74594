#pragma once

// The recorder window's tests share this fixture (trendrecorderwindow_test.cpp, trendrecorderwindow_report_test.cpp).

#include "trendfixture.h"

#include "platform/filedialogservice.h"
#include "support/testprogram.h"
#include "trend/trendrecorderwindow.h"

#include <QDir>
#include <QFile>

namespace kln2::test {

class TrendRecorderWindowTest : public TrendTest {
protected:
    void SetUp() override {
        TrendTest::SetUp();
        programState().tempFolder = m_env.file(QStringLiteral("private"));
        QDir().mkpath(programState().tempFolder);
        programState().programStarted = true;
    }
    // The program switched to another drive: the 4.01 KLN2-361.
    static void selectOtherModel() {
        ProgramState &s = programState();
        s.selectedInverterIndex = 13;
        s.selectedFrameRating = s.inverterTable[14].invNum.maximum;
        rebuildParameterTables(kRebuild);
    }
    QString fixtureWith(const QString &name, const QByteArray &from, const QByteArray &to) {
        QFile in(dataFile(QStringLiteral("recorded-three-sweeps.KLN2O")));
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        QByteArray text = in.readAll();
        text.replace(from, to);
        QFile out(m_env.file(name));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text);
        return out.fileName();
    }
    void show(TrendRecorderWindow &w) {
        w.prepareToShow();
        w.onActivated();
    }

    ScriptedFileDialogService m_files;
    FileDialogServiceGuard m_filesGuard{&m_files};
    TestProgram m_program;
};

// The recorder window as these tests open it: for playback only (opened offline) unless a test
// says otherwise, with the working state and ring its controller owns at hand.
class TestRecorderWindow : public TrendRecorderWindow {
public:
    explicit TestRecorderWindow(Program &program, bool offline = true) : TrendRecorderWindow(program) {
        trend().trendOffline = offline;
    }
    TrendState &trend() { return controller().trendState(); }
    SampleRing &ring() { return controller().sampleRing(); }
};

}  // namespace kln2::test
