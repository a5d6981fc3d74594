#pragma once

// The polling channels of the monitoring windows: which signal of which starter a meter or a
// trend channel shows, how the channels of one starter share one status read per sweep, and
// that read. Written once for any number of channels: the monitor panel keeps four, the trend
// recorder six. A window holds its channels 1..N at positions 0..N-1 of an array and names a
// channel by its 1-based number everywhere below, as the windows themselves do.

#include <QString>
#include <QtGlobal>

#include <bitset>
#include <span>

namespace kln2 {

class DriveLink;
struct ProgramState;

// One polling channel.
struct SignalChannel {
    // Bit g (value 1 << g) asks for signal group g (1 or 2) of signalGroups; only the mask of a
    // group leader is used for reading, and it holds the groups of all its followers.
    quint8 blockMask = 0;
    quint16 node = 0;        // Modbus address of the channel's starter; 0: none
    bool active = false;     // the channel is polled
    qint32 signalSlot = -1;  // signal-table slot; -1 when the selector has no item
    quint8 group = 0;        // channel number of the group leader; an inactive channel leads itself
    qint64 value = 0;        // latest value of the channel's signal, fixed point (10000 = 1.0)
};

using SignalChannels = std::span<SignalChannel>;

// The starters read in the current sweep. Addresses above 255 are never entered, so such a
// node is read at every pass.
class SweepNodeSet {
public:
    void clear() { m_nodes.reset(); }
    bool contains(int node) const { return node >= 0 && node <= 255 && m_nodes.test(size_t(node)); }
    void include(int node) {
        if (node >= 0 && node <= 255)
            m_nodes.set(size_t(node));
    }
    bool isEmpty() const { return m_nodes.none(); }

private:
    std::bitset<256> m_nodes;
};

// The blockMask bit of signal group 1 or 2 (the bit values 2 and 4 that readStatusBlocks takes).
constexpr quint8 signalGroupBit(int group) { return quint8(1u << group); }

// Whether a channel with this node and signal slot is polled: a node, and a real signal (not
// the "NOT USED" entry, not an empty selector).
bool isChannelActive(quint16 node, qint32 signalSlot);

// Group of channel n := the lowest active channel with the same node (n itself when n is
// inactive or the first of its node).
void assignNodeGroup(SignalChannels channels, int n);
// Clears channel n's mask, then adds the signal groups (of the state's signal table) that hold
// channel n's signal to the mask of its group leader. Channels are set up in ascending order,
// so a leader is complete before its followers add their groups.
void findSignalBlocks(const ProgramState &state, SignalChannels channels, int n);
// The set-up of channel n at a start: node, slot, value 0, active flag, group and blocks.
void setupSignalChannel(const ProgramState &state, SignalChannels channels, int n, quint16 node, qint32 signalSlot);

// Fills scaling column n from channel n's starter (CT value, motor full-load current, input
// voltage); on a single-drop link the column is copied into the columns above it. An
// inactive channel succeeds without reading. False when a read failed or was cancelled.
bool readSignalScaling(DriveLink &link, SignalChannels channels, int n, bool multiDrop, const bool *cancel);

// One pass's read for channel n: selects the state's scaling column n; an inactive channel, or
// one whose starter was already read in this sweep, succeeds without I/O. Otherwise the
// leader's signal groups are read from the starter in one go, the node enters the sweep set and
// every channel led by n takes its signal's fresh value. False when the read failed or was
// cancelled.
bool readNodeSignals(ProgramState &state, DriveLink &link, SignalChannels channels, int n, SweepNodeSet &nodeSet,
                     const bool *cancel);

// The address in a node selector's entry ("Node 007" gives 7): the number formed by its
// characters 6 to 8. 0 for any text that holds no address there ("No Network", empty).
quint16 nodeOfSelectorText(const QString &text);
// The entry of a node selector for an address: "Node " and three digits.
QString nodeSelectorText(int address);

}  // namespace kln2
