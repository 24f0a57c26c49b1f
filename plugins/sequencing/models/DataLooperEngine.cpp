/*
 * Drives a list of looper tracks from a clock. Engines sit in a shared registry as weak pointers;
 * the static tick takes strong references to the live ones, and each hands its clock phase to its
 * tracks' models. The clock receiver writes that phase and the tick reads it, through one atomic.
 * Track edits change the list under its lock and tell the host after the lock is released, so the
 * host may read the list in its answer. Engines are made by create, and their teardown runs once.
 */
#include "plugins/sequencing/models/DataLooperEngine.h"

#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"
#include "platform/osc/OSCAddressSpace.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <QSet>
#include <QVariantList>

#include <cmath>
#include <utility>
#include <vector>

namespace {

MutLockArray<std::weak_ptr<DataLooperEngine>>& registry()
{
    // Allocated once and not destroyed, so an engine that goes away during program exit still
    // finds the registry and its lock.
    static auto* r = new MutLockArray<std::weak_ptr<DataLooperEngine>>();
    return *r;
}

// Blank names are refused, and so is a slash, which separates the parts of an OSC address.
bool validTrackName(const QString& name) { return !name.trimmed().isEmpty() && !name.contains(QLatin1Char('/')); }

// The lowest free number wins: with "Track 1" and "Track 3" taken the result is "Track 2". The set
// is finite, so the loop ends.
QString firstFreeTrackName(const QSet<QString>& taken)
{
    for (int i = 1;; ++i) {
        const QString n = QStringLiteral("Track %1").arg(i);
        if (!taken.contains(n))
            return n;
    }
}

} // namespace

// These steps can't be in the constructor: the delegate and the registry need a pointer to an
// engine already owned by a shared_ptr. The engine joins the registry only after its clock is set
// up, so a tick doesn't meet it earlier.
DataLooperEngine::Ptr DataLooperEngine::create(const QString& pluginName, const std::weak_ptr<DataLooperEngineHost>& host,
                                               bool firstTrack)
{
    auto e = std::make_shared<DataLooperEngine>(Key{}, pluginName, host);
    e->clockReceiver_->setDelegate(std::static_pointer_cast<TimeCodeClockReceiverDelegate>(e));
    // As the looper's picker: the first clock when there is one.
    e->clockReceiver_->selectFirstClock();
    e->joinRegistry();
    if (firstTrack)
        e->makeNewTrack();
    return e;
}

DataLooperEngine::DataLooperEngine(Key, const QString& pluginName, const std::weak_ptr<DataLooperEngineHost>& host)
    : initialName_(pluginName), host_(host), clockReceiver_(TimeCodeClockReceiver::create())
{
}

DataLooperEngine::~DataLooperEngine()
{
    if (!deleted_.load())
        prepareToBeDeleted();
}

void DataLooperEngine::prepareToBeDeleted()
{
    // The exchange lets one caller through, so an explicit teardown followed by the destructor
    // does the work once.
    if (deleted_.exchange(true))
        return;
    {
        auto w = registry().writeGuard();
        // When this is reached from the destructor, lock() already gives null for this engine, so
        // its entry goes with the expired ones.
        registry().array().removeIf([this](const std::weak_ptr<DataLooperEngine>& p) {
            const auto e = p.lock();
            return !e || e.get() == this;
        });
    }
    inRegistry_.store(false);
    clockReceiver_->prepareToBeDeleted();
    // The tracks are copied and the list emptied first, so their teardown runs without the list's
    // lock and a tick no longer finds them there.
    const QList<TrackPtr> old = tracks_.lockCreateArrayCopy();
    tracks_.lockRemoveAllObjects();
    for (const TrackPtr& t : old)
        t->prepareToBeDeleted();
    const QString name = pluginName();
    // An empty name would make the path "/", the root, and one with a slash would point at another
    // node, so neither is used to clear a node.
    if (!name.isEmpty() && !name.contains(QLatin1Char('/')))
        OSCAddressSpace::mainAddressSpace()->setNode(nullptr, QStringLiteral("/%1").arg(name));
}

std::shared_ptr<DataLooperEngineHost> DataLooperEngine::host() const { return host_.lock(); }

void DataLooperEngine::setHost(const std::weak_ptr<DataLooperEngineHost>& host) { host_ = host; }

// The host's current name comes first; the name given at creation serves while there is no host.
QString DataLooperEngine::pluginName() const
{
    if (const auto h = host())
        return h->dataLooperPluginName();
    return initialName_;
}

// ---------------------------------------------------------------- registry and tick

void DataLooperEngine::joinRegistry()
{
    // deleted() is tested first, so a torn-down engine can't join again; the exchange keeps a
    // second call from adding a duplicate entry.
    if (deleted() || inRegistry_.exchange(true))
        return;
    registry().lockAddObject(weak_from_this());
}

// The list holds strong references, so the engines in it stay alive as long as the caller keeps
// it.
QList<DataLooperEngine::Ptr> DataLooperEngine::liveInstances()
{
    QList<Ptr> live;
    auto r = registry().readGuard();
    for (const auto& w : std::as_const(registry()).array())
        if (auto e = w.lock())
            live.append(std::move(e));
    return live;
}

void DataLooperEngine::threadedDataLooperCallback()
{
    // The tick's own list of engines, kept between ticks so that a steady tick allocates nothing.
    thread_local std::vector<Ptr> engines;
    {
        // The registry's lock is held only while the references are taken. The engines run after
        // it is released, so one of them may join or leave the registry during the tick.
        auto r = registry().readGuard();
        const auto& all = std::as_const(registry()).array();
        if (all.isEmpty())
            return;
        for (const auto& w : all)
            if (auto e = w.lock())
                engines.push_back(std::move(e));
    }
    bool tornDown = false;
    for (const Ptr& e : engines) {
        // Exceptions are caught per engine, so one that fails doesn't stop the engines after it.
        try {
            e->threadProc();
        } catch (const std::exception& ex) {
            PLLog("\t\terr in %s, caught exception %s", "threadedDataLooperCallback", ex.what());
        } catch (...) {
            PLLog("\t\terr in %s, caught exception %s", "threadedDataLooperCallback", "(unknown)");
        }
        tornDown = tornDown || e->deleted();
    }
    // An engine torn down while this tick held it is let go on main, where its plugin lives.
    if (tornDown) {
        QList<Ptr> held;
        // Moving the pointer hands this tick's reference to the posted lambda, so if it is the
        // last one the destructor runs on main and not on the tick's thread.
        for (Ptr& e : engines)
            if (e->deleted())
                held.append(std::move(e));
        runOnMain([held = std::move(held)] {});
    }
    // Drops the references, so engines aren't kept alive between ticks; the vector's capacity
    // stays for the next one.
    engines.clear();
}

void DataLooperEngine::threadProc()
{
    if (deleted())
        return;
    // The phase is read once, so the tracks of one tick all get the same time even if the clock
    // moves on meanwhile.
    const double phase = clockPhase();
    // The guard covers the whole loop: a track can't leave the list while its model is being run.
    auto g = tracks_.readGuard();
    for (const TrackPtr& t : std::as_const(tracks_).array())
        t->model()->applyClockTime(phase);
}

void DataLooperEngine::showPublishedValues()
{
    // Goes over a copy, so the list isn't locked while the tracks show their values.
    for (const TrackPtr& t : tracksCopy())
        t->showPublishedValue();
}

// ---------------------------------------------------------------- clock

void DataLooperEngine::setClockTime(double measures)
{
    if (deleted() || !std::isfinite(measures))
        return;
    // Keeps the place within the measure, from 0 up to 1: 5.25 gives 0.25, and floor makes -0.25
    // give 0.75. Relaxed order is enough, as no other data is published with it.
    clockPhase_.store(measures - std::floor(measures), std::memory_order_relaxed);
}

void DataLooperEngine::timeCodeClockReceiverTimeUpdated(TimeCodeClockReceiver* receiver, double time)
{
    // Times from a receiver in another mode are ignored; a null receiver skips the test and its
    // time is used.
    if (receiver && receiver->timeMode() != TimeCodeClockReceiver::TimeModeClock)
        return;
    setClockTime(time);
}

std::int64_t DataLooperEngine::clockBeatsPerMeasure() const
{
    const auto h = host();
    const QString title = clockReceiver_->selectedTitle();
    const QString name = clockReceiver_->timeMode() == TimeCodeClockReceiver::TimeModeClock ? title : QString();
    if (h)
        if (const auto tempo = h->dataLooperClockTempoNamed(name))
            return tempo->beatsPerMeasure;
    // Without a host, or when the host has no tempo for the name, a measure counts four beats;
    // clockBeatDivisions falls back to one in the same way.
    return 4;
}

std::int64_t DataLooperEngine::clockBeatDivisions() const
{
    const auto h = host();
    const QString name = clockReceiver_->timeMode() == TimeCodeClockReceiver::TimeModeClock ? clockReceiver_->selectedTitle() : QString();
    if (h)
        if (const auto tempo = h->dataLooperClockTempoNamed(name))
            return tempo->divisions;
    return 1;
}

// ---------------------------------------------------------------- tracks

DataLooperEngine::TrackPtr DataLooperEngine::trackNamed(const QString& name) const
{
    auto g = tracks_.readGuard();
    for (const TrackPtr& t : std::as_const(tracks_).array())
        if (t->name() == name)
            return t;
    return nullptr;
}

QString DataLooperEngine::createUniqueTrackName() const
{
    QSet<QString> taken;
    {
        auto g = tracks_.readGuard();
        for (const TrackPtr& t : std::as_const(tracks_).array())
            taken.insert(t->name());
    }
    return firstFreeTrackName(taken);
}

// The track given as except is passed over, so renaming a track to the name it already has
// succeeds.
bool DataLooperEngine::isTrackNameFree(const QString& name, const DataLooperTrack* except) const
{
    auto g = tracks_.readGuard();
    for (const TrackPtr& t : std::as_const(tracks_).array())
        if (t.get() != except && t->name() == name)
            return false;
    return true;
}

// The new track is neither listed nor announced yet. Callers add it when it is ready, so a tick
// doesn't meet a track without recorder or name.
DataLooperEngine::TrackPtr DataLooperEngine::createTrackShell(const QString& name)
{
    auto t = DataLooperTrack::create();
    t->setRecorder(std::static_pointer_cast<DataLooperRecorder>(shared_from_this()));
    t->setName(name);
    t->setUIItemDescription(uiItemDescription());
    return t;
}

void DataLooperEngine::trackListDidChange()
{
    // Set while a preset loads, when the list changes many times; loadLocalPresetSnapshot tells
    // the host once at its end.
    if (presetLoadingSkipTrackPickerReloads_.load())
        return;
    if (const auto h = host())
        h->dataLooperTrackListDidChange();
}

DataLooperEngine::TrackPtr DataLooperEngine::makeNewTrack()
{
    if (deleted())
        return nullptr;
    auto t = createTrackShell(createUniqueTrackName());
    tracks_.lockAddObject(t);
    trackListDidChange();
    return t;
}

DataLooperEngine::TrackPtr DataLooperEngine::duplicateTrack(const TrackPtr& track)
{
    if (deleted() || !track)
        return nullptr;
    QVariantMap snap = track->createSnapshot();
    // The name is taken out of the copied state, as the duplicate has its own unique one.
    snap.remove(QStringLiteral("name"));
    auto t = createTrackShell(createUniqueTrackName());
    t->loadSnapshot(snap);
    {
        // Finding the source and inserting after it share one write guard, so the place can't
        // shift in between. Duplicating A in A, B gives A, copy, B; if the source has left the
        // list, the copy goes to the end.
        auto g = tracks_.writeGuard();
        const qsizetype i = tracks_.indexOfIdenticalPtr(track);
        tracks_.insertObject(t, i == tracks_.NotFound ? tracks_.array().size() : i + 1);
    }
    trackListDidChange();
    return t;
}

void DataLooperEngine::deleteTrack(const TrackPtr& track)
{
    if (deleted() || !track)
        return;
    // Only a track that was really in this list is torn down; one already removed, or of another
    // engine, is left alone.
    if (tracks_.lockRemoveIdenticalPtr(track))
        track->prepareToBeDeleted();
    trackListDidChange();
}

void DataLooperEngine::deleteTrackAtIndex(qsizetype index)
{
    if (deleted())
        return;
    if (const TrackPtr t = tracks_.lockObjectAtIndex(index)) {
        // Removal goes by identity and not by the index again, so a list that shifted since the
        // lookup doesn't lose a different track.
        tracks_.lockRemoveIdenticalPtr(t);
        t->prepareToBeDeleted();
    }
    trackListDidChange();
}

void DataLooperEngine::removeAllTracks()
{
    // Same order as in teardown: copy, empty the list, then end the tracks outside its lock.
    const QList<TrackPtr> old = tracks_.lockCreateArrayCopy();
    tracks_.lockRemoveAllObjects();
    for (const TrackPtr& t : old)
        t->prepareToBeDeleted();
    trackListDidChange();
}

bool DataLooperEngine::moveTrack(qsizetype dragged, qsizetype row)
{
    if (deleted())
        return false;
    {
        auto g = tracks_.writeGuard();
        auto& a = tracks_.array();
        const qsizetype n = a.size();
        if (dragged < 0 || dragged >= n || row < 0 || row > n || row == dragged)
            return false;
        // row is a gap between tracks, from 0 to n, while move wants the final index. Taking the
        // dragged track out shifts later gaps down by one: track 1 dropped at gap 3 ends at index
        // 2, and at gap 2 it stays where it is, which returns false.
        const qsizetype to = dragged < row ? row - 1 : row;
        if (to == dragged)
            return false;
        a.move(dragged, to);
    }
    trackListDidChange();
    return true;
}

bool DataLooperEngine::renameTrack(const TrackPtr& track, const QString& name)
{
    if (deleted() || !track || !validTrackName(name) || !isTrackNameFree(name, track.get()))
        return false;
    track->setName(name);
    track->setUIItemDescription(uiItemDescription());
    trackListDidChange();
    return true;
}

void DataLooperEngine::selectTrackNamed(const QString& name)
{
    if (const auto h = host())
        h->dataLooperSelectTrackNamed(name);
}

void DataLooperEngine::setTruncateThreshold(double v)
{
    // A NaN or infinite value leaves the threshold as it was; others are limited to 0 to 1.
    if (std::isfinite(v))
        truncateThreshold_.store(std::clamp(v, 0.0, 1.0));
}

// ---------------------------------------------------------------- descriptions and snapshots

void DataLooperEngine::setUIItemDescription(const QString& description)
{
    {
        // The lock covers the string alone and is released before the receiver and the tracks are
        // called.
        std::lock_guard g(descriptionLock_);
        uiItemDescription_ = description;
    }
    clockReceiver_->setUIItemDescription(description);
    for (const TrackPtr& t : tracksCopy())
        t->setUIItemDescription(description);
}

QString DataLooperEngine::uiItemDescription() const
{
    std::lock_guard g(descriptionLock_);
    return uiItemDescription_;
}

// The tracks are stored in list order, which loading keeps. A deleted engine gives an empty map.
QVariantMap DataLooperEngine::createLocalPresetSnapshot() const
{
    if (deleted())
        return {};
    QVariantList tracks;
    for (const TrackPtr& t : tracksCopy())
        tracks.append(t->createSnapshot());
    return {{QStringLiteral("tracks"), tracks},
            {QStringLiteral("waitToStart"), waitToStart()},
            {QStringLiteral("continueRecording"), continueRecording()},
            {QStringLiteral("truncateFlag"), truncateFlag()},
            {QStringLiteral("truncateThreshold"), truncateThreshold()},
            {QStringLiteral("snapWarp"), snapToWarpPoints()}};
}

void DataLooperEngine::loadLocalPresetSnapshot(const QVariantMap& snapshot)
{
    if (deleted())
        return;
    const auto flag = [&snapshot](const char* key, bool fallback) {
        const QVariant v = snapshot.value(QLatin1String(key));
        // Only a real bool counts: a number, a string or a missing key gives the fallback, so
        // settings of the previous preset don't linger.
        return v.typeId() == QMetaType::Bool ? v.toBool() : fallback;
    };
    setWaitToStart(flag("waitToStart", false));
    setContinueRecording(flag("continueRecording", false));
    setTruncateFlag(flag("truncateFlag", true));
    setSnapToWarpPoints(flag("snapWarp", false));
    {
        const QVariant v = snapshot.value(QStringLiteral("truncateThreshold"));
        bool ok = false;
        // Strings are refused even when they hold a number. A missing or unusable value gives 0.5,
        // and one out of range is limited, so 1.7 becomes 1.
        const double d = v.canConvert<double>() && v.typeId() != QMetaType::QString ? v.toDouble(&ok) : 0.0;
        truncateThreshold_.store(ok && std::isfinite(d) ? std::clamp(d, 0.0, 1.0) : 0.5);
    }

    // Must be set before removeAllTracks, which would otherwise tell the host of an empty list in
    // the middle of loading.
    presetLoadingSkipTrackPickerReloads_.store(true);
    removeAllTracks();
    QList<QVariantMap> entries;
    for (const QVariant& v : snapshot.value(QStringLiteral("tracks")).toList())
        if (v.typeId() == QMetaType::QVariantMap)
            entries.append(v.toMap());
    if (entries.size() > kMaxTracks) {
        PLLog("\t\terr: %s, %lld tracks in the snapshot, keeping %d", "loadLocalPresetSnapshot", (long long)entries.size(), kMaxTracks);
        entries.resize(kMaxTracks);
    }
    // Saved names first (the first of equal ones), then "Track n" for the rest around them.
    QSet<QString> taken;
    // Runs parallel to entries; an empty name marks an entry still to be named. Saved names are
    // gathered in a pass of their own, or an unnamed first entry could take "Track 1" from a later
    // one that saved it. Saved "Track 2", none, "Track 2" are given "Track 2", "Track 1", "Track
    // 3".
    QList<QString> names;
    for (const QVariantMap& e : entries) {
        const QString n = DataLooperTrack::snapshotName(e);
        if (validTrackName(n) && !taken.contains(n)) {
            taken.insert(n);
            names.append(n);
        } else
            names.append(QString());
    }
    for (qsizetype i = 0; i < entries.size(); ++i) {
        QString n = names[i];
        if (n.isEmpty()) {
            n = firstFreeTrackName(taken);
            taken.insert(n);
        }
        auto t = createTrackShell(n);
        t->loadSnapshot(entries[i]);
        // The track is listed only after its snapshot is loaded, so a tick runs it with its full
        // content.
        tracks_.lockAddObject(t);
    }
    // Cleared before the call below, which would otherwise return without telling the host of the
    // new list.
    presetLoadingSkipTrackPickerReloads_.store(false);
    trackListDidChange();
}
