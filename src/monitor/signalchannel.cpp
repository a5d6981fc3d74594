#include "monitor/signalchannel.h"

#include "comm/drivelink.h"
#include "comm/driveservices.h"
#include "drivemodel/prmpredicates.h"
#include "drivemodel/prmvalues.h"
#include "drivemodel/programstate.h"

namespace kln2 {

namespace {

bool validChannel(TSignalChannels Channels, int n) { return n >= 1 && size_t(n) <= Channels.size(); }

TSignalChannel &channel(TSignalChannels Channels, int n) { return Channels[size_t(n - 1)]; }

}  // namespace

bool IsChannelActive(quint16 Node, qint32 SignalSlot) {
    return Node != 0 && IsSignalSlot(SignalSlot) && !IsPlainSignal(SignalSlot);
}

void AssignNodeGroup(TSignalChannels Channels, int n) {
    if (!validChannel(Channels, n))
        return;
    TSignalChannel &own = channel(Channels, n);
    own.Group = quint8(n);
    if (!own.Active)
        return;
    for (int k = 1; k <= n; ++k) {
        const TSignalChannel &other = channel(Channels, k);
        if (other.Active && other.Node == own.Node) {
            own.Group = quint8(k);
            return;
        }
    }
}

void FindSignalBlocks(TSignalChannels Channels, int n) {
    if (!validChannel(Channels, n))
        return;
    TSignalChannel &own = channel(Channels, n);
    own.BlockMask = 0;
    if (!validChannel(Channels, own.Group))
        return;
    TSignalChannel &leader = channel(Channels, own.Group);
    for (int g = 1; g <= 2; ++g) {
        const TSignalGroup &group = State().SignalGroups[size_t(g)];
        if (own.SignalSlot >= group.First && own.SignalSlot <= group.Last)
            leader.BlockMask = quint8(leader.BlockMask | SignalGroupBit(g));
    }
}

void SetupSignalChannel(TSignalChannels Channels, int n, quint16 Node, qint32 SignalSlot) {
    if (!validChannel(Channels, n))
        return;
    TSignalChannel &own = channel(Channels, n);
    own.Node = Node;
    own.SignalSlot = SignalSlot;
    own.Value = 0;
    own.Active = IsChannelActive(Node, SignalSlot);
    AssignNodeGroup(Channels, n);
    FindSignalBlocks(Channels, n);
}

bool ReadSignalScaling(DriveLink &Link, TSignalChannels Channels, int n, bool MultiDrop, const bool *Cancel) {
    if (!validChannel(Channels, n))
        return false;
    const TSignalChannel &own = channel(Channels, n);
    if (!own.Active)
        return true;
    return ReadChannelScaling(Link, own.Node, n, !MultiDrop, Cancel);
}

bool ReadNodeSignals(DriveLink &Link, TSignalChannels Channels, int n, TSweepNodeSet &NodeSet, const bool *Cancel) {
    if (!validChannel(Channels, n))
        return false;
    State().ScalingCache.Selector = quint8(qBound(1, n, kScalingChannels));
    SelectScalingColumn();
    const TSignalChannel &own = channel(Channels, n);
    if (!own.Active)
        return true;
    if (NodeSet.Contains(own.Node))
        return true;
    if (!ReadStatusBlocks(Link, own.Node, own.BlockMask, Cancel))
        return false;
    NodeSet.Include(own.Node);
    for (TSignalChannel &k : Channels)
        if (k.Group == n)
            k.Value = SignalValue(k.SignalSlot, false);
    return true;
}

quint16 NodeOfSelectorText(const QString &Text) {
    const QString digits = Text.mid(5, 3);
    if (digits.size() != 3)
        return 0;
    for (const QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
    return quint16(digits.toInt());
}

QString NodeSelectorText(int Address) {
    return QStringLiteral("Node ") + QStringLiteral("%1").arg(Address, 3, 10, QLatin1Char('0'));
}

}  // namespace kln2
