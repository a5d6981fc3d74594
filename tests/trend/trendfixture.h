/*
 * Shared fixture for the trend tests. SetUp resets the program state, sets a US English number
 * locale, rebuilds the parameter tables and the firmware and model lists, then selects firmware 18
 * and model 10. The helpers find a data file, read it, copy it into the test folder with a chosen
 * modification time, look up a signal slot by its save id, and format a day count as a timestamp.
 * The two clock members keep the model's clock fixed for as long as the fixture exists.
 */
#pragma once

#include "drivemodel/drivemodels.h"
#include "drivemodel/driveselection.h"
#include "drivemodel/modelclock.h"
#include "drivemodel/programstate.h"
#include "drivemodel/parameterpredicates.h"
#include "drivemodel/tablebuilder.h"
#include "support/testsupport.h"
#include "owntrend.h"
#include "trend/trendfile.h"
#include "trend/trendstate.h"
#include "trend/trendtime.h"

#include <QFile>
#include <QProcess>

namespace kln2::test {

// A built program (firmware 4.01, model KLN2-150), the model's clock fixed at 14 March 2024 13:45:07.123 and the date format of en_US.
class TrendTest : public IsolatedTest {
protected:
    void SetUp() override {
        initProgramState();
        programState().numberFormat.locale = QLocale(QLocale::English, QLocale::UnitedStates);
        rebuildParameterTables(kFirstBuild);
        buildFirmwareList();
        buildModelList();
        EXPECT_TRUE(selectFirmwareAndModel(18, 10));
    }

    static QString dataFile(const QString &name) { return sourceDir() + QStringLiteral("/tests/trend/data/") + name; }

    static QByteArray readAll(const QString &path) {
        QFile f(path);
        // A file that cannot be opened reads as an empty array rather than as a failure, so tests
        // must check for content themselves.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // A fixture copied into the test's folder with its modification time set by touch -d.
    QString copyWithTime(const QString &name, const QString &when) {
        const QString target = m_env.file(name);
        // QFile::copy does not overwrite an existing file, so any earlier copy is removed first.
        QFile::remove(target);
        EXPECT_TRUE(QFile::copy(dataFile(name), target));
        QFile(target).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        // The time is set by the external touch command, and a nonzero exit fails the expectation.
        EXPECT_EQ(QProcess::execute(QStringLiteral("touch"), {QStringLiteral("-d"), when, target}), 0);
        return target;
    }

    static int slotOf(const char *saveId) {
        // Slots are 1-based up to and including signalCount, and a slot whose record is null is
        // skipped. The result is -1 when no save id matches.
        for (int slot = 1; slot <= programState().signalCount; ++slot)
            if (signalRecord(slot) && signalRecord(slot)->saveId == QLatin1String(saveId))
                return slot;
        return -1;
    }

    static QString timeText(double days) {
        return daysToDateTime(days).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    }

    FixedModelClock m_clock{QDateTime(QDate(2024, 3, 14), QTime(13, 45, 7, 123))};
    // Members are built in the order they are declared, so the clock exists before the guard takes
    // its address and is destroyed after the guard.
    ModelClockGuard m_clockGuard{&m_clock};
};

}  // namespace kln2::test
