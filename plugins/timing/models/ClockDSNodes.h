#pragma once
// The nodes one clock publishes under "/<name>" in the application-wide address space:
// MeasurePosition, Time, BPM, Every Beat, Every Division and Running, one Beats/BeatNN node per
// division of the measure and five Bars/NN Bars nodes (2 to 32 bars). Held weakly, so a node
// taken out of the space by anyone else is gone here too.
//
// Threads: the holders are not locked here: the engine guards them with its state lock. The
// static steps that make, take out or feed nodes go through the address space, so the engine
// calls them with no lock held (main, where node sets change).
#include "platform/basics/ObjectHolder.h"

#include <QList>
#include <QString>

#include <memory>
#include <vector>

class OSCNode;

class ClockDSNodes {
public:
    using WeakNodes = std::vector<std::weak_ptr<OSCNode>>;
    static constexpr int kBarNodes = 5;

    // The six nodes every clock has, found or made.
    struct Base {
        std::shared_ptr<OSCNode> measurePosition, time, bpm, everyBeat, everyDiv, running;
    };
    static Base findOrCreateBase(const QString& name);
    void holdBase(const Base& base);

    // The division nodes brought to `count`: the surplus taken out of the space, the missing made
    // and sent 0, the ones gone elsewhere dropped.
    static WeakNodes resizedDivisionNodes(WeakNodes nodes, int count, const QString& name);
    // The bar nodes brought to kBarNodes the same way.
    static WeakNodes resizedBarNodes(WeakNodes nodes, const QString& name);

    // A node other than the held one replaces it; nullptr empties the holder and answers the node
    // it held, for the caller to take out of the space (removeFromSpace) once unlocked.
    static std::shared_ptr<OSCNode> replaceHeld(ObjectHolder<OSCNode>& holder, const std::shared_ptr<OSCNode>& node);
    static void removeFromSpace(const std::shared_ptr<OSCNode>& node);
    static QList<std::shared_ptr<OSCNode>> liveNodes(const WeakNodes& nodes);
    // The value as a one-float message dispatched to the node; nothing for a node out of the space.
    static void sendValue(const std::shared_ptr<OSCNode>& node, double value);

    ObjectHolder<OSCNode> measurePosition, bpm, time, everyBeat, everyDiv, clockRunning;
    WeakNodes subdivisions;   // in division order
    WeakNodes bars;           // shortest cycle first
};
