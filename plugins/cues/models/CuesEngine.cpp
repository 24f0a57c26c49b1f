#include "plugins/cues/models/CuesEngine.h"

#include "media/players/movie/MediaPlayerAVFClockSeams.h"
#include "control/routing/BoolNodeReceiver.h"
#include "platform/basics/PLLiveInstances.h"
#include "platform/basics/PLTimedValueSearch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"
#include "platform/osc/OSCPublisherMessages.h"
#include "platform/osc/OSCNode.h"
#include "plugins/cues/models/CueTargetNames.h"
#include "plugins/cues/models/CueTypes.h"
#include "plugins/cues/models/CuesEngineNotifications.h"
#include "plugins/cues/models/CuesEngineSnapshot.h"
#include "plugins/cues/models/CuesPlayTable.h"
#include "plugins/cues/models/CuesPlayTableBuilder.h"
#include "plugins/cues/models/CuesSearchFilter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

PLLiveInstances<CuesEngine>& registry()
{
    static auto* r = new PLLiveInstances<CuesEngine>();
    return *r;
}

bool isFiniteValue(double v) { return std::isfinite(v); }

constexpr double kForever = std::numeric_limits<double>::infinity();

} // namespace

// The tick's state: the table it plays and, per target of that table, the positions of the
// current and next cue (-1 none). Touched only under publishLock_.
struct CuesEngine::PlayState {
    std::shared_ptr<const CuesPlayTable> table;
    std::vector<std::ptrdiff_t> current, next;
    std::vector<char> ejected;   // per target: its layer was ejected since its last trigger
    CuePtr latestCurrent, earliestNext;
    CuePtr lastShown;
    // What a publish found to tell or do, done once the publish lock is released.
    bool reloadOutline = false, pauseChanged = false, follow = false;
    CuePtr followCue;
    struct MediaAction {
        QString layer, path;   // a null path ejects
    };
    std::vector<MediaAction> media;
};

namespace {
// The engines whose publish lock this thread holds: a publish that reaches one of them again
// through a node (one list following another) is left to the outer publish, never waited for.
constexpr int kMaxNestedLists = 8;
thread_local const CuesEngine* tHeld[kMaxNestedLists];
thread_local int tHeldCount = 0;
bool heldHere(const CuesEngine* e)
{
    for (int i = 0; i < tHeldCount; ++i)
        if (tHeld[i] == e)
            return true;
    return false;
}
} // namespace

// ---------------------------------------------------------------- life

CuesEngine::Ptr CuesEngine::create(const QString& pluginName, const std::weak_ptr<CuesEngineHost>& host,
                                   CuesEngineSettings settings)
{
    auto e = std::make_shared<CuesEngine>(Key{}, pluginName, host, std::move(settings));
    e->generalInit();
    return e;
}

CuesEngine::CuesEngine(Key, const QString& pluginName, const std::weak_ptr<CuesEngineHost>& host,
                       CuesEngineSettings settings)
    : initialName_(pluginName)
    , host_(host)
    , settings_(std::move(settings))
    , playTable_(std::make_shared<const CuesPlayTable>())
    , play_(std::make_unique<PlayState>())
{
}

CuesEngine::~CuesEngine()
{
    if (!deleted())
        prepareToBeDeleted();
}

void CuesEngine::generalInit()
{
    timeCalc_ = settings_.hostClock ? std::make_shared<PLPlaybackClock>(settings_.hostClock)
                                    : std::make_shared<PLPlaybackClock>();
    timeCalc_->setLoopMode(PLPlaybackClock::LoopModeLoop);
    const QString name = pluginName();
    const auto& space = OSCAddressSpace::mainAddressSpace();
    timeNode_ = space->findNodeForAddress(QStringLiteral("/%1/Control/Time").arg(name), true);
    normTimeNode_ = space->findNodeForAddress(QStringLiteral("/%1/Control/Normalized Time").arg(name), true);
    clockReceiver_ = TimeCodeClockReceiver::create();
    clockReceiver_->setDelegate(std::static_pointer_cast<TimeCodeClockReceiverDelegate>(shared_from_this()));
    clockReceiver_->setUIItemDescription(QStringLiteral("Plugin '%1'").arg(name));
    if (settings_.starterContent)
        resetToDefault();
    else
        resortAndFilterCuesArray();
    updateTimeCalcRate();
}

void CuesEngine::prepareToBeDeleted()
{
    if (deleted_.exchange(true))
        return;
    registry().leave(this);
    inRegistry_.store(false);
    if (clockReceiver_)
        clockReceiver_->prepareToBeDeleted();
    const auto& space = OSCAddressSpace::mainAddressSpace();
    for (const auto& weak : {timeNode_, normTimeNode_})
        if (const auto n = weak.lock()) {
            const QString address = n->fullName();
            if (!address.isEmpty())
                space->setNode(nullptr, address);
        }
    const auto sources = cuesDataSourcesArray_.lockCreateArrayCopy();
    cuesDataSourcesArray_.lockRemoveAllObjects();
    for (const auto& ds : sources)
        ds->prepareToBeDeleted();
    const auto all = cuesArray_.lockCreateArrayCopy();
    cuesArray_.lockRemoveAllObjects();
    sortedFilteredCuesArray_.lockRemoveAllObjects();
    for (const auto& c : all)
        c->prepareToBeDeleted();
    {
        std::lock_guard g(publishLock_);
        play_ = std::make_unique<PlayState>();
    }
    currentCuesDict_.lockRemoveAllObjects();
    nextCuesDict_.lockRemoveAllObjects();
    playTable_.publish(std::make_shared<const CuesPlayTable>());
    const QString name = pluginName();
    if (!name.isEmpty() && space->findNodeForAddress(QStringLiteral("/%1").arg(name), false))
        space->setNode(nullptr, QStringLiteral("/%1").arg(name));
}

std::shared_ptr<CuesEngineHost> CuesEngine::host() const
{
    std::lock_guard g(propLock_);
    return host_.lock();
}

void CuesEngine::setHost(const std::weak_ptr<CuesEngineHost>& host)
{
    std::lock_guard g(propLock_);
    host_ = host;
}

QString CuesEngine::pluginName() const
{
    if (const auto h = host()) {
        const QString name = h->cuesPluginName();
        if (!name.isEmpty())
            return name;
    }
    return initialName_;
}

void CuesEngine::post(const QString& name, const QVariantMap& info) const
{
    NotificationCenter::defaultCenter().post(name, this, info);
}

void CuesEngine::reloadOutline() const { post(CuesEngineNotifications::ReloadOutline); }

void CuesEngine::refreshInspector() const
{
    post(CuesEngineNotifications::SettingsChanged);
    if (const auto h = host())
        if (h->cuesPluginInspected())
            h->cuesPluginRefreshInspector();
}

// ---------------------------------------------------------------- registry and tick

void CuesEngine::joinRegistry()
{
    if (deleted() || inRegistry_.exchange(true))
        return;
    registry().join(weak_from_this());
}

QList<CuesEngine::Ptr> CuesEngine::liveInstances() { return registry().live(); }

void CuesEngine::threadedCuesCallback()
{
    registry().runEach("threadedCuesCallback", [](CuesEngine& list) { list.threadProc(); },
                       [](const CuesEngine& list) { return list.deleted(); });
}

void CuesEngine::threadProc()
{
    if (deleted())
        return;
    const std::int64_t mode = timeCodeClockReceiverMode();
    double t;
    if (mode != TimeCodeClockReceiver::TimeModeNone) {
        if (paused())
            return;
        if (slaveToSync())
            syncTime_.store(sourceSyncTime_.load() + syncOffset());
        t = syncTime_.load();
        const double M = sliderMaxRange();
        if (loopMode() == PLPlaybackClock::LoopModeLoop && M > 0)
            t = t - std::floor(t / M) * M;
    } else {
        t = timeCalc_->calculateCurrentTimeInSeconds();
    }
    if (!isFiniteValue(t))
        return;
    currentTime_.store(t);
    const auto timeNode = this->timeNode();
    const auto normTimeNode = normTimeNode_.lock();
    if (const std::uint64_t generation = OSCNode::structureGeneration(); generation != timeAddressGeneration_) {
        timeAddress_ = timeNode ? timeNode->fullName().toUtf8() : QByteArray();
        normTimeAddress_ = normTimeNode ? normTimeNode->fullName().toUtf8() : QByteArray();
        timeAddressGeneration_ = generation;
    }
    if (timeNode)
        if (auto msg = OSCPublisherMessages::take(timeAddress_)) {
            OSCPublisherMessages::setOnlyFloat(*msg, float(t));
            timeNode->dispatchMessage(msg);
        }
    if (normTimeNode) {
        const double lo = sliderMinRange(), hi = sliderMaxRange();
        const double norm = hi > lo ? std::clamp((t - lo) / (hi - lo), 0.0, 1.0) : 0.0;
        if (auto msg = OSCPublisherMessages::take(normTimeAddress_)) {
            OSCPublisherMessages::setOnlyDouble(*msg, norm);
            normTimeNode->dispatchMessage(msg);
        }
    }
    publishCuesForTime(t);

    // Labels at most five times a second, and only while the panel listens.
    const double wall = settings_.wallClock ? settings_.wallClock() : PLHostTimeSecondsNow();
    if (wall - lastLabelWall_.load() >= 0.2) {
        lastLabelWall_.store(wall);
        if (NotificationCenter::defaultCenter().hasObservers(CuesEngineNotifications::UpdateLabels))
            post(CuesEngineNotifications::UpdateLabels, {{QStringLiteral("time"), t}});
    }

    if (mode == TimeCodeClockReceiver::TimeModeNone && !reachedEnd()) {
        const double normalized = timeCalc_->calculateNormalizedCurrentTime();
        const std::int64_t loop = loopMode();
        if (loop != PLPlaybackClock::LoopModeLoop && timeCalc_->rate() > 0 && normalized == 1.0) {
            reachedEnd_.store(true);
            paused_.store(true);
            post(CuesEngineNotifications::PauseChanged);
        } else if (loop == PLPlaybackClock::LoopModeLoop && timeCalc_->rate() == 0 && normalized == 1.0) {
            reachedEnd_.store(true);
        }
    }
}

void CuesEngine::publishCuesForTime(double t) { publish(t, true); }

void CuesEngine::publish(double t, bool wait)
{
    if (deleted() || loadingPreset() || !isFiniteValue(t))
        return;
    pendingTime_.store(t);
    pendingPublish_.store(true);
    // Held by this thread (a node of ours reached us again) or too deep: the holder publishes
    // the latest time before it lets go.
    if (heldHere(this) || tHeldCount >= kMaxNestedLists)
        return;
    std::unique_lock lock(publishLock_, std::defer_lock);
    if (wait)
        lock.lock();
    else if (!lock.try_lock())
        return;   // the holder sees the request
    for (;;) {
        tHeld[tHeldCount++] = this;
        // A bounded number of rounds: requests that keep coming are taken by the next holder.
        for (int round = 0; round < 4 && pendingPublish_.exchange(false); ++round)
            _publishLocked(pendingTime_.load(), 0);
        --tHeldCount;
        PlayState& ps = *play_;
        const bool outline = std::exchange(ps.reloadOutline, false);
        const bool pause = std::exchange(ps.pauseChanged, false);
        const bool follow = std::exchange(ps.follow, false);
        const CuePtr followCue = std::move(ps.followCue);
        std::vector<PlayState::MediaAction> media;
        if (!ps.media.empty())
            media.swap(ps.media);
        lock.unlock();

        if (!media.empty())
            if (const auto h = host())
                for (const auto& a : media) {
                    if (a.path.isNull())
                        h->cuesEjectLayer(a.layer);
                    else
                        h->cuesLoadFileOnLayer(a.layer, a.path);
                }
        if (outline)
            reloadOutline();
        if (pause)
            post(CuesEngineNotifications::PauseChanged);
        if (follow)
            post(CuesEngineNotifications::FollowCurrentCues,
                 {{QStringLiteral("cue"), qulonglong(reinterpret_cast<quintptr>(followCue.get()))}});
        // A request that came after the last round and found the lock held.
        if (!pendingPublish_.load() || deleted() || !lock.try_lock())
            return;
    }
}

void CuesEngine::jumpToTime(double t)
{
    if (deleted() || !isFiniteValue(t))
        return;
    // Every jump recomputes: one that lands exactly on the next cue's start has not left the
    // window, and would not take that cue until the time moved on.
    publishedClipsNeedRetrigger_.store(true);
    publishedCuesNeedsUpdate_.store(true);
    if (timeCodeClockReceiverMode() == TimeCodeClockReceiver::TimeModeNone)
        timeCalc_->seekToTime(t);
    else
        syncTime_.store(t);
    currentTime_.store(t);
    publish(t, false);
}

void CuesEngine::jumpToCue(CueValue* cue)
{
    if (!cue || deleted())
        return;
    const auto parent = cue->parentCue();
    jumpToTime(parent ? parent->startTime() : cue->startTime());
}

// The window of a target: between its current cue's start c and its next cue's n.
static bool leftWindow(double c, double n, double t)
{
    if (c <= n)
        return t < c || t > n;
    return n < t && t < c;
}

void CuesEngine::_publishLocked(double t, int depth)
{
    PlayState& ps = *play_;
    const auto table = playTable_.load();
    if (!table)
        return;
    double eMin, eMax;
    {
        std::lock_guard g(propLock_);
        eMin = envelopeSet_ ? envMin_ : sliderMin_;
        eMax = envelopeSet_ ? envMax_ : sliderMax_;
    }
    const std::int64_t loop = loopMode();

    // A wrap of the own timer publishes the end state first.
    const std::uint64_t loops = timeCalc_->calculateLoopCount();
    if (loops != 0 && loops != loopCount_.load() && loop == PLPlaybackClock::LoopModeLoop && depth == 0) {
        loopCount_.store(loops);
        _publishLocked(eMax, depth + 1);
        publishedCuesNeedsUpdate_.store(true);
        ps.reloadOutline = true;
        if (autoPauseAtCues()) {
            setPaused(true);
            ps.pauseChanged = true;
            return;
        }
    } else {
        loopCount_.store(loops);
    }
    const bool retrigger = publishedClipsNeedRetrigger_.load();

    bool forced = publishedCuesNeedsUpdate_.load() || ps.table != table;
    bool recomputeNow = forced;
    bool pause = false;
    if (!recomputeNow) {
        const std::size_t count = table->targets.size();
        for (std::size_t i = 0; i < count && !recomputeNow; ++i) {
            const auto& target = table->targets[i];
            // A target without a current cue has no lower bound, one without a next cue no upper
            // one: a list that ran past its end, or a target without cues, is not recomputed
            // every tick.
            const double c = ps.current[i] >= 0 ? target.starts[std::size_t(ps.current[i])] : -kForever;
            const double n = ps.next[i] >= 0 ? target.starts[std::size_t(ps.next[i])] : kForever;
            if (leftWindow(c, n, t)) {
                recomputeNow = true;
                pause = autoPauseAtCues();
            }
        }
    }
    if (pause && !paused()) {
        setPaused(true);
        ps.pauseChanged = true;
    }
    QList<CuePtr> oldCurrent;
    if (recomputeNow) {
        oldCurrent = currentCuesDict_.lockCreateDictCopy().values();
        for (const CuePtr& c : oldCurrent)
            if (const auto rx = c->jumpRxr())
                rx->echoBoolVal(false);
        recompute(*table, t, eMax);
    }

    const bool out = loop != PLPlaybackClock::LoopModeLoop && (t < eMin || t > eMax);
    publishMedia(*table, t, out, retrigger);
    publishedClipsNeedRetrigger_.store(false);

    if (!out) {
        for (std::size_t i = 0; i < table->dataSourceCount; ++i) {
            const auto& target = table->targets[i];
            if (ps.current[i] < 0 || !target.dataSource)
                continue;
            const CueValue* F = target.cues[std::size_t(ps.current[i])].get();
            const CueValue* N = ps.next[i] >= 0 ? target.cues[std::size_t(ps.next[i])].get() : nullptr;
            target.dataSource->publishInterpolatedFromCueValue(F, N, t);
        }
    }

    // The outline follows the current cues when they changed.
    const CuePtr show = reachedEnd() ? cuesArray_.lockLastObject() : ps.latestCurrent;
    if (recomputeNow || show != ps.lastShown) {
        ps.lastShown = show;
        ps.follow = true;
        ps.followCue = show;
    }
}

void CuesEngine::recompute(const CuesPlayTable& table, double t, double eMax)
{
    PlayState& ps = *play_;
    const auto published = playTable_.load();
    const bool newTable = ps.table != published;
    ps.table = published;
    const std::size_t count = table.targets.size();
    ps.current.assign(count, -1);
    ps.next.assign(count, -1);
    if (newTable || ps.ejected.size() != count)
        ps.ejected.assign(count, 0);
    QHash<QString, CuePtr> current, next;
    for (std::size_t i = 0; i < count; ++i) {
        const auto& target = table.targets[i];
        if (target.cues.empty())
            continue;
        const std::ptrdiff_t last = std::ptrdiff_t(target.cues.size()) - 1;
        const std::ptrdiff_t p = t == eMax ? last : IndexOfTimedValueAtOrBeforeTime(target.starts, t);
        const bool layer = !target.dataSource;
        const auto keep = [layer](const CuePtr& c) { return !layer || c->type() == CueTypes::Media; };
        if (p == PLTimedValueNotFound) {
            ps.next[i] = 0;
        } else {
            ps.current[i] = p;
            if (p < last)
                ps.next[i] = p + 1;
        }
        if (ps.current[i] >= 0 && keep(target.cues[std::size_t(ps.current[i])]))
            current.insert(target.name, target.cues[std::size_t(ps.current[i])]);
        if (ps.next[i] >= 0 && keep(target.cues[std::size_t(ps.next[i])]))
            next.insert(target.name, target.cues[std::size_t(ps.next[i])]);
        if (layer) {
            // A layer plays only media cues: others are not recorded for it.
            if (ps.current[i] >= 0 && !keep(target.cues[std::size_t(ps.current[i])]))
                ps.current[i] = -1;
            if (ps.next[i] >= 0 && !keep(target.cues[std::size_t(ps.next[i])]))
                ps.next[i] = -1;
        }
    }
    {
        auto w = currentCuesDict_.writeGuard();
        currentCuesDict_.dict() = current;
    }
    {
        auto w = nextCuesDict_.writeGuard();
        nextCuesDict_.dict() = next;
    }
    // The new current cues' jump receivers echo "on" (the old ones were turned off).
    for (const CuePtr& c : current)
        if (c->enabledReceiver())
            if (const auto rx = c->jumpRxr())
                rx->echoBoolVal(true);
    CuePtr latest, earliest;
    for (const CuePtr& c : current)
        if (!latest || c->startTime() > latest->startTime())
            latest = c;
    for (const CuePtr& c : next)
        if (!earliest || c->startTime() < earliest->startTime())
            earliest = c;
    ps.latestCurrent = latest;
    ps.earliestNext = earliest;
    currentCueStartTime_.store(latest ? latest->startTime() : 0.0);
    nextCueStartTime_.store(earliest ? earliest->startTime() : 0.0);
    publishedCuesNeedsUpdate_.store(false);
    recomputeCount_.fetch_add(1);
    updateLabel();
}

void CuesEngine::updateLabel()
{
    PlayState& ps = *play_;
    const std::int64_t display = timeDisplayMode();
    const bool indexMode = timeSignatureMode() == TimeModeIndex;
    const auto numbered = [indexMode](std::uint64_t index) {
        return QStringLiteral("Cue %1").arg(indexMode ? index : index + 1);
    };
    const auto nameOf = [](const CuePtr& c) {
        QString n = c->cueName();
        if (n.isEmpty())
            if (const auto parent = c->parentCue())
                n = parent->cueName();
        return n;
    };
    QString d;
    if (ps.earliestNext && (display == 3 || display == 4)) {
        currentUniqueTimeIndex_.store(ps.earliestNext->timeIndex());
        d = nameOf(ps.earliestNext);
        if (d.isEmpty())
            d = numbered(currentUniqueTimeIndex_.load());
    } else if (ps.latestCurrent) {
        if (display == 3 || display == 4) {
            d = numbered(currentUniqueTimeIndex_.load());
        } else {
            currentUniqueTimeIndex_.store(ps.latestCurrent->timeIndex());
            d = nameOf(ps.latestCurrent);
            if (d.isEmpty())
                d = numbered(currentUniqueTimeIndex_.load());
        }
    }
    if (d.isEmpty())
        d = numbered(0);
    const QString old = descriptionTextString();
    if (old.isEmpty() || old != d)
        setDescriptionTextString(d);
}

void CuesEngine::publishMedia(const CuesPlayTable& table, double t, bool out, bool retrigger)
{
    if (table.targets.size() == table.dataSourceCount)
        return;
    const auto h = host();
    PlayState& ps = *play_;
    const double start = startTime();
    for (std::size_t i = table.dataSourceCount; i < table.targets.size(); ++i) {
        const auto& target = table.targets[i];
        if (ps.current[i] < 0 && ps.next[i] < 0)
            continue;
        const QString& name = target.name;
        const CuePtr C = ps.current[i] >= 0 ? target.cues[std::size_t(ps.current[i])] : nullptr;
        // Ejects once per arrival: an eject cue that stays current does not eject every tick.
        const auto eject = [&] {
            if (!out && h && !ps.ejected[i]) {
                ps.ejected[i] = 1;
                ps.media.push_back({name, QString()});
            }
        };
        if (!C) {
            if (!recentTriggersDict_.lockObjectForKey(name).isNull()) {
                recentTriggersDict_.lockRemoveObjectForKey(name);
                ps.ejected[i] = 0;
                eject();
            }
            continue;
        }
        const QString P = C->filePath();
        const double s = C->startTime();
        if (P.isEmpty() || t < s || t < start) {
            recentTriggersDict_.lockRemoveObjectForKey(name);
            eject();
            continue;
        }
        const QString T = recentTriggersDict_.lockObjectForKey(name);
        const auto settledIsOther = [&] { return !h || h->cuesSettledFilePathOnLayer(name) != P; };
        bool trigger;
        if (!T.isNull() && !retrigger)
            trigger = T != P || settledIsOther();
        else
            trigger = t - s <= 0.01 || settledIsOther();
        if (!trigger)
            continue;
        recentTriggersDict_.lockSetObject(P, name);
        ps.ejected[i] = 0;
        if (h && !out && h->cuesLayerExists(name)) {
            ps.media.push_back({name, P});
            if (const auto rx = C->jumpRxr())
                rx->echoBoolVal(true);
        }
    }
}

CuesEngine::CuePtr CuesEngine::latestCurrentCue() const
{
    CuePtr latest;
    for (const CuePtr& c : currentCuesDict_.lockCreateDictCopy())
        if (!latest || c->startTime() > latest->startTime())
            latest = c;
    return latest;
}

CuesEngine::CuePtr CuesEngine::earliestNextCue() const
{
    CuePtr earliest;
    for (const CuePtr& c : nextCuesDict_.lockCreateDictCopy())
        if (!earliest || c->startTime() < earliest->startTime())
            earliest = c;
    return earliest;
}

// ---------------------------------------------------------------- cues

QHash<QString, QList<CuesEngine::CuePtr>> CuesEngine::cuesByDatasourceDict() const { return playTable_.load()->byName; }

CuesEngine::CuePtr CuesEngine::createCueAtTime(double time)
{
    if (deleted())
        return nullptr;
    auto cue = CueValue::createAtStartTime(isFiniteValue(time) ? time : 0);
    addCue(cue);
    return cue;
}

void CuesEngine::addCue(const CuePtr& cue)
{
    if (!cue || deleted())
        return;
    cue->setUIItemDescription(pluginName());
    cue->setDelegate(std::static_pointer_cast<CueValueDelegateProtocol>(shared_from_this()));
    for (const CuePtr& sub : cue->subCues())
        sub->setDelegate(std::static_pointer_cast<CueValueDelegateProtocol>(shared_from_this()));
    cuesArray_.lockAddObject(cue);
}

void CuesEngine::removeCues(const QList<CuePtr>& cues)
{
    removeCuesLocked(cues);
    resortAndFilterCuesArray();
}

void CuesEngine::removeCuesLocked(const QList<CuePtr>& cues)
{
    for (const CuePtr& c : cues) {
        if (!c)
            continue;
        if (const auto parent = c->parentCue())
            parent->removeSubCue(c);
        else
            cuesArray_.lockRemoveIdenticalPtr(c);
        c->prepareToBeDeleted();
    }
}

void CuesEngine::removeAllCues()
{
    const auto all = cuesArray_.lockCreateArrayCopy();
    cuesArray_.lockRemoveAllObjects();
    sortedFilteredCuesArray_.lockRemoveAllObjects();
    for (const CuePtr& c : all)
        c->prepareToBeDeleted();
}

// ---------------------------------------------------------------- order, search, marks

QString CuesEngine::targetKey(const QString& name) { return CueTargetNames::key(name); }

bool CuesEngine::targetNamesMatch(const QString& a, const QString& b) { return CueTargetNames::match(a, b); }

QList<CuesEngine::CuePtr> CuesEngine::filterCues(const QList<CuePtr>& cues, const QString& text)
{
    return CuesSearchFilter::filter(cues, text);
}

QList<CuesEngine::CuePtr> CuesEngine::createFlattenedEnabledCuesArray() const
{
    QList<CuePtr> flat;
    for (const CuePtr& c : cuesArray_.lockCreateArrayCopy()) {
        if (!c->enabled())
            continue;
        if (c->isGroup())
            flat.append(c->subCues());
        else
            flat.append(c);
    }
    return flat;
}

void CuesEngine::_resortAndFilterCuesArrayPublishing(bool publish)
{
    if (deleted())
        return;
    // 1. Sort by start time (stable: equal starts keep their order).
    {
        QList<CuePtr> all = cuesArray_.lockCreateArrayCopy();
        std::vector<std::pair<double, CuePtr>> keyed;
        keyed.reserve(std::size_t(all.size()));
        for (const CuePtr& c : all)
            keyed.emplace_back(c->startTime(), c);
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        QList<CuePtr> sorted;
        sorted.reserve(all.size());
        for (auto& k : keyed)
            sorted.append(std::move(k.second));
        // Cues added or removed meanwhile are kept or dropped as the list now says.
        auto w = cuesArray_.writeGuard();
        QList<CuePtr>& a = cuesArray_.array();
        QList<CuePtr> result;
        result.reserve(a.size());
        for (const CuePtr& c : sorted)
            if (a.contains(c))
                result.append(c);
        for (const CuePtr& c : a)
            if (!result.contains(c))
                result.append(c);
        a = result;
    }
    const QList<CuePtr> cues = cuesArray_.lockCreateArrayCopy();
    // 2. The filter.
    sortedFilteredCuesArray_.lockReplaceWithObjectsFromArray(filterCues(cues, searchString()));
    // 3. The per-target lists, the span and the marks.
    CuesPlayTableBuilder::Input in;
    in.cues = cues;
    in.flat = createFlattenedEnabledCuesArray();
    in.dataSources = cuesDataSourcesArray_.lockCreateArrayCopy();
    if (const auto h = host())
        in.layers = h->cuesLayerNames();
    in.startTime = startTime();
    in.useClockTime = useClockTime();
    in.displayFPS = displayFPS();
    {
        std::lock_guard g(propLock_);
        in.autoMarks = autoSliderMarks_;
        in.marks = marks_;
    }
    auto [table, lo, hi, marks] = CuesPlayTableBuilder::build(in);
    if (!cues.isEmpty()) {
        timeCalc_->setStartTime(lo);
        timeCalc_->setEndTime(std::max(hi, lo));
    }
    {
        std::lock_guard g(propLock_);
        sliderMin_ = cues.isEmpty() ? 0 : lo;
        sliderMax_ = hi;
        marks_ = marks;
        if (envelopeSet_) {
            envMin_ = std::clamp(envMin_, sliderMin_, std::max(sliderMin_, sliderMax_));
            envMax_ = std::clamp(envMax_, sliderMin_, std::max(sliderMin_, sliderMax_));
        }
    }
    playTable_.publish(std::move(table));
    if (publish)
        publishedCuesNeedsUpdate_.store(true);
    post(CuesEngineNotifications::SliderChanged);
    reloadOutline();
}

QString CuesEngine::searchString() const
{
    std::lock_guard g(propLock_);
    return searchString_;
}

void CuesEngine::setSearchString(const QString& text)
{
    store(searchString_, text);
    _resortAndFilterCuesArrayPublishing(false);
}

void CuesEngine::validateCueValues()
{
    if (deleted())
        return;
    double u = 0.01;
    {
        std::lock_guard g(propLock_);
        switch (timeSignatureMode_) {
        case TimeModeIndex: u = 1; break;
        case TimeModeBeats: u = 1.0 / (double(clockDivisions_) * clockBeatsPerMeasure_); break;
        case TimeModeMeasures: u = 1.0 / clockDivisions_; break;
        case TimeModeSMPTE: u = displayFPS_ > 0 ? 1.0 / displayFPS_ : 1.0 / 30; break;
        default: u = 0.01; break;
        }
    }
    QHash<QString, double> lastSeen;
    for (const CuePtr& c : cuesArray_.lockCreateArrayCopy()) {
        const QString target = c->targetName();
        if (target.isEmpty())
            continue;
        const QString key = targetKey(target);
        double s = c->startTime();
        const double p = lastSeen.value(key, -1e9);
        if (std::round(s / u) == std::round(p / u)) {
            s += u;
            c->justSetStartTime(s);
        }
        lastSeen.insert(key, s);
    }
}

double CuesEngine::sliderMinRange() const
{
    std::lock_guard g(propLock_);
    return sliderMin_;
}

double CuesEngine::sliderMaxRange() const
{
    std::lock_guard g(propLock_);
    return sliderMax_;
}

QList<double> CuesEngine::sliderMarkValues() const
{
    std::lock_guard g(propLock_);
    return marks_;
}

void CuesEngine::setEnvelope(double minEnv, double maxEnv)
{
    if (!isFiniteValue(minEnv) || !isFiniteValue(maxEnv))
        return;
    {
        std::lock_guard g(propLock_);
        envelopeSet_ = true;
        envMin_ = std::min(minEnv, maxEnv);
        envMax_ = std::max(minEnv, maxEnv);
    }
    post(CuesEngineNotifications::SliderChanged);
}

double CuesEngine::envelopeMin() const
{
    std::lock_guard g(propLock_);
    return envelopeSet_ ? envMin_ : sliderMin_;
}

double CuesEngine::envelopeMax() const
{
    std::lock_guard g(propLock_);
    return envelopeSet_ ? envMax_ : sliderMax_;
}

// ---------------------------------------------------------------- data sources

CuesEngine::DataSourcePtr CuesEngine::findDataSourceWithName(const QString& name) const
{
    if (name.isEmpty())
        return nullptr;
    for (const DataSourcePtr& ds : cuesDataSourcesArray_.lockCreateArrayCopy())
        if (ds->cueNodeName() == name)
            return ds;
    return nullptr;
}

CuesEngine::DataSourcePtr CuesEngine::findDataSourceMatchingName(const QString& name) const
{
    if (name.isEmpty())
        return nullptr;
    if (auto exact = findDataSourceWithName(name))
        return exact;
    const QString key = targetKey(name);
    for (const DataSourcePtr& ds : cuesDataSourcesArray_.lockCreateArrayCopy())
        if (targetKey(ds->cueNodeName()) == key)
            return ds;
    return nullptr;
}

bool CuesEngine::isThisDataSourceNameUnique(const QString& name) const
{
    if (name.isNull())
        return false;
    auto r = cuesDataSourcesArray_.readGuard();
    for (const DataSourcePtr& ds : cuesDataSourcesArray_.array())
        if (ds->cueNodeName() == name)
            return false;
    return true;
}

QString CuesEngine::nextUniqueDataSourceNameForBaseString(const QString& given, std::int64_t type)
{
    const QString base = given.isEmpty() ? CueTypes::baseNameForType(type) : given;
    qint64 n = 1;
    if (base == QLatin1String("Value"))
        n = cuesDataSourcesArray_.lockCount() + 1;
    if (!given.isEmpty() && base != QLatin1String("Value") && isThisDataSourceNameUnique(base))
        return base;
    for (;; ++n) {
        const QString candidate = QStringLiteral("%1 %2").arg(base).arg(n);
        if (isThisDataSourceNameUnique(candidate))
            return candidate;
    }
}

CuesEngine::DataSourcePtr CuesEngine::createDataSourceOfType(std::int64_t type, const QString& baseName)
{
    if (deleted())
        return nullptr;
    const QString name = nextUniqueDataSourceNameForBaseString(baseName, type);
    const QString address = QStringLiteral("/%1/%2").arg(pluginName(), name);
    const auto node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(address, true);
    auto ds = CueValueDataSource::createWithNode(node, type);
    if (!ds)
        return nullptr;
    if (settings_.wallClock)
        ds->setWallClock(settings_.wallClock);
    cuesDataSourcesArray_.lockAddObject(ds);
    ds->setDelegate(std::static_pointer_cast<CueValueDataSourceDelegateProtocol>(shared_from_this()));
    ds->setColorMode(colorMode());
    if (!loadingPreset())
        post(CuesEngineNotifications::DataSourcesChanged);
    refreshInspector();
    return ds;
}

void CuesEngine::removeDataSource(const DataSourcePtr& ds)
{
    if (!ds || !cuesDataSourcesArray_.lockRemoveIdenticalPtr(ds))
        return;
    ds->prepareToBeDeleted();
    post(CuesEngineNotifications::DataSourcesChanged);
    resortAndFilterCuesArray();
}

// ---------------------------------------------------------------- settings

#define CUES_GET(field)           \
    std::lock_guard g(propLock_); \
    return field;

double CuesEngine::startTime() const { CUES_GET(startTime_) }
std::int64_t CuesEngine::timeSignatureMode() const { CUES_GET(timeSignatureMode_) }
std::int64_t CuesEngine::timeDisplayMode() const { CUES_GET(timeDisplayMode_) }
bool CuesEngine::useClockTime() const { CUES_GET(useClockTime_) }
double CuesEngine::syncOffset() const { CUES_GET(syncOffset_) }
bool CuesEngine::slaveToSync() const { CUES_GET(slaveToSync_) }
bool CuesEngine::autoFollowTime() const { CUES_GET(autoFollowTime_) }
std::int32_t CuesEngine::clipDisplayMode() const { CUES_GET(clipDisplayMode_) }
bool CuesEngine::autoPauseAtCues() const { CUES_GET(autoPauseAtCues_) }
std::int64_t CuesEngine::colorMode() const { CUES_GET(colorMode_) }
QString CuesEngine::descriptionTextString() const { CUES_GET(descriptionTextString_) }
double CuesEngine::displayFPS() const { CUES_GET(displayFPS_) }
double CuesEngine::clockBPM() const { CUES_GET(clockBPM_) }
std::int32_t CuesEngine::clockBeatsPerMeasure() const { CUES_GET(clockBeatsPerMeasure_) }
std::int32_t CuesEngine::clockDivisions() const { CUES_GET(clockDivisions_) }
bool CuesEngine::autoSliderMarks() const { CUES_GET(autoSliderMarks_) }
#undef CUES_GET

bool CuesEngine::preloadMedia() const
{
    if (deleted())
        return false;
    std::lock_guard g(propLock_);
    return preloadMedia_;
}

void CuesEngine::setStartTime(double t)
{
    if (!isFiniteValue(t) || t < 0)
        return;
    {
        std::lock_guard g(propLock_);
        startTime_ = t;
        sliderMin_ = t;
    }
    timeCalc_->setStartTime(t);
    post(CuesEngineNotifications::SliderChanged);
}

void CuesEngine::setTimeSignatureMode(std::int64_t mode)
{
    store(timeSignatureMode_, mode);
    updateTimeCalcRate();
    reloadOutline();
    post(CuesEngineNotifications::SliderChanged);
}

void CuesEngine::setTimeDisplayMode(std::int64_t mode)
{
    std::lock_guard g(propLock_);
    timeDisplayMode_ = mode;
}

void CuesEngine::setUseClockTime(bool v)
{
    store(useClockTime_, v);
    reloadOutline();
}

void CuesEngine::setSyncOffset(double v)
{
    if (!isFiniteValue(v))
        return;
    std::lock_guard g(propLock_);
    syncOffset_ = v;
}

void CuesEngine::setSlaveToSync(bool v)
{
    store(slaveToSync_, v);
    if (v)
        syncTime_.store(sourceSyncTime_.load());
}

void CuesEngine::setAutoFollowTime(bool v)
{
    {
        std::lock_guard g(propLock_);
        if (v && !autoFollowTime_)
            redrawCount_.store(50);
        autoFollowTime_ = v;
    }
    refreshInspector();
}

void CuesEngine::setPreloadMedia(bool v)
{
    store(preloadMedia_, v);
    // The media nodes ask the cues again what they want kept.
    for (const CuePtr& cue : cuesArray_.lockCreateArrayCopy())
        cue->updateFileStatus();
    refreshInspector();
}

void CuesEngine::setClipDisplayMode(std::int32_t v)
{
    store(clipDisplayMode_, v);
    reloadOutline();
    refreshInspector();
}

void CuesEngine::setAutoPauseAtCues(bool v)
{
    store(autoPauseAtCues_, v);
    refreshInspector();
}

void CuesEngine::setColorMode(std::int64_t v)
{
    store(colorMode_, v);
    for (const DataSourcePtr& ds : cuesDataSourcesArray_.lockCreateArrayCopy())
        ds->setColorMode(v);
}

void CuesEngine::setDescriptionTextString(const QString& text)
{
    std::lock_guard g(propLock_);
    descriptionTextString_ = text;
    if (!text.isNull())
        descriptionTextChanged_ = true;
}

bool CuesEngine::takeDescriptionTextChanged()
{
    std::lock_guard g(propLock_);
    const bool changed = descriptionTextChanged_;
    descriptionTextChanged_ = false;
    return changed;
}

std::int64_t CuesEngine::loopMode() const { return timeCalc_ ? timeCalc_->loopMode() : 1; }

void CuesEngine::setLoopMode(std::int64_t mode)
{
    if (mode != PLPlaybackClock::LoopModeLoop && mode != PLPlaybackClock::LoopModeStop)
        mode = PLPlaybackClock::LoopModeStop;
    timeCalc_->setLoopMode(mode);
    if (reachedEnd_.exchange(false))
        setPaused(false);
    refreshInspector();
}

void CuesEngine::setDisplayFPS(double fps)
{
    if (!isFiniteValue(fps))
        return;
    store(displayFPS_, std::clamp(fps, 1.0, 100.0));
    refreshInspector();
    reloadOutline();
}

void CuesEngine::setClockBPM(double bpm)
{
    if (!isFiniteValue(bpm))
        return;
    store(clockBPM_, std::max(1.0, bpm));
    updateTimeCalcRate();
    refreshInspector();
    reloadOutline();
}

void CuesEngine::setClockBeatsPerMeasure(std::int32_t beats)
{
    store(clockBeatsPerMeasure_, std::clamp(beats, 1, 9));
    updateTimeCalcRate();
    refreshInspector();
    reloadOutline();
}

void CuesEngine::setClockDivisions(std::int32_t divisions)
{
    store(clockDivisions_, std::clamp(divisions, 1, 9));
    refreshInspector();
    reloadOutline();
}

void CuesEngine::setAutoSliderMarks(bool v)
{
    bool changed;
    {
        std::lock_guard g(propLock_);
        changed = autoSliderMarks_ != v;
        autoSliderMarks_ = v;
    }
    // A snapshot or a batch of edits resorts once at its end.
    if (changed && !loadingPreset())
        resortAndFilterCuesArray();
}

// ---------------------------------------------------------------- time base

std::int64_t CuesEngine::timeCodeClockReceiverMode() const
{
    return clockReceiver_ ? clockReceiver_->timeMode() : TimeCodeClockReceiver::TimeModeNone;
}

void CuesEngine::updateTimeCalcRate()
{
    double rate = 1;
    {
        std::lock_guard g(propLock_);
        if (timeSignatureMode_ == TimeModeBeats || timeSignatureMode_ == TimeModeMeasures)
            rate = clockBPM_ / (double(clockBeatsPerMeasure_) * 60.0);
    }
    // A paused timer takes the rate when it resumes.
    if (!paused())
        timeCalc_->setRate(rate);
}

void CuesEngine::setPaused(bool paused)
{
    if (deleted())
        return;
    paused_.store(paused);
    if (paused) {
        timeCalc_->setRate(0);
        return;
    }
    if (reachedEnd_.exchange(false) && loopMode() != PLPlaybackClock::LoopModeLoop)
        timeCalc_->seekToTime(startTime());
    updateTimeCalcRate();
}

void CuesEngine::timeSliderUsed(double v)
{
    if (!isFiniteValue(v))
        return;
    if (loopMode() != PLPlaybackClock::LoopModeLoop && reachedEnd_.exchange(false)) {
        redrawCount_.store(50);
        paused_.store(false);
        updateTimeCalcRate();
        post(CuesEngineNotifications::PauseChanged);
    }
    if (!slaveToSync())
        syncTime_.store(v);
    if (v < currentTime_.load())
        publishedCuesNeedsUpdate_.store(true);
    timeCalc_->seekToTime(v);
}

void CuesEngine::syncButtonUsed()
{
    if (loopMode() != PLPlaybackClock::LoopModeLoop && reachedEnd_.exchange(false)) {
        redrawCount_.store(50);
        paused_.store(false);
        updateTimeCalcRate();
        post(CuesEngineNotifications::PauseChanged);
    }
    const double v = timeCodeClockReceiverMode() != TimeCodeClockReceiver::TimeModeNone
                         ? sourceSyncTime_.load() + syncOffset()
                         : 0.0;
    syncTime_.store(v);
    publishedCuesNeedsUpdate_.store(true);
    timeCalc_->seekToTime(v);
}

void CuesEngine::applyClockTempo(const QString& clockName)
{
    std::optional<CuesEngineHost::ClockTempo> tempo;
    if (const auto h = host())
        tempo = h->cuesClockTempoNamed(clockName);
    if (!tempo)
        if (const auto engine = movieClockEngineNamed(clockName)) {
            CuesEngineHost::ClockTempo t;
            t.beatsPerMeasure = int(std::clamp<qint64>(engine->beatsPerMeasure(), 1, 64));
            t.divisions = clockDivisions();
            t.measureDuration = engine->measureDuration();
            tempo = t;
        }
    if (!tempo || !(tempo->measureDuration > 0) || !isFiniteValue(tempo->measureDuration))
        return;
    setClockBeatsPerMeasure(tempo->beatsPerMeasure);
    setClockDivisions(tempo->divisions);
    setClockBPM(tempo->beatsPerMeasure * 60.0 / tempo->measureDuration);
}

void CuesEngine::timeCodeClockReceiverChanged(TimeCodeClockReceiver* receiver)
{
    if (deleted() || !receiver)
        return;
    switch (receiver->timeMode()) {
    case TimeCodeClockReceiver::TimeModeTimecode:
        setTimeSignatureMode(TimeModeSMPTE);
        setUseClockTime(false);
        timeCalc_->seekToTime(syncTime_.load());
        break;
    case TimeCodeClockReceiver::TimeModeClock: {
        const QString name = receiver->selectedTitle();
        if (movieClockEngineNamed(name) || (host() && host()->cuesClockTempoNamed(name))) {
            applyClockTempo(name);
            setUseClockTime(true);
            setTimeSignatureMode(TimeModeMeasures);
        }
        break;
    }
    default: setUseClockTime(false); break;
    }
    publishedCuesNeedsUpdate_.store(true);
    updateTimeCalcRate();
    refreshInspector();
}

void CuesEngine::timeCodeClockReceiverBpmUpdated(TimeCodeClockReceiver* receiver, double bpm)
{
    (void)bpm;
    if (deleted() || !receiver)
        return;
    applyClockTempo(receiver->selectedTitle());
    refreshInspector();
}

void CuesEngine::timeCodeClockReceiverFpsUpdated(TimeCodeClockReceiver* receiver, double fps)
{
    (void)receiver;
    if (deleted() || !isFiniteValue(fps) || fps < 1)
        return;
    double old;
    {
        std::lock_guard g(propLock_);
        old = displayFPS_;
        displayFPS_ = std::min(fps, 100.0);
    }
    if (old != fps) {
        reloadOutline();
        refreshInspector();
    }
}

void CuesEngine::timeCodeClockReceiverTimeUpdated(TimeCodeClockReceiver* receiver, double x)
{
    if (deleted() || !receiver || !isFiniteValue(x))
        return;
    const std::int64_t mode = receiver->timeMode();
    if (mode == TimeCodeClockReceiver::TimeModeNone)
        return;
    if (x < sourceSyncTime_.load()) {
        publishedClipsNeedRetrigger_.store(true);
        publishedCuesNeedsUpdate_.store(true);
        if (slaveToSync()) {
            if (reachedEnd_.exchange(false)) {
                redrawCount_.store(50);
                paused_.store(false);
                post(CuesEngineNotifications::PauseChanged);
            }
            syncTime_.store(syncOffset() + x);
        }
        sourceSyncTime_.store(x);
        return;
    }
    if (!paused())
        syncTime_.store(syncTime_.load() + (x - sourceSyncTime_.load()));
    sourceSyncTime_.store(x);
    double a = syncTime_.load();
    const double M = sliderMaxRange();
    if (loopMode() == PLPlaybackClock::LoopModeLoop && M > 0)
        a = a - std::floor(a / M) * M;
    if (a < startTime() && currentCueStartTime_.load() > 0) {
        publishedClipsNeedRetrigger_.store(true);
        publishedCuesNeedsUpdate_.store(true);
        currentCueStartTime_.store(0);
        reloadOutline();
    }
}

// ---------------------------------------------------------------- delegates

void CuesEngine::cueValueChanged(CueValue* cue)
{
    (void)cue;
    if (deleted() || loadingPreset())
        return;
    resortAndFilterCuesArray();
}

void CuesEngine::cueValueDisplayChanged(CueValue* cue)
{
    (void)cue;
    reloadOutline();
}

void CuesEngine::cueValueMediaUpdated(CueValue* cue)
{
    (void)cue;
    reloadOutline();
}

bool CuesEngine::cueValueIsPathSafe(CueValue* cue, const QString& address)
{
    (void)cue;
    // A cue's jump receiver never follows the list's own nodes (it would jump on its own output).
    const QString own = QStringLiteral("/%1").arg(pluginName());
    return !(address == own || address.startsWith(own + QLatin1Char('/')));
}

void CuesEngine::cueValueDataSourceNameChanged(CueValueDataSource* ds, const QString& oldName)
{
    // The cues of the old name follow their target.
    const QString name = ds ? ds->cueNodeName() : QString();
    if (ds && !oldName.isEmpty() && name != oldName)
        for (const CuePtr& c : cues()) {
            QList<CuePtr> these{c};
            if (c->isGroup())
                these.append(c->subCues());
            for (const CuePtr& cue : these)
                if (cue->type() != CueTypes::Media && !cue->isGroup() && cue->targetName() == oldName)
                    cue->setTargetName(name);
        }
    post(CuesEngineNotifications::DataSourcesChanged);
    _resortAndFilterCuesArrayPublishing(false);
}

void CuesEngine::cueValueDataSourcePossibleValsChanged(CueValueDataSource* ds, const QVariantList& oldVals)
{
    if (!ds)
        return;
    const QString name = ds->cueNodeName();
    const QVariantList now = ds->possibleVals();
    for (const CuePtr& c : cuesArray_.lockCreateArrayCopy()) {
        c->cueValueDataSourceNamedPossibleValsChanged(name, oldVals, now);
        for (const CuePtr& sub : c->subCues())
            sub->cueValueDataSourceNamedPossibleValsChanged(name, oldVals, now);
    }
    reloadOutline();
}

void CuesEngine::cueValueDataSourceTypeChanged(CueValueDataSource* ds)
{
    if (!ds)
        return;
    const QString key = targetKey(ds->cueNodeName());
    for (const CuePtr& c : cuesArray_.lockCreateArrayCopy()) {
        const QList<CuePtr> targets = c->isGroup() ? c->subCues() : QList<CuePtr>{c};
        for (const CuePtr& t : targets)
            if (targetKey(t->targetName()) == key && t->type() != CueTypes::Media)
                t->justSetType(ds->type());
    }
    ds->setColorMode(colorMode());
    publishedCuesNeedsUpdate_.store(true);
    reloadOutline();
}

void CuesEngine::cueValueDataSourceChanged(CueValueDataSource* ds, bool displayNeedsUpdate)
{
    (void)ds;
    if (displayNeedsUpdate)
        reloadOutline();
    refreshInspector();
}

// ---------------------------------------------------------------- snapshots

void CuesEngine::resetToDefault()
{
    if (deleted())
        return;
    const auto ds = createDataSourceOfType(CueTypes::Float);
    if (ds)
        ds->setFadeCurve(1);
    const QString target = ds ? ds->cueNodeName() : QStringLiteral("Float 1");
    const double times[] = {0, 15, 30, 45, 60};
    const float values[] = {0, 0.25f, 0.5f, 0.75f, 1.0f};
    for (int i = 0; i < 5; ++i) {
        const CuePtr c = CueValue::createAtStartTime(times[i]);
        c->setTargetName(target);
        c->setType(CueTypes::Float);
        if (i > 0)
            c->setNumberValue(values[i]);
        addCue(c);
    }
    resortAndFilterCuesArray();
}

QVariantMap CuesEngine::createLocalPresetSnapshot() const { return CuesEngineSnapshot::write(*this); }

void CuesEngine::loadLocalPresetSnapshot(const QVariantMap& s)
{
    if (deleted())
        return;
    const bool wasLoading = loadingPreset_.exchange(true);
    CuesEngineSnapshot::read(*this, s);
    refreshInspector();
    loadingPreset_.store(wasLoading);
    updateTimeCalcRate();
    if (timeCodeClockReceiverMode() == TimeCodeClockReceiver::TimeModeNone)
        timeCalc_->seekToTime(0);
    if (useClockTime())
        syncTime_.store(sourceSyncTime_.load());
    post(CuesEngineNotifications::DataSourcesChanged);
    resortAndFilterCuesArray();
}
