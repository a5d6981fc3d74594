#pragma once

#include "drivemodel/drivemodels.h"
#include "drivemodel/driveselection.h"
#include "drivemodel/modelclock.h"
#include "drivemodel/programstate.h"
#include "drivemodel/projectfile.h"
#include "drivemodel/prmpredicates.h"
#include "drivemodel/prmvalues.h"
#include "drivemodel/tablebuilder.h"
#include "support/testsupport.h"

#include <QFile>

#include <vector>

namespace kln2::test {

// A built program (firmware 4.01, model KLN2-150 selected) in a private folder, with the
// model's clock fixed at 14 March 2024 and the program's date format that of en_US.
class ProjectFileTest : public IsolatedTest {
protected:
    void SetUp() override {
        InitProgramState();
        State().NumberFormat.Locale = QLocale(QLocale::English, QLocale::UnitedStates);
        RebuildParameterTables(kFirstBuild);
        BuildFirmwareList();
        BuildModelList();
        select(18, 10);
    }

    // What the drive and firmware selection does: the selection globals, then a rebuild.
    static void select(int flashIndex, int model) {
        EXPECT_TRUE(SelectFirmwareAndModel(flashIndex, model));
    }

    // The firmware index a load takes for a file's number: the last match, the first for 0.
    static int flashIndexOf(int number) {
        const ProgramState &s = State();
        int index = -1;
        for (int i = 0; i < s.FlashCount; ++i)
            if (s.FlashTable[std::size_t(i)].FlashNum == number) {
                index = i;
                if (number == 0)
                    break;
            }
        return index;
    }

    // The whole load as the open command does it: header pass, selection from the file,
    // rebuild, value pass. Whatever a pass says has gone to the prompts.
    static bool load(const QString &path, int mode = 1) {
        if (!ReadProjectFile(path, State().PrmTable, 0))
            return false;
        const int flashIndex = flashIndexOf(State().FileFlashNumber);
        const int model = ModelIndexOf(State().FileFrameRating, 0);
        if (flashIndex < 0 || model == 0)
            return false;
        select(flashIndex, model);
        return ReadProjectFile(path, State().PrmTable, mode);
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
        for (int row = 1; row <= State().PrmCount; ++row)
            if (State().PrmTable[std::size_t(row)]->SaveId == id)
                return row;
        ADD_FAILURE() << "no parameter " << id.toStdString();
        return 0;
    }

    static FixedPoint valueOf(const QString &id, int column) { return ColumnValue(slotOf(id), column, false); }

    // What a load must leave alone when it is stopped: the setting and default columns, the
    // ranges (Motor FLA's follow the limits), the limits and the modified flags.
    static std::vector<FixedPoint> programMemory() {
        const ProgramState &s = State();
        std::vector<FixedPoint> memory{s.MotorFlaMinimum, s.MotorFlaMaximum, s.ProjectModified[0],
                                       s.ProjectModified[1]};
        for (int row = 1; row <= s.PrmCount; ++row) {
            const PRM_REC &rec = *s.PrmTable[std::size_t(row)];
            for (int column = 0; column < kSettingColumns; ++column)
                memory.push_back(rec.Value_Index[std::size_t(column)]);
            memory.push_back(rec.Value_Index[kDefaultColumn]);
            memory.push_back(ParameterMinimum(row, 0));
            memory.push_back(ParameterMaximum(row, 0));
        }
        return memory;
    }

    FixedModelClock clock{QDateTime(QDate(2024, 3, 14), QTime(9, 30))};
    ModelClockGuard clockGuard{&clock};
};

}  // namespace kln2::test
