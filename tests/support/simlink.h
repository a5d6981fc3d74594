#pragma once

// The master settings that reach a started simulated starter over its own medium, as the peer
// tests open them: no pause between requests, a short pause before a retry, and the given
// answer time-out.

#include "comm/zanmodbussettings.h"
#include "support/starter_sim.h"

namespace kln2::test {

inline TZanModbus_Settings SimulatorLinkSettings(const StarterSim &sim, const StarterSim::Setup &setup,
                                                 quint32 responseMs) {
    TZanModbus_Settings s;
    s.Clear();
    s.Delay.BetweenCommands = 0;
    s.Delay.TransientError = 5;
    s.Timeout.Response = responseMs;
    if (setup.medium == StarterSim::Medium::Rtu) {
        s.Medium = zmmModbusRtu;
        s.SerialPortName = sim.masterPath();
        s.SerialBaud = quint32(setup.baud);
    } else {
        s.Medium = setup.medium == StarterSim::Medium::Tcp ? zmmModbusTcp : zmmTcpIp;
        s.TcpHost = QStringLiteral("127.0.0.1");
        s.TcpPort = sim.port();
    }
    return s;
}

}  // namespace kln2::test
