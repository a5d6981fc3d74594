#pragma once

#include "comm/scriptedline.h"
#include "comm/modbusmaster.h"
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
        ModbusResult error;
        QString text;
        bool allowIgnore;
    };

    static constexpr quint32 kBetween = 7;
    static constexpr quint32 kTransient = 11;

    void SetUp() override {
        m_master.setTransportFactory(m_line.factory());
        m_master.setDelayFunction([this](quint32 ms, const bool *) {
            m_delays.append(ms);
            if (m_onDelay)
                m_onDelay(ms);
        });
        m_master.m_evtError = [this](ModbusResult error, const QString &text, bool allowIgnore,
                                   ModbusErrorAction &action) {
            m_events.append({error, text, allowIgnore});
            if (m_onError)
                m_onError();
            if (!m_answers.empty()) {
                action = m_answers.front();
                m_answers.pop_front();
            }
        };
    }

    ModbusSettings settingsFor(ModbusMedium medium) const {
        ModbusSettings s;
        s.medium = medium;
        s.delay.betweenCommands = kBetween;
        s.delay.transientError = kTransient;
        s.timeout.response = 30;
        return s;
    }

    bool open(ModbusMedium medium) { return m_master.open(settingsFor(medium)); }

    ScriptedLine m_line;  // outlives the master, whose transport points at it
    ModbusMaster m_master;
    QList<quint32> m_delays;
    QList<ErrorEvent> m_events;
    std::deque<ModbusErrorAction> m_answers;
    std::function<void(quint32)> m_onDelay;
    std::function<void()> m_onError;
};

}  // namespace kln2::test
