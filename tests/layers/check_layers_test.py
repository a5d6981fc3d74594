#!/usr/bin/env python3
"""Small source trees with and without dependencies that point up, given to scripts/check-layers."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.environ.get("CHECK_LAYERS") or os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-layers")

# name, files {path: text}, link list (None: no --links), expected exit code, texts the report must hold.
# Files under qt/<module>/ stand for Qt's headers: each such folder is given with --window-headers.
CASES = [
    ("DownwardAndSideways",
     {"src/drivemodel/a.cpp": '#include "drivemodel/a.h"\n#include "foundation/frames.h"\n#include <QString>\n',
      "src/widgets/w.cpp": '#include "report/report.h"\n#include "comm/modbusmaster.h"\n',
      "src/app/m.cpp": '#include "monitor/monitorpanel.h"\n#include "diagnostics/statuswindow.h"\n'},
     None, 0, []),
    ("UpwardIncludeInSource",
     {"src/drivemodel/a.cpp": '#include "drivemodel/a.h"\n#include "comm/modbusmaster.h"\n'},
     None, 1, ["src/drivemodel/a.cpp:2", "comm"]),
    ("UpwardIncludeInHeaderWithAngles",
     {"src/platform/p.h": '#pragma once\n\n  #  include <app/mainwindow.h>\n'},
     None, 1, ["src/platform/p.h:3"]),
    ("ReportAndWidgetsDoNotReachTheWindows",
     {"src/report/r.cpp": '#include "app/mainwindow.h"\n', "src/widgets/w.h": '#include "trend/trendfile.h"\n'},
     None, 1, ["src/report/r.cpp:1", "src/widgets/w.h:1"]),
    ("TestsFollowTheirFolder",
     {"tests/foundation/t.cpp": '#include "support/testsupport.h"\n#include "widgets/ledbar.h"\n'},
     None, 1, ["tests/foundation/t.cpp:2"]),
    ("CommentedIncludeIsNoDependency",
     {"src/foundation/f.cpp": '// #include "app/mainwindow.h"\n/* "comm/x.h" */\n'},
     None, 0, []),
    ("NoCommFileShowsWidgets",
     {"src/comm/communicationsetupdialog.cpp": '#include "widgets/ledbar.h"\n#include "widgets/uihelper.h"\n',
      "tests/comm/communicationsetupdialog_peers_test.cpp": '#include "widgets/ledbar.h"\n'},
     None, 1, ["src/comm/communicationsetupdialog.cpp:1", "src/comm/communicationsetupdialog.cpp:2", "tests/comm/communicationsetupdialog_peers_test.cpp:1"]),
    ("CommWindowsReachNoHigher",
     {"src/comm/communicationsetupdialog.cpp": '#include "app/mainwindow.h"\n'},
     None, 1, ["src/comm/communicationsetupdialog.cpp:1"]),
    ("OtherCommFilesShowNoWidgets",
     {"src/comm/modbusmaster.cpp": '#include "widgets/ledbar.h"\n'},
     None, 1, ["src/comm/modbusmaster.cpp:1"]),
    ("CommunicationWindowsSitAboveWidgetsAndBelowTheProgram",
     {"src/commwindows/s.cpp": '#include "comm/transferprogress.h"\n#include "widgets/ledbar.h"\n',
      "src/app/a.cpp": '#include "commwindows/transferprogresswindow.h"\n'},
     None, 0, []),
    ("CommunicationWindowsAreOutOfReachBelow",
     {"src/comm/parametertransfer.cpp": '#include "commwindows/transferprogresswindow.h"\n',
      "src/widgets/w.cpp": '#include "commwindows/commerrordialog.h"\n',
      "src/commwindows/n.cpp": '#include "app/mainwindow.h"\n'},
     None, 1, ["src/comm/parametertransfer.cpp:1", "src/widgets/w.cpp:1", "src/commwindows/n.cpp:1"]),
    ("DriveCommandsSitBetweenTheConcernsAndTheShell",
     {"src/drive/d.cpp": '#include "parameters/parametergridpage.h"\n#include "project/projectcommands.h"\n'
                         '#include "monitor/monitorpanel.h"\n#include "commwindows/busycursor.h"\n',
      "src/parameters/p.cpp": '#include "widgets/closeondeactivation.h"\n#include "report/report.h"\n',
      "src/app/a.cpp": '#include "drive/drivecommands.h"\n#include "parameters/parametereditor.h"\n',
      "tests/drive/t.cpp": '#include "drive/clockdialog.h"\n#include "project/recentdocuments.h"\n'},
     None, 0, []),
    ("ConcernsReachNeitherTheDriveCommandsNorTheShell",
     {"src/parameters/p.cpp": '#include "drive/drivecommands.h"\n',
      "src/project/c.cpp": '#include "parameters/parametergridpage.h"\n#include "app/mainwindow.h"\n',
      "src/monitor/m.cpp": '#include "drive/visualpage.h"\n',
      "src/drive/d.cpp": '#include "app/mainwindow.h"\n',
      "tests/parameters/t.cpp": '#include "app/programservices.h"\n'},
     None, 1, ["src/parameters/p.cpp:1: parameters includes", "(drive)", "src/project/c.cpp:2", "src/monitor/m.cpp:1",
               "src/drive/d.cpp:1: drive includes", "(app)", "tests/parameters/t.cpp:1"]),
    ("WindowHeadersOfQtBelowTheWindowsAreFaults",
     {"qt/QtWidgets/QLabel": "", "qt/QtGui/QIcon": "",
      "src/comm/networktree.cpp": '#include <QAbstractItemModel>\n#include <QIcon>\n',
      "src/drivemodel/d.cpp": '#include <QtWidgets/QWidget>\n',
      "src/foundation/f.h": '#  include <QLabel>\n'},
     None, 1, ["src/comm/networktree.cpp:2: comm includes <QIcon>", "src/drivemodel/d.cpp:1", "src/foundation/f.h:1"]),
    ("WindowHeadersOfQtFromTheWindowsUp",
     {"qt/QtWidgets/QLabel": "",
      "src/widgets/w.cpp": '#include <QLabel>\n',
      "src/commwindows/s.cpp": '#include <QLabel>\n#include <QtGui/QIcon>\n',
      "tests/comm/t.cpp": '#include <QLabel>\n'},
     None, 0, []),
    ("AFolderWithoutALevelIsAFault",
     {"src/gadgets/g.cpp": '#include "platform/paths.h"\n', "tests/support/s.cpp": '#include "app/mainwindow.h"\n'},
     None, 1, ["src/gadgets"]),
    ("OnlyTheProgramObjectIsReachedFromEverywhere",
     {"src/drivemodel/programstate.h": "ProgramState &programState();\nconst QStringList &timeSpanNames();\n",
      "src/comm/busowner.h": "BusOwner &busOwner();\n",
      "src/trend/trendstate.h": "#pragma once\nTrendState &trendState();\n",
      "src/app/dialogs.h": "ClockSetting &clockResult();\n    Foo &member();\n"},
     None, 1, ["src/trend/trendstate.h:2: trendState()", "src/app/dialogs.h:1: clockResult()"]),
    ("TheModelTheLinkAndTheProgramBodyReachTheParts",
     {"src/drivemodel/tablebuilder.cpp": "ProgramState &s = programState();\n",
      "src/comm/drivelink.cpp": "commStateData().portOpen = false;\n",
      "src/main/main.cpp": "Program program(programState(), programEvents(), fileState(), link, busOwner(), commStateData());\n",
      "src/monitor/panel.cpp": "// once reached through programState()\nm_program.state().commOnline;\nwindowState();\n"},
     None, 0, []),
    ("WindowsAreHandedTheProgram",
     {"src/monitor/panel.cpp": "// once reached through programState()\nm_program.state().commOnline;\nif (programState().commOnline)\n",
      "src/app/c.h": "~Hold() { programState().transferBusyCount.deref(); }\n",
      "src/widgets/w.cpp": "  busOwner ( ).release();\n",
      "src/diagnostics/d.cpp": "auto &f = fileState(); // the shared file\n"},
     None, 1, ["src/monitor/panel.cpp:3: programState()", "src/app/c.h:1: programState()", "src/widgets/w.cpp:1: busOwner()",
               "src/diagnostics/d.cpp:1: fileState()"]),
    ("LinksThatPointDown",
     {},
     "platform\tplatform\tQt6::Core\n"
     "drivemodel\tdrivemodel\tfoundation;platform;Qt6::Core\n"
     "comm\tcomm\tdrivemodel;Qt6::Network;Qt6::SerialPort\n"
     "widgets\twidgets\tdrivemodel;Qt6::Widgets;Qt6::Gui;Qt6::PrintSupport\n"
     "trend\ttrendcore\tdrivemodel;Qt6::Core\n",
     0, []),
    ("LowerLibraryLinksWidgets",
     {},
     "drivemodel\tdrivemodel\tfoundation;Qt6::Core;Qt6::Widgets\n"
     "foundation\tfoundation\tplatform;Qt6::Gui\n"
     "comm\tcomm\tdrivemodel;widgets;Qt6::Widgets\n"
     "widgets\twidgets\tQt6::Widgets\n",
     1, ["library drivemodel of drivemodel links Qt6::Widgets", "library foundation of foundation links Qt6::Gui",
         "library comm of comm links Qt6::Widgets", "library comm of comm links widgets of widgets"]),
    ("LibraryLinksAHigherLibrary",
     {},
     "drivemodel\tdrivemodel\tfoundation;trendcore\n"
     "trend\ttrendcore\tQt6::Core\n"
     "report\treport\twidgets;monitorwindows\n"
     "widgets\twidgets\tQt6::Widgets\n"
     "monitor\tmonitorwindows\twidgets\n",
     1, ["drivemodel links trendcore", "report links monitorwindows"]),
    ("DriveLibraryLinksTheShell",
     {},
     "parameters\tparameters\twidgets;prmreport\n"
     "parameters\tprmreport\treport\n"
     "project\tproject\twidgets\n"
     "drive\tdrive\tparameters;project;app\n"
     "app\tapp\tdrive;parameters;project\n"
     "widgets\twidgets\tQt6::Widgets\n",
     1, ["library drive of drive links app of app"]),
    ("UnreadableLinkList",
     {},
     "drivemodel drivemodel foundation\n",
     1, ["unreadable line"]),
]


class CheckLayers(unittest.TestCase):
    def run_case(self, files, links):
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, "src"))
            for path, text in files.items():
                full = os.path.join(root, path)
                os.makedirs(os.path.dirname(full), exist_ok=True)
                with open(full, "w", encoding="utf-8") as out:
                    out.write(text)
            command = [sys.executable, SCRIPT, root]
            for module in sorted({path.split("/")[1] for path in files if path.startswith("qt/")}):
                command += ["--window-headers", os.path.join(root, "qt", module)]
            if links is not None:
                links_path = os.path.join(root, "links.txt")
                with open(links_path, "w", encoding="utf-8") as out:
                    out.write(links)
                command += ["--links", links_path]
            done = subprocess.run(command, capture_output=True, text=True, timeout=60)
            return done.returncode, done.stdout + done.stderr

    def test_cases(self):
        for name, files, links, expected_code, expected_texts in CASES:
            with self.subTest(name):
                code, report = self.run_case(files, links)
                self.assertEqual(code, expected_code, report)
                for text in expected_texts:
                    self.assertIn(text, report)
                if expected_code == 0:
                    self.assertEqual(report, "")

    def test_each_fault_is_reported_once_per_line(self):
        code, report = self.run_case(
            {"src/foundation/f.cpp": '#include "comm/a.h"\n#include "comm/b.h"\n#include "foundation/c.h"\n'}, None)
        self.assertEqual(code, 1)
        self.assertEqual(len(report.splitlines()), 2, report)

    def test_a_tree_without_src_is_refused(self):
        with tempfile.TemporaryDirectory() as root:
            done = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True, timeout=60)
            self.assertEqual(done.returncode, 2)


if __name__ == "__main__":
    unittest.main()
