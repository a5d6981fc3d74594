#pragma once

#include "drivemodel/drivemodels.h"
#include "drivemodel/driveselection.h"
#include "drivemodel/modelclock.h"
#include "drivemodel/parameterpredicates.h"
#include "drivemodel/parametervalues.h"
#include "drivemodel/programstate.h"
#include "drivemodel/projectfile.h"
#include "drivemodel/tablebuilder.h"
#include "foundation/fixedpoint.h"
#include "support/testsupport.h"

#include <QFile>

#include <vector>

namespace kln2::test {

// A built program (firmware 4.01, model KLN2-150 selected) in a private folder, with the
// model's clock fixed at 14 March 2024 and the program's date format that of en_US.
class ProjectFileTest : public IsolatedTest {
protected:
    void SetUp() override {
        initProgramState();
        programState().numberFormat.locale = QLocale(QLocale::English, QLocale::UnitedStates);
        rebuildParameterTables(kFirstBuild);
        buildFirmwareList();
        buildModelList();
        select(18, 10);
    }

    // What the drive and firmware selection does: the selection globals, then a rebuild.
    static void select(int flashIndex, int model) {
        EXPECT_TRUE(selectFirmwareAndModel(flashIndex, model));
    }

    // The firmware index a load takes for a file's number: the last match, the first for 0.
    static int flashIndexOf(int number) {
        const ProgramState &s = programState();
        int index = -1;
        for (int i = 0; i < s.flashCount; ++i)
            if (s.flashTable[std::size_t(i)].flashNum == number) {
                index = i;
                if (number == 0)
                    break;
            }
        return index;
    }

    // The whole load as the open command does it: header pass, selection from the file,
    // rebuild, value pass. Whatever a pass says has gone to the prompts.
    static bool load(const QString &path, int mode = 1) {
        if (!readProjectFile(path, programState().prmTable, 0))
            return false;
        const int flashIndex = flashIndexOf(programState().fileFlashNumber);
        const int model = modelIndexOf(programState().fileFrameRating, 0);
        if (flashIndex < 0 || model == 0)
            return false;
        select(flashIndex, model);
        return readProjectFile(path, programState().prmTable, mode);
    }

    static QString fixture(const QString &name) { return sourceDir() + QStringLiteral("/tests/drivemodel/data/") + name; }

    static QByteArray bytesOf(const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    static void put(const QString &path, const QByteArray &bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }

    static int slotOf(const QString &id) {
        for (int row = 1; row <= programState().prmCount; ++row)
            if (programState().prmTable[std::size_t(row)]->saveId == id)
                return row;
        ADD_FAILURE() << "no parameter " << id.toStdString();
        return 0;
    }

    static FixedPoint valueOf(const QString &id, int column) { return columnValue(slotOf(id), column, false); }

    // What a load must leave alone when it is stopped: the setting and default columns, the
    // ranges (Motor FLA's follow the limits), the limits and the modified flags.
    static std::vector<FixedPoint> programMemory() {
        const ProgramState &s = programState();
        std::vector<FixedPoint> memory{s.motorFlaMinimum, s.motorFlaMaximum, s.projectModified[0],
                                       s.projectModified[1]};
        for (int row = 1; row <= s.prmCount; ++row) {
            const ParameterRecord &rec = *s.prmTable[std::size_t(row)];
            for (int column = 0; column < kSettingColumns; ++column)
                memory.push_back(rec.valueIndex[std::size_t(column)]);
            memory.push_back(rec.valueIndex[kDefaultColumn]);
            memory.push_back(parameterMinimum(row, 0));
            memory.push_back(parameterMaximum(row, 0));
        }
        return memory;
    }

    FixedModelClock m_clock{QDateTime(QDate(2024, 3, 14), QTime(9, 30))};
    ModelClockGuard m_clockGuard{&m_clock};
};

}  // namespace kln2::test
