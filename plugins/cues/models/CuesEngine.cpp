#include "plugins/cues/models/CuesEngine.h"

#include "platform/basics/PLLiveInstances.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCNode.h"
#include "plugins/cues/models/CueDataSourceNames.h"
#include "plugins/cues/models/CueTargetNames.h"
#include "plugins/cues/models/CuesClockFollow.h"
#include "plugins/cues/models/CueTypes.h"
#include "plugins/cues/models/CuesEngineNotifications.h"
#include "plugins/cues/models/CuesEngineSnapshot.h"
#include "plugins/cues/models/CuesPlayTable.h"
#include "plugins/cues/models/CuesPlayTableBuilder.h"
#include "plugins/cues/models/CuesPlayback.h"
#include "plugins/cues/models/CuesSearchFilter.h"
#include "plugins/cues/models/CuesTargetFollow.h"
#include "plugins/cues/models/CuesTimeNodes.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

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
    e->generalInit();
    return e;
}

CuesEngine::CuesEngine(Key, const QString& pluginName, const std::weak_ptr<CuesEngineHost>& host,
                       CuesEngineSettings settings)
    : initialName_(pluginName)
    , host_(host)
    , settings_(std::move(settings))
    , notifier_(*this)
    , playback_(std::make_unique<CuesPlayback>(*this))
    , clockFollow_(std::make_unique<CuesClockFollow>(*this))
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
    timeNodes_.make(name);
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
    timeNodes_.remove();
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
    const QString name = pluginName();
    const auto& space = OSCAddressSpace::mainAddressSpace();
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
            clockFollow_->setSyncTime(clockFollow_->sourceSyncTime() + syncOffset());
        t = clockFollow_->syncTime();
        const double M = sliderMaxRange();
        if (loopMode() == PLPlaybackClock::LoopModeLoop && M > 0)
            t = t - std::floor(t / M) * M;
    } else {
        t = timeCalc_->calculateCurrentTimeInSeconds();
    }
    if (!isFiniteValue(t))
        return;
    currentTime_.store(t);
    timeNodes_.publish(t, sliderMinRange(), sliderMaxRange());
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

void CuesEngine::publishCuesForTime(double t) { playback_->publish(t, true); }

void CuesEngine::jumpToTime(double t)
{
    if (deleted() || !isFiniteValue(t))
        return;
    // Every jump recomputes: one that lands exactly on the next cue's start has not left the
    // window, and would not take that cue until the time moved on.
    playback_->setNeedsRetrigger();
    playback_->setNeedsUpdate();
    if (timeCodeClockReceiverMode() == TimeCodeClockReceiver::TimeModeNone)
        timeCalc_->seekToTime(t);
    else
        clockFollow_->setSyncTime(t);
    currentTime_.store(t);
    playback_->publish(t, false);
}

void CuesEngine::jumpToCue(CueValue* cue)
{
    if (!cue || deleted())
        return;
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

QHash<QString, QList<CuesEngine::CuePtr>> CuesEngine::cuesByDatasourceDict() const { return playback_->table()->byName; }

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
    playback_->setTable(std::move(table));
    if (publish)
        playback_->setNeedsUpdate();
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

std::pair<double, double> CuesEngine::envelopeRange() const
{
    std::lock_guard g(propLock_);
    return envelopeSet_ ? std::pair(envMin_, envMax_) : std::pair(sliderMin_, sliderMax_);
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

QString CuesEngine::nextUniqueDataSourceNameForBaseString(const QString& given, std::int64_t type)
{
    return CueDataSourceNames(cuesDataSourcesArray_).nextUnique(given, type);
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
        clockFollow_->setSyncTime(clockFollow_->sourceSyncTime());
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
    if (loopMode() != PLPlaybackClock::LoopModeLoop)
        leaveEnd(true);
    if (!slaveToSync())
        clockFollow_->setSyncTime(v);
    if (v < currentTime_.load())
        playback_->setNeedsUpdate();
    timeCalc_->seekToTime(v);
}

void CuesEngine::syncButtonUsed()
{
    if (loopMode() != PLPlaybackClock::LoopModeLoop)
        leaveEnd(true);
    const double v = timeCodeClockReceiverMode() != TimeCodeClockReceiver::TimeModeNone
                         ? clockFollow_->sourceSyncTime() + syncOffset()
                         : 0.0;
    clockFollow_->setSyncTime(v);
    playback_->setNeedsUpdate();
    timeCalc_->seekToTime(v);
}

void CuesEngine::leaveEnd(bool retime)
{
    if (!reachedEnd_.exchange(false))
        return;
    redrawCount_.store(50);
    paused_.store(false);
    if (retime)
        updateTimeCalcRate();
    post(CuesEngineNotifications::PauseChanged);
}

void CuesEngine::rewoundBeforeStart()
{
    playback_->setNeedsRetrigger();
    playback_->setNeedsUpdate();
    playback_->clearCurrentCueStartTime();
    reloadOutline();
}

void CuesEngine::setSourceDisplayFPS(double fps)
{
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

void CuesEngine::timeCodeClockReceiverChanged(TimeCodeClockReceiver* receiver)
{
    if (!deleted() && receiver)
        clockFollow_->sourceChanged(*receiver);
}

void CuesEngine::timeCodeClockReceiverBpmUpdated(TimeCodeClockReceiver* receiver, double bpm)
{
    (void)bpm;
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
    if (ds)
        CuesTargetFollow::renamed(cues(), oldName, ds->cueNodeName());
    post(CuesEngineNotifications::DataSourcesChanged);
    _resortAndFilterCuesArrayPublishing(false);
}

void CuesEngine::cueValueDataSourcePossibleValsChanged(CueValueDataSource* ds, const QVariantList& oldVals)
{
    if (!ds)
        return;
    CuesTargetFollow::possibleValsChanged(cues(), ds->cueNodeName(), oldVals, ds->possibleVals());
    reloadOutline();
}

void CuesEngine::cueValueDataSourceTypeChanged(CueValueDataSource* ds)
{
    if (!ds)
        return;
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
        clockFollow_->setSyncTime(clockFollow_->sourceSyncTime());
    post(CuesEngineNotifications::DataSourcesChanged);
    resortAndFilterCuesArray();
}
