#pragma once

// The master settings that reach a started simulated starter over its own medium, as the peer
// tests open them: no pause between requests, a short pause before a retry, and the given
// answer time-out.

#include "comm/modbussettings.h"
#include "support/starter_sim.h"

namespace kln2::test {

inline ModbusSettings simulatorLinkSettings(const StarterSim &sim, const StarterSim::Setup &setup,
                                                 quint32 responseMs) {
    ModbusSettings s;
    s.clear();
    s.delay.betweenCommands = 0;
    s.delay.transientError = 5;
    s.timeout.response = responseMs;
    if (setup.medium == StarterSim::Medium::Rtu) {
        s.medium = zmmModbusRtu;
        s.serialPortName = sim.masterPath();
        s.serialBaud = quint32(setup.baud);
    } else {
        s.medium = setup.medium == StarterSim::Medium::Tcp ? zmmModbusTcp : zmmTcpIp;
        s.tcpHost = QStringLiteral("127.0.0.1");
        s.tcpPort = sim.port();
    }
    return s;
}

}  // namespace kln2::test
