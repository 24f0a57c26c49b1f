/*
 * Runs a musical measure against a stopwatch and spreads its position, beats and tempo to OSC
 * nodes, MIDI clock output, Ableton Link and a delegate. clockDSProc is the periodic step, and the
 * mode picks its path. The state is one ClockDSState guarded by stateLock. Methods change it under
 * the lock, collect the outward calls in an Effects object, and send them with flush once the lock
 * is free. Audio tempo, Link and MIDI following live in separate parts that work on the state
 * through the ClockDSHost interface. An engine is made with createWithClockPlugin and ended with
 * prepareToBeDeleted.
 */
#include "plugins/timing/models/ClockDS.h"

#include "platform/foundation/NotificationCenter.h"
#include "plugins/timing/models/ClockDSAudioTempo.h"
#include "plugins/timing/models/ClockDSEffectSender.h"
#include "plugins/timing/models/ClockDSInputDelegate.h"
#include "plugins/timing/models/ClockDSLink.h"
#include "plugins/timing/models/ClockDSMIDIFollow.h"
#include "plugins/timing/models/ClockDSWatch.h"

#include "audio/PLAudioDevice.h"
#include "audio/PLAudioManager.h"
#include "control/input/M5MIDIManager.h"
#include "libs/dsp/DSPTempoTracker.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLObserverToken.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/osc/OSCAddressSpace.h"
#include "plugins/timing/sync/ClockDSMIDIOutput.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

namespace {

// NaN already fails the second test, as comparisons with it are false; isfinite is what turns away
// positive infinity.
bool usableDuration(double d) { return std::isfinite(d) && d > 0.0; }

} // namespace

// The time-keeping state (ClockDSState) with its lock, and what only the engine itself keeps.
struct ClockDS::Impl : ClockDSState {
    // The parameter is called s so that settings.absClock in the initialiser list means the
    // member, which has been filled by then; s itself has been moved from.
    explicit Impl(const QString& name, const std::weak_ptr<ClockDSOwner>& owner, ClockDSSettings s)
        : settings(std::move(s)), absWatch(settings.absClock), owner(owner), lastKnownName(name)
    {
    }

    // Must stay declared before absWatch: members are initialised in declaration order, and
    // absWatch is built from this one. Being const, it is read without a lock.
    const ClockDSSettings settings;
    ClockDSWatch absWatch;

    // ---- owner and name (ownerLock, a leaf)
    mutable std::mutex ownerLock;
    std::weak_ptr<ClockDSOwner> owner;
    QString lastKnownName;

    // ---- stateLock: ClockDSState, the fields the parts keep under it, and the delegate
    mutable std::mutex stateLock;
    std::weak_ptr<ClockDelegateProtocol> delegate;

    // Filled by generalInit and cleared by prepareToBeDeleted. The callbacks hold weak pointers,
    // so these entries don't keep the engine alive.
    std::vector<PLObserverToken> observers;
};

// ---------------------------------------------------------------- creation and teardown

ClockDS::Ptr ClockDS::createWithClockPlugin(const QString& pluginName, const std::weak_ptr<ClockDSOwner>& clockPlugin,
                                            ClockDSSettings settings)
{
    // Creation takes two steps because generalInit calls shared_from_this(), which throws until a
    // shared_ptr owns the object. It can't move into the constructor.
    Ptr engine(new ClockDS(pluginName, clockPlugin, std::move(settings)));
    engine->generalInit();
    return engine;
}

ClockDS::ClockDS(const QString& pluginName, const std::weak_ptr<ClockDSOwner>& clockPlugin, ClockDSSettings settings)
    : d_(std::make_unique<Impl>(pluginName, clockPlugin, std::move(settings)))
{
}

ClockDS::~ClockDS()
{
    // The last shared_ptr is gone by now, so code reached from here can't use shared_from_this()
    // or weakHost(): both would throw bad_weak_ptr.
    if (!deleted()) {
        PLLog("\t\tERR: %s- released without prepareToBeDeleted; tearing down from here", "<ClockDS>");
        prepareToBeDeleted();
    }
}

std::shared_ptr<PLMIDIManager> ClockDS::midiManager() const
{
    if (d_->settings.midiManager)
        return d_->settings.midiManager;
    return M5MIDIManager::mainManager();
}

UserDefaults& ClockDS::defaults() const
{
    return d_->settings.defaults ? *d_->settings.defaults : UserDefaults::standardUserDefaults();
}

void ClockDS::generalInit()
{
    {
        // The lookup, and pluginName(), which calls out to the owner, run before stateLock is
        // taken; the lock covers just the storing of the result.
        const auto base = ClockDSNodes::findOrCreateBase(pluginName());
        std::lock_guard g(d_->stateLock);
        d_->nodes.holdBase(base);
    }

    // The parts get a plain reference to the engine, so they must not be used after it is gone.
    ClockDSHost& host = *this;
    // The delegate gets the raw pointer as well as a weak one, which is why prepareToBeDeleted
    // begins by detaching it.
    inputDelegate_ = std::make_shared<ClockDSInputDelegate>(this, weak_from_this());
    audioTempo_ = std::make_unique<ClockDSAudioTempo>(host, d_->settings.absClock, inputDelegate_);

    midiClockOutController_ = d_->settings.midiManager ? std::make_shared<ClockDSMIDIOutput>(d_->settings.midiManager)
                                                       : std::make_shared<ClockDSMIDIOutput>();
    // A placeholder measure in nanoseconds: 2000000000 is 2 s, which with four beats is 120 bpm
    // (60 / (2 / 4)). Later tempo changes send a new length through applyMeasureDuration.
    midiClockOutController_->prepareClockWithMeasureDuration(2000000000ull, ClockDSMIDIOutput::nowInNanoseconds());
    midiClockOutController_->updateToSongPosition(0);

    // Link gets a weak pointer, so the session's hold on its delegate doesn't keep the engine
    // alive.
    link_ = std::make_unique<ClockDSLink>(host, d_->settings.absClock, std::weak_ptr<ALinkShimDelegate>(shared_from_this()));
    midiFollow_ = std::make_unique<ClockDSMIDIFollow>(
        host, midiClockOutController_, std::static_pointer_cast<PLNodeReceiverDelegateProtocol>(shared_from_this()));

    {
        // Publishes the starting tempo, so the bpm node has a value before the first tempo change.
        Effects fx;
        {
            std::lock_guard g(d_->stateLock);
            fx.send(d_->nodes.bpm.object(), d_->bpm());
        }
        flush(fx);
    }
    updateSubdivisionNodes();
    updateBarNodes();
    updateClockRunningNode();

    d_->absWatch.start();

    // The callbacks capture a weak pointer. A shared one, stored in the engine's own observers,
    // would form a cycle and the engine would not be destroyed. After release, lock() gives null
    // and a late notification does nothing.
    std::weak_ptr<ClockDS> weak = weak_from_this();
    auto& center = NotificationCenter::defaultCenter();
    d_->observers.emplace_back(center.addObserver(PLAudioDevicesChangedNotification, nullptr, [weak](const PLNotification&) {
        if (auto self = weak.lock())
            self->audioDevicesChangedNotification();
    }));
    d_->observers.emplace_back(center.addObserver(PLAudioDeviceRenamedNotification, nullptr, [weak](const PLNotification& n) {
        const QVariant oldName = n.userInfo.value(QStringLiteral("oldName"));
        const QVariant newName = n.userInfo.value(QStringLiteral("newName"));
        if (!oldName.canConvert<QString>() || !newName.canConvert<QString>())
            return;
        if (auto self = weak.lock())
            self->audioDeviceRenamedNotification(oldName.toString(), newName.toString());
    }));
    d_->observers.emplace_back(center.addObserver(QStringLiteral("PresetStartNotification"), nullptr, [weak](const PLNotification&) {
        if (auto self = weak.lock())
            self->presetStartNotification();
    }));
    d_->observers.emplace_back(center.addObserver(QStringLiteral("PresetDoneNotification"), nullptr, [weak](const PLNotification&) {
        if (auto self = weak.lock())
            self->presetDoneNotification();
    }));
    // clockDSProc, taskBeatClock and updateTime return early while this flag is set; clearing it
    // lets time steps through.
    d_->restoringPreset.store(false);

    // These two come last: reset() ends in restart(), whose flush needs the MIDI output, the Link
    // part and the nodes created above.
    audioTempo_->chooseStoredInput();
    reset();
}

void ClockDS::prepareToBeDeleted()
{
    // Detaching comes before the deleted() test, so a repeated call does it again. The downcast
    // holds because generalInit stores a ClockDSInputDelegate here. The null test covers an engine
    // whose generalInit has not run that far.
    if (inputDelegate_)
        static_cast<ClockDSInputDelegate*>(inputDelegate_.get())->detach();
    if (deleted())
        return;
    // The audio input is stopped while deleted() still reads false; the flag goes up on the next
    // line.
    audioTempo_->stop();
    // Two threads can both get past the test above. The exchange lets one of them through, the one
    // that finds false, so the teardown below runs once.
    if (d_->deleted.exchange(true))
        return;
    midiClockOutController_->prepareToBeDeleted();
    link_->tearDown();
    audioTempo_->tearDown();
    OSCAddressSpace::mainAddressSpace()->setNode(nullptr, QStringLiteral("/%1").arg(pluginName()));
    // These setters don't test deleted(), so they still work now that the flag is up. Given null,
    // they let go of the held node and take it out of the address space.
    setMeasurePositionNode(nullptr);
    setBPMNode(nullptr);
    setTimeNode(nullptr);
    setEveryBeatNode(nullptr);
    setEveryDivNode(nullptr);
    setClockRunningNode(nullptr);
    midiFollow_->tearDown();
    d_->observers.clear();
}

std::shared_ptr<ClockDSOwner> ClockDS::clockPlugin() const
{
    std::lock_guard g(d_->ownerLock);
    return d_->owner.lock();
}

void ClockDS::setClockPlugin(const std::weak_ptr<ClockDSOwner>& clockPlugin)
{
    std::lock_guard g(d_->ownerLock);
    d_->owner = clockPlugin;
}

QString ClockDS::pluginName() const
{
    // clockPlugin() takes ownerLock and frees it again, so the owner is asked for its name with no
    // lock held here. A non-empty name is remembered; if the owner is gone or answers with an
    // empty one, the last known name is returned. That lets prepareToBeDeleted build the node path
    // even after the owner has been released.
    if (auto owner = clockPlugin()) {
        const QString name = owner->clockPluginName();
        if (!name.isEmpty()) {
            std::lock_guard g(d_->ownerLock);
            d_->lastKnownName = name;
            return name;
        }
    }
    std::lock_guard g(d_->ownerLock);
    return d_->lastKnownName;
}

std::shared_ptr<ClockDelegateProtocol> ClockDS::delegate() const
{
    std::lock_guard g(d_->stateLock);
    return d_->delegate.lock();
}

void ClockDS::setDelegate(const std::weak_ptr<ClockDelegateProtocol>& delegate)
{
    std::lock_guard g(d_->stateLock);
    d_->delegate = delegate;
}

bool ClockDS::deleted() const { return d_->deleted.load(); }
bool ClockDS::restoringPreset() const { return d_->restoringPreset.load(); }
void ClockDS::presetStartNotification() { d_->restoringPreset.store(true); }
void ClockDS::presetDoneNotification() { d_->restoringPreset.store(false); }

// ---------------------------------------------------------------- the host of the parts

void ClockDS::underStateLock(void (*step)(void*, ClockDSState&), void* context)
{
    // The step runs with stateLock held, and std::mutex is not recursive. A step must work on the
    // ClockDSState it is given and not call ClockDS methods that lock, such as mode() or bpm().
    std::lock_guard g(d_->stateLock);
    step(context, *d_);
}

// Call this with stateLock free: the first lambda calls delegate(), which takes it. The delegate
// is looked up through a function and not passed in, so the state needn't be locked by the caller.
void ClockDS::flush(Effects& fx)
{
    ClockDSEffectSender::send(
        fx, *midiClockOutController_, [this] { return delegate(); },
        [this](bool force) { updateAbletonLinkFromMeByForce(force); });
}

std::weak_ptr<ClockDSHost> ClockDS::weakHost()
{
    // The aliasing constructor gives a ClockDSHost pointer that shares the engine's reference
    // count. The temporary turns into a weak_ptr that expires with the engine.
    return std::shared_ptr<ClockDSHost>(shared_from_this(), this);
}

// ---------------------------------------------------------------- time steps

void ClockDS::clockDSProc()
{
    if (deleted() || restoringPreset())
        return;
    // Mode and running flag are copied under one lock, so they belong together. The steps below
    // take the lock themselves and so must run after it is released.
    std::int64_t mode;
    bool running;
    {
        std::lock_guard g(d_->stateLock);
        mode = d_->mode;
        running = d_->clockRunning;
    }
    // Audio tempo mode steps whether or not the clock is running, since the step itself follows
    // the input. Internal mode steps just while running. MIDI clock mode falls to the last branch
    // even while running, as its time comes from incoming messages and not from this call.
    if (mode == ModeAudioTempo) {
        audioTempo_->step();
        scheduleMIDIClockOutput();
    } else if (mode == ModeInternal && running) {
        // The order matters: the state moves forward first, so the delegate and the time node are
        // told about the new time and not that of the step before.
        taskBeatClock();
        updateTime();
        updateTimeNode();
        scheduleMIDIClockOutput();
    } else {
        midiClockOutController_->stopTicks();   // no timing clocks while nothing asks for them
    }
}

void ClockDS::taskBeatClock()
{
    if (deleted() || restoringPreset())
        return;
    // Link's session is read before the state lock is taken (no call out under it).
    double sessionBeat = 0.0;
    // When a check is due, sessionBeat is filled in and its address goes to advance(); otherwise
    // advance() gets null and has no session beat to compare with.
    const bool driftCheck = link_->dueDriftCheck(&sessionBeat);
    Effects fx;
    bool resync = false;
    {
        std::lock_guard g(d_->stateLock);
        resync = d_->advance(fx, d_->nodes, d_->absWatch.time(), driftCheck ? &sessionBeat : nullptr);
        // A requested push is used up here, once. If a resync is due, the request stays set for a
        // later step, so the clock doesn't force its own position on the session just as it is
        // about to take over the session's.
        if (!resync && d_->pushLinkOnTaskBeatClock) {
            d_->pushLinkOnTaskBeatClock = false;
            fx.linkPush(true);
        }
    }
    if (resync) {
        // The handler for Link changes is called directly, and the effects collected by advance()
        // are dropped with the early return. The temporary shared_ptr lives until the end of the
        // statement, so the raw pointer holds for the whole call.
        linkShimPropertiesUpdated(link_->session().get());
        return;
    }
    flush(fx);
}

void ClockDS::updateTimeNode()
{
    Effects fx;
    {
        std::lock_guard g(d_->stateLock);
        d_->noteTime(fx);
    }
    flush(fx);
}

void ClockDS::updateClockRunningNode()
{
    Effects fx;
    {
        std::lock_guard g(d_->stateLock);
        d_->noteRunning(fx);
    }
    flush(fx);
}

void ClockDS::updateTime()
{
    if (deleted() || restoringPreset())
        return;
    // Reads nothing from the state, so it takes no lock before the flush.
    Effects fx;
    fx.tell(Effects::TimeUpdated);
    flush(fx);
}

void ClockDS::scheduleMIDIClockOutput()
{
    if (deleted())
        return;
    // Timing clocks are queued up to kMIDIScheduleAhead past the present moment. While steps come
    // closer together than that, a late one leaves no gap in the output.
    midiClockOutController_->scheduleTicksToTime(ClockDSMIDIOutput::nowInNanoseconds() + kMIDIScheduleAhead);
}

void ClockDS::updateMIDIClockOutputPosition()
{
    if (deleted())
        return;
    Effects fx;
    {
        // The position is noted under the lock and sent after it, so the MIDI output gets one
        // consistent value even if a tick is waiting.
        std::lock_guard g(d_->stateLock);
        d_->noteSongPosition(fx);
    }
    flush(fx);
}

void ClockDS::updateMIDIClockRunningState()
{
    if (deleted())
        return;
    Effects fx;
    {
        std::lock_guard g(d_->stateLock);
        // Picks the transport message for the current state. Stopped gives Stop. Running gives
        // Continue, or Start if the clock restarts on resume. With resync on as well, Start
        // becomes a Stop and Start pair, or in audio tempo mode a deferred request.
        const std::uint64_t now = ClockDSMIDIOutput::nowInNanoseconds();
        if (!d_->clockRunning) {
            fx.midi(Effects::MIDIStop, 0);
        } else if (d_->restartClockOnResume) {
            if (d_->resyncClocksOnDownbeatChange) {
                if (d_->mode == ModeAudioTempo) {
                    // No message goes out in this case. The flag leaves the resync to the next
                    // downbeat of the followed audio, since a Start sent now could fall in
                    // mid-measure.
                    d_->extClocksNeedsResyncAtNextDownbeat = true;
                } else {
                    // Both stamps come from the same reading of the clock, so Start falls exactly
                    // kMIDIScheduleAhead after Stop and the receiver has that long to stop first.
                    fx.midi(Effects::MIDIStop, now);
                    fx.midi(Effects::MIDIStart, now + kMIDIScheduleAhead);
                }
            } else {
                fx.midi(Effects::MIDIStart, 0);
            }
        } else {
            fx.midi(Effects::MIDIContinue, 0);
        }
    }
    flush(fx);
}

void ClockDS::setMeasurePosition(double position)
{
    // A NaN or infinite position is dropped here, before it can be stored or sent to a node.
    if (deleted() || !std::isfinite(position))
        return;
    Effects fx;
    {
        std::lock_guard g(d_->stateLock);
        d_->notePosition(fx, position);
    }
    flush(fx);
}

double ClockDS::measurePosition() const
{
    std::lock_guard g(d_->stateLock);
    return d_->measurePosition;
}

void ClockDS::setBarNodesWithClockTime(double clockTime)
{
    // Same guard as for the measure position: a time that is not finite changes no bar node.
    if (deleted() || !std::isfinite(clockTime))
        return;
    Effects fx;
    {
        std::lock_guard g(d_->stateLock);
        d_->noteBars(fx, clockTime);
    }
    flush(fx);
}

void ClockDS::setCurrentDivision(int division)
{
    if (deleted())
        return;
    Effects fx;
    {
        std::lock_guard g(d_->stateLock);
        d_->noteDivision(fx, division);
    }
    flush(fx);
}

// Node sets change on main only; the tick reads them under the state lock.
void ClockDS::updateSubdivisionNodes()
{
    if (deleted())
        return;
    // Copy under the lock, resize without it, store under it again: the resize works on OSC nodes,
    // which are outside code. The gap between the two locks loses no change, because just the main
    // thread alters the set.
    std::vector<std::weak_ptr<OSCNode>> nodes;
    int count;
    {
        std::lock_guard g(d_->stateLock);
        nodes = d_->nodes.subdivisions;
        count = d_->divisionCount();
    }
    if (int(nodes.size()) == count)
        return;
    nodes = ClockDSNodes::resizedDivisionNodes(std::move(nodes), count, pluginName());
    std::lock_guard g(d_->stateLock);
    d_->nodes.subdivisions = std::move(nodes);
}

void ClockDS::updateBarNodes()
{
    if (deleted())
        return;
    ClockDSNodes::WeakNodes nodes;
    {
        std::lock_guard g(d_->stateLock);
        nodes = d_->nodes.bars;
    }
    // The number of bar nodes is fixed, unlike that of the subdivisions. Once the set is complete,
    // the calls from setDivisions and setBeatsPerMeasure end here.
    if (int(nodes.size()) == ClockDSNodes::kBarNodes)
        return;
    nodes = ClockDSNodes::resizedBarNodes(std::move(nodes), pluginName());
    std::lock_guard g(d_->stateLock);
    d_->nodes.bars = std::move(nodes);
}

void ClockDS::reset()
{
    if (deleted())
        return;
    // The audio part is reset before the clock, so the restart below doesn't begin from what it
    // had gathered earlier.
    audioTempo_->reset();
    restart();
}

void ClockDS::restart()
{
    if (deleted())
        return;
    Effects fx;
    {
        // State and watch restart under one lock. taskBeatClock reads the watch under the same
        // lock, so a tick can't meet the new state with the old watch time. The song position is
        // noted after the restart and so carries the restarted value.
        std::lock_guard g(d_->stateLock);
        d_->restart(fx, d_->nodes);
        d_->absWatch.start();
        fx.linkPush(false);
        d_->noteSongPosition(fx);
    }
    flush(fx);
}

void ClockDS::downBeat()
{
    if (deleted())
        return;
    Effects fx;
    bool recompute = false;
    {
        std::lock_guard g(d_->stateLock);
        // In audio tempo mode the beat belongs to the tracker, so the state isn't moved here:
        // either a resync is left for the next downbeat or the tracker is asked to find the
        // downbeat again. In the other modes the downbeat is set to the present watch time.
        if (d_->mode == ModeAudioTempo) {
            if (d_->resyncClocksOnDownbeatChange)
                d_->extClocksNeedsResyncAtNextDownbeat = true;
            else
                recompute = true;
        } else {
            d_->downBeat(fx, d_->nodes, d_->absWatch.time());
            // Outside gear is realigned just while the clock runs; sending Start to it while this
            // clock stands still would set it going alone.
            if (d_->resyncClocksOnDownbeatChange && d_->clockRunning) {
                const std::uint64_t host = ClockDSMIDIOutput::nowInNanoseconds();
                fx.midi(Effects::MIDIStop, host);
                fx.midi(Effects::MIDIStart, host + kMIDIScheduleAhead);
            }
        }
        fx.linkPush(false);
    }
    // The tracker is called once the lock is free and before the flush, so the Link push goes out
    // after the request.
    if (recompute)
        audioTempo_->tracker()->recomputeDownbeat();
    flush(fx);
}

// ---------------------------------------------------------------- tempo and measure

void ClockDS::setMeasureDuration(double seconds, double normalizedMeasurePosition)
{
    // While a change is being taken over from Link, the push is left out; otherwise the session's
    // own tempo would be sent straight back to it.
    bool pushToLink;
    {
        std::lock_guard g(d_->stateLock);
        pushToLink = !d_->updatingFromLinkCallback;
    }
    applyMeasureDuration(seconds, normalizedMeasurePosition, pushToLink);
}

void ClockDS::setMeasureDuration(double seconds)
{
    // Negative values end here without a log line. Zero and NaN pass this test and are refused,
    // with a log line, in applyMeasureDuration. The -1.0 below means that the phase is kept.
    if (deleted() || seconds < 0.0)
        return;
    setMeasureDuration(seconds, -1.0);
}

void ClockDS::applyMeasureDuration(double seconds, double position, bool pushToLink)
{
    if (deleted())
        return;
    if (!usableDuration(seconds)) {
        PLLog("\t\terr: %s, refused measure duration %f", "-[ClockDS setMeasureDuration:normalizedMeasurePosition:]", seconds);
        return;
    }
    // -1.0 is a marker, not a position, and callers pass it as a literal, so the exact comparison
    // holds. NaN compares unequal to it and is caught by the next test.
    const bool keepPhase = position == -1.0;
    if (!keepPhase && !std::isfinite(position))
        return;
    Effects fx;
    {
        std::lock_guard g(d_->stateLock);
        // The length is read back from the state and not taken from seconds, so the MIDI output
        // gets the duration that retime() settled on.
        const double q = d_->retime(d_->absWatch.time(), seconds, position, keepPhase);
        const double length = d_->measureDuration;
        if (pushToLink)
            fx.linkPush(false);
        fx.tell(Effects::MeasureDurationChanged);
        fx.send(d_->nodes.bpm.object(), d_->bpm());
        // Seconds become nanoseconds: a measure of 2.0 s is passed on as 2000000000.
        fx.midi(Effects::MIDIPrepare, std::uint64_t(length * 1e9), ClockDSMIDIOutput::nowInNanoseconds());
        // A kept phase needs no new song position. Otherwise it is counted in sixteenths of a
        // measure from the start: with q at 0.25 and 3 measures elapsed, (0.25 + 3) * 16 gives 52.
        if (!keepPhase)
            fx.midi(Effects::MIDISongPos, std::uint64_t(ClockDSSongPosition((q + d_->measuresElapsed) * 16.0)));
    }
    flush(fx);
}

double ClockDS::measureDuration() const
{
    std::lock_guard g(d_->stateLock);
    return d_->measureDuration;
}

void ClockDS::recomputeMeasureBounds()
{
    // The watch is read with the lock held, so the bounds fit the state they are stored in.
    std::lock_guard g(d_->stateLock);
    d_->recomputeBounds(d_->absWatch.time());
}

int ClockDS::measuresElapsed() const
{
    std::lock_guard g(d_->stateLock);
    return d_->measuresElapsed;
}

int ClockDS::currentDivision() const
{
    std::lock_guard g(d_->stateLock);
    return d_->currentDivision;
}

int ClockDS::divisions() const
{
    std::lock_guard g(d_->stateLock);
    return d_->divisions;
}

void ClockDS::setDivisions(int divisions)
{
    // Out-of-range values are pulled in and not refused: 0 becomes 1. The comparison below uses
    // the clamped value, so asking for 0 when the count is 1 changes nothing.
    divisions = std::clamp(divisions, 1, kMaxDivisions);
    {
        std::lock_guard g(d_->stateLock);
        if (d_->divisions == divisions)
            return;
        d_->divisions = divisions;
    }
    // Called after the lock scope has closed, since both methods take stateLock themselves.
    updateSubdivisionNodes();
    updateBarNodes();
}

int ClockDS::beatsPerMeasure() const
{
    std::lock_guard g(d_->stateLock);
    return d_->beatsPerMeasure;
}

void ClockDS::setBeatsPerMeasure(int beats)
{
    beats = std::clamp(beats, 1, kMaxBeatsPerMeasure);
    double duration = 0;
    {
        std::lock_guard g(d_->stateLock);
        if (d_->beatsPerMeasure == beats)
            return;
        d_->beatsPerMeasure = beats;
        duration = d_->measureDuration;
    }
    // The Link part is told with stateLock released, using the clamped count that was just stored.
    link_->setBeatsPerMeasure(beats);
    updateSubdivisionNodes();
    updateBarNodes();
    // The measure keeps its length, unless at the new count that puts the tempo out of range.
    const double clamped = ClockDSTempo::clampedMeasureDuration(duration, beats);
    // Going from 4 to 8 beats in a 2 s measure doubles the tempo from 120 to 240 bpm. If that is
    // in range, the duration stays and nothing more happens. If not, the new length is applied
    // with the phase kept. It goes to Link even while updatingFromLinkCallback is set, because
    // true is passed directly.
    if (clamped != duration)
        applyMeasureDuration(clamped, -1.0, true);
}

double ClockDS::bpm() const
{
    std::lock_guard g(d_->stateLock);
    return d_->bpm();
}

double ClockDS::measureStartTime() const
{
    std::lock_guard g(d_->stateLock);
    return d_->measureStartTime;
}

void ClockDS::setMeasureStartTime(double t)
{
    if (!std::isfinite(t))
        return;
    // Moves this bound alone; the end time and the duration stay as they were.
    std::lock_guard g(d_->stateLock);
    d_->measureStartTime = t;
}

double ClockDS::measureEndTime() const
{
    std::lock_guard g(d_->stateLock);
    return d_->measureEndTime;
}

void ClockDS::setMeasureEndTime(double t)
{
    if (!std::isfinite(t))
        return;
    // As with the start time, the other bound and the duration are left untouched.
    std::lock_guard g(d_->stateLock);
    d_->measureEndTime = t;
}

double ClockDS::lastBeatTime() const
{
    std::lock_guard g(d_->stateLock);
    return d_->lastBeatTime;
}

double ClockDS::timeSinceStart() const { return d_->absWatch.time(); }

std::int64_t ClockDS::mode() const
{
    std::lock_guard g(d_->stateLock);
    return d_->mode;
}

void ClockDS::setMode(std::int64_t mode)
{
    if (deleted())
        return;
    bool wasRunning;
    {
        // The running flag is noted before the switch, so that a change made by the new mode can
        // be told apart further down. Asking for the current mode ends here, without a ModeChanged
        // message.
        std::lock_guard g(d_->stateLock);
        if (mode == d_->mode)
            return;
        wasRunning = d_->clockRunning;
    }
    switch (mode) {
    case ModeInternal: {
        // Stopped before the lock is taken: the parts reach the state through underStateLock,
        // which would deadlock if this thread already held it.
        audioTempo_->stop();
        std::lock_guard g(d_->stateLock);
        d_->mode = ModeInternal;
        d_->clockRunning = true;
        // A duration left over from the former mode is brought into the allowed tempo range before
        // the clock runs on it.
        d_->measureDuration = d_->clampedMeasureDuration(d_->measureDuration);
        break;
    }
    case ModeMIDIClock: {
        {
            // The clock is halted first, under a lock of its own, because the two calls that
            // follow need stateLock free. Link is switched off so that the incoming MIDI clock is
            // not competing with a session over the tempo.
            std::lock_guard g(d_->stateLock);
            d_->clockRunning = false;
        }
        audioTempo_->stop();
        setAbletonLinkEnabled(false);
        std::lock_guard g(d_->stateLock);
        d_->mode = ModeMIDIClock;
        d_->midiFollower.interrupt();
        break;
    }
    case ModeOSCClock:
        PLLog("err: OSC Clock not implemented!!!");
        break;
    case ModeAudioTempo:
        // The state isn't set here but left to enterMode(); the code below reads the outcome back
        // from the state.
        audioTempo_->enterMode();
        break;
    default:
        break;
    }
    bool running, restartOnResume, followingMIDI;
    {
        std::lock_guard g(d_->stateLock);
        running = d_->clockRunning;
        restartOnResume = d_->restartClockOnResume;
        // Both the stored and the requested mode must be MIDI clock. If not, the receivers are
        // given an empty source name in place of the last one used.
        followingMIDI = d_->mode == ModeMIDIClock && mode == ModeMIDIClock;
    }
    const QString source = followingMIDI ? midiFollow_->lastSourceName() : QString();
    setReceiversWithMIDINodeNamed(source);
    // Going from a running internal clock to MIDI clock gives true, then false, so the node is
    // updated. With restart on resume, restart() goes first so that the song position is sent
    // ahead of the transport message.
    if (running != wasRunning) {
        updateClockRunningNode();
        if (restartOnResume) {
            restart();
            updateMIDIClockRunningState();
        }
    }
    // Told last, so a delegate that queries the clock in response finds the mode, receivers and
    // running state already settled.
    Effects fx;
    fx.tell(Effects::ModeChanged);
    flush(fx);
}

bool ClockDS::clockRunning() const
{
    std::lock_guard g(d_->stateLock);
    return d_->clockRunning;
}

void ClockDS::setClockRunning(bool running)
{
    std::lock_guard g(d_->stateLock);
    // The follower is interrupted just on the change from running to stopped; a repeated stop
    // leaves it alone. This method changes the state and nothing else: the node and the MIDI
    // transport are left to updateClockRunningNode() and updateMIDIClockRunningState().
    if (d_->clockRunning && !running)
        d_->midiFollower.interrupt();
    d_->clockRunning = running;
}

bool ClockDS::restartClockOnResume() const
{
    std::lock_guard g(d_->stateLock);
    return d_->restartClockOnResume;
}

void ClockDS::setRestartClockOnResume(bool v)
{
    std::lock_guard g(d_->stateLock);
    d_->restartClockOnResume = v;
}

bool ClockDS::resyncClocksOnDownbeatChange() const
{
    std::lock_guard g(d_->stateLock);
    return d_->resyncClocksOnDownbeatChange;
}

void ClockDS::setResyncClocksOnDownbeatChange(bool v)
{
    std::lock_guard g(d_->stateLock);
    d_->resyncClocksOnDownbeatChange = v;
}

// ---------------------------------------------------------------- nodes

#define CLOCKDS_NODE_ACCESSORS(getter, setter, field)                              \
    std::shared_ptr<OSCNode> ClockDS::getter() const                               \
    {                                                                              \
        std::lock_guard g(d_->stateLock);                                          \
        return d_->nodes.field.object();                                           \
    }                                                                              \
    void ClockDS::setter(const std::shared_ptr<OSCNode>& node)                     \
    {                                                                              \
        std::shared_ptr<OSCNode> removed;                                          \
        {                                                                          \
            std::lock_guard g(d_->stateLock);                                      \
            removed = ClockDSNodes::replaceHeld(d_->nodes.field, node);           \
        }                                                                          \
        ClockDSNodes::removeFromSpace(removed);                                    \
    }

// The setters swap the node under the lock but remove the replaced one from the address space
// after it, so code reached by the removal can read the clock without a deadlock. The getters
// return a strong pointer, which keeps the node alive while the caller uses it.
CLOCKDS_NODE_ACCESSORS(measurePositionNode, setMeasurePositionNode, measurePosition)
CLOCKDS_NODE_ACCESSORS(bpmNode, setBPMNode, bpm)
CLOCKDS_NODE_ACCESSORS(timeNode, setTimeNode, time)
CLOCKDS_NODE_ACCESSORS(everyBeatNode, setEveryBeatNode, everyBeat)
CLOCKDS_NODE_ACCESSORS(everyDivNode, setEveryDivNode, everyDiv)
CLOCKDS_NODE_ACCESSORS(clockRunningNode, setClockRunningNode, clockRunning)
#undef CLOCKDS_NODE_ACCESSORS

QList<std::shared_ptr<OSCNode>> ClockDS::subdivisionNodes() const
{
    // The list is a snapshot made under the lock; a later resize doesn't change it.
    std::lock_guard g(d_->stateLock);
    return ClockDSNodes::liveNodes(d_->nodes.subdivisions);
}

QList<std::shared_ptr<OSCNode>> ClockDS::barNodes() const
{
    std::lock_guard g(d_->stateLock);
    return ClockDSNodes::liveNodes(d_->nodes.bars);
}

QString ClockDS::stringOfDownbeatDataSource() const
{
    std::shared_ptr<OSCNode> first;
    {
        std::lock_guard g(d_->stateLock);
        // The first subdivision node stands for the downbeat. It is held weakly, so it can be
        // gone, and then the result is an empty string. The strong pointer taken here lets
        // fullName() run after the lock is released.
        if (!d_->nodes.subdivisions.empty())
            first = d_->nodes.subdivisions.front().lock();
    }
    return first ? first->fullName() : QString();
}

QString ClockDS::stringOfMeasurePositionDataSource() const
{
    auto node = measurePositionNode();
    return node ? node->fullName() : QString();
}

std::shared_ptr<ClockDSMIDIOutput> ClockDS::midiClockOutController() const { return midiClockOutController_; }

// ---------------------------------------------------------------- following a MIDI clock

void ClockDS::setReceiversWithMIDINodeNamed(const QString& name) { midiFollow_->bindToSourceNamed(name); }

void ClockDS::receivedOSCMessage(const std::shared_ptr<OSCMessage>& msg, PLNodeReceiver* fromNodeReceiver)
{
    midiFollow_->received(msg, fromNodeReceiver);
}

// A MIDI source sends 24 timing clocks per quarter note, so a measure of four quarters takes 96
// calls if one is made per message.
void ClockDS::incrementMIDIClock() { midiFollow_->clock(); }
void ClockDS::setUIItemDescription(const QString& description) { midiFollow_->setDescription(description); }
QString ClockDS::lastMIDIClockDeviceName() const { return midiFollow_->lastSourceName(); }
void ClockDS::setLastMIDIClockDeviceName(const QString& name) { midiFollow_->setLastSourceName(name); }
std::shared_ptr<PLNodeReceiver> ClockDS::clockMsgReceiver() const { return midiFollow_->receiver(ClockDSMIDIFollow::Clock); }
std::shared_ptr<PLNodeReceiver> ClockDS::startMsgReceiver() const { return midiFollow_->receiver(ClockDSMIDIFollow::Start); }
std::shared_ptr<PLNodeReceiver> ClockDS::stopMsgReceiver() const { return midiFollow_->receiver(ClockDSMIDIFollow::Stop); }
std::shared_ptr<PLNodeReceiver> ClockDS::continueMsgReceiver() const { return midiFollow_->receiver(ClockDSMIDIFollow::Continue); }
std::shared_ptr<PLNodeReceiver> ClockDS::songPosMsgReceiver() const { return midiFollow_->receiver(ClockDSMIDIFollow::SongPos); }

// ---------------------------------------------------------------- following the tempo of live audio

void ClockDS::setAudioInputDeviceUniqueID(const QString& name, bool andStart) { audioTempo_->setInput(name, andStart); }

void ClockDS::useChannelSelection(const std::shared_ptr<const PLAudioChannelSelection>& selection)
{
    audioTempo_->useChannelSelection(selection);
}

std::uint32_t ClockDS::inputChannelCount() const { return audioTempo_->inputChannelCount(); }
std::shared_ptr<PLAudioInputDeviceDelegate> ClockDS::inputDelegate() const { return inputDelegate_; }

void ClockDS::audioDeviceDidReceiveAudioBuffer(PLAudioDevice* device, const PLAudioPCMBuffer& buffer, const PLAudioTime* atTime)
{
    // The audio part is shut down by tearDown() but not freed until the engine is destroyed, so
    // the pointer is still valid for a buffer that arrives during teardown.
    audioTempo_->receive(device, buffer, atTime);
}

void ClockDS::audioDeviceWasRemoved(PLAudioDevice* device) { audioTempo_->deviceRemoved(device); }
void ClockDS::audioDevicesChangedNotification() { audioTempo_->devicesChanged(); }

void ClockDS::audioDeviceRenamedNotification(const QString& oldName, const QString& newName)
{
    audioTempo_->deviceRenamed(oldName, newName);
}

double ClockDS::audioLevel() const { return audioTempo_->audioLevel(); }
int ClockDS::reraruzazSnailMode() const { return audioTempo_->snailMode(); }
void ClockDS::setReraruzazSnailMode(int mode) { audioTempo_->setSnailMode(mode); }
double ClockDS::reraruzazPauseOnSilenceDelayThresh() const { return audioTempo_->pauseOnSilenceThreshold(); }
void ClockDS::setReraruzazPauseOnSilenceDelayThresh(double threshold) { audioTempo_->setPauseOnSilenceThreshold(threshold); }
double ClockDS::reraruzazPauseOnSilenceDelay() const { return audioTempo_->pauseOnSilenceDelay(); }
bool ClockDS::reraruzazPauseOnSilence() const { return audioTempo_->pauseOnSilence(); }
void ClockDS::setReraruzazPauseOnSilence(bool pause) { audioTempo_->setPauseOnSilence(pause); }
double ClockDS::reraruzazGain() const { return audioTempo_->gain(); }
void ClockDS::setReraruzazGain(double gain) { audioTempo_->setGain(gain); }
std::shared_ptr<const PLAudioChannelSelection> ClockDS::channelSelection() const { return audioTempo_->channelSelection(); }

void ClockDS::setChannelSelection(const std::shared_ptr<const PLAudioChannelSelection>& selection)
{
    audioTempo_->setChannelSelection(selection);
}

double ClockDS::lastAudioLevel() const { return audioTempo_->lastAudioLevel(); }
void ClockDS::setLastAudioLevel(double level) { audioTempo_->setLastAudioLevel(level); }
QString ClockDS::tempoTrackDeviceName() const { return audioTempo_->deviceName(); }
QString ClockDS::deviceID() const { return audioTempo_->deviceID(); }
std::shared_ptr<PLAudioDevice> ClockDS::inputDevice() const { return audioTempo_->inputDevice(); }
std::shared_ptr<DSPTempoTracker> ClockDS::tempoTracker() const { return audioTempo_->tracker(); }

// ---------------------------------------------------------------- Link

void ClockDS::linkShimPropertiesUpdated(ALinkShim* shim) { link_->propertiesUpdated(shim); }
void ClockDS::linkShimNumPeersUpdated(ALinkShim* shim) { link_->numPeersUpdated(shim); }
bool ClockDS::abletonLinkEnabled() const { return link_->enabled(); }
void ClockDS::setAbletonLinkEnabled(bool enabled) { link_->setEnabled(enabled); }
// flush() comes through here for a Link push; force is the value given to linkPush(). It runs with
// stateLock released.
void ClockDS::updateAbletonLinkFromMeByForce(bool force) { link_->pushFromClock(force); }
void ClockDS::applicationWillTerminateNotification() { link_->applicationWillTerminate(); }
int ClockDS::abletonLinkNumPeers() const { return link_->numPeers(); }
bool ClockDS::startStopSyncEnabled() const { return link_->startStopSyncEnabled(); }
void ClockDS::setStartStopSyncEnabled(bool enabled) { link_->setStartStopSyncEnabled(enabled); }
std::shared_ptr<ALinkShim> ClockDS::link() const { return link_->session(); }

bool ClockDS::updatingFromLinkCallback() const
{
    std::lock_guard g(d_->stateLock);
    return d_->updatingFromLinkCallback;
}

void ClockDS::setUpdatingFromLinkCallback(bool v)
{
    // While this is set, setMeasureDuration() doesn't push to Link. Clear it once the session's
    // change has been applied, or local tempo changes stop reaching the session by that way.
    std::lock_guard g(d_->stateLock);
    d_->updatingFromLinkCallback = v;
}

bool ClockDS::pushLinkOnTaskBeatClock() const
{
    std::lock_guard g(d_->stateLock);
    return d_->pushLinkOnTaskBeatClock;
}

void ClockDS::setPushLinkOnTaskBeatClock(bool v)
{
    // A one-time request: the next taskBeatClock() that needs no resync clears it and sends a
    // forced push. Since clockDSProc calls that method just in internal mode with the clock
    // running, the request otherwise waits.
    std::lock_guard g(d_->stateLock);
    d_->pushLinkOnTaskBeatClock = v;
}
