/*
 * Provides the model-test fixture and the builders for synthetic tables. The fixture finds slots
 * by title in the current parameter and signal tables. Each define function passes a synthetic
 * definition to the table builder, with fixed-point values and flash sets filled in, and then
 * reads the builder's defineIndex as the new slot. beginSyntheticParameters must run before
 * defineParameter, and beginSyntheticSignals must run before defineSignal.
 */
#include "values_support.h"

#include "modelfixture.h"

#include "drivemodel/programstate.h"
#include "drivemodel/parameterpredicates.h"
#include "drivemodel/tablebuilder.h"
#include "drivemodel/valuelists.h"

namespace kln2::test {

void ModelTest::SetUp() { startModel(); }

void ModelTest::selectDrive(int flashIndex, int model) { selectModel(flashIndex, model); }

// Slots run from 1 to prmCount inclusive, and a slot with no record is skipped. When no title
// matches, it returns -1 after a non-fatal failure, so the test goes on running.
int ModelTest::parameterSlot(const QString &title) {
    for (int slot = 1; slot <= programState().prmCount; ++slot)
        if (const ParameterRecord *rec = parameterRecord(slot); rec && rec->title == title)
            return slot;
    ADD_FAILURE() << "no parameter " << title.toStdString();
    return -1;
}

int ModelTest::signalSlot(const QString &title) {
    for (int slot = 1; slot <= programState().signalCount; ++slot)
        if (const ParameterRecord *rec = signalRecord(slot); rec && rec->title == title)
            return slot;
    ADD_FAILURE() << "no signal " << title.toStdString();
    return -1;
}

void beginSyntheticParameters() {
    initProgramState();
    beginParameterDefinitions();
}

int defineParameter(const SyntheticParameter &p) {
    // Values pass through fx, so 1.5 becomes 15000. Every synthetic parameter gets flashSetAll,
    // flashSetRange(1, 9) and the text Off.
    defineNumberedParameter(kFirstBuild, QLatin1Char('Z'), p.title, p.units, fx(p.defaultValue), fx(p.minimum),
                            fx(p.maximum), fx(p.divisor), p.editType, flashSetAll(), p.flags, flashSetRange(1, 9),
                            fx(p.stepSize), fx(p.disabledValue), QStringLiteral("Off"), p.isContinuation, p.list);
    // The builder leaves the slot it just wrote in defineIndex. The value list is filled only
    // after that record exists.
    const int slot = programState().defineIndex;
    if (p.list != pliNone)
        fillParameterValueList(parameterRecord(slot)->valueStr, p.list, slot);
    return slot;
}

void beginSyntheticSignals() { beginSignalDefinitions(); }

int defineSignal(const SyntheticSignal &s) {
    ProgramState &state = programState();
    // The signal number is 2000 plus the count before this definition. The minimum fills five
    // value fields in a row and the maximum fills one.
    defineSignal(kFirstBuild, QLatin1Char('U'), QLatin1Char('1'), 2000 + state.signalCount, s.title, s.units,
                 fx(s.minimum), fx(s.minimum), fx(s.minimum), fx(s.minimum), fx(s.minimum), fx(s.maximum),
                 fx(s.divisor), true, true, true, true, s.editType, 1, flashSetAll(), fx(s.demoBase), s.demoRange,
                 s.dependencySet, s.monitorOnly, s.mask, s.shift, s.isContinuation, s.list);
    const int slot = state.defineIndex;
    if (s.list != oliNone)
        fillSignalValueList(signalRecord(slot)->valueStr, s.list, slot);
    return slot;
}

}  // namespace kln2::test
