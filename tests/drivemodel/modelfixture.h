#pragma once

#include "drivemodel/drivemodels.h"
#include "drivemodel/driveselection.h"
#include "drivemodel/prmpredicates.h"
#include "drivemodel/programstate.h"
#include "drivemodel/tablebuilder.h"

#include "platform/fatal.h"

#include "support/testsupport.h"

#include <QString>

namespace kln2::test {

// The program's start-up order: state, first build, firmware and model lists.
inline void startModel() {
    InitProgramState();
    RebuildParameterTables(kFirstBuild);
    BuildFirmwareList();
    BuildModelList();
}

// Selects firmware index and model (1..21) as the drive selection does, then rebuilds.
inline void selectModel(int firmwareIndex, int model) {
    EXPECT_TRUE(SelectFirmwareAndModel(firmwareIndex, model));
}

inline PRM_REC &parameter(int slot) { return *State().PrmTable[slot]; }
inline PRM_REC &signal(int slot) { return *State().SignalTable[slot]; }

// The parameter with that identifier ("F001"); fails the test when there is none.
inline PRM_REC &parameterById(const QString &id) {
    ProgramState &s = State();
    for (int slot = 1; slot <= s.PrmCount; ++slot)
        if (s.PrmTable[slot] && s.PrmTable[slot]->PARAMETER_ID == id)
            return *s.PrmTable[slot];
    ADD_FAILURE() << "no parameter " << id.toStdString();
    static PRM_REC none;
    return none;
}

inline constexpr FixedPoint fx(qint64 whole) { return whole * kFixedOne; }

// The message a definition check ends the program with; empty when it does not end it. The
// program's last box (an error box with that same message) is answered and checked here; any
// other box fails the test.
template <typename Fn>
QString fatalMessageOf(Fn &&fn) {
    ScriptedPromptService boxes;
    const PromptServiceGuard guard(&boxes);
    QString text;
    try {
        fn();
    } catch (const ProgramTerminated &e) {
        text = e.text;
    }
    EXPECT_EQ(boxes.shownTexts(), text.isEmpty() ? QStringList() : QStringList({text}));
    for (const Prompt &box : boxes.shown())
        EXPECT_EQ(box.kind, PromptKind::Error) << box.text.toStdString();
    return text;
}

}  // namespace kln2::test
