/*
 * Wires together the helpers that make up one cue list and routes calls between them. Edits go to
 * editing_ and settings to listSettings_; a change of order or content ends in
 * _resortAndFilterCuesArrayPublishing, which sorts the cues and hands a new play table to
 * playback_ and the span to transport_. The shared tick runs threadProc, which asks transport_ for
 * the time and publishes it, while a jump marks playback_ stale, moves transport_ and publishes at
 * once. Instances come from create, and after prepareToBeDeleted the deleted flag turns ticks,
 * jumps and resorts away.
 */
#include "plugins/cues/models/CuesEngine.h"

#include "platform/basics/PLLiveInstances.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCNode.h"
#include "plugins/cues/models/CueDataSourceNames.h"
#include "plugins/cues/models/CueTargetNames.h"
#include "plugins/cues/models/CuesClockFollow.h"
#include "plugins/cues/models/CuesEditing.h"
#include "plugins/cues/models/CuesEngineNotifications.h"
#include "plugins/cues/models/CuesEngineSnapshot.h"
#include "plugins/cues/models/CuesListSettings.h"
#include "plugins/cues/models/CuesPlayTable.h"
#include "plugins/cues/models/CuesPlayTableBuilder.h"
#include "plugins/cues/models/CuesPlayback.h"
#include "plugins/cues/models/CuesSearchFilter.h"
#include "plugins/cues/models/CuesTargetFollow.h"
#include "plugins/cues/models/CuesTimeNodes.h"
#include "plugins/cues/models/CuesTransport.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace {

// Allocated once and never destroyed, so an engine that is torn down during program exit can still
// leave the registry.
PLLiveInstances<CuesEngine>& registry()
{
    static auto* r = new PLLiveInstances<CuesEngine>();
    return *r;
}

bool isFiniteValue(double v) { return std::isfinite(v); }

} // namespace

// ---------------------------------------------------------------- life

CuesEngine::Ptr CuesEngine::create(const QString& pluginName, const std::weak_ptr<CuesEngineHost>& host,
                                   CuesEngineSettings settings)
{
    auto e = std::make_shared<CuesEngine>(Key{}, pluginName, host, std::move(settings));
    // Setup is a second step because generalInit calls shared_from_this, which works only once a
    // shared_ptr owns the engine; inside the constructor it would throw.
    e->generalInit();
    return e;
}

// The helpers take references to one another: transport_ dereferences clockFollow_, listSettings_
// needs both, and editing_ needs listSettings_. Members are initialised in the order the class
// declares them, not in the order written here, so the declarations have to keep this sequence.
CuesEngine::CuesEngine(Key, const QString& pluginName, const std::weak_ptr<CuesEngineHost>& host,
                       CuesEngineSettings settings)
    : initialName_(pluginName)
    , host_(host)
    , settings_(std::move(settings))
    , notifier_(*this)
    , playback_(std::make_unique<CuesPlayback>(*this))
    , clockFollow_(std::make_unique<CuesClockFollow>(*this))
    , transport_(std::make_unique<CuesTransport>(*this, *clockFollow_, settings_.hostClock))
    , listSettings_(std::make_unique<CuesListSettings>(*this, *transport_, *clockFollow_))
    , editing_(std::make_unique<CuesEditing>(*this, *listSettings_, settings_.wallClock))
{
}

// Covers an engine that is dropped without an explicit teardown; the flag keeps the work from
// being done twice.
CuesEngine::~CuesEngine()
{
    if (!deleted())
        prepareToBeDeleted();
}

// Runs once, from create. The time nodes and the receiver exist before the first cues are made,
// and the rate is set last, when the settings are in place.
void CuesEngine::generalInit()
{
    const QString name = pluginName();
    timeNodes_.make(name);
    clockReceiver_ = TimeCodeClockReceiver::create();
    clockReceiver_->setDelegate(std::static_pointer_cast<TimeCodeClockReceiverDelegate>(shared_from_this()));
    clockReceiver_->setUIItemDescription(QStringLiteral("Plugin '%1'").arg(name));
    // Both branches end with a sorted list and a built play table, because resetToDefault finishes
    // with the same resort.
    if (settings_.starterContent)
        resetToDefault();
    else
        resortAndFilterCuesArray();
    updateTimeCalcRate();
}

void CuesEngine::prepareToBeDeleted()
{
    // The exchange lets one caller through, even when two threads tear the engine down together.
    // It also comes first so that reports arriving during the teardown, such as cueValueChanged,
    // find the engine deleted and do not resort.
    if (deleted_.exchange(true))
        return;
    // Leaves the tick's registry before the nodes, sources and cues below are taken apart.
    registry().leave(this);
    inRegistry_.store(false);
    if (clockReceiver_)
        clockReceiver_->prepareToBeDeleted();
    timeNodes_.remove();
    // Copy, empty the list, then tear down: other readers find an empty list instead of
    // half-dismantled sources, and the list's lock is not held during the teardown calls. The cues
    // below follow the same pattern.
    const auto sources = cuesDataSourcesArray_.lockCreateArrayCopy();
    cuesDataSourcesArray_.lockRemoveAllObjects();
    for (const auto& ds : sources)
        ds->prepareToBeDeleted();
    const auto all = cuesArray_.lockCreateArrayCopy();
    cuesArray_.lockRemoveAllObjects();
    sortedFilteredCuesArray_.lockRemoveAllObjects();
    for (const auto& c : all)
        c->prepareToBeDeleted();
    playback_->reset();
    // The list's own root node goes last, after the nodes beneath it. The look-up passes false so
    // that a missing node is not created just to be removed, and an empty name is skipped because
    // its address would be a bare "/".
    const QString name = pluginName();
    const auto& space = OSCAddressSpace::mainAddressSpace();
    if (!name.isEmpty() && space->findNodeForAddress(QStringLiteral("/%1").arg(name), false))
        space->setNode(nullptr, QStringLiteral("/%1").arg(name));
}

std::shared_ptr<CuesEngineHost> CuesEngine::host() const
{
    std::lock_guard g(hostLock_);
    // Locking the weak pointer under hostLock_ keeps a concurrent setHost from replacing it
    // halfway. The caller gets a strong pointer, or null once the host is gone, and uses it after
    // the lock is released.
    return host_.lock();
}

void CuesEngine::setHost(const std::weak_ptr<CuesEngineHost>& host)
{
    std::lock_guard g(hostLock_);
    host_ = host;
}

// The host's current name wins, so a rename there shows at the next call. The name given at
// creation serves when the host is gone or answers with an empty one.
QString CuesEngine::pluginName() const
{
    if (const auto h = host()) {
        const QString name = h->cuesPluginName();
        if (!name.isEmpty())
            return name;
    }
    return initialName_;
}

// ---------------------------------------------------------------- registry and tick

void CuesEngine::joinRegistry()
{
    // The exchange makes a repeated call harmless: the list joins once. A deleted list is kept
    // out, since its teardown has already left the registry.
    if (deleted() || inRegistry_.exchange(true))
        return;
    registry().join(weak_from_this());
}

QList<CuesEngine::Ptr> CuesEngine::liveInstances() { return registry().live(); }

void CuesEngine::threadedCuesCallback()
{
    // The second function tells the registry which lists count as deleted; threadProc also checks
    // for itself at its start.
    registry().runEach("threadedCuesCallback", [](CuesEngine& list) { list.threadProc(); },
                       [](const CuesEngine& list) { return list.deleted(); });
}

// One tick of this list. The order matters: the time nodes and cues go out for the same t, and the
// end is noted only after that time has been published.
void CuesEngine::threadProc()
{
    if (deleted())
        return;
    const std::int64_t mode = timeCodeClockReceiverMode();
    // No value means that there is nothing to publish on this tick, so labels and the end check
    // are skipped as well.
    const std::optional<double> time = transport_->tickTime(mode);
    if (!time)
        return;
    const double t = *time;
    timeNodes_.publish(t, sliderMinRange(), sliderMaxRange());
    publishCuesForTime(t);

    // Labels at most five times a second, and only while the panel listens.
    const double wall = settings_.wallClock ? settings_.wallClock() : PLHostTimeSecondsNow();
    // With the last labels at 10.0 s, a tick at 10.1 s is passed over and one at 10.25 s goes
    // through. The time is stored whether or not anybody observes, so the observer check also runs
    // at this pace.
    if (wall - lastLabelWall_.load() >= 0.2) {
        lastLabelWall_.store(wall);
        if (NotificationCenter::defaultCenter().hasObservers(CuesEngineNotifications::UpdateLabels))
            post(CuesEngineNotifications::UpdateLabels, {{QStringLiteral("time"), t}});
    }
    transport_->noteEnd(mode);
}

void CuesEngine::publishCuesForTime(double t) { playback_->publish(t, true); }

// Publishes on the calling thread without waiting for a tick. NaN and infinite times are refused
// before they can reach the transport.
void CuesEngine::jumpToTime(double t)
{
    if (deleted() || !isFiniteValue(t))
        return;
    // Every jump recomputes: one that lands exactly on the next cue's start has not left the
    // window, and would not take that cue until the time moved on.
    playback_->setNeedsRetrigger();
    playback_->setNeedsUpdate();
    // The transport moves before the publish, so that a following tick goes on from t and not from
    // the time before the jump.
    transport_->seekForJump(t);
    playback_->publish(t, false);
}

void CuesEngine::jumpToCue(CueValue* cue)
{
    if (!cue || deleted())
        return;
    // A sub-cue has no jump target of its own: the jump goes to the start of its group, whatever
    // start the sub-cue holds.
    const auto parent = cue->parentCue();
    jumpToTime(parent ? parent->startTime() : cue->startTime());
}

double CuesEngine::syncTime() const { return clockFollow_->syncTime(); }
double CuesEngine::sourceSyncTime() const { return clockFollow_->sourceSyncTime(); }
double CuesEngine::currentCueStartTime() const { return playback_->currentCueStartTime(); }
double CuesEngine::nextCueStartTime() const { return playback_->nextCueStartTime(); }
std::uint64_t CuesEngine::currentUniqueTimeIndex() const { return playback_->currentUniqueTimeIndex(); }
void CuesEngine::setPublishedCuesNeedsUpdate() { playback_->setNeedsUpdate(); }
void CuesEngine::setPublishedClipsNeedRetrigger() { playback_->setNeedsRetrigger(); }
std::uint64_t CuesEngine::recomputeCount() const { return playback_->recomputeCount(); }
QHash<QString, QString> CuesEngine::recentTriggers() const { return playback_->recentTriggers(); }

// Searches a copy of the current cues, one per dictionary entry, for the greatest start time. Null
// when no cue is current; of equal starts, the first one met is kept.
CuesEngine::CuePtr CuesEngine::latestCurrentCue() const
{
    CuePtr latest;
    for (const CuePtr& c : currentCuesDict_.lockCreateDictCopy())
        if (!latest || c->startTime() > latest->startTime())
            latest = c;
    return latest;
}

// The counterpart for the coming cues: the smallest start time, or null when nothing follows.
CuesEngine::CuePtr CuesEngine::earliestNextCue() const
{
    CuePtr earliest;
    for (const CuePtr& c : nextCuesDict_.lockCreateDictCopy())
        if (!earliest || c->startTime() < earliest->startTime())
            earliest = c;
    return earliest;
}

// ---------------------------------------------------------------- cues

QHash<QString, QList<CuesEngine::CuePtr>> CuesEngine::cuesByDatasourceDict() const { return playback_->table()->byName; }

CuesEngine::CuePtr CuesEngine::createCueAtTime(double time) { return editing_->createCueAtTime(time); }
void CuesEngine::addCue(const CuePtr& cue) { editing_->addCue(cue); }

// Resorts once for the whole batch, as the removal itself leaves the sorted view and the play
// table untouched.
void CuesEngine::removeCues(const QList<CuePtr>& cues)
{
    editing_->removeCuesWithoutResort(cues);
    resortAndFilterCuesArray();
}

void CuesEngine::removeAllCues() { editing_->removeAllCues(); }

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
        // A disabled group drops out with all its sub-cues.
        if (!c->enabled())
            continue;
        // Sub-cues take the place of their group, one level deep. Their own enabled flag is not
        // looked at here.
        if (c->isGroup())
            flat.append(c->subCues());
        else
            flat.append(c);
    }
    return flat;
}

// Rebuilds everything derived from the cue list: its order, the filtered view, the play table, the
// span and the marks. It has to run after a change to start times, targets, data sources or the
// search text. With publish false the table is replaced but playback_ is not asked to update.
void CuesEngine::_resortAndFilterCuesArrayPublishing(bool publish)
{
    if (deleted())
        return;
    // 1. Sort by start time (stable: equal starts keep their order).
    {
        QList<CuePtr> all = cuesArray_.lockCreateArrayCopy();
        // Each start time is read once into a key. The comparison then stays consistent even if a
        // cue is edited on another thread during the sort, which std::stable_sort requires.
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
        // The guard above stays held through the merge and the assignment, so no change to the
        // list can slip in between. The sort ran outside it to keep that time short.
        QList<CuePtr>& a = cuesArray_.array();
        QList<CuePtr> result;
        result.reserve(a.size());
        // Say A, B, C were sorted to C, A, B while B was removed and D added. This loop then keeps
        // C and A, and the next one appends D, which stays at the end until the next resort.
        for (const CuePtr& c : sorted)
            if (a.contains(c))
                result.append(c);
        for (const CuePtr& c : a)
            if (!result.contains(c))
                result.append(c);
        a = result;
    }
    // Read again after the merge, so that the filter and the table see the list as stored and not
    // the earlier sorted copy.
    const QList<CuePtr> cues = cuesArray_.lockCreateArrayCopy();
    // 2. The filter.
    sortedFilteredCuesArray_.lockReplaceWithObjectsFromArray(filterCues(cues, searchString()));
    // 3. The per-target lists, the span and the marks.
    CuesPlayTableBuilder::Input in;
    // The table gets both views: the top-level cues as they stand, and the enabled ones with
    // groups opened up.
    in.cues = cues;
    in.flat = createFlattenedEnabledCuesArray();
    in.dataSources = cuesDataSourcesArray_.lockCreateArrayCopy();
    if (const auto h = host())
        in.layers = h->cuesLayerNames();
    in.startTime = startTime();
    in.useClockTime = useClockTime();
    in.displayFPS = displayFPS();
    in.autoMarks = autoSliderMarks();
    in.marks = sliderMarkValues();
    auto [table, lo, hi, marks] = CuesPlayTableBuilder::build(in);
    // The span and marks are in place before the new table, so a publish that picks up the table
    // finds the range that belongs to it.
    transport_->setSpan(cues.isEmpty(), lo, hi, std::move(marks));
    playback_->setTable(std::move(table));
    // Nothing is sent from here; the flag makes playback_ recompute at its next publish.
    if (publish)
        playback_->setNeedsUpdate();
    post(CuesEngineNotifications::SliderChanged);
    reloadOutline();
}

QString CuesEngine::searchString() const { return listSettings_->searchString(); }
void CuesEngine::setSearchString(const QString& text) { listSettings_->setSearchString(text); }
void CuesEngine::validateCueValues() { editing_->validateCueValues(); }
double CuesEngine::sliderMinRange() const { return transport_->sliderMinRange(); }
double CuesEngine::sliderMaxRange() const { return transport_->sliderMaxRange(); }
QList<double> CuesEngine::sliderMarkValues() const { return transport_->sliderMarkValues(); }
void CuesEngine::setEnvelope(double minEnv, double maxEnv) { transport_->setEnvelope(minEnv, maxEnv); }
std::pair<double, double> CuesEngine::envelopeRange() const { return transport_->envelopeRange(); }
double CuesEngine::envelopeMin() const { return transport_->envelopeMin(); }
double CuesEngine::envelopeMax() const { return transport_->envelopeMax(); }

// ---------------------------------------------------------------- data sources

CuesEngine::DataSourcePtr CuesEngine::findDataSourceWithName(const QString& name) const
{
    return CueDataSourceNames(cuesDataSourcesArray_).withName(name);
}

CuesEngine::DataSourcePtr CuesEngine::findDataSourceMatchingName(const QString& name) const
{
    return CueDataSourceNames(cuesDataSourcesArray_).matchingName(name);
}

bool CuesEngine::isThisDataSourceNameUnique(const QString& name) const
{
    return CueDataSourceNames(cuesDataSourcesArray_).isUnique(name);
}

// Serves two callers, CuesEditing when it makes a source and the data sources through their
// delegate, so that both draw on the same set of taken names.
QString CuesEngine::nextUniqueDataSourceNameForBaseString(const QString& given, std::int64_t type)
{
    return CueDataSourceNames(cuesDataSourcesArray_).nextUnique(given, type);
}

CuesEngine::DataSourcePtr CuesEngine::createDataSourceOfType(std::int64_t type, const QString& baseName)
{
    return editing_->createDataSourceOfType(type, baseName);
}

void CuesEngine::removeDataSource(const DataSourcePtr& ds) { editing_->removeDataSource(ds); }

// ---------------------------------------------------------------- settings

double CuesEngine::startTime() const { return listSettings_->startTime(); }
void CuesEngine::setStartTime(double v) { listSettings_->setStartTime(v); }
std::int64_t CuesEngine::timeSignatureMode() const { return listSettings_->timeSignatureMode(); }
void CuesEngine::setTimeSignatureMode(std::int64_t v) { listSettings_->setTimeSignatureMode(v); }
std::int64_t CuesEngine::timeDisplayMode() const { return listSettings_->timeDisplayMode(); }
void CuesEngine::setTimeDisplayMode(std::int64_t v) { listSettings_->setTimeDisplayMode(v); }
bool CuesEngine::useClockTime() const { return listSettings_->useClockTime(); }
void CuesEngine::setUseClockTime(bool v) { listSettings_->setUseClockTime(v); }
double CuesEngine::syncOffset() const { return listSettings_->syncOffset(); }
void CuesEngine::setSyncOffset(double v) { listSettings_->setSyncOffset(v); }
bool CuesEngine::slaveToSync() const { return listSettings_->slaveToSync(); }
void CuesEngine::setSlaveToSync(bool v) { listSettings_->setSlaveToSync(v); }
bool CuesEngine::autoFollowTime() const { return listSettings_->autoFollowTime(); }
void CuesEngine::setAutoFollowTime(bool v) { listSettings_->setAutoFollowTime(v); }
std::int32_t CuesEngine::clipDisplayMode() const { return listSettings_->clipDisplayMode(); }
void CuesEngine::setClipDisplayMode(std::int32_t v) { listSettings_->setClipDisplayMode(v); }
bool CuesEngine::autoPauseAtCues() const { return listSettings_->autoPauseAtCues(); }
void CuesEngine::setAutoPauseAtCues(bool v) { listSettings_->setAutoPauseAtCues(v); }
std::int64_t CuesEngine::colorMode() const { return listSettings_->colorMode(); }
void CuesEngine::setColorMode(std::int64_t v) { listSettings_->setColorMode(v); }
double CuesEngine::displayFPS() const { return listSettings_->displayFPS(); }
void CuesEngine::setDisplayFPS(double v) { listSettings_->setDisplayFPS(v); }
double CuesEngine::clockBPM() const { return listSettings_->clockBPM(); }
void CuesEngine::setClockBPM(double v) { listSettings_->setClockBPM(v); }
std::int32_t CuesEngine::clockBeatsPerMeasure() const { return listSettings_->clockBeatsPerMeasure(); }
void CuesEngine::setClockBeatsPerMeasure(std::int32_t v) { listSettings_->setClockBeatsPerMeasure(v); }
std::int32_t CuesEngine::clockDivisions() const { return listSettings_->clockDivisions(); }
void CuesEngine::setClockDivisions(std::int32_t v) { listSettings_->setClockDivisions(v); }
bool CuesEngine::autoSliderMarks() const { return listSettings_->autoSliderMarks(); }
void CuesEngine::setAutoSliderMarks(bool v) { listSettings_->setAutoSliderMarks(v); }

// Cues ask this through their delegate as well; a deleted list answers false whatever the setting
// says.
bool CuesEngine::preloadMedia() const { return !deleted() && listSettings_->preloadMedia(); }
void CuesEngine::setPreloadMedia(bool v) { listSettings_->setPreloadMedia(v); }
QString CuesEngine::descriptionTextString() const { return listSettings_->descriptionTextString(); }
void CuesEngine::setDescriptionTextString(const QString& text) { listSettings_->setDescriptionTextString(text); }
bool CuesEngine::takeDescriptionTextChanged() { return listSettings_->takeDescriptionTextChanged(); }
void CuesEngine::setSourceDisplayFPS(double fps) { listSettings_->setSourceDisplayFPS(fps); }

// ---------------------------------------------------------------- transport

std::shared_ptr<PLPlaybackClock> CuesEngine::timeCalc() const { return transport_->timeCalc(); }
double CuesEngine::currentTime() const { return transport_->currentTime(); }
bool CuesEngine::paused() const { return transport_->paused(); }
bool CuesEngine::reachedEnd() const { return transport_->reachedEnd(); }
void CuesEngine::setReachedEnd(bool v) { transport_->setReachedEnd(v); }
std::int64_t CuesEngine::loopMode() const { return transport_->loopMode(); }
void CuesEngine::setLoopMode(std::int64_t mode) { transport_->setLoopMode(mode); }
// Carries the rate from the settings to the transport. It has to be called again after the time
// base changes, as the clock follower and the snapshot load do.
void CuesEngine::updateTimeCalcRate() { transport_->setRunningRate(listSettings_->timeRate()); }
void CuesEngine::timeSliderUsed(double v) { transport_->timeSliderUsed(v); }
void CuesEngine::syncButtonUsed() { transport_->syncButtonUsed(); }
void CuesEngine::leaveEnd(bool retime) { transport_->leaveEnd(retime); }

void CuesEngine::setPaused(bool paused)
{
    if (!deleted())
        transport_->setPaused(paused);
}

// Called when the followed time falls before the list's start while a cue with a start above 0 is
// current. Clearing that cue's start ends the condition, so the reset happens once per rewind and
// not on each time update.
void CuesEngine::rewoundBeforeStart()
{
    playback_->setNeedsRetrigger();
    playback_->setNeedsUpdate();
    playback_->clearCurrentCueStartTime();
    reloadOutline();
}

// ---------------------------------------------------------------- time base

std::int64_t CuesEngine::timeCodeClockReceiverMode() const
{
    // The receiver does not exist until generalInit has made it; until then the list counts as
    // having no outside source.
    return clockReceiver_ ? clockReceiver_->timeMode() : TimeCodeClockReceiver::TimeModeNone;
}

void CuesEngine::timeCodeClockReceiverChanged(TimeCodeClockReceiver* receiver)
{
    if (!deleted() && receiver)
        clockFollow_->sourceChanged(*receiver);
}

void CuesEngine::timeCodeClockReceiverBpmUpdated(TimeCodeClockReceiver* receiver, double bpm)
{
    (void)bpm;
    // The bpm passed in is not used. The follower reads the clock's tempo by name instead, because
    // it also needs the beats per measure and the divisions.
    if (!deleted() && receiver)
        clockFollow_->tempoUpdated(*receiver);
}

void CuesEngine::timeCodeClockReceiverFpsUpdated(TimeCodeClockReceiver* receiver, double fps)
{
    (void)receiver;
    if (!deleted())
        clockFollow_->frameRateUpdated(fps);
}

void CuesEngine::timeCodeClockReceiverTimeUpdated(TimeCodeClockReceiver* receiver, double x)
{
    if (!deleted() && receiver)
        clockFollow_->timeUpdated(*receiver, x);
}

// ---------------------------------------------------------------- delegates

void CuesEngine::cueValueChanged(CueValue* cue)
{
    (void)cue;
    // While a snapshot loads, each restored cue may report changes. Resorting for every one would
    // be wasted work, as the load ends with a single resort.
    if (deleted() || loadingPreset())
        return;
    resortAndFilterCuesArray();
}

// Name, note and lock do not affect order or output, so redrawing the outline is enough.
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
    // For a list named "Cues", "/Cues" and "/Cues/Float 1" are refused. "/Cues2/Go" is allowed,
    // because the prefix is compared with its closing slash.
    return !(address == own || address.startsWith(own + QLatin1Char('/')));
}

void CuesEngine::cueValueDataSourceNameChanged(CueValueDataSource* ds, const QString& oldName)
{
    // The cues take the new target name before the resort below, since the play table groups them
    // by that name and would otherwise look for the old one.
    if (ds)
        CuesTargetFollow::renamed(cues(), oldName, ds->cueNodeName());
    post(CuesEngineNotifications::DataSourcesChanged);
    _resortAndFilterCuesArrayPublishing(false);
}

void CuesEngine::cueValueDataSourcePossibleValsChanged(CueValueDataSource* ds, const QVariantList& oldVals)
{
    if (!ds)
        return;
    // The old list has to come with the report, because the data source already holds the new one.
    CuesTargetFollow::possibleValsChanged(cues(), ds->cueNodeName(), oldVals, ds->possibleVals());
    reloadOutline();
}

void CuesEngine::cueValueDataSourceTypeChanged(CueValueDataSource* ds)
{
    if (!ds)
        return;
    // The cues follow the type first. Then the list's colour mode is applied again, because a
    // source that has just become a colour needs its component nodes. Start times and names stay
    // the same, so an update is enough and no resort is needed.
    CuesTargetFollow::typeChanged(cues(), ds->cueNodeName(), ds->type());
    ds->setColorMode(colorMode());
    playback_->setNeedsUpdate();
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

void CuesEngine::resetToDefault() { editing_->resetToDefault(); }

QVariantMap CuesEngine::createLocalPresetSnapshot() const { return CuesEngineSnapshot::write(*this); }

void CuesEngine::loadLocalPresetSnapshot(const QVariantMap& s)
{
    if (deleted())
        return;
    // The earlier value is kept and put back, so a load inside another load does not end the outer
    // one's loading state too soon.
    const bool wasLoading = loadingPreset_.exchange(true);
    CuesEngineSnapshot::read(*this, s);
    refreshInspector();
    loadingPreset_.store(wasLoading);
    // The restored settings may imply another rate, so it is renewed before the clock is placed.
    updateTimeCalcRate();
    // Without an outside source the list starts from 0. With one, the time comes from that source
    // and is left alone here.
    if (timeCodeClockReceiverMode() == TimeCodeClockReceiver::TimeModeNone)
        transport_->timeCalc()->seekToTime(0);
    // In clock time the list's own time is aligned with the last time heard from the source, so
    // later steps add to the right base.
    if (useClockTime())
        clockFollow_->setSyncTime(clockFollow_->sourceSyncTime());
    // Stands in for the posts that createDataSourceOfType holds back during a load: observers hear
    // once, after all sources exist.
    post(CuesEngineNotifications::DataSourcesChanged);
    // Makes up for the resorts that cueValueChanged skipped while the flag was set.
    resortAndFilterCuesArray();
}
