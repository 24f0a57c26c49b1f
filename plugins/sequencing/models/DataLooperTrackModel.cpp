/*
 * Turns a clock's phase into a running time in measures and, by the track's mode, plays, records
 * or passes a value at that time. A mode change is made at once by setMode, or put off by it and
 * made by applyClockTime when the measure wraps; both then hand over to followUpModeChange, which
 * closes the finished take, backs up the old one and resets the time. The tick and the other
 * threads meet in the mode, the time and the two waiting flags under propLock_, and in the sample
 * list under its own lock. The free functions at the end edit a plain list: they lock nothing, so
 * the caller holds the write guard, and they rely on the list being sorted by time.
 */
#include "plugins/sequencing/models/DataLooperTrackModel.h"

#include "control/routing/BoolNodeReceiver.h"
#include "control/routing/FloatNodeReceiver.h"
#include "platform/foundation/PLLog.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"
#include "platform/osc/OSCNode.h"

#include <array>
#include <cmath>

namespace {

// Half away from zero, as the loop length is measured.
double roundedDuration(const DataLooperTrackValues& vals) { return vals.empty() ? 0.0 : std::round(vals.back().time); }

// The running time after a tick at phase `x` of the measure from the last time `L`: the same
// measure, or the next one when the phase wrapped (`newMeasure`); false for a phase out of [0, 1)
// or one that went back within the measure.
bool nextRunningTime(double L, double x, double& T, bool& newMeasure)
{
    T = 0;
    newMeasure = false;
    // Written as a negation so that a NaN phase is refused too.
    if (!(x >= 0.0 && x < 1.0))
        return false;
    const double base = std::floor(L);
    const double frac = L - base;
    // Same measure: L = 2.25 and x = 0.30 give T = 2.30. An equal phase passes as well and gives T
    // == L, which the caller treats as a clock standing still.
    if (frac <= x) {
        T = base + x;
        return true;
    }
    // Only a fall of more than half a measure counts as a wrap: L = 2.98 and x = 0.01 differ by
    // 0.97, so T = 3.01 in a new measure. L = 2.60 and x = 0.40 differ by 0.20, which is a step
    // back and a bad tick.
    if (std::fabs(x - frac) > 0.5) {
        T = base + x + 1;
        newMeasure = true;
        return true;
    }
    return false;
}

// A time below d comes back untouched, and so does any time when d is 0, the length of an empty
// take. With d = 4, 4.01 becomes 0.01.
double wrapInto(double t, double d)
{
    if (d <= 0 || t < d)
        return t;
    const double w = std::fmod(t, d);
    return w < 0 ? w + d : w;
}

} // namespace

// The tick's messages: a few per track, refilled in place once nobody else holds them (the node
// keeps the last one it got, a delegate may keep one a little longer), so an ordinary tick makes
// none. Rebuilt when the node or its address changes. Touched by the tick only.
struct DataLooperTrackModel::Publisher {
    // Compared only, never followed, so it may outlive the node it pointed to.
    const OSCNode* nodeId = nullptr;
    std::uint64_t generation = ~std::uint64_t(0);
    QString address;
    std::array<OSCMessage::Ptr, 4> ring;
    std::size_t next = 0;

    bool prepare(const std::shared_ptr<OSCNode>& node)
    {
        // The generation is read before the name: if the tree changes between the two, the stored
        // number is already old and the next tick reads the name again.
        const std::uint64_t gen = OSCNode::structureGeneration();
        if (node.get() != nodeId || gen != generation) {
            nodeId = node.get();
            generation = gen;
            const QString now = node->fullName();
            // Each message carries the address it was made with, so the ring is emptied when the
            // text differs. A new generation with the same address keeps the messages.
            if (now != address) {
                address = now;
                for (auto& m : ring)
                    m.reset();
            }
        }
        return !address.isEmpty();
    }

    // Gives a message holding v, or null when none could be made. A use count of 1 means that only
    // the ring holds the message; refilling one that somebody else still holds would change the
    // number under them. When none of the four can be refilled, a new message takes the slot at
    // `next`, and the one it pushes out lives on with its other holders.
    OSCMessage::Ptr message(double v)
    {
        for (auto& m : ring)
            if (m && m.use_count() == 1 && m->_refillNumberAt(0, OSCValFloat, 0, v))
                return m;
        auto m = OSCMessage::createWithAddress(address);
        if (!m)
            return nullptr;
        m->addFloat(float(v));
        ring[next] = m;
        next = (next + 1) % ring.size();
        return m;
    }
};

DataLooperTrackModel::Ptr DataLooperTrackModel::create() { return std::make_shared<DataLooperTrackModel>(); }

// Publisher is complete only in this source file, so the constructor and the destructor, which
// both need to be able to destroy it, are defined here and not in the header.
DataLooperTrackModel::DataLooperTrackModel() : publisher_(std::make_unique<Publisher>()) {}

DataLooperTrackModel::~DataLooperTrackModel()
{
    // A track let go without the explicit teardown still takes its node out of the address space.
    if (!deleted_.load())
        prepareToBeDeleted();
}

void DataLooperTrackModel::prepareToBeDeleted()
{
    // The exchange lets one caller through, even when two threads arrive together.
    if (deleted_.exchange(true))
        return;
    std::shared_ptr<OSCNode> node;
    {
        std::lock_guard g(propLock_);
        modelDelegate_.reset();
        node = trackSender_.lock();
        trackSender_.reset();
    }
    // The address space is called after propLock_ is released, so whatever it reaches from there
    // can ask this track for its state without a deadlock.
    if (node) {
        const QString address = node->fullName();
        if (!address.isEmpty())
            OSCAddressSpace::mainAddressSpace()->setNode(nullptr, address);
    }
}

// ---------------------------------------------------------------- the tick

void DataLooperTrackModel::recordAppend(DataLooperTrackValues& vals, double t, double v)
{
    // At the cap further samples are dropped without a word: the take keeps its beginning and the
    // running time goes on. The caller holds the list's write guard.
    if (vals.size() < DataLooperTrackValue::kMaxSamples)
        vals.push_back({t, v});
}

// Play has a short path of its own under a single hold of propLock_. The other modes work on
// copies of mode and time, set v, T and the change flags in the switch, and share the ending:
// store the time, publish, then tell the delegate. Ticks must not overlap, since publisher_ has no
// lock.
void DataLooperTrackModel::applyClockTime(double x)
{
    if (deleted_.load())
        return;
    std::shared_ptr<OSCNode> node;
    std::int64_t mode;
    double L;
    double T = 0;
    bool newMeasure = false;
    // A playing take's value at T, T wrapped into its loop; `none` for an empty take.
    const auto played = [this](double& t, double none) {
        auto r = trackVals_.readGuard();
        const double D = roundedDuration(trackVals_.vals());
        // The length is 0 for an empty take and also for one that ends before half a measure; the
        // caller's value is then returned and t keeps running unwrapped.
        if (D <= 0)
            return none;
        // t is the caller's variable, so the wrapped time is what gets stored as lastTime_. A take
        // ending at 3.98 loops at 4, and a tick at 4.01 reads and stores 0.01.
        t = wrapInto(t, D);
        return InterpolatedTimedValueAtTime(trackVals_.vals(), t);
    };
    {
        std::unique_lock g(propLock_);
        node = trackSender_.lock();
        mode = mode_;
        L = lastTime_;
        // A playing track's good tick, the common one, under this one hold: the take's value at
        // the new time, the time stored and the delegate taken (the take's lock comes after this one).
        if (mode == ModePlay && nextRunningTime(L, x, T, newMeasure) && T != L && !restoringSnapshot_.load()) {
            const double v = played(T, sliderValue());
            lastTime_ = T;
            const std::shared_ptr<DataLooperTrackModelDelegate> d = modelDelegate_.lock();
            g.unlock();
            endBadTickEpisode();
            if (node && publisher_->prepare(node))
                if (const auto msg = publisher_->message(v))
                    node->dispatchMessage(msg, node);
            if (d)
                d->trackModelPublishedValue(this, v);
            return;
        }
    }
    const double slider = sliderValue();
    const double base = std::floor(L);
    const double frac = L - base;
    // Worked out afresh, because the path above computes T in Play mode only.
    bool bad = !nextRunningTime(L, x, T, newMeasure);
    if (restoringSnapshot_.load())
        return;
    // A repeated phase ends the tick with nothing stored or sent, so a slider moved while the
    // clock stands still is published by the next tick that advances. A phase of exactly 0 right
    // after the time was reset to 0 ends here too.
    if (!bad && T == L)
        return;
    if (bad) {
        // Once per run of bad ticks: a clock that stands behind logs one line, not sixty a second.
        if (!badTickEpisode_.exchange(true))
            PLLog("\t\terr: bailing, %s- passed time was %f, last time partial was %f", "applyClockTime", base + x, frac);
        return;
    }
    endBadTickEpisode();

    double v = slider;            // published
    // The node and the delegate can get different numbers: in Rec(Add) and Rec(Over) v may become
    // the take's value, while the delegate is still given the slider.
    double delegateValue = slider;
    bool dataChanged = false, statusChanged = false;
    ModeChange change;
    switch (mode) {
    case ModeSolo:
        break;
    case ModePlay:
        v = delegateValue = played(T, slider);
        break;
    case ModeRecNew: {
        std::lock_guard p(propLock_);
        if (waitingToStart_) {
            // Until the measure wraps, a waiting take records nothing, though its running time
            // moves on and the slider is still published.
            if (newMeasure) {
                waitingToStart_ = false;
                lastTime_ = 0;
                // x is below 1, so this is 0: a first tick that comes at phase 0.01 is still
                // recorded on the measure line, and the 0 is what the end of the tick stores as
                // the time.
                T = std::floor(x);
                auto g = trackVals_.writeGuard();
                if (T > 0 && trackVals_.vals().empty())
                    recordAppend(trackVals_.vals(), 0, slider);
                recordAppend(trackVals_.vals(), T, slider);
                statusChanged = true;
            }
        } else if (waitingToStop_ && newMeasure) {
            // The put-off stop falls due on the wrap. This tick's value is not recorded, so the
            // take ends with the last sample before the measure line. The change is only noted
            // here, because followUpModeChange takes propLock_ itself and would deadlock under
            // this guard.
            waitingToStop_ = false;
            lastMode_ = mode_;
            mode_ = trackModeAfterStop_;
            change = {true, lastMode_, mode_};
            lastTime_ = 0;
        } else {
            auto g = trackVals_.writeGuard();
            recordAppend(trackVals_.vals(), T, slider);
        }
        dataChanged = true;
        break;
    }
    case ModeRecAdd: {
        bool ended = false;
        {
            std::lock_guard p(propLock_);
            if (waitingToStart_) {
                waitingToStart_ = false;
                statusChanged = true;
            } else if (newMeasure && waitingToStop_) {
                waitingToStop_ = false;
                lastMode_ = mode_;
                mode_ = trackModeAfterStop_;
                change = {true, lastMode_, mode_};
                lastTime_ = 0;
                ended = true;
            }
        }
        if (!ended) {
            auto g = trackVals_.writeGuard();
            DataLooperTrackValues& vals = trackVals_.vals();
            const double E = vals.empty() ? 0.0 : vals.back().time;
            // Up to its last sample the take is played and left alone; beyond it the slider is
            // appended. With a take ending at 4.00, a tick at 3.99 plays and one at 4.02 records.
            if (T > E) {
                // An empty take entered in mid-loop first gets a sample at 0, so that the curve
                // covers the loop from its start.
                if (T != 0 && vals.empty())
                    recordAppend(vals, 0, slider);
                recordAppend(vals, T, slider);
            } else
                v = InterpolatedTimedValueAtTime(vals, T);
        }
        dataChanged = true;
        break;
    }
    case ModeRecOver: {
        bool record = true;
        bool stopTick = false;
        double P;
        {
            std::lock_guard p(propLock_);
            // The play head as the previous tick left it, already wrapped. It is read before T is
            // stored, since the overwrite covers the span from P to T.
            P = lastTime_;
            if (waitingToStart_) {
                if (newMeasure) {
                    waitingToStart_ = false;
                    statusChanged = true;
                } else
                    record = false;
            } else if (newMeasure && waitingToStop_) {
                waitingToStop_ = false;
                lastMode_ = mode_;
                mode_ = trackModeAfterStop_;
                change = {true, lastMode_, mode_};
                record = false;
                stopTick = true;
            }
        }
        auto g = trackVals_.writeGuard();
        DataLooperTrackValues& vals = trackVals_.vals();
        // Wrapping can put T before P, which is how the overwrite learns that the loop came round:
        // on a take 4 long, P = 3.98 and a tick at 4.01 give T = 0.01.
        T = wrapInto(T, roundedDuration(vals));
        if (record) {
            // At the cap the overdub leaves the take as it is, even where it would only replace
            // samples.
            if (vals.size() < DataLooperTrackValue::kMaxSamples)
                OverwriteTimedValuesSinceTime(vals, P, T, slider);
        } else if (!stopTick)
            v = InterpolatedTimedValueAtTime(vals, T);
        dataChanged = true;
        break;
    }
    case ModePlayOnceThenSolo: {
        bool done;
        {
            auto g = trackVals_.readGuard();
            const DataLooperTrackValues& vals = trackVals_.vals();
            // Playing once ends at the last sample's own time, not at the rounded length, and T is
            // not wrapped here: a take ending at 3.98 is over from 3.98 on.
            done = vals.empty() || T >= vals.back().time;
            if (!done)
                v = InterpolatedTimedValueAtTime(vals, T);
        }
        // The read guard is gone by now, as it has to be: setMode takes propLock_, which must not
        // be taken under a list lock. This last tick publishes nothing and stores no time.
        if (done) {
            setMode(ModeSolo);
            return;
        }
        delegateValue = v;
        break;
    }
    default:
        break;
    }

    // The delegate is taken with the time's store: one lock a tick, not one per report.
    std::shared_ptr<DataLooperTrackModelDelegate> d;
    {
        std::lock_guard g(propLock_);
        // T becomes the base of the next tick. The store has to come before followUpModeChange,
        // which sets the time back to 0 when a take has ended into a play mode.
        lastTime_ = T;
        d = modelDelegate_.lock();
    }
    if (node && publisher_->prepare(node))
        if (const auto msg = publisher_->message(v))
            node->dispatchMessage(msg, node);
    if (dataChanged && d)
        d->trackModelDataDidChange(this);
    if (statusChanged && d)
        d->trackModelStatusDidChange(this);
    if (change.changed) {
        followUpModeChange(change.newMode, change.oldMode);
        d = delegate();   // the change may have let the track go
    }
    if (d)
        d->trackModelPublishedValue(this, delegateValue);
}

// ---------------------------------------------------------------- modes

void DataLooperTrackModel::setMode(std::int64_t m)
{
    // ModeNone cannot be set from outside; it is only the state before the first mode.
    if (deleted_.load() || m < ModeSolo || m > ModePlayOnceThenSolo)
        return;
    // Asked before propLock_ is taken: isLocked fetches the delegate under that same lock, and the
    // mutex is not recursive.
    const bool locked = isLocked();
    const auto rec = recorder();
    std::int64_t c;
    bool changed = false, stopPending = false;
    {
        std::unique_lock g(propLock_);
        c = mode_;
        // A locked track refuses to start recording and keeps its mode, and the delegate is told
        // so that it can bring its display back in line. Going from one recording mode to another
        // is not held up by the lock.
        if (isRecordingMode(m) && !isRecordingMode(c) && locked) {
            g.unlock();
            tellDelegate([this](DataLooperTrackModelDelegate& d) { d.trackModelNeedsModePUBSync(this); });
            return;
        }
        if (isRecordingMode(c) && !isRecordingMode(m)) {
            waitingToStart_ = false;
            // With continueRecording the mode stays a recording one and only the wish is kept;
            // applyClockTime carries it out at the next wrap. A second call before then replaces
            // the wished mode. The recorder is asked under propLock_, so its answer must not call
            // back into this track's state.
            if (rec && rec->continueRecording()) {
                trackModeAfterStop_ = m;
                waitingToStop_ = true;
            } else {
                lastMode_ = c;
                mode_ = m;
                waitingToStop_ = false;
            }
        } else {
            lastMode_ = c;
            mode_ = m;
            waitingToStop_ = false;
            // The same mode again keeps a take waiting for its measure (and cancels a pending stop).
            if (m != c)
                waitingToStart_ = !isRecordingMode(c) && isRecordingMode(m) && rec && rec->waitToStart();
        }
        // A stop put off to the next measure is no change yet: the take must not be trimmed now.
        changed = mode_ == m && m != c;
        stopPending = waitingToStop_;
    }
    if (changed)
        followUpModeChange(m, c);
    if (stopPending)
        tellDelegate([this](DataLooperTrackModelDelegate& d) { d.trackModelStatusDidChange(this); });
}

// Called with no lock held, from main or from the tick, after mode_ has been changed. The order
// matters: the old take is closed first, then backed up, and only then cleared for Rec(New).
void DataLooperTrackModel::followUpModeChange(std::int64_t n, std::int64_t o)
{
    const auto rec = recorder();
    if (isRecordingMode(o) && !isRecordingMode(n)) {
        const bool truncate = rec ? rec->truncateFlag() : false;
        const double threshold = rec ? rec->truncateThreshold() : 0.0;
        {
            auto g = trackVals_.writeGuard();
            DataLooperTrackValues& vals = trackVals_.vals();
            if (!vals.empty()) {
                const double t = vals.back().time;
                // With a threshold of 0.25, a take ending at 4.10 is cut back to 4 measures and
                // one ending at 4.60 is padded to 5. Without a recorder it is always padded.
                if (truncate && t - std::floor(t) < threshold)
                    TruncateTimedValuesToWholeMeasure(vals);
                else
                    ExtendTimedValuesToWholeMeasure(vals);
            }
        }
        tellDelegate([this](DataLooperTrackModelDelegate& d) { d.trackModelDataDidChange(this); });
    }
    // Switching between recording modes makes no new backup, so the copy stays the take from
    // before the first of them. The two lists are locked one after the other, never together.
    if (!isRecordingMode(o) && isRecordingMode(n)) {
        DataLooperTrackValues before = trackVals_.lockCopy();
        trackValsBeforeRecording_.lockReplace(std::move(before));
    }
    if (n == ModePlay || n == ModePlayOnceThenSolo) {
        std::lock_guard g(propLock_);
        // The next tick adds its phase to this 0, so playback stays in step with the clock: Play
        // chosen at phase 0.70 starts at 0.70 of the take's first measure.
        lastTime_ = 0;
    }
    if (n == ModeRecNew) {
        {
            // Both locks are held, in their fixed order, so a tick cannot append between the reset
            // of the time and the clearing of the list. The sample at 0 gives the curve a value
            // from the loop's start.
            std::lock_guard p(propLock_);
            lastTime_ = 0;
            auto g = trackVals_.writeGuard();
            trackVals_.vals().clear();
            trackVals_.vals().push_back({0, sliderValue()});
        }
        tellDelegate([this](DataLooperTrackModelDelegate& d) { d.trackModelDataDidChange(this); });
    }
    // Read again instead of passing on n and o, because another thread may have changed the mode
    // meanwhile and the delegate should hear the current one.
    std::int64_t now, before;
    {
        std::lock_guard g(propLock_);
        now = mode_;
        before = lastMode_;
    }
    tellDelegate([this, now, before](DataLooperTrackModelDelegate& d) { d.trackModelModeChanged(this, now, before); });
}

std::int64_t DataLooperTrackModel::mode() const
{
    std::lock_guard g(propLock_);
    return mode_;
}

std::int64_t DataLooperTrackModel::lastMode() const
{
    std::lock_guard g(propLock_);
    return lastMode_;
}

std::int64_t DataLooperTrackModel::status() const
{
    // Only the mode is looked at: a take waiting for its measure already counts as recording, and
    // one waiting to stop still does.
    switch (mode()) {
    case ModeSolo:
        return StatusSolo;
    case ModePlay:
    case ModePlayOnceThenSolo:
        return StatusPlaying;
    case ModeRecNew:
    case ModeRecAdd:
    case ModeRecOver:
        return StatusRecording;
    default:
        return StatusNone;
    }
}

QString DataLooperTrackModel::statusLabelString() const
{
    std::int64_t m;
    QString n;
    bool waitStart, waitStop;
    {
        // Copied under one hold, so the label cannot pair the name or mode of one moment with the
        // waiting flags of another.
        std::lock_guard g(propLock_);
        m = mode_;
        n = name_;
        waitStart = waitingToStart_;
        waitStop = waitingToStop_;
    }
    const bool named = !n.isEmpty();
    switch (m) {
    case ModeNone:
        return named ? n : QString(QLatin1String(""));
    case ModeSolo:
        return named ? QStringLiteral("%1 (solo)").arg(n) : QStringLiteral("solo");
    case ModePlay:
    case ModePlayOnceThenSolo:
        return named ? QStringLiteral("%1 (play)").arg(n) : QStringLiteral("play");
    case ModeRecNew:
    case ModeRecAdd:
    case ModeRecOver:
        if (!named)
            return QStringLiteral("REC");
        if (waitStart)
            return QStringLiteral("%1 (Waiting to REC)").arg(n);
        if (waitStop)
            return QStringLiteral("%1 (REC, waiting to Stop)").arg(n);
        return QStringLiteral("%1 (REC)").arg(n);
    default:
        return QString();
    }
}

bool DataLooperTrackModel::waitingToStart() const
{
    std::lock_guard g(propLock_);
    return waitingToStart_;
}

bool DataLooperTrackModel::waitingToStop() const
{
    std::lock_guard g(propLock_);
    return waitingToStop_;
}

void DataLooperTrackModel::setSliderValue(double value)
{
    if (std::isfinite(value))
        sliderValue_.store(value, std::memory_order_relaxed);
}

double DataLooperTrackModel::lastTime() const
{
    std::lock_guard g(propLock_);
    return lastTime_;
}

void DataLooperTrackModel::setIntegralNumberOfMeasures(std::int64_t n)
{
    std::lock_guard g(propLock_);
    // With 3.25 and n = 0 this gives 0.25. The fraction stays because the next phase is compared
    // with it to tell a step forward from a wrap.
    lastTime_ = double(n) + (lastTime_ - std::floor(lastTime_));
}

// ---------------------------------------------------------------- name and node

void DataLooperTrackModel::setName(const QString& name)
{
    if (deleted_.load())
        return;
    const auto rec = recorder();
    const QString plugin = rec ? rec->pluginName() : QString();
    std::shared_ptr<OSCNode> node;
    {
        std::lock_guard g(propLock_);
        name_ = name;
        node = trackSender_.lock();
    }
    // Without a looper name or a track name there is no address to publish on yet.
    if (plugin.isEmpty() || name.isEmpty() || name.contains(QLatin1Char('/')))
        return;
    // The two-argument arg fills both places in one pass, so a "%2" inside the looper's name is
    // not taken for a place to fill.
    const QString address = QStringLiteral("/%1/%2").arg(plugin, name);
    const auto& space = OSCAddressSpace::mainAddressSpace();
    // A track that has a node keeps it and has it moved to the new address, outside propLock_.
    if (node) {
        const QString old = node->fullName();
        if (!old.isEmpty() && old != address)
            space->renameAddress(old, address);
        return;
    }
    node = space->findNodeForAddress(address, true);
    if (!node)
        return;
    node->setNodeType(OSCNodeTypeFloat);
    // Only a weak reference is kept, so the track does not keep the node alive and trackSender()
    // can answer null later.
    std::lock_guard g(propLock_);
    trackSender_ = node;
}

QString DataLooperTrackModel::name() const
{
    std::lock_guard g(propLock_);
    return name_;
}

std::shared_ptr<OSCNode> DataLooperTrackModel::trackSender() const
{
    std::lock_guard g(propLock_);
    return trackSender_.lock();
}

void DataLooperTrackModel::setRecorder(const std::weak_ptr<DataLooperRecorder>& recorder)
{
    std::lock_guard g(recorderLock_);
    recorderHolder_ = recorder;
}

std::shared_ptr<DataLooperRecorder> DataLooperTrackModel::recorder() const
{
    std::lock_guard g(recorderLock_);
    return recorderHolder_.lock();
}

void DataLooperTrackModel::setDelegate(const std::weak_ptr<DataLooperTrackModelDelegate>& delegate)
{
    std::lock_guard g(propLock_);
    modelDelegate_ = delegate;
}

std::shared_ptr<DataLooperTrackModelDelegate> DataLooperTrackModel::delegate() const
{
    std::lock_guard g(propLock_);
    return modelDelegate_.lock();
}

// The delegate is held by a shared pointer during the call, so it cannot go away halfway, and
// propLock_ is already free, so fn may call back into the track.
bool DataLooperTrackModel::tellDelegate(const std::function<void(DataLooperTrackModelDelegate&)>& fn) const
{
    const auto d = delegate();
    if (!d)
        return false;
    fn(*d);
    return true;
}

bool DataLooperTrackModel::isLocked() const
{
    const auto d = delegate();
    return d ? d->trackModelIsLocked(const_cast<DataLooperTrackModel*>(this)) : true;
}

std::int64_t DataLooperTrackModel::clockBeatsPerMeasure() const
{
    const auto r = recorder();
    return r ? r->clockBeatsPerMeasure() : 4;
}

std::int64_t DataLooperTrackModel::clockBeatDivisions() const
{
    const auto r = recorder();
    return r ? r->clockBeatDivisions() : 1;
}

// ---------------------------------------------------------------- samples

double DataLooperTrackModel::trackValsMaxDuration() const
{
    auto g = trackVals_.readGuard();
    return trackVals_.vals().empty() ? -1.0 : trackVals_.vals().back().time;
}

double DataLooperTrackModel::interpolatedValueForTime(double time) const
{
    auto g = trackVals_.readGuard();
    return InterpolatedTimedValueAtTime(trackVals_.vals(), time);
}

QByteArray DataLooperTrackModel::createTrackValsData() const
{
    auto g = trackVals_.readGuard();
    return DataLooperTrackValue::dataFromTrackValues(trackVals_.vals());
}

void DataLooperTrackModel::loadTrackValsData(const QByteArray& data)
{
    // The data is unpacked before lockReplace is entered, so a tick does not wait for the
    // unpacking.
    trackVals_.lockReplace(DataLooperTrackValue::trackValuesFromData(data));
}

void DataLooperTrackModel::editCompleteLoadTrackVals(DataLooperTrackValues vals)
{
    if (deleted_.load())
        return;
    // This comes before the sort, because a NaN time has no place in an ordering and would upset
    // both the sort and later lookups by time.
    std::erase_if(vals, [](const DataLooperTrackValue& v) { return !std::isfinite(v.time) || !std::isfinite(v.value); });
    SortTimedValuesByTime(vals);
    // Sorted first, so what the cap cuts off is the latest part of the take.
    if (vals.size() > DataLooperTrackValue::kMaxSamples)
        vals.resize(DataLooperTrackValue::kMaxSamples);
    trackVals_.lockReplace(std::move(vals));
    tellDelegate([this](DataLooperTrackModelDelegate& d) { d.trackModelDataDidChange(this); });
}

QVariantMap DataLooperTrackModel::createDragSourceSnapDict() const
{
    const auto node = trackSender();
    const QString address = node ? node->fullName() : QString();
    if (address.isEmpty()) {
        PLLog("\t\terr: sender nil, bailing %s", "createDragSourceSnapDict");
        return {};
    }
    QVariantMap boolSnap = BoolNodeReceiver::createGenericValFromInputSnapshot();
    boolSnap.insert(QStringLiteral("src"), address);
    QVariantMap floatSnap = FloatNodeReceiver::createGenericSnapshot();
    floatSnap.insert(QStringLiteral("src"), address);
    return {{QStringLiteral("BoolNodeReceiver"), boolSnap}, {QStringLiteral("FloatNodeReceiver"), floatSnap}};
}

void DataLooperTrackModel::beginSnapshotRestore() { restoringSnapshot_.store(true); }

void DataLooperTrackModel::endSnapshotRestore()
{
    {
        std::lock_guard p(propLock_);
        // Recording modes that append go on from the end of the restored take: with a last sample
        // at 4.50, a phase of 0.52 becomes 4.52. Other modes start from 0.
        if (mode_ == ModeRecNew || mode_ == ModeRecAdd) {
            auto g = trackVals_.readGuard();
            lastTime_ = trackVals_.vals().empty() ? 0.0 : trackVals_.vals().back().time;
        } else
            lastTime_ = 0;
    }
    // Cleared last, so the first tick let through finds the new time.
    restoringSnapshot_.store(false);
}

// ---------------------------------------------------------------- list rules

void OverwriteTimedValuesSinceTime(DataLooperTrackValues& vals, double p, double t, double v)
{
    // s and e are the indexes just past p and t, 0 when nothing lies at or before them. With
    // samples at 0, 1, 2, 3: p = 1.2 and t = 1.4 give s = e = 2, a plain insert; p = 0.5 and t =
    // 2.1 give s = 1 and e = 3, so 1 and 2 make way for 2.1.
    const std::ptrdiff_t ip = IndexOfTimedValueAtOrBeforeTime(vals, p);
    const std::ptrdiff_t it = IndexOfTimedValueAtOrBeforeTime(vals, t);
    const std::size_t s = ip == PLTimedValueNotFound ? 0 : std::size_t(ip) + 1;
    const std::size_t e = it == PLTimedValueNotFound ? 0 : std::size_t(it) + 1;
    if (s == e) {
        vals.insert(vals.begin() + std::ptrdiff_t(s), {t, v});
    } else if (s < e) {
        vals.erase(vals.begin() + std::ptrdiff_t(s), vals.begin() + std::ptrdiff_t(e));
        vals.insert(vals.begin() + std::ptrdiff_t(s), {t, v});
    } else {
        // Wrapped: with the same samples, p = 2.5 and t = 0.5 give s = 3 and e = 1, and 0, 0.5, 1,
        // 2 remain. The tail goes first, since erasing the head would shift the index s.
        vals.erase(vals.begin() + std::ptrdiff_t(std::min(s, vals.size())), vals.end());
        vals.erase(vals.begin(), vals.begin() + std::ptrdiff_t(std::min(e, vals.size())));
        vals.insert(vals.begin(), {0, v});
        vals.insert(vals.begin() + 1, {t, v});
    }
}

void TruncateTimedValuesToWholeMeasure(DataLooperTrackValues& vals)
{
    if (vals.empty())
        return;
    // With samples at 3.98, 4.00 and 4.02 the last two go and the take ends at 3.98, which still
    // rounds to 4. Without one at 4.00, the sample just before the line goes as well. A take that
    // starts at 0 and is shorter than a measure ends up empty.
    const std::ptrdiff_t i = IndexOfTimedValueAtOrBeforeTime(vals, std::floor(vals.back().time));
    if (i != PLTimedValueNotFound)
        vals.erase(vals.begin() + i, vals.end());
}

void ExtendTimedValuesToWholeMeasure(DataLooperTrackValues& vals)
{
    if (vals.empty())
        return;
    // A copy, not a reference, because push_back may move the list's storage.
    const DataLooperTrackValue last = vals.back();
    if (!std::isfinite(last.time))
        return;
    // A step that lands within a hair of the measure's end counts as reaching it.
    const double end = std::ceil(last.time) - 1e-9;
    // Times are counted from the last sample and not added up, so rounding errors do not pile up.
    // From 4.60, 23 samples follow up to about 4.983, and the next step would reach 5. A take
    // ending on a whole measure gets none, and at the cap the padding stops short.
    for (long k = 1; vals.size() < DataLooperTrackValue::kMaxSamples; ++k) {
        const double t = last.time + double(k) * DataLooperTrackModel::kPadStep;
        if (!(t < end))
            break;
        vals.push_back({t, last.value});
    }
}
