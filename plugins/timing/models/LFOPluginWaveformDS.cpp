/*
 * Publishes a curve on an OSC node and records new curves from incoming values. Publishing
 * evaluates the curve at the given time and dispatches the result on the node. Recording starts by
 * emptying the curve; each value received then moves the current point and the recent extremes,
 * from which _recordDataIfNeededLocked picks the nodes to add. A value past the duration ends the
 * recording, and so does finishRecordIfNeeded when no value comes. The recording fields are shared
 * by these steps under recordLock_.
 */
#include "plugins/timing/models/LFOPluginWaveformDS.h"

#include "control/routing/FloatNodeReceiver.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"
#include "platform/osc/OSCNode.h"

#include <chrono>
#include <cmath>

namespace {

const QString kNodeNameKey = QStringLiteral("nodeName");
const QString kRecordNodeKey = QStringLiteral("recordNode");

double steadySeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

LFOPluginWaveformDS::Ptr LFOPluginWaveformDS::createWithNode(const std::shared_ptr<OSCNode>& node,
                                                             const std::shared_ptr<WaveformDelegateProtocol>& delegate, TimeSource now)
{
    if (!node || !delegate)
        return nullptr;
    auto out = std::make_shared<LFOPluginWaveformDS>(node, std::move(now));
    out->setDelegate(delegate);
    // The receiver is made here and not in the constructor: its delegate is a shared_ptr to this
    // object, which exists only once make_shared has returned.
    out->recordNode_ = FloatNodeReceiver::createWithSrc(QStringLiteral("/Mouse/X"), false);
    out->recordNode_->setDelegate(std::static_pointer_cast<PLNodeReceiverDelegateProtocol>(
        std::static_pointer_cast<FloatReceiverDelegateProtocol>(out)));
    out->recordNode_->setEchoAllowed(false);
    return out;
}

LFOPluginWaveformDS::LFOPluginWaveformDS(const std::shared_ptr<OSCNode>& node, TimeSource now)
    : now_(now ? std::move(now) : TimeSource(steadySeconds)), waveformNode_(node)
{
    visible_.store(true);
    inspected_.store(false);
    recordStart_ = now_();
}

LFOPluginWaveformDS::~LFOPluginWaveformDS()
{
    // Called from this class because the base destructor can no longer reach the override: it
    // would run the curve's own steps and leave the node in the address space.
    if (!deleted())
        prepareToBeDeleted();
}

void LFOPluginWaveformDS::prepareToBeDeleted()
{
    if (deleted())
        return;
    // The base goes first because it sets the deleted flag, which stops
    // evaluateAndPublishResultForTime before the node is taken out of the space.
    PLWaveform::prepareToBeDeleted();
    if (recordNode_)
        recordNode_->prepareToBeDeleted();
    setWaveformNode(nullptr);
}

// ---------------------------------------------------------------- snapshots

QVariantMap LFOPluginWaveformDS::createSnapshot() const
{
    if (deleted())
        return {};
    QVariantMap s = PLWaveform::createSnapshot();
    if (const auto node = waveformNode())
        s.insert(kNodeNameKey, node->nodeName());
    if (recordNode_)
        s.insert(kRecordNodeKey, recordNode_->createSnapshot());
    return s;
}

void LFOPluginWaveformDS::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted())
        return;
    PLWaveform::loadSnapshot(snapshot);
    const QVariant name = snapshot.value(kNodeNameKey);
    // A missing, empty or non-string name leaves the node under the name it has.
    if (const auto node = waveformNode(); node && name.typeId() == QMetaType::QString && !name.toString().isEmpty())
        node->setNodeName(name.toString());
    const QVariant rec = snapshot.value(kRecordNodeKey);
    if (recordNode_ && rec.typeId() == QMetaType::QVariantMap)
        recordNode_->loadSnapshot(rec.toMap());
}

void LFOPluginWaveformDS::setUIItemDescription(const QString& description)
{
    if (recordNode_)
        recordNode_->setReceiverDescription(QStringLiteral("%1 -> (Recording Receiver)").arg(description));
}

// ---------------------------------------------------------------- the node

std::shared_ptr<OSCNode> LFOPluginWaveformDS::waveformNode() const
{
    std::lock_guard g(nodeLock_);
    return waveformNode_.lock();
}

void LFOPluginWaveformDS::setWaveformNode(const std::shared_ptr<OSCNode>& node)
{
    std::shared_ptr<OSCNode> cleared;
    {
        std::lock_guard g(nodeLock_);
        const auto held = waveformNode_.lock();
        // Also the way out when nullptr is given and the held node is already gone: there is no
        // address left to clear.
        if (node == held)
            return;
        if (node) {
            waveformNode_ = node;
            return;
        }
        cleared = held;
        waveformNode_.reset();
    }
    // The space is told outside the lock: it may call the node's delegates.
    if (cleared && !cleared->fullName().isEmpty())
        OSCAddressSpace::mainAddressSpace()->setNode(nullptr, cleared->fullName());
}

QString LFOPluginWaveformDS::nodeName() const
{
    const auto node = waveformNode();
    return node ? node->nodeName() : QString();
}

QString LFOPluginWaveformDS::wavePath() const
{
    const auto node = waveformNode();
    return node ? node->fullName() : QString();
}

double LFOPluginWaveformDS::evaluateAndPublishResultForTime(double time)
{
    if (deleted())
        return 0;
    const double value = evaluateAtTime(time);
    // Teardown on another thread can come in during the evaluation; the value is still returned,
    // but nothing more is sent.
    if (deleted())
        return value;
    // The strong reference keeps the node alive through the dispatch, even if the holder is
    // changed meanwhile.
    const auto node = waveformNode();
    if (!node)
        return value;
    const QString address = node->fullName();
    if (address.isEmpty())
        return value;
    auto msg = OSCMessage::createWithAddress(address);
    msg->addFloat(float(value));
    node->dispatchMessage(msg);
    return value;
}

// ---------------------------------------------------------------- the record receiver

bool LFOPluginWaveformDS::floatReceiverIsPathSafe(FloatNodeReceiver*, const QString& path)
{
    const QString own = wavePath();
    // Refusing the curve's own address keeps its output from coming back as the input it records.
    // With no node there is no such address, so any path will do.
    return own.isEmpty() || path != own;
}

void LFOPluginWaveformDS::floatReceiverValueReceived(FloatNodeReceiver* receiver, double value)
{
    if (deleted() || receiver != recordNode_.get() || !std::isfinite(value))
        return;
    std::unique_lock g(recordLock_);
    // Kept also while nothing is recorded, so that the next recording can start from the latest
    // value instead of 0.
    lastReceivedValue_ = value;
    if (!recording())
        return;
    const float watch = float(_recordWatch());
    // Position within the recording: 1 s into a 4 s recording is 0.25. Without a positive duration
    // it is plain seconds.
    const double x = recordDuration_ > 0 ? double(float(watch / recordDuration_)) : double(watch);
    if (x > 1) {
        previousPoint_ = currentPoint_;
        currentPoint_ = QPointF(1, value);
        // finishRecord takes recordLock_ itself and the mutex is not recursive, so it must be
        // released first.
        g.unlock();
        finishRecord();
        return;
    }
    // A repeated value stores no point, so currentPoint_ keeps the time the value was first seen.
    // The gap up to the next different value is what later marks a held value.
    if (value == currentPoint_.y())
        return;
    previousPoint_ = currentPoint_;
    currentPoint_ = QPointF(x, value);
    if (value >= recentMax_.y())
        recentMax_ = currentPoint_;
    if (value <= recentMin_.y())
        recentMin_ = currentPoint_;
    _recordDataIfNeededLocked();
}

// ---------------------------------------------------------------- recording

double LFOPluginWaveformDS::_recordWatch() const { return now_() - recordStart_; }

void LFOPluginWaveformDS::prepareToRecordNewWaveformForDuration(double seconds)
{
    if (deleted() || locked() || !recordNode_ || !recordNode_->enabled() || !std::isfinite(seconds))
        return;
    {
        std::lock_guard g(recordLock_);
        recordDuration_ = seconds;
        // Turned off before any node is recorded: with autospace on, addNodeAtPoint spreads the
        // nodes evenly and the recorded times would be lost.
        autospace_.store(false);
        recordStart_ = now_();
        currentPoint_ = QPointF(0, lastReceivedValue_);
        previousPoint_ = recentMax_ = recentMin_ = currentPoint_;
        for (const auto& node : pointsArray().lockCreateArrayCopy())
            removeNode(node);
        refreshCurvePointsArray();
        recording_.store(true);
    }
    _tellDelegate();
}

void LFOPluginWaveformDS::recordDataIfNeeded()
{
    std::lock_guard g(recordLock_);
    _recordDataIfNeededLocked();
}

bool LFOPluginWaveformDS::_addRecordedNode(QPointF point) { return addNodeAtPoint(point) != nullptr; }

void LFOPluginWaveformDS::_recordDataIfNeededLocked()
{
    const double T = minimumTimeBetweenRecordNodes_;
    const double D = recordDuration_;
    if (!recording() || D < 0)
        return;
    const auto last = pointsArray().lockLastObject();
    // The first node is pulled back to x 0, so the curve has a start even when the first value
    // arrives late.
    if (!last) {
        currentPoint_.setX(0);
        _addRecordedNode(QPointF(0, currentPoint_.y()));
        sortPointsArray();
        recentMin_ = recentMax_ = currentPoint_;
        _tellDelegate();
        return;
    }
    const QPointF L = last->point();
    // T is in seconds and x in fractions of the duration: with D 4 and T 0.15, points less than
    // 0.0375 after the last node are passed over. A point at the end is let through whatever its
    // distance.
    if (currentPoint_.x() < 1 && (currentPoint_.x() - L.x()) * D < T)
        return;
    bool added = false;
    if ((currentPoint_.x() - previousPoint_.x()) * D > T) {
        // A held value: a flat segment, then the jump.
        if (std::abs(previousPoint_.x() - L.x()) > 0.01)
            _addRecordedNode(previousPoint_);
        // With D 4, a signal at 0 since x 0.2 that jumps to 1 at 0.5 gives nodes at (0.2, 0),
        // (0.5, 0) and (0.5, 1). The tolerances of 0.01 leave out nodes that would nearly
        // coincide.
        if (std::abs(currentPoint_.y() - previousPoint_.y()) > 0.01)
            _addRecordedNode(QPointF(currentPoint_.x(), previousPoint_.y()));
        _addRecordedNode(currentPoint_);
        added = true;
    } else if ((L == recentMin_ && currentPoint_ == recentMax_) || (L == recentMax_ && currentPoint_ == recentMin_)) {
        // The signal ran one way only since the last node.
    } else if (recentMax_.y() > L.y() && recentMax_.y() > currentPoint_.y()) {
        added = _addRecordedNode(recentMax_);
    } else if (recentMin_.y() < L.y() && recentMin_.y() < currentPoint_.y()) {
        added = _addRecordedNode(recentMin_);
    }
    if (added) {
        sortPointsArray();
        // The search for a peak or a dip starts afresh from here; an old extreme left in place
        // would be added again.
        recentMin_ = recentMax_ = currentPoint_;
        _tellDelegate();
    }
}

void LFOPluginWaveformDS::finishRecord()
{
    {
        std::lock_guard g(recordLock_);
        // The tick and the receiving thread may both come to end the same recording; the second
        // finds it over and leaves.
        if (!recording())
            return;
        // Must run before the flag is cleared, as the step does nothing when no recording is on.
        _recordDataIfNeededLocked();
        recording_.store(false);
        if (currentPoint_.x() > 1) {
            currentPoint_.setX(1);
            if (previousPoint_.x() >= 1)
                currentPoint_.setY(previousPoint_.y());
        }
        const double D = recordDuration_;
        // About a hundredth of a second for recordings over 1 s: D 4 gives 0.0025 of the curve.
        // Shorter ones use 0.01 of the curve.
        const double tolerance = D > 1 ? double(float(1.0 / (100.0 * D))) : double(0.01f);
        const auto last = pointsArray().lockLastObject();
        // A node already at the point would only double it.
        if (!last || (1 - last->point().x() >= tolerance && last->point() != currentPoint_))
            _addRecordedNode(currentPoint_);
        sortPointsArray();
    }
    _tellDelegate();
}

void LFOPluginWaveformDS::finishRecordIfNeeded()
{
    bool due = false;
    {
        std::lock_guard g(recordLock_);
        due = recording() && recordDuration_ > 0 && _recordWatch() >= recordDuration_;
    }
    // Decided under the lock but called without it. If the recording ends in between, finishRecord
    // returns at its own check.
    if (due)
        finishRecord();
}

double LFOPluginWaveformDS::recordTime() const
{
    std::lock_guard g(recordLock_);
    // -1 tells "not recording" apart from 0, the start of a recording.
    if (!recording())
        return -1.0;
    const double watch = _recordWatch();
    return recordDuration_ > 0 ? watch / recordDuration_ : watch;
}

void LFOPluginWaveformDS::_tellDelegate()
{
    if (const auto d = delegate())
        d->waveformDidChange(this);
}
