#include "app/trendcommand.h"

#include "app/projectcommands.h"
#include "app/tmainform.h"
#include "comm/commstate.h"
#include "commwindows/nodepicker.h"
#include "drivemodel/programstate.h"
#include "widgets/modalrunner.h"
#include "trend/ttrender.h"
#include "widgets/userinformation2.h"

#include <QAction>
#include <QPointer>

namespace kln2 {

namespace {

QPointer<TTrender> &window() {
    static QPointer<TTrender> trender;
    return trender;
}

TTrender &recorder(TMainForm &Form) {
    if (!window()) {
        window() = new TTrender(&Form);
        window()->ScanNetwork = [&Form] {
            if (QAction *scan = Form.command(QStringLiteral("ScanNetwork")))
                scan->trigger();
        };
        window()->ShowNetworkTree = [] {
            if (!HasNwT())
                return;
            CommStateData().NodePickerMode = false;
            showModal(NwT());
        };
        window()->ShowReportInfo = [] {
            if (TUserInformation2 *info = UserInformation2())
                showModal(*info);
        };
        window()->ShowHelp = [&Form](const QString &topic) { Form.GetHelp(topic); };
        window()->SaveProjectFirst = [&Form] { return Form.Project().SaveBeforeReplacing(); };
    }
    return *window();
}

}  // namespace

TTrender *TrendRecorder() { return window().data(); }

void TrendRecorderClick(TMainForm &Form) {
    TTrender &window = recorder(Form);
    window.controller().trendState().TrendOffline = !State().CommOnline;
    showModal(window);
    Form.UpdateStatusBar();
}

void OpenTrendFileInRecorder(TMainForm &Form, const QString &FileName) {
    recorder(Form).m_strFileToLoad = FileName;
    TrendRecorderClick(Form);
}

void InstallTrendCommand(TMainForm &Form) {
    QAction *action = Form.command(QStringLiteral("TrendRecorder"));
    if (!action)
        return;
    action->setEnabled(true);
    QObject::connect(action, &QAction::triggered, &Form, [&Form] { TrendRecorderClick(Form); });
}

}  // namespace kln2
