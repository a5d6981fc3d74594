/*
 * Sets up the four monitor channels and reads their values over the drive link. Channels that
 * share a node are grouped so each node is read once per sweep. Setup must run for the channels in
 * ascending order. Each channel's group points at the first active channel on its node, and that
 * leader's block mask collects the signal blocks every member needs. A sweep calls readNodeSignals
 * per channel; the leader reads the blocks and fills in the values of its whole group.
 */
#include "monitor/signalchannel.h"

#include "comm/drivelink.h"
#include "comm/driveservices.h"
#include "drivemodel/parameterpredicates.h"
#include "drivemodel/parametervalues.h"
#include "drivemodel/programstate.h"

namespace kln2 {

namespace {

// Channels are numbered from 1, and every function here returns early on an invalid number.
bool validChannel(SignalChannels channels, int n) { return n >= 1 && size_t(n) <= channels.size(); }

SignalChannel &channel(SignalChannels channels, int n) { return channels[size_t(n - 1)]; }

}  // namespace

bool isChannelActive(quint16 node, qint32 signalSlot) {
    // Node 0 stands for no node.
    return node != 0 && isSignalSlot(signalSlot) && !isPlainSignal(signalSlot);
}

void assignNodeGroup(SignalChannels channels, int n) {
    if (!validChannel(channels, n))
        return;
    SignalChannel &own = channel(channels, n);
    own.group = quint8(n);
    if (!own.active)
        return;
    // The loop reaches k = n itself, so an active channel with no earlier match leads its own
    // group. Example: with channels 1 and 3 both active on node 5, channel 3 is put in group 1.
    for (int k = 1; k <= n; ++k) {
        const SignalChannel &other = channel(channels, k);
        if (other.active && other.node == own.node) {
            own.group = quint8(k);
            return;
        }
    }
}

void findSignalBlocks(const ProgramState &state, SignalChannels channels, int n) {
    if (!validChannel(channels, n))
        return;
    SignalChannel &own = channel(channels, n);
    // This channel's own mask is reset while its bits go to the leader. A leader's mask is
    // therefore rebuilt when the leader is set up, and later members add to it.
    own.blockMask = 0;
    if (!validChannel(channels, own.group))
        return;
    SignalChannel &leader = channel(channels, own.group);
    for (int g = 1; g <= 2; ++g) {
        const SignalGroup &group = state.signalGroups[size_t(g)];
        if (own.signalSlot >= group.first && own.signalSlot <= group.last)
            leader.blockMask = quint8(leader.blockMask | signalGroupBit(g));
    }
}

void setupSignalChannel(const ProgramState &state, SignalChannels channels, int n, quint16 node, qint32 signalSlot) {
    if (!validChannel(channels, n))
        return;
    SignalChannel &own = channel(channels, n);
    own.node = node;
    own.signalSlot = signalSlot;
    own.value = 0;
    own.active = isChannelActive(node, signalSlot);
    assignNodeGroup(channels, n);
    findSignalBlocks(state, channels, n);
}

bool readSignalScaling(DriveLink &link, SignalChannels channels, int n, bool multiDrop, const bool *cancel) {
    if (!validChannel(channels, n))
        return false;
    const SignalChannel &own = channel(channels, n);
    // An inactive channel counts as success without touching the link.
    if (!own.active)
        return true;
    return readChannelScaling(link, own.node, n, !multiDrop, cancel);
}

bool readNodeSignals(ProgramState &state, DriveLink &link, SignalChannels channels, int n, SweepNodeSet &nodeSet,
                     const bool *cancel) {
    if (!validChannel(channels, n))
        return false;
    // The scaling column is selected for every channel, active or not, before the early returns.
    state.scalingCache.selector = quint8(qBound(1, n, kScalingChannels));
    selectScalingColumn();
    const SignalChannel &own = channel(channels, n);
    if (!own.active)
        return true;
    // A node already read in this sweep is skipped, because its group's values came from the
    // leader's read.
    if (nodeSet.contains(own.node))
        return true;
    if (!readStatusBlocks(link, own.node, own.blockMask, cancel))
        return false;
    nodeSet.include(own.node);
    // Every channel whose group is n takes its value from the blocks just read.
    for (SignalChannel &k : channels)
        if (k.group == n)
            k.value = signalValue(k.signalSlot, false);
    return true;
}

quint16 nodeOfSelectorText(const QString &text) {
    // "Node 007" gives 7, matching nodeSelectorText. Text without three digits starting at
    // position 5 gives 0.
    const QString digits = text.mid(5, 3);
    if (digits.size() != 3)
        return 0;
    for (const QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
    return quint16(digits.toInt());
}

QString nodeSelectorText(int address) {
    return QStringLiteral("Node ") + QStringLiteral("%1").arg(address, 3, 10, QLatin1Char('0'));
}

}  // namespace kln2
