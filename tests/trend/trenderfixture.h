#pragma once

// The recorder window's tests share this fixture (ttrender_test.cpp, ttrender_report_test.cpp).

#include "trendfixture.h"

#include "platform/filedialogservice.h"
#include "trend/ttrender.h"

#include <QDir>
#include <QFile>

namespace kln2::test {

class TrenderTest : public TrendTest {
protected:
    void SetUp() override {
        TrendTest::SetUp();
        State().TempFolder = env.file(QStringLiteral("private"));
        QDir().mkpath(State().TempFolder);
        State().ProgramStarted = true;
    }
    // The program switched to another drive: the 4.01 KLN2-361.
    static void selectOtherModel() {
        ProgramState &s = State();
        s.SelectedInverterIndex = 13;
        s.SelectedFrameRating = s.InverterTable[14].InvNum.Maximum;
        RebuildParameterTables(kRebuild);
    }
    QString fixtureWith(const QString &name, const QByteArray &from, const QByteArray &to) {
        QFile in(dataFile(QStringLiteral("recorded-three-sweeps.KLN2O")));
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        QByteArray text = in.readAll();
        text.replace(from, to);
        QFile out(env.file(name));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text);
        return out.fileName();
    }
    void show(TTrender &w) {
        w.FormShow();
        w.FormActivate();
    }

    ScriptedFileDialogService files;
    FileDialogServiceGuard filesGuard{&files};
};

// The recorder window as these tests open it: for playback only (opened offline) unless a test
// says otherwise, with the working state and ring its controller owns at hand.
class Trender : public TTrender {
public:
    explicit Trender(bool offline = true) { trend().TrendOffline = offline; }
    TrendState &trend() { return controller().trendState(); }
    TSampleRing &ring() { return controller().sampleRing(); }
};

}  // namespace kln2::test
