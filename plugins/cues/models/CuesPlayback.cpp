#include "plugins/cues/models/CuesPlayback.h"

#include "control/routing/BoolNodeReceiver.h"
#include "platform/basics/PLTimedValueSearch.h"
#include "plugins/cues/models/CueTypes.h"
#include "plugins/cues/models/CuesEngine.h"
#include "plugins/cues/models/CuesEngineNotifications.h"
#include "plugins/cues/models/CuesPlayTable.h"

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace {
using CuePtr = CueValue::Ptr;
bool isFiniteValue(double v) { return std::isfinite(v); }
constexpr double kForever = std::numeric_limits<double>::infinity();
} // namespace

// The tick's state: the table it plays and, per target of that table, the positions of the
// current and next cue (-1 none). Touched only under publishLock_.
struct CuesPlayback::PlayState {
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
thread_local const CuesPlayback* tHeld[kMaxNestedLists];
thread_local int tHeldCount = 0;
bool heldHere(const CuesPlayback* e)
{
    for (int i = 0; i < tHeldCount; ++i)
        if (tHeld[i] == e)
            return true;
    return false;
}
} // namespace

CuesPlayback::CuesPlayback(CuesEngine& engine)
    : engine_(engine)
    , playTable_(std::make_shared<const CuesPlayTable>())
    , play_(std::make_unique<PlayState>())
{
}

CuesPlayback::~CuesPlayback() = default;

void CuesPlayback::reset()
{
    {
        std::lock_guard g(publishLock_);
        play_ = std::make_unique<PlayState>();
    }
    engine_.currentCuesDict().lockRemoveAllObjects();
    engine_.nextCuesDict().lockRemoveAllObjects();
    playTable_.publish(std::make_shared<const CuesPlayTable>());
}

void CuesPlayback::post(const QString& name, const QVariantMap& info) const { engine_.notifier().post(name, info); }

void CuesPlayback::publish(double t, bool wait)
{
    if (engine_.deleted() || engine_.loadingPreset() || !isFiniteValue(t))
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
            publishLocked(pendingTime_.load(), 0);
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
            if (const auto h = engine_.host())
                for (const auto& a : media) {
                    if (a.path.isNull())
                        h->cuesEjectLayer(a.layer);
                    else
                        h->cuesLoadFileOnLayer(a.layer, a.path);
                }
        if (outline)
            post(CuesEngineNotifications::ReloadOutline);
        if (pause)
            post(CuesEngineNotifications::PauseChanged);
        if (follow)
            post(CuesEngineNotifications::FollowCurrentCues,
                 {{QStringLiteral("cue"), qulonglong(reinterpret_cast<quintptr>(followCue.get()))}});
        // A request that came after the last round and found the lock held.
        if (!pendingPublish_.load() || engine_.deleted() || !lock.try_lock())
            return;
    }
}

// The window of a target: between its current cue's start c and its next cue's n.
static bool leftWindow(double c, double n, double t)
{
    if (c <= n)
        return t < c || t > n;
    return n < t && t < c;
}

void CuesPlayback::publishLocked(double t, int depth)
{
    PlayState& ps = *play_;
    const auto table = playTable_.load();
    if (!table)
        return;
    const auto [eMin, eMax] = engine_.envelopeRange();
    const std::int64_t loop = engine_.loopMode();

    // A wrap of the own timer publishes the end state first.
    const std::uint64_t loops = engine_.timeCalc()->calculateLoopCount();
    if (loops != 0 && loops != loopCount_.load() && loop == PLPlaybackClock::LoopModeLoop && depth == 0) {
        loopCount_.store(loops);
        publishLocked(eMax, depth + 1);
        needsUpdate_.store(true);
        ps.reloadOutline = true;
        if (engine_.autoPauseAtCues()) {
            engine_.setPaused(true);
            ps.pauseChanged = true;
            return;
        }
    } else {
        loopCount_.store(loops);
    }
    const bool retrigger = needsRetrigger_.load();

    bool forced = needsUpdate_.load() || ps.table != table;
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
                pause = engine_.autoPauseAtCues();
            }
        }
    }
    if (pause && !engine_.paused()) {
        engine_.setPaused(true);
        ps.pauseChanged = true;
    }
    if (recomputeNow) {
        // The current cues are those the last recompute recorded, from the table it played
        // (which holds them): no copy of the shared dictionary.
        if (ps.table)
            for (std::size_t i = 0; i < ps.current.size() && i < ps.table->targets.size(); ++i)
                if (ps.current[i] >= 0)
                    if (const auto rx = ps.table->targets[i].cues[std::size_t(ps.current[i])]->jumpRxr())
                        rx->echoBoolVal(false);
        recompute(*table, t, eMax);
    }

    const bool out = loop != PLPlaybackClock::LoopModeLoop && (t < eMin || t > eMax);
    publishMedia(*table, t, out, retrigger);
    needsRetrigger_.store(false);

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
    const CuePtr show = engine_.reachedEnd() ? engine_.cuesArray().lockLastObject() : ps.latestCurrent;
    if (recomputeNow || show != ps.lastShown) {
        ps.lastShown = show;
        ps.follow = true;
        ps.followCue = show;
    }
}

void CuesPlayback::recompute(const CuesPlayTable& table, double t, double eMax)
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
    current.reserve(qsizetype(count));
    next.reserve(qsizetype(count));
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
    CuePtr latest, earliest;
    for (const CuePtr& c : current)
        if (!latest || c->startTime() > latest->startTime())
            latest = c;
    for (const CuePtr& c : next)
        if (!earliest || c->startTime() < earliest->startTime())
            earliest = c;
    const QList<CuePtr> nowCurrent = current.values();
    // Moved in, not assigned: a shared dictionary would be copied whole as the writer lets go.
    // The ones they held are released after the locks.
    {
        auto w = engine_.currentCuesDict().writeGuard();
        engine_.currentCuesDict().dict().swap(current);
    }
    {
        auto w = engine_.nextCuesDict().writeGuard();
        engine_.nextCuesDict().dict().swap(next);
    }
    // The new current cues' jump receivers echo "on" (the old ones were turned off).
    for (const CuePtr& c : nowCurrent)
        if (c->enabledReceiver())
            if (const auto rx = c->jumpRxr())
                rx->echoBoolVal(true);
    ps.latestCurrent = latest;
    ps.earliestNext = earliest;
    currentCueStartTime_.store(latest ? latest->startTime() : 0.0);
    nextCueStartTime_.store(earliest ? earliest->startTime() : 0.0);
    needsUpdate_.store(false);
    recomputeCount_.fetch_add(1);
    updateLabel();
}

void CuesPlayback::updateLabel()
{
    PlayState& ps = *play_;
    const std::int64_t display = engine_.timeDisplayMode();
    const bool indexMode = engine_.timeSignatureMode() == CuesEngine::TimeModeIndex;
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
    const QString old = engine_.descriptionTextString();
    if (old.isEmpty() || old != d)
        engine_.setDescriptionTextString(d);
}

void CuesPlayback::publishMedia(const CuesPlayTable& table, double t, bool out, bool retrigger)
{
    if (table.targets.size() == table.dataSourceCount)
        return;
    const auto h = engine_.host();
    PlayState& ps = *play_;
    const double start = engine_.startTime();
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
