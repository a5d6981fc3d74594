#include "values_support.h"

#include "modelfixture.h"

#include "drivemodel/programstate.h"
#include "drivemodel/prmpredicates.h"
#include "drivemodel/tablebuilder.h"
#include "drivemodel/valuelists.h"

namespace kln2::test {

void ModelTest::SetUp() { startModel(); }

void ModelTest::selectDrive(int flashIndex, int model) { selectModel(flashIndex, model); }

int ModelTest::parameterSlot(const QString &title) {
    for (int slot = 1; slot <= State().PrmCount; ++slot)
        if (const PRM_REC *rec = ParameterRecord(slot); rec && rec->Title == title)
            return slot;
    ADD_FAILURE() << "no parameter " << title.toStdString();
    return -1;
}

int ModelTest::signalSlot(const QString &title) {
    for (int slot = 1; slot <= State().SignalCount; ++slot)
        if (const PRM_REC *rec = SignalRecord(slot); rec && rec->Title == title)
            return slot;
    ADD_FAILURE() << "no signal " << title.toStdString();
    return -1;
}

void beginSyntheticParameters() {
    InitProgramState();
    BeginParameterDefinitions();
}

int defineParameter(const SyntheticParameter &p) {
    DefineNumberedParameter(kFirstBuild, QLatin1Char('Z'), p.title, p.units, fx(p.defaultValue), fx(p.minimum),
                            fx(p.maximum), fx(p.divisor), p.editType, FlashSetAll(), p.flags, FlashSetRange(1, 9),
                            fx(p.stepSize), fx(p.disabledValue), QStringLiteral("Off"), p.isContinuation, p.list);
    const int slot = State().DefineIndex;
    if (p.list != pliNone)
        FillParameterValueList(ParameterRecord(slot)->ValueSTR, p.list, slot);
    return slot;
}

void beginSyntheticSignals() { BeginSignalDefinitions(); }

int defineSignal(const SyntheticSignal &s) {
    ProgramState &state = State();
    DefineSignal(kFirstBuild, QLatin1Char('U'), QLatin1Char('1'), 2000 + state.SignalCount, s.title, s.units,
                 fx(s.minimum), fx(s.minimum), fx(s.minimum), fx(s.minimum), fx(s.minimum), fx(s.maximum),
                 fx(s.divisor), true, true, true, true, s.editType, 1, FlashSetAll(), fx(s.demoBase), s.demoRange,
                 s.dependencySet, s.monitorOnly, s.mask, s.shift, s.isContinuation, s.list);
    const int slot = state.DefineIndex;
    if (s.list != oliNone)
        FillSignalValueList(SignalRecord(slot)->ValueSTR, s.list, slot);
    return slot;
}

}  // namespace kln2::test
