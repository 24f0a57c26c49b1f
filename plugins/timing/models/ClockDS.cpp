#include "plugins/timing/models/ClockDS.h"

#include "platform/foundation/NotificationCenter.h"
#include "plugins/timing/models/ClockDSEffectSender.h"
#include "plugins/timing/models/ClockDSImpl.h"
#include "plugins/timing/models/ClockDSInputDelegate.h"

#include "audio/PLAudioChannelSelection.h"
#include "audio/PLAudioManager.h"
#include "control/input/M5MIDIManager.h"
#include "control/routing/PLNodeReceiver.h"
#include "libs/dsp/DSPTempoTracker.h"
#include "platform/audio/PLBufferedAVAudioConverter.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/osc/OSCAddressSpace.h"
#include "plugins/timing/sync/ClockDSMIDIOutput.h"

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

namespace {

bool usableDuration(double d) { return std::isfinite(d) && d > 0.0; }

} // namespace

// ---------------------------------------------------------------- creation and teardown

ClockDS::Ptr ClockDS::createWithClockPlugin(const QString& pluginName, const std::weak_ptr<ClockDSOwner>& clockPlugin,
                                            ClockDSSettings settings)
{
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
    if (!deleted_.load()) {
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
        const auto base = ClockDSNodes::findOrCreateBase(pluginName());
        std::lock_guard g(d_->stateLock);
        d_->nodes.holdBase(base);
        d_->channelSelection = PLAudioChannelSelection::automaticSelection();
    }

    tempoTracker_ = std::make_shared<DSPTempoTracker>();
    if (auto h = tempoTracker_->histogramFilter()) {
        h->setPreferredLowestBPM(55.0f);
        h->setPreferredHighestBPM(165.0f);
    }
    inputDelegate_ = std::make_shared<ClockDSInputDelegate>(this, weak_from_this());

    midiClockOutController_ = d_->settings.midiManager ? std::make_shared<ClockDSMIDIOutput>(d_->settings.midiManager)
                                                       : std::make_shared<ClockDSMIDIOutput>();
    midiClockOutController_->prepareClockWithMeasureDuration(2000000000ull, ClockDSMIDIOutput::nowInNanoseconds());
    midiClockOutController_->updateToSongPosition(0);

    link_ = std::make_shared<ALinkShim>();
    link_->setStartStopSyncEnabled(false);
    link_->setDelegate(std::weak_ptr<ALinkShimDelegate>(shared_from_this()));

    {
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
    d_->silenceClock.start();
    d_->linkChecker.start();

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
    if (auto* app = QCoreApplication::instance())
        d_->terminateConnection = QObject::connect(app, &QCoreApplication::aboutToQuit, app, [weak] {
            if (auto self = weak.lock())
                self->applicationWillTerminateNotification();
        });
    restoringPreset_.store(false);

    // The tempo-tracking input last chosen, else the system's.
    using namespace ClockDSText;
    QString input = defaults().stringForKey(kLastTempoTrackAudioInputKey);
    if (input.isNull())
        input = defaults().stringForKey(kLastVadevavedAudioInputKey);
    if (input.isNull()) {
        input = kSystemInput;
    } else if (!PLAudioManager::defaultManager().deviceNamed(input)) {
        PLLog("err: Last selected Vadevaved audio input device was not available – using system default instead – %s",
              qUtf8Printable(input));
        input = kSystemInput;
    }
    setAudioInputDeviceUniqueID(input);
    reset();
}

void ClockDS::prepareToBeDeleted()
{
    if (inputDelegate_)
        static_cast<ClockDSInputDelegate*>(inputDelegate_.get())->detach();
    if (deleted_.load())
        return;
    _stopTempoTracking();
    if (deleted_.exchange(true))
        return;
    if (midiClockOutController_)
        midiClockOutController_->prepareToBeDeleted();
    if (link_) {
        link_->setDelegate({});
        link_->prepareToBeDeleted();
    }
    if (const auto converters = d_->tempoConverters.load())
        converters->buffered->prepareToBeDeleted();
    d_->tempoConverters.publish(nullptr);
    OSCAddressSpace::mainAddressSpace()->setNode(nullptr, QStringLiteral("/%1").arg(pluginName()));
    setMeasurePositionNode(nullptr);
    setBPMNode(nullptr);
    setTimeNode(nullptr);
    setEveryBeatNode(nullptr);
    setEveryDivNode(nullptr);
    setClockRunningNode(nullptr);
    std::vector<std::shared_ptr<PLNodeReceiver>> receivers;
    {
        std::lock_guard g(d_->stateLock);
        for (auto* r : {&d_->clockMsgReceiver, &d_->startMsgReceiver, &d_->stopMsgReceiver, &d_->continueMsgReceiver,
                        &d_->songPosMsgReceiver})
            if (*r)
                receivers.push_back(std::move(*r));
    }
    for (const auto& r : receivers)
        r->prepareToBeDeleted();
    d_->observers.clear();
    QObject::disconnect(d_->terminateConnection);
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

void ClockDS::presetStartNotification() { restoringPreset_.store(true); }
void ClockDS::presetDoneNotification() { restoringPreset_.store(false); }

// ---------------------------------------------------------------- sending

void ClockDS::flush(Effects& fx)
{
    ClockDSEffectSender::send(
        fx, *midiClockOutController_, [this] { return delegate(); },
        [this](bool force) { updateAbletonLinkFromMeByForce(force); });
}

// Kept for the engine's other files, which move the measure the same way.
void ClockDS::_setMeasurePosition(Effects& fx, double position) { d_->setPosition(fx, d_->nodes, position); }
void ClockDS::_setBarNodes(Effects& fx, double clockTime) { d_->sendBars(fx, d_->nodes, clockTime); }
void ClockDS::_setCurrentDivision(Effects& fx, int division) { d_->setDivision(fx, d_->nodes, division); }

void ClockDS::_updateTimeNode(Effects& fx)
{
    if (deleted() || restoringPreset())
        return;
    fx.send(d_->nodes.time.object(), d_->clockTime());
}

void ClockDS::_updateClockRunningNode(Effects& fx)
{
    if (deleted() || restoringPreset())
        return;
    fx.send(d_->nodes.clockRunning.object(), d_->clockRunning ? 1.0 : 0.0);
    fx.tell(Effects::RunningChanged);
}

void ClockDS::_updateMIDIClockOutputPosition(Effects& fx)
{
    d_->noteSongPosition(fx);
}

// ---------------------------------------------------------------- time steps

void ClockDS::clockDSProc()
{
    if (deleted() || restoringPreset())
        return;
    std::int64_t mode;
    bool running;
    {
        std::lock_guard g(d_->stateLock);
        mode = d_->mode;
        running = d_->clockRunning;
    }
    if (mode == ModeAudioTempo) {
        _updateTempoTracking();
        scheduleMIDIClockOutput();
    } else if (mode == ModeInternal && running) {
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
    bool driftCheck = false;
    double sessionBeat = 0.0, sessionTempo = 40.0;
    if (link_ && d_->linkChecker.time() > 5.0 && mode() == ModeInternal && link_->enabled()) {
        d_->linkChecker.start();
        driftCheck = link_->getBeat(&sessionBeat, &sessionTempo);
    }
    Effects fx;
    bool resync = false;
    {
        std::lock_guard g(d_->stateLock);
        resync = d_->advance(fx, d_->nodes, d_->absWatch.time(), driftCheck ? &sessionBeat : nullptr);
        if (!resync && d_->pushLinkOnTaskBeatClock) {
            d_->pushLinkOnTaskBeatClock = false;
            fx.linkPush(true);
        }
    }
    if (resync) {
        linkShimPropertiesUpdated(link_.get());
        return;
    }
    flush(fx);
}

void ClockDS::updateTimeNode()
{
    Effects fx;
    {
        std::lock_guard g(d_->stateLock);
        _updateTimeNode(fx);
    }
    flush(fx);
}

void ClockDS::updateClockRunningNode()
{
    Effects fx;
    {
        std::lock_guard g(d_->stateLock);
        _updateClockRunningNode(fx);
    }
    flush(fx);
}

void ClockDS::updateTime()
{
    if (deleted() || restoringPreset())
        return;
    Effects fx;
    fx.tell(Effects::TimeUpdated);
    flush(fx);
}

void ClockDS::scheduleMIDIClockOutput()
{
    if (deleted())
        return;
    midiClockOutController_->scheduleTicksToTime(ClockDSMIDIOutput::nowInNanoseconds() + kMIDIScheduleAhead);
}

void ClockDS::updateMIDIClockOutputPosition()
{
    if (deleted())
        return;
    Effects fx;
    {
        std::lock_guard g(d_->stateLock);
        _updateMIDIClockOutputPosition(fx);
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
        const std::uint64_t now = ClockDSMIDIOutput::nowInNanoseconds();
        if (!d_->clockRunning) {
            fx.midi(Effects::MIDIStop, 0);
        } else if (d_->restartClockOnResume) {
            if (d_->resyncClocksOnDownbeatChange) {
                if (d_->mode == ModeAudioTempo) {
                    d_->extClocksNeedsResyncAtNextDownbeat = true;
                } else {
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
    if (deleted() || !std::isfinite(position))
        return;
    Effects fx;
    {
        std::lock_guard g(d_->stateLock);
        _setMeasurePosition(fx, position);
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
    if (deleted() || !std::isfinite(clockTime))
        return;
    Effects fx;
    {
        std::lock_guard g(d_->stateLock);
        _setBarNodes(fx, clockTime);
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
        _setCurrentDivision(fx, division);
    }
    flush(fx);
}

// Node sets change on main only; the tick reads them under the state lock.
void ClockDS::updateSubdivisionNodes()
{
    if (deleted())
        return;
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
    _resetTempoTracking();
    restart();
}

void ClockDS::restart()
{
    if (deleted())
        return;
    Effects fx;
    {
        std::lock_guard g(d_->stateLock);
        d_->restart(fx, d_->nodes);
        d_->absWatch.start();
        fx.linkPush(false);
        _updateMIDIClockOutputPosition(fx);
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
        if (d_->mode == ModeAudioTempo) {
            if (d_->resyncClocksOnDownbeatChange)
                d_->extClocksNeedsResyncAtNextDownbeat = true;
            else
                recompute = true;
        } else {
            d_->downBeat(fx, d_->nodes, d_->absWatch.time());
            if (d_->resyncClocksOnDownbeatChange && d_->clockRunning) {
                const std::uint64_t host = ClockDSMIDIOutput::nowInNanoseconds();
                fx.midi(Effects::MIDIStop, host);
                fx.midi(Effects::MIDIStart, host + kMIDIScheduleAhead);
            }
        }
        fx.linkPush(false);
    }
    if (recompute)
        tempoTracker_->recomputeDownbeat();
    flush(fx);
}

// ---------------------------------------------------------------- tempo and measure

void ClockDS::setMeasureDuration(double seconds, double normalizedMeasurePosition)
{
    bool pushToLink;
    {
        std::lock_guard g(d_->stateLock);
        pushToLink = !d_->updatingFromLinkCallback;
    }
    _setMeasureDuration(seconds, normalizedMeasurePosition, pushToLink);
}

void ClockDS::setMeasureDuration(double seconds)
{
    if (deleted() || seconds < 0.0)
        return;
    setMeasureDuration(seconds, -1.0);
}

void ClockDS::_setMeasureDuration(double seconds, double position, bool pushToLink)
{
    if (deleted())
        return;
    if (!usableDuration(seconds)) {
        PLLog("\t\terr: %s, refused measure duration %f", "-[ClockDS setMeasureDuration:normalizedMeasurePosition:]", seconds);
        return;
    }
    const bool keepPhase = position == -1.0;
    if (!keepPhase && !std::isfinite(position))
        return;
    Effects fx;
    {
        std::lock_guard g(d_->stateLock);
        const double q = d_->retime(d_->absWatch.time(), seconds, position, keepPhase);
        const double length = d_->measureDuration;
        if (pushToLink)
            fx.linkPush(false);
        fx.tell(Effects::MeasureDurationChanged);
        fx.send(d_->nodes.bpm.object(), d_->bpm());
        fx.midi(Effects::MIDIPrepare, std::uint64_t(length * 1e9), ClockDSMIDIOutput::nowInNanoseconds());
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
    divisions = std::clamp(divisions, 1, kMaxDivisions);
    {
        std::lock_guard g(d_->stateLock);
        if (d_->divisions == divisions)
            return;
        d_->divisions = divisions;
    }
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
    if (link_)
        link_->setBeatsPerMeasure(beats);
    updateSubdivisionNodes();
    updateBarNodes();
    // The measure keeps its length, unless at the new count that puts the tempo out of range.
    const double clamped = ClockDSTempo::clampedMeasureDuration(duration, beats);
    if (clamped != duration)
        _setMeasureDuration(clamped, -1.0, true);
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
        std::lock_guard g(d_->stateLock);
        if (mode == d_->mode)
            return;
        wasRunning = d_->clockRunning;
    }
    switch (mode) {
    case ModeInternal: {
        _stopTempoTracking();
        std::lock_guard g(d_->stateLock);
        d_->mode = ModeInternal;
        d_->clockRunning = true;
        d_->measureDuration = d_->clampedMeasureDuration(d_->measureDuration);
        break;
    }
    case ModeMIDIClock: {
        {
            std::lock_guard g(d_->stateLock);
            d_->clockRunning = false;
        }
        _stopTempoTracking();
        setAbletonLinkEnabled(false);
        std::lock_guard g(d_->stateLock);
        d_->mode = ModeMIDIClock;
        d_->midiFollower.interrupt();
        break;
    }
    case ModeOSCClock:
        PLLog("err: OSC Clock not implemented!!!");
        break;
    case ModeAudioTempo: {
        {
            std::lock_guard g(d_->stateLock);
            d_->mode = ModeAudioTempo;
            d_->clockRunning = d_->pauseOnSilenceDelayThresh <= 0.0;
        }
        _startTempoTracking();
        break;
    }
    default:
        break;
    }
    bool running, restartOnResume;
    QString source;
    {
        std::lock_guard g(d_->stateLock);
        running = d_->clockRunning;
        restartOnResume = d_->restartClockOnResume;
        if (d_->mode == ModeMIDIClock && mode == ModeMIDIClock)
            source = d_->lastMIDIClockDeviceName;
    }
    setReceiversWithMIDINodeNamed(source);
    if (running != wasRunning) {
        updateClockRunningNode();
        if (restartOnResume) {
            restart();
            updateMIDIClockRunningState();
        }
    }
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

CLOCKDS_NODE_ACCESSORS(measurePositionNode, setMeasurePositionNode, measurePosition)
CLOCKDS_NODE_ACCESSORS(bpmNode, setBPMNode, bpm)
CLOCKDS_NODE_ACCESSORS(timeNode, setTimeNode, time)
CLOCKDS_NODE_ACCESSORS(everyBeatNode, setEveryBeatNode, everyBeat)
CLOCKDS_NODE_ACCESSORS(everyDivNode, setEveryDivNode, everyDiv)
CLOCKDS_NODE_ACCESSORS(clockRunningNode, setClockRunningNode, clockRunning)
#undef CLOCKDS_NODE_ACCESSORS

QList<std::shared_ptr<OSCNode>> ClockDS::subdivisionNodes() const
{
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
