#pragma once

#include "drivemodel/drivemodels.h"
#include "drivemodel/driveselection.h"
#include "drivemodel/parameterpredicates.h"
#include "drivemodel/programstate.h"
#include "drivemodel/tablebuilder.h"
#include "foundation/fixedpoint.h"

#include "platform/fatal.h"

#include "support/testsupport.h"

#include <QString>

namespace kln2::test {

// The program's start-up order: state, first build, firmware and model lists.
inline void startModel() {
    initProgramState();
    rebuildParameterTables(kFirstBuild);
    buildFirmwareList();
    buildModelList();
}

// Selects firmware index and model (1..21) as the drive selection does, then rebuilds.
inline void selectModel(int firmwareIndex, int model) {
    EXPECT_TRUE(selectFirmwareAndModel(firmwareIndex, model));
}

inline ParameterRecord &parameter(int slot) { return *programState().prmTable[slot]; }
inline ParameterRecord &signal(int slot) { return *programState().signalTable[slot]; }

// The parameter with that identifier ("F001"); fails the test when there is none.
inline ParameterRecord &parameterById(const QString &id) {
    ProgramState &s = programState();
    for (int slot = 1; slot <= s.prmCount; ++slot)
        if (s.prmTable[slot] && s.prmTable[slot]->parameterId == id)
            return *s.prmTable[slot];
    ADD_FAILURE() << "no parameter " << id.toStdString();
    static ParameterRecord none;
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
