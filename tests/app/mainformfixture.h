#pragma once

#include "scriptedappservices.h"

#include "app/programmodules.h"
#include "app/programoptions.h"
#include "app/tbackupview.h"
#include "app/statuspanel.h"
#include "app/tconnectedwindow.h"
#include "app/tloading.h"
#include "app/tmainform.h"
#include "drivemodel/programstate.h"
#include "drivemodel/tablebuilder.h"
#include "foundation/ureg.h"
#include "widgets/modalrunner.h"
#include "support/testsupport.h"

#include <QCommandLinkButton>
#include <QPushButton>

#include <memory>

namespace kln2::test {

// A main window over scripted services, with the connected-question window the program body
// creates, and one log of every service call, question and window in the order they happened.
class MainFormFixture : public IsolatedTest {
protected:
    void SetUp() override {
        InitProgramModules();
        prompts().setStrict(true);
        prompts().setObserver([this](const Prompt &p, PromptButton answer) {
            log << QStringLiteral("ask %1 -> %2").arg(p.text.section(QLatin1Char('\r'), 0, 0), promptButtonName(answer));
        });
        windows.setObserver([this](const QString &title, int) {
            QString entry = QStringLiteral("window ") + title;
            if (title == QStringLiteral("KLN2 Soft Starter Connected?"))
                entry += QStringLiteral(" -> %1").arg(connectedWindow->answer());
            log << entry;
        });
    }

    void TearDown() override {
        form.reset();
        connectedWindow.reset();
        EXPECT_TRUE(prompts().mismatches().isEmpty()) << prompts().mismatches().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(windows.mismatches().isEmpty()) << windows.mismatches().join(QLatin1Char('\n')).toStdString();
    }

    // Stores a program option the way the properties window does.
    static void setOption(const char *key, bool on) {
        TReg reg;
        reg.setPath(kRegSetupPath);
        reg.WriteBoolean(QStringLiteral("PRG"), QString::fromLatin1(key), on);
    }

    // The windows in the program body's order: main window, options, connected question.
    void createWindows() {
        form = std::make_unique<TMainForm>(services);
        LoadProgramOptions();
        connectedWindow = std::make_unique<TConnectedWindow>();
        form->setConnectedWindow(connectedWindow.get());
        State().ProgramStarted = true;
    }

    void createAndShow() {
        createWindows();
        form->show();
    }

    // Answers for the connected question: 2 "&Yes", 1 "&No", 0 closed without an answer.
    static ModalScript::Action connectedAnswer(int answer) {
        return [answer](QDialog &d) {
            auto &w = static_cast<TConnectedWindow &>(d);
            if (answer == 2)
                w.YesButton()->click();
            else if (answer == 1)
                w.NoButton()->click();
            else
                w.reject();
        };
    }

    static ModalScript::Action backupAnswer(bool yes) {
        return [yes](QDialog &d) {
            auto &w = static_cast<TBackupView &>(d);
            (yes ? w.YesButton() : w.NoButton())->click();
        };
    }

    QStringList log;
    ScriptedAppServices services{log};
    ModalScript windows;
    std::unique_ptr<TMainForm> form;
    std::unique_ptr<TConnectedWindow> connectedWindow;
};

}  // namespace kln2::test
