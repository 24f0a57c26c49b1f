#pragma once
// One output of an LFO plugin: a curve bound to a node of the application-wide address space.
// Every control tick the LFO hands it a normalised time; it evaluates the curve there and
// dispatches one OSC message of one 32-bit float on its node, so receivers bound to the node's
// address follow it. It can also record a new curve from control data: its record receiver
// follows any address, and while a recording is armed the values that arrive become nodes at the
// steps and turning points of the signal, never closer than minimumTimeBetweenRecordNodes seconds
// of recording except at the end.
//
// Threads: made, named, snapshotted, armed and torn down on main; evaluateAndPublishResultForTime
// and finishRecordIfNeeded on the control tick ("DSProc"); record values on whatever thread
// delivers them. nodeLock_ guards the node holder; recordLock_ guards the recording fields and is
// taken before the curve's node list (it is held while nodes are added). Neither is held while the
// node dispatches.
#include "control/routing/FloatReceiverDelegateProtocol.h"
#include "plugins/timing/models/PLWaveform.h"

#include <QPointF>

#include <functional>
#include <memory>
#include <mutex>

class FloatNodeReceiver;
class OSCNode;

class LFOPluginWaveformDS : public PLWaveform, public FloatReceiverDelegateProtocol {
public:
    using Ptr = std::shared_ptr<LFOPluginWaveformDS>;
    // Seconds of a steady clock; the recording's stopwatch reads it (tests give their own).
    using TimeSource = std::function<double()>;

    // Null without a node or a delegate.
    static Ptr createWithNode(const std::shared_ptr<OSCNode>& node, const std::shared_ptr<WaveformDelegateProtocol>& delegate,
                              TimeSource now = {});
    ~LFOPluginWaveformDS() override;

    // Also takes the node out of the address space.
    void prepareToBeDeleted() override;
    // The curve's keys, "nodeName" (with a node) and "recordNode".
    QVariantMap createSnapshot() const override;
    void loadSnapshot(const QVariantMap& snapshot) override;
    void setUIItemDescription(const QString& description);

    // ---- the node
    std::shared_ptr<OSCNode> waveformNode() const;
    // Another node replaces the held one (which stays in the space); none clears the held one's
    // address in the space.
    void setWaveformNode(const std::shared_ptr<OSCNode>& node);
    QString nodeName() const;
    QString wavePath() const override;

    // Evaluates at `time` and publishes the value on the node. On the tick. 0 once deleted.
    double evaluateAndPublishResultForTime(double time);

    // ---- recording
    std::shared_ptr<FloatNodeReceiver> recordNode() const { return recordNode_; }
    // Ignored on a locked curve or with the record receiver disabled.
    void prepareToRecordNewWaveformForDuration(double seconds);
    void recordDataIfNeeded();
    void finishRecord();
    void finishRecordIfNeeded();
    double recordTime() const override;
    double minimumTimeBetweenRecordNodes() const { return minimumTimeBetweenRecordNodes_; }

    // ---- the record receiver's delegate
    bool floatReceiverIsPathSafe(FloatNodeReceiver* receiver, const QString& path) override;
    void floatReceiverValueReceived(FloatNodeReceiver* receiver, double value) override;

    LFOPluginWaveformDS(const std::shared_ptr<OSCNode>& node, TimeSource now);   // use createWithNode

private:
    double _recordWatch() const;               // under recordLock_
    void _recordDataIfNeededLocked();          // under recordLock_
    bool _addRecordedNode(QPointF point);      // under recordLock_
    void _tellDelegate();

    const TimeSource now_;
    const double minimumTimeBetweenRecordNodes_ = 0.15;

    mutable std::mutex nodeLock_;   // a leaf
    std::weak_ptr<OSCNode> waveformNode_;

    std::shared_ptr<FloatNodeReceiver> recordNode_;

    mutable std::mutex recordLock_;   // before the node list
    double recordStart_ = 0;
    double recordDuration_ = 0;
    double lastReceivedValue_ = 0;
    QPointF currentPoint_, previousPoint_, recentMax_, recentMin_;
};
