#include "monitor/signalchannel.h"

#include "comm/drivelink.h"
#include "comm/driveservices.h"
#include "drivemodel/parameterpredicates.h"
#include "drivemodel/parametervalues.h"
#include "drivemodel/programstate.h"

namespace kln2 {

namespace {

bool validChannel(SignalChannels Channels, int n) { return n >= 1 && size_t(n) <= Channels.size(); }

SignalChannel &channel(SignalChannels Channels, int n) { return Channels[size_t(n - 1)]; }

}  // namespace

bool isChannelActive(quint16 Node, qint32 SignalSlot) {
    return Node != 0 && isSignalSlot(SignalSlot) && !isPlainSignal(SignalSlot);
}

void assignNodeGroup(SignalChannels Channels, int n) {
    if (!validChannel(Channels, n))
        return;
    SignalChannel &own = channel(Channels, n);
    own.group = quint8(n);
    if (!own.active)
        return;
    for (int k = 1; k <= n; ++k) {
        const SignalChannel &other = channel(Channels, k);
        if (other.active && other.node == own.node) {
            own.group = quint8(k);
            return;
        }
    }
}

void findSignalBlocks(SignalChannels Channels, int n) {
    if (!validChannel(Channels, n))
        return;
    SignalChannel &own = channel(Channels, n);
    own.blockMask = 0;
    if (!validChannel(Channels, own.group))
        return;
    SignalChannel &leader = channel(Channels, own.group);
    for (int g = 1; g <= 2; ++g) {
        const SignalGroup &group = programState().signalGroups[size_t(g)];
        if (own.signalSlot >= group.first && own.signalSlot <= group.last)
            leader.blockMask = quint8(leader.blockMask | signalGroupBit(g));
    }
}

void setupSignalChannel(SignalChannels Channels, int n, quint16 Node, qint32 SignalSlot) {
    if (!validChannel(Channels, n))
        return;
    SignalChannel &own = channel(Channels, n);
    own.node = Node;
    own.signalSlot = SignalSlot;
    own.value = 0;
    own.active = isChannelActive(Node, SignalSlot);
    assignNodeGroup(Channels, n);
    findSignalBlocks(Channels, n);
}

bool readSignalScaling(DriveLink &Link, SignalChannels Channels, int n, bool MultiDrop, const bool *Cancel) {
    if (!validChannel(Channels, n))
        return false;
    const SignalChannel &own = channel(Channels, n);
    if (!own.active)
        return true;
    return readChannelScaling(Link, own.node, n, !MultiDrop, Cancel);
}

bool readNodeSignals(DriveLink &Link, SignalChannels Channels, int n, SweepNodeSet &NodeSet, const bool *Cancel) {
    if (!validChannel(Channels, n))
        return false;
    programState().scalingCache.selector = quint8(qBound(1, n, kScalingChannels));
    selectScalingColumn();
    const SignalChannel &own = channel(Channels, n);
    if (!own.active)
        return true;
    if (NodeSet.contains(own.node))
        return true;
    if (!readStatusBlocks(Link, own.node, own.blockMask, Cancel))
        return false;
    NodeSet.include(own.node);
    for (SignalChannel &k : Channels)
        if (k.group == n)
            k.value = signalValue(k.signalSlot, false);
    return true;
}

quint16 nodeOfSelectorText(const QString &Text) {
    const QString digits = Text.mid(5, 3);
    if (digits.size() != 3)
        return 0;
    for (const QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
    return quint16(digits.toInt());
}

QString nodeSelectorText(int Address) {
    return QStringLiteral("Node ") + QStringLiteral("%1").arg(Address, 3, 10, QLatin1Char('0'));
}

}  // namespace kln2
