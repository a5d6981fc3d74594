#pragma once

#include <QString>

namespace kln2 {

// What the communication windows need from the application's main window: the help lookup, the
// drive identification and the network selector. The main window installs itself
// once it exists; before that (and in tests that do not install one) nothing is shown.
class CommHost {
public:
    virtual ~CommHost() = default;

    virtual void getHelp(const QString &topic) { (void)topic; }
    // The program-wide drive identification (mode 0: selection window's Scan, 1: every other caller).
    virtual bool scandriveprocedure(int mode) {
        (void)mode;
        return false;
    }
    // What the last identification found: the drive's firmware number and frame rating, -1 when
    // it found none.
    virtual int scanFirmware() const { return -1; }
    virtual int scanFrameRating() const { return -1; }
    // The scan rebuilt the network tree; the main window refreshes its network selector.
    virtual void networkTreeChanged() {}
};

// The host in force; a do-nothing host until one is installed.
CommHost &commHost();
// Installs a host (not owned); nullptr restores the do-nothing host.
void setCommHost(CommHost *host);

}  // namespace kln2
