#pragma once

#include "comm/scriptedline.h"
#include "comm/zanmodbus.h"
#include "support/testsupport.h"

#include <QList>

#include <deque>
#include <functional>

namespace kln2::test {

// A master on a scripted line. Waits between commands and after failed attempts are recorded
// instead of slept (their lengths are what the tests check); error events are recorded and
// answered from a queue (Abort when it is empty).
class MasterTest : public IsolatedTest {
protected:
    struct ErrorEvent {
        TZanModbus_CheckResponseError error;
        QString text;
        bool allowIgnore;
    };

    static constexpr quint32 kBetween = 7;
    static constexpr quint32 kTransient = 11;

    void SetUp() override {
        master.setTransportFactory(line.factory());
        master.setDelayFunction([this](quint32 ms, const bool *) {
            delays.append(ms);
            if (onDelay)
                onDelay(ms);
        });
        master.m_evtError = [this](TZanModbus_CheckResponseError error, const QString &text, bool allowIgnore,
                                   TZanModbus_ErrorEventAction &action) {
            events.append({error, text, allowIgnore});
            if (onError)
                onError();
            if (!answers.empty()) {
                action = answers.front();
                answers.pop_front();
            }
        };
    }

    TZanModbus_Settings settingsFor(TZanModbus_Medium medium) const {
        TZanModbus_Settings s;
        s.Medium = medium;
        s.Delay.BetweenCommands = kBetween;
        s.Delay.TransientError = kTransient;
        s.Timeout.Response = 30;
        return s;
    }

    bool open(TZanModbus_Medium medium) { return master.Open(settingsFor(medium)); }

    ScriptedLine line;  // outlives the master, whose transport points at it
    TZanModbus master;
    QList<quint32> delays;
    QList<ErrorEvent> events;
    std::deque<TZanModbus_ErrorEventAction> answers;
    std::function<void(quint32)> onDelay;
    std::function<void()> onError;
};

}  // namespace kln2::test
