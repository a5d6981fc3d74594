#pragma once

#include "scriptedappservices.h"

#include "comm/programmodules.h"
#include "app/programoptions.h"
#include "drive/backuppromptdialog.h"
#include "app/statuspanel.h"
#include "drive/starterconnecteddialog.h"
#include "app/loadingwindow.h"
#include "app/mainwindow.h"
#include "drivemodel/programstate.h"
#include "drivemodel/tablebuilder.h"
#include "foundation/settingsstore.h"
#include "widgets/modalrunner.h"
#include "support/testsupport.h"
#include "support/testprogram.h"

#include <QCommandLinkButton>
#include <QPushButton>

#include <memory>

namespace kln2::test {

// A main window over scripted services, with the connected-question window the program body
// creates, and one log of every service call, question and window in the order they happened.
class MainFormFixture : public IsolatedTest {
protected:
    void SetUp() override {
        initProgramModules();
        prompts().setStrict(true);
        prompts().setObserver([this](const Prompt &p, PromptButton answer) {
            m_log << QStringLiteral("ask %1 -> %2").arg(p.text.section(QLatin1Char('\r'), 0, 0), promptButtonName(answer));
        });
        m_windows.setObserver([this](const QString &title, int) {
            QString entry = QStringLiteral("window ") + title;
            if (title == QStringLiteral("KLN2 Soft Starter Connected?"))
                entry += QStringLiteral(" -> %1").arg(m_connectedWindow->answer());
            m_log << entry;
        });
    }

    void TearDown() override {
        m_form.reset();
        m_connectedWindow.reset();
        EXPECT_TRUE(prompts().mismatches().isEmpty()) << prompts().mismatches().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(m_windows.mismatches().isEmpty()) << m_windows.mismatches().join(QLatin1Char('\n')).toStdString();
    }

    // Stores a program option the way the properties window does.
    static void setOption(const char *key, bool on) {
        SettingsSection reg;
        reg.setPath(kRegSetupPath);
        reg.writeBoolean(QStringLiteral("PRG"), QString::fromLatin1(key), on);
    }

    // The windows in the program body's order: main window, options, connected question.
    void createWindows() {
        m_form = std::make_unique<MainWindow>(m_program, m_services);
        loadProgramOptions(m_program.program().state());
        m_connectedWindow = std::make_unique<StarterConnectedDialog>();
        m_form->setConnectedWindow(m_connectedWindow.get());
        programState().programStarted = true;
    }

    void createAndShow() {
        createWindows();
        m_form->show();
    }

    // Answers for the connected question: 2 "&Yes", 1 "&No", 0 closed without an answer.
    static ModalScript::Action connectedAnswer(int answer) {
        return [answer](QDialog &d) {
            auto &w = static_cast<StarterConnectedDialog &>(d);
            if (answer == 2)
                w.yesButton()->click();
            else if (answer == 1)
                w.noButton()->click();
            else
                w.reject();
        };
    }

    static ModalScript::Action backupAnswer(bool yes) {
        return [yes](QDialog &d) {
            auto &w = static_cast<BackupPromptDialog &>(d);
            (yes ? w.yesButton() : w.noButton())->click();
        };
    }

    QStringList m_log;
    ScriptedAppServices m_services{m_log};
    ModalScript m_windows;
    TestProgram m_program;
    std::unique_ptr<MainWindow> m_form;
    std::unique_ptr<StarterConnectedDialog> m_connectedWindow;
};

}  // namespace kln2::test
