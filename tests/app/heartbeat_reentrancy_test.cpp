// Commands clicked while the heartbeat's poll waits for a slow or silent starter: the poll gives
// way (cancelled, without a message or an offline switch) and the command runs after it, on a
// free link, soon after the click. Real clicks on the main window's buttons, the simulated
// starter over TCP.

#include "drivecommandsfixture.h"

#include "app/commandbar.h"
#include "comm/busowner.h"
#include "comm/eventwait.h"

#include <QElapsedTimer>
#include <QTest>
#include <QToolButton>

#include <optional>

namespace kln2::test {
namespace {

const QString kSetupTitle = QStringLiteral("Communication Setup");
const QString kOverwrite = QStringLiteral("Overwrite KLN2 settings?");
const QString kEndSoftware = QStringLiteral("End Software?");
// The program gives way within 100 ms. A poll that did not give way would hold the link on
// for 1.7 s (the late answer) or 5 s and more (the silent starter's remaining attempts) after
// the click: the bound lies well apart from both, so a machine busy with two runs of the suite
// under the sanitizers meets it and a poll that runs on still fails it.
constexpr qint64 kGiveWayMs = 1000;

// How the starter keeps the poll waiting, and when the user clicks: the moment the poll's
// `clickAtSend`-th frame has gone out, so the click is there while that frame's answer is
// awaited, however slowly the machine runs.
struct Stall {
    const char *what;
    QString fault;
    // The answer time-out of the link, in the setup window's units of 10 ms.
    const char *responseUnits;
    int clickAtSend;
    // The starter answers again from the click on (it was only silent for a while).
    bool recoversAtClick;
};

const Stall kStalls[] = {
    {"poll answered 2 s late", StarterSim::delay(2000, 1), "300", 1, false},
    {"silent starter, poll in its retries", StarterSim::silence(), "50", 2, true},
};

struct Command {
    const char *what;
    const char *name;
    // Scripts the answers the command asks for.
    std::function<void()> arrange;
    // The command did what it does.
    std::function<void()> check;
};

class Reentrancy : public CommandsFixture {
public:
    // Goes online through the communication setup window, as the user does, with the answer
    // time-out given (so Cancel in the window later reopens the same link).
    void goOnlineThroughTheWindow(const char *responseUnits) {
        const QString units = QString::fromLatin1(responseUnits);
        m_windows.then(kSetupTitle, [this, units](QDialog &) {
            CommunicationSetupDialog &w = *m_serialSetup;
            w.pages->setCurrentIndex(1);
            w.modbusTcpRadio->setChecked(true);
            w.ipAddressEdit->setText(QStringLiteral("127.0.0.1"));
            w.portEdit->setText(QString::number(m_sim->port()));
            w.transmitDelayIp->setText(QStringLiteral("0"));
            w.responseDelayIp->setText(units);
            w.address->setText(QStringLiteral("1"));
            w.okButton->click();
        });
        trigger("CommunicationSetup");
        ASSERT_TRUE(programState().commOnline);
    }

    // The tool button of the command bar that shows the command, on its page.
    QToolButton *buttonOf(const char *name) {
        QAction *action = m_form->command(QString::fromLatin1(name));
        for (QObject *object : action->associatedObjects()) {
            auto *button = qobject_cast<QToolButton *>(object);
            if (!button)
                continue;
            for (QWidget *w = button; w; w = w->parentWidget()) {
                const int page = m_form->ribbonMenu()->indexOf(w);
                if (page >= 0) {
                    m_form->ribbonMenu()->setCurrentIndex(page);
                    return button;
                }
            }
        }
        return nullptr;
    }

    // A moment of the command's own work: a request it sent, a question or window it showed.
    void commandActs() {
        if (!clicked || started)
            return;
        started = clock.elapsed();
    }
    // The first request of the command left: the command began the link's own pause between
    // requests before.
    void commandSends() {
        if (!clicked || started)
            return;
        started = clock.elapsed() - qint64(m_link->gateway().master().settings().delay.betweenCommands);
    }

    int pollRegister() const { return int(programState().specialRegisters[srRevision2]); }

    QElapsedTimer clock;
    std::optional<qint64> clicked;
    std::optional<qint64> started;
    std::optional<qint64> pollEnded;
    QList<qint64> sendsDuringPoll;
    int firstRequestOfCommand = -1;
    // The poll's frames sent so far, and what the user does at the one the stall names.
    int pollSends = 0;
    std::function<void()> atClickSend;
};

TEST_F(Reentrancy, ACommandClickedDuringThePollCancelsItAndRunsAfterIt) {
    const Command table[] = {
        {"communication setup, then Cancel",
         "CommunicationSetup",
         [this] {
             m_windows.then(kSetupTitle, [this](QDialog &) {
                 commandActs();
                 QTest::mouseClick(m_serialSetup->cancelButton, Qt::LeftButton);
             });
         },
         [this] {
             EXPECT_FALSE(m_serialSetup->isVisible()) << "Cancel closes the window";
             EXPECT_TRUE(programState().commOnline) << "Cancel keeps the link that was open";
         }},
        {"read",
         "ReadFromStarter",
         [] {},
         [this] {
             EXPECT_EQ(programValue(QStringLiteral("F013")), whole(77)) << "the starter's value arrived";
             EXPECT_EQ(m_form->parameters()->overviewMode(), 0);
         }},
        {"write",
         "WriteToStarter",
         [this] {
             edit(QStringLiteral("F020"), whole(12));
             prompts().then(pbYes, kOverwrite);
         },
         [this] {
             EXPECT_EQ(writtenRegisters(firstRequestOfCommand).value(addressOf(QStringLiteral("F020")), -1), 12);
         }},
        {"compare",
         "CompareWithStarter",
         [] {},
         [this] {
             EXPECT_EQ(m_form->parameters()->overviewMode(), 2);
             EXPECT_EQ(driveValue(QStringLiteral("F013")), whole(77));
             EXPECT_TRUE(markedDifferent(QStringLiteral("F013")));
         }},
    };

    // Each row finds F013 at 77 in the starter, whatever a write before changed.
    const QString f013 = StarterSim::setRegister(1013, 77);
    startSim();
    const Stall *stall = nullptr;
    m_link->gateway().master().m_evtSend = [&](const QByteArray &) {
        commandSends();
        if (!busOwner().heartbeatInFlight())
            return;
        if (clicked)
            sendsDuringPoll << clock.elapsed();
        else if (++pollSends == stall->clickAtSend && atClickSend)
            atClickSend();
    };
    QObject::connect(&busOwner(), &BusOwner::heartbeatEnded, m_form.get(), [this] { pollEnded = clock.elapsed(); });
    prompts().setObserver([this](const Prompt &, PromptButton) { commandActs(); });
    m_form->show();

    for (const Stall &row : kStalls) {
        stall = &row;
        goOnlineThroughTheWindow(row.responseUnits);
        for (const Command &command : table) {
            SCOPED_TRACE(testing::Message() << row.what << " / " << command.what);
            ASSERT_TRUE(programState().commOnline);
            select(kFirmware401, kKln2_361);
            m_form->parameters()->setOverviewMode(0);
            command.arrange();
            clicked.reset();
            started.reset();
            pollEnded.reset();
            sendsDuringPoll.clear();
            pollSends = 0;
            const int pollFrom = requestCount();
            m_sim->setControl({row.fault, f013});

            QToolButton *button = buttonOf(command.name);
            ASSERT_NE(button, nullptr);
            clock.start();
            atClickSend = [&] {
                if (row.recoversAtClick)
                    m_sim->setControl({f013});
                // The starter logs every frame in the order sent: the poll's come first.
                firstRequestOfCommand = pollFrom + pollSends;
                clicked = clock.elapsed();
                QTest::mouseClick(button, Qt::LeftButton);
            };
            m_form->pollHeartbeat();  // the heartbeat's tick
            atClickSend = nullptr;
            ASSERT_TRUE(clicked) << "the poll ended before the click";
            ASSERT_TRUE(pollEnded);
            EXPECT_FALSE(started && *started < *pollEnded) << "the command ran inside the poll";

            waitProcessingEvents(
                [&] { return started && programState().transferBusyCount.loadAcquire() == 0 && !QApplication::activeModalWidget(); },
                15000);
            ASSERT_TRUE(started) << "the command never ran";

            m_sim->setControl({});
            EXPECT_TRUE(sendsDuringPoll.isEmpty()) << "a request went out while the poll was still on the link";
            EXPECT_LT(*pollEnded - *clicked, kGiveWayMs) << "the poll took long to give way";
            EXPECT_LT(*started - *clicked, kGiveWayMs) << "the command started late";

            // The simulator saw the poll's own requests first, up to the one the click came in,
            // then only the command's.
            const QStringList poll = requestsFrom(pollFrom).mid(0, firstRequestOfCommand - pollFrom);
            EXPECT_EQ(poll.size(), row.clickAtSend);
            for (const QString &r : poll)
                EXPECT_EQ(r, QStringLiteral("1:3:%1").arg(pollRegister())) << "only the poll before the click";
            command.check();
            EXPECT_TRUE(programState().commOnline) << "a cancelled poll takes nobody offline";
            EXPECT_TRUE(prompts().mismatches().isEmpty()) << prompts().mismatches().join(QLatin1Char('\n')).toStdString();
            // The simulator answers one request at a time: the next row starts once it has sent
            // the late answer of this row's poll.
            quint16 value = 0;
            EXPECT_TRUE(m_link->gateway().readHoldingRegister(1, quint16(pollRegister()), value, {}, nullptr));
        }
        m_link->closeCommunications();
    }
    m_link->gateway().master().m_evtSend = nullptr;
}

TEST_F(Reentrancy, ClosingTheMainWindowDuringThePollAsksOnceThePollHasGivenWay) {
    for (const Stall &stall : kStalls) {
        SCOPED_TRACE(stall.what);
        startSim();
        QElapsedTimer watch;
        std::optional<qint64> clickedAt, askedAt, pollEndedAt;
        pollSends = 0;
        m_link->gateway().master().m_evtSend = [&](const QByteArray &) {
            if (!busOwner().heartbeatInFlight() || clickedAt || ++pollSends != stall.clickAtSend)
                return;
            clickedAt = watch.elapsed();
            QApplication::setActiveWindow(m_form.get());
            QTest::keyClick(m_form.get(), Qt::Key_X, Qt::AltModifier);  // the Exit command's key
        };
        m_form->show();
        QApplication::setActiveWindow(m_form.get());
        goOnlineThroughTheWindow(stall.responseUnits);
        const auto ended = QObject::connect(&busOwner(), &BusOwner::heartbeatEnded, m_form.get(),
                                            [&] { pollEndedAt = watch.elapsed(); });
        prompts().setObserver([&](const Prompt &p, PromptButton) {
            if (p.text == kEndSoftware)
                askedAt = watch.elapsed();
        });
        prompts().then(pbCancel, kEndSoftware);  // the first time the user thinks better of it
        m_sim->setControl({stall.fault});
        watch.start();
        m_form->pollHeartbeat();
        ASSERT_TRUE(clickedAt && pollEndedAt);
        waitProcessingEvents([&] { return askedAt.has_value(); }, 5000);
        ASSERT_TRUE(askedAt) << "the close was lost";
        EXPECT_GE(*askedAt, *pollEndedAt) << "asked inside the poll";
        EXPECT_LT(*askedAt - *clickedAt, kGiveWayMs);
        EXPECT_TRUE(m_form->isVisible());
        EXPECT_TRUE(programState().commOnline);
        QObject::disconnect(ended);
        m_link->gateway().master().m_evtSend = nullptr;
        m_sim->setControl({});
        m_link->closeCommunications();
        m_sim.reset();
    }
}

}  // namespace
}  // namespace kln2::test
