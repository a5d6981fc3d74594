// The drive services against the simulated starter: identification, the factory access code,
// reset, clock, running state, scaling, and a link that goes away in the middle.

#include "comm/driveservices.h"
#include "comm/factoryaccesscode.h"
#include "driveservices_peers.h"
#include "foundation/fixedpoint.h"


namespace kln2 {
namespace {

using test::StarterSim;

// Plain simulator fixture: each test starts with firmware entry 18 and model 14 selected and with
// scan results hidden, and a test calls connect() itself before it talks to the starter.
class DriveServices : public test::SimulatorTest {};

// The same identification test runs once for each simulated medium, so TCP, RTU and RTU over TCP
// must all carry the scan to the same result.
class Identification : public test::SimulatorTest, public ::testing::WithParamInterface<StarterSim::Medium> {};

TEST_P(Identification, ScanDriveGivesTheSimulatorsFirmwareAndFrameRating) {
    // Node 1 only, on the medium of this instance; the short response wait of the fixture applies.
    connect({1}, GetParam());
    int firmware = 0, frameRating = 0;
    // scanDrive fills firmware as a number (4.01 gives 401) and frameRating from the simulator's
    // default KLN2-361, and hands the texts to the recorded view.
    scanDrive(m_link, firmware, frameRating);
    EXPECT_EQ(firmware, 401);
    EXPECT_EQ(frameRating, 361);
    EXPECT_EQ(m_scanResult.firmware, "4.01");
    EXPECT_EQ(m_scanResult.series, "KLN2-361");
    // Zero because SetUp cleared showScanResults: the texts are set but the result is never shown.
    EXPECT_EQ(m_scanResult.shown, 0);
    EXPECT_TRUE(prompts().shown().isEmpty());
}

// Each medium becomes its own test instance, so a failure names the medium that broke.
INSTANTIATE_TEST_SUITE_P(Media, Identification,
                         ::testing::Values(StarterSim::Medium::Tcp, StarterSim::Medium::Rtu,
                                           StarterSim::Medium::RtuOverTcp));

TEST_F(DriveServices, ScanResultShowsWhenWanted) {
    connect();
    // Turned on after connect, so only this scan sees it; the scan must then call showScanResult
    // exactly once.
    programState().showScanResults = true;
    int firmware = 0, frameRating = 0;
    scanDrive(m_link, firmware, frameRating);
    EXPECT_EQ(m_scanResult.shown, 1);
    EXPECT_EQ(m_scanResult.series, "KLN2-361");
    EXPECT_EQ(frameRating, 361);
}

TEST_F(DriveServices, ForeignFirmwareIsReportedAndAFailedReadIsNot) {
    connect();
    // The revision register is looked up in the special-register table, so the cases write the
    // value wherever the model puts it.
    const int revision = programState().specialRegisters[srRevision2];
    const QString warning =
        QStringLiteral("The device connected is not a KLN2.\r\rThis software can only be used in combination with a KLN2.");
    struct Case {
        int stored;
        int firmware;
        bool warned;
    } cases[] = {{99, -1, true}, {500, -1, true}, {100, 100, false}, {499, 499, false}};
    for (const auto &c : cases) {
        prompts().clear();
        // An Ok answer is queued only for the cases that expect the warning, so an unexpected
        // prompt in an accepted case shows up in shownTexts.
        if (c.warned)
            prompts().then(pbOk);
        // The simulator stores the case's revision before the scan reads it.
        m_sim->setControl({StarterSim::setRegister(revision, c.stored)});
        int firmware = 0, frameRating = 0;
        scanDrive(m_link, firmware, frameRating);
        EXPECT_EQ(firmware, c.firmware) << c.stored;
        // A refused firmware also leaves the frame rating at -1; an accepted one still reads the
        // default 361.
        EXPECT_EQ(frameRating, c.firmware < 0 ? -1 : 361) << c.stored;
        EXPECT_EQ(prompts().shownTexts(), c.warned ? QStringList{warning} : QStringList{}) << c.stored;
    }

    prompts().clear();
    // A silent node makes the scan fail; the 60 ms wait keeps this cheap, and the failed read must
    // give -1 for both values without calling the device foreign.
    m_sim->setControl({StarterSim::silence()});
    int firmware = 0, frameRating = 0;
    scanDrive(m_link, firmware, frameRating);
    EXPECT_EQ(firmware, -1);
    EXPECT_EQ(frameRating, -1);
    EXPECT_TRUE(prompts().shown().isEmpty());
}

TEST_F(DriveServices, FrameRatingNoModelCoversGivesCodeZero) {
    connect();
    // 9999 is a frame rating no model covers, so readDriveModel yields code 0, and probeNode still
    // records firmware 401 and the name of model 0.
    m_sim->setControl({StarterSim::setRegister(test::addressOfIndex(deiFrameRating), 9999)});
    EXPECT_EQ(readDriveModel(m_link, 1, nullptr), 0);
    EXPECT_EQ(probeNode(m_link, 1, nullptr), 1);
    EXPECT_EQ(commStateData().probeFirmware, 401);
    EXPECT_EQ(commStateData().probeModel, modelNameOf(0));
}

TEST_F(DriveServices, FactoryAccessCodePrecedesEveryParameterWrite) {
    connect();
    const int password = test::addressOfIndex(deiFactoryPassword);
    const int fla = test::addressOfIndex(deiMotorFla);
    const int slot = test::slotOfIndex(deiFactoryPassword);
    // Columns 0 and 7 of the password's table row are kept to prove afterwards that writing the
    // access code leaves the table untouched.
    const FixedPoint column0 = programState().prmTable[size_t(slot)]->valueIndex[0];
    const FixedPoint column7 = programState().prmTable[size_t(slot)]->valueIndex[7];

    // 250 * kFixedOne is the fixed-point form of 250; the register receives the plain 250, as
    // checked below.
    ASSERT_TRUE(writeSpecialParameter(m_link, 1, nullptr, zmoAllowIgnoreError, 250 * kFixedOne, deiMotorFla));
    ASSERT_TRUE(writeSpecialParameter(m_link, 1, nullptr, zmoAllowIgnoreError, 260 * kFixedOne, deiMotorFla));
    const auto log = m_sim->requests();
    // Function 16 is a multiple-register write: each of the two parameter writes is preceded by
    // its own write of the access code to the password register, four requests in all.
    ASSERT_EQ(requestsFrom(), (QStringList{QStringLiteral("1:16:%1").arg(password), QStringLiteral("1:16:%1").arg(fla),
                                           QStringLiteral("1:16:%1").arg(password), QStringLiteral("1:16:%1").arg(fla)}));
    EXPECT_EQ(valuesOf(log[0]), QList<int>{int(kFactoryAccessCode)});
    EXPECT_EQ(valuesOf(log[1]), QList<int>{250});
    EXPECT_EQ(valuesOf(log[3]), QList<int>{260});
    // Every request, code and parameter alike, must have been answered ok by the simulator.
    for (const auto &request : log)
        EXPECT_EQ(request[QStringLiteral("reply")].toString(), "ok");
    // The code word never passes through the parameter table.
    EXPECT_EQ(programState().prmTable[size_t(slot)]->valueIndex[0], column0);
    EXPECT_EQ(programState().prmTable[size_t(slot)]->valueIndex[7], column7);
    // The guard flag that is set while the code is being written must be cleared once both writes
    // have ended.
    EXPECT_FALSE(commStateData().factoryCodeWriting);
}

TEST_F(DriveServices, NestedFactoryCodeWriteSendsNothingMore) {
    // Raised before connect, because connect hands m_responseMs to the link settings.
    m_responseMs = 3000;  // the answer must never count as lost
    connect();
    bool nested = false;
    // A handler that runs while the code's own request waits for its answer.
    m_link.gateway().master().m_evtSend = [&](const QByteArray &) {
        // The flag is set only while the outer code write is on the line; the nested flag lets the
        // inner call happen once.
        if (commStateData().factoryCodeWriting && !nested) {
            nested = true;
            // The inner call reports success without sending, since the outer one is already
            // writing the code.
            EXPECT_TRUE(writeFactoryAccessCode(m_link));
        }
    };
    ASSERT_TRUE(writeFactoryAccessCode(m_link));
    m_link.gateway().master().m_evtSend = nullptr;
    EXPECT_TRUE(nested);
    // One request in the log: the outer write alone reached the simulator.
    EXPECT_EQ(m_sim->requests().size(), 1);
}

TEST_F(DriveServices, ResetWritesTheCodeThenTheCommand) {
    connect();
    const int password = test::addressOfIndex(deiFactoryPassword);
    const int reset = test::addressOfIndex(deiSystemClearAndFactoryReset);
    // 2 is the reset command value; the log must show two writes of the access code and then the
    // command register with 2.
    initializeDrive(m_link, 2);
    EXPECT_EQ(requestsFrom(), (QStringList{QStringLiteral("1:16:%1").arg(password),
                                           QStringLiteral("1:16:%1").arg(password),
                                           QStringLiteral("1:16:%1").arg(reset)}));
    const auto log = m_sim->requests();
    ASSERT_EQ(log.size(), 3);
    EXPECT_EQ(valuesOf(log[2]), QList<int>{2});
    EXPECT_EQ(log[2][QStringLiteral("reply")].toString(), "ok");
}

TEST_F(DriveServices, ClockWritesYearMonthDayHourMinuteSecond) {
    connect();
    const auto &r = programState().specialRegisters;
    // Six fields, each written as its own single-register request in the order year, month, day,
    // hour, minute, second.
    ASSERT_TRUE(setDriveClock(m_link, 2026, 12, 31, 23, 59, 58));
    EXPECT_EQ(requestsFrom(), (QStringList{
                                  QStringLiteral("1:16:%1").arg(r[srYear]), QStringLiteral("1:16:%1").arg(r[srMonth]),
                                  QStringLiteral("1:16:%1").arg(r[srDay]), QStringLiteral("1:16:%1").arg(r[srHour]),
                                  QStringLiteral("1:16:%1").arg(r[srMinute]), QStringLiteral("1:16:%1").arg(r[srSecond]),
                              }));
    QList<int> written;
    for (const auto &request : m_sim->requests())
        written << valuesOf(request);
    // The values reach the registers unchanged, including the full year 2026.
    EXPECT_EQ(written, (QList<int>{2026, 12, 31, 23, 59, 58}));
}

TEST_F(DriveServices, ClockStopsAtTheFirstRefusedWrite) {
    connect();
    const auto &r = programState().specialRegisters;
    // Exception code 4 answers only the write to the month register; the year write before it
    // succeeds.
    m_sim->setControl({StarterSim::exception(4, r[srMonth])});
    // Abort is queued for a prompt that must carry this text; mismatches() at the end reports a
    // prompt that did not.
    prompts().then(pbAbort, QStringLiteral("KLN2 failure."));
    EXPECT_FALSE(setDriveClock(m_link, 2026, 12, 31, 23, 59, 58));
    // After the refused month the day, hour, minute and second writes are never sent.
    EXPECT_EQ(requestsFrom(), (QStringList{QStringLiteral("1:16:%1").arg(r[srYear]),
                                           QStringLiteral("1:16:%1").arg(r[srMonth])}));
    ASSERT_EQ(prompts().shown().size(), 1);
    // A clock write offers no Ignore, only ways to stop or retry.
    EXPECT_FALSE(prompts().shown()[0].buttons & pbIgnore);
    EXPECT_TRUE(prompts().mismatches().isEmpty()) << prompts().mismatches().join('\n').toStdString();
}

TEST_F(DriveServices, RunningStateFollowsTheStarter) {
    connect();
    // Starts true so that the stopped answer of the simulator's default has to overwrite it.
    bool running = true;
    ASSERT_TRUE(isMotorRunning(m_link, running));
    EXPECT_FALSE(running);
    m_sim->setControl({StarterSim::motorRunning(true)});
    ASSERT_TRUE(isMotorRunning(m_link, running));
    EXPECT_TRUE(running);
}

TEST_F(DriveServices, ScalingOfOneChannelCopiedToTheChannelsAfterIt) {
    connect();
    // A CT value of 50 is stored in the drive, from which the read derives the CT maximum.
    m_sim->setControl({StarterSim::setRegister(test::addressOfIndex(deiCtValue), 50)});
    auto &cache = programState().scalingCache;
    // Rows of the cache are indexed by the dependency's distance from Max_AIn1, columns by channel
    // minus 1.
    const auto at = [&](DependencyIndex q, int channel) { return cache.values[size_t(q - Max_AIn1)][size_t(channel - 1)]; };
    for (int channel = 1; channel <= 6; ++channel)
        cache.values[size_t(Max_Ct - Max_AIn1)][size_t(channel - 1)] = 7;
    // Reads channel 3; the true argument copies its scaling to the channels after it, 4 to 6.
    ASSERT_TRUE(readChannelScaling(m_link, 1, 3, true, nullptr));
    for (int channel = 3; channel <= 6; ++channel) {
        EXPECT_EQ(at(Max_Ct, channel), 10 * kFixedOne) << channel;  // CT value 50 lies in 10..100
        EXPECT_EQ(at(Max_Volt, channel), at(Max_Volt, 3)) << channel;
        EXPECT_EQ(at(Max_Curr, channel), at(Max_Curr, 3)) << channel;
    }
    // Channels before the one read keep the 7 they had.
    EXPECT_EQ(at(Max_Ct, 1), 7);
    EXPECT_EQ(at(Max_Ct, 2), 7);
    EXPECT_GT(at(Max_Volt, 3), 0);
}

TEST_F(DriveServices, IgnoredBlockReadMarksTheRefusedRegister) {
    connect();
    // Exception code 2 is the illegal-address answer, given only for register 1003.
    m_sim->setControl({StarterSim::exception(2, 1003)});
    prompts().then(pbIgnore, QStringLiteral("Illegal data address."));
    // All five slots start at 0xFFFF, so a slot that the read sets to 0 is visible.
    QList<quint16> values(5, 0xFFFF);
    QList<bool> failed;
    bool ignored = false;
    // Registers 1001 to 1005 are read as one block; with Ignore chosen the call still returns
    // true.
    ASSERT_TRUE(m_link.readHoldingRegisters(1, 1001, values, zmoAllowIgnoreError, nullptr, &ignored, &failed));
    EXPECT_TRUE(ignored);
    // 1003 is the third register from 1001, so only index 2 is marked failed and set to 0.
    EXPECT_EQ(failed, (QList<bool>{false, false, true, false, false}));
    EXPECT_EQ(values[2], 0);
    EXPECT_EQ(prompts().shown().size(), 1);
}

TEST_F(DriveServices, LostLinkDuringAServiceCallIsReportedAndLeavesTheStateSound) {
    connect();
    // The busy counter is kept to show the failed calls leave it where it was.
    const int busy = programState().transferBusyCount.loadRelaxed();
    // Stopping the simulator takes the link away under a connected program.
    ASSERT_TRUE(m_sim->stop());
    prompts().then(pbAbort);
    bool running = true;
    // The call fails and still sets running to false rather than leaving the caller's true.
    EXPECT_FALSE(isMotorRunning(m_link, running));
    EXPECT_FALSE(running);
    ASSERT_EQ(prompts().shown().size(), 1);
    EXPECT_FALSE(prompts().shown()[0].text.isEmpty());
    EXPECT_FALSE(prompts().shown()[0].buttons & pbIgnore);
    // The link decides that it is gone, whoever asked: the program is offline now.
    EXPECT_FALSE(programState().commOnline);
    EXPECT_FALSE(commStateData().portOpen);

    // A parameter write may be ignored; giving up leaves no guard behind.
    prompts().clear();
    prompts().then(pbAbort);
    // A parameter write on the dead link shows its prompt with Ignore; Abort is chosen, and the
    // write fails.
    EXPECT_FALSE(writeSpecialParameter(m_link, 1, nullptr, zmoAllowIgnoreError, 100 * kFixedOne, deiMotorFla));
    ASSERT_EQ(prompts().shown().size(), 1);
    EXPECT_TRUE(prompts().shown()[0].buttons & pbIgnore);
    EXPECT_FALSE(commStateData().factoryCodeWriting);
    // Neither the factory-code guard nor a raised busy count may survive the failed write.
    EXPECT_EQ(programState().transferBusyCount.loadRelaxed(), busy);
    EXPECT_FALSE(programState().commOnline);
}

}  // namespace
}  // namespace kln2
