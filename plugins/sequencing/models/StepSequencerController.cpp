/*
 * Plays a set of tracks that share one step count and one time: setCurrentTime has the tracks
 * publish their values for the current position, and step receivers turn incoming messages into
 * jumps. tracks_ is the editable list; after a change under its write guard an immutable copy is
 * published, which the tick borrows instead of taking that guard. Tracks are torn down and views
 * notified after the guard is released, since both may call back here. The tracks menu mirrors the
 * list, and the tag of its selected item decides the viewed track.
 */
#include "plugins/sequencing/models/StepSequencerController.h"

#include "control/routing/BoolNodeReceiver.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCNode.h"
#include "plugins/sequencing/models/StepSequencerCounts.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/workspace/models/PLMenuItemRep.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
const QString kTrack = QStringLiteral("Track");
constexpr int kMaxNameCandidates = 100000;
constexpr std::int64_t kHeaderTag = -2;   // the disabled "-Tracks-" header: not a track, not "View All"
} // namespace

// ---------------------------------------------------------------- life

StepSequencerController::Ptr StepSequencerController::create(StepSequencerControllerSettings settings)
{
    auto c = std::make_shared<StepSequencerController>(Key{}, std::move(settings));
    // Separate from the constructor because generalInit calls shared_from_this, which works only
    // once a shared_ptr owns the object.
    c->generalInit();
    return c;
}

// A given randomSeed makes the series of track seeds repeatable; without one it starts from
// random_device. A null address space falls back to the main one.
StepSequencerController::StepSequencerController(Key, StepSequencerControllerSettings settings)
    : settings_(std::move(settings))
    , space_(settings_.addressSpace ? settings_.addressSpace : OSCAddressSpace::mainAddressSpace())
    , seeds_(settings_.randomSeed ? *settings_.randomSeed : std::random_device{}())
{
}

// Tears down for an owner that did not do so itself. Nothing reached from here may call
// shared_from_this, which throws during destruction.
StepSequencerController::~StepSequencerController()
{
    if (!deleted())
        prepareToBeDeleted();
}

void StepSequencerController::generalInit()
{
    // The menu and the button belong to the controller and keep these actions, so capturing a
    // shared pointer would form a cycle and the controller would never be freed.
    const std::weak_ptr<StepSequencerController> weak = shared_from_this();
    tracksMenu_ = PopUpButtonUIObject::create();
    tracksMenu_->setAction([weak](const std::shared_ptr<MirxObject>&, const PLUISender&) {
        if (const auto self = weak.lock(); self && !self->deleted())
            self->setViewedTrackWithMenuItemTag();
    });
    mutateButton_ = ButtonUIObject::create();
    mutateButton_->setTitle(QStringLiteral("Mutate"));
    mutateButton_->setButtonType(0);
    mutateButton_->setAction([weak](const std::shared_ptr<MirxObject>&, const PLUISender&) {
        if (const auto self = weak.lock(); self && !self->deleted())
            self->mutateTracksAction();
    });
    updateStepReceiversArray();
}

void StepSequencerController::prepareToBeDeleted()
{
    // The exchange lets one caller through, and the flag is up before anything is torn down, so
    // callbacks set off by the teardown are turned away by the deleted() checks.
    if (deleted_.exchange(true))
        return;
    if (mutateButton_)
        mutateButton_->prepareToBeDeleted();
    clearTracks();
    // Walks a copy, so the receiver list is not held locked while a receiver tears down.
    for (const auto& r : stepReceivers_.lockCreateArrayCopy())
        r->prepareToBeDeleted();
    if (tracksMenu_)
        tracksMenu_->prepareToBeDeleted();
}

// The strong pointer keeps the host alive while the caller uses it; null once the host is gone.
// The lock covers only the copy, so the host is called without it.
std::shared_ptr<StepSequencerControllerHost> StepSequencerController::host() const
{
    std::lock_guard g(propLock_);
    return host_.lock();
}

void StepSequencerController::setHost(const std::weak_ptr<StepSequencerControllerHost>& host)
{
    std::lock_guard g(propLock_);
    host_ = host;
}

std::shared_ptr<StepSequencerViewDelegate> StepSequencerController::viewDelegate() const
{
    std::lock_guard g(propLock_);
    return viewDelegate_.lock();
}

void StepSequencerController::setViewDelegate(const std::weak_ptr<StepSequencerViewDelegate>& delegate)
{
    std::lock_guard g(propLock_);
    viewDelegate_ = delegate;
}

QString StepSequencerController::description() const
{
    const auto h = host();
    return h ? h->stepSequencerUIItemDescription() : QString();
}

void StepSequencerController::spritesNeedUpdate() const
{
    if (const auto v = viewDelegate())
        v->stepSequencerSpritesNeedUpdate();
}

// Requests are dropped while nobody inspects the controller; setInspected makes up for them with
// one refresh.
void StepSequencerController::tablesNeedRefresh() const
{
    if (!inspected())
        return;
    if (const auto v = viewDelegate())
        v->stepSequencerTablesNeedRefresh();
}

void StepSequencerController::setInspected(bool v)
{
    // Stored before the refresh, which tablesNeedRefresh would otherwise drop.
    inspected_.store(v);
    if (v)
        tablesNeedRefresh();
}

// Each draw changes the generator's state, so concurrent callers must take turns under the lock.
std::uint32_t StepSequencerController::nextTrackSeed()
{
    std::lock_guard g(propLock_);
    return seeds_();
}

void StepSequencerController::resetToDefault()
{
    if (deleted())
        return;
    // The step count comes first because addTrackOfType copies it into the new track. The old
    // tracks go before the new one is added, so their names are free and numbering starts again at
    // "Track 1".
    numberOfSteps_.store(8);
    updateStepReceiversArray();
    QList<int> all;
    for (int i = 0, n = trackCount(); i < n; ++i)
        all.append(i);
    removeTracksAtIndexes(all);
    addTrackOfType(StepSequencerTypes::Index, true);
    // A single track has no "View All" above it, so item 0 is the track itself.
    tracksMenu_->selectItemAtIndex(0, false);
    setViewedTrackWithMenuItemTag();
}

void StepSequencerController::clearTracks()
{
    QList<TrackPtr> removed;
    // Declared outside the guarded block, so lists that publish hands back are destroyed after the
    // write guard is released, along with any track they were the last to hold.
    std::vector<std::shared_ptr<const std::vector<TrackPtr>>> dropped;
    {
        auto w = tracks_.writeGuard();
        removed.swap(tracks_.array());
        republishTracks(dropped);
    }
    for (const auto& t : removed)
        t->prepareToBeDeleted();
}

// ---------------------------------------------------------------- tracks

StepSequencerController::TrackPtr StepSequencerController::addTrackOfType(std::int64_t type, bool autoSelect)
{
    // Answers null, with the list unchanged, when the controller is deleted, the type is unknown,
    // no base name is set yet, or the node or track cannot be made. Otherwise the track is fully
    // set up before it enters the list, so the tick never meets a half-made one.
    if (deleted())
        return nullptr;
    if (!StepSequencerTypes::isKnownTrackType(type)) {
        PLLog("\t\terr: %s, unknown track type %lld refused", "-[StepSequencerController addTrackOfType:autoSelect:]",
              static_cast<long long>(type));
        return nullptr;
    }
    const QString base = baseNodeName();
    if (base.isEmpty())
        return nullptr;
    const QString name = nextUniqueTrackNameForBaseString(kTrack);
    const auto node = space_->findNodeForAddress(QStringLiteral("/%1/%2").arg(base, name), true);
    if (!node)
        return nullptr;
    auto track = StepSequencerTrack::createWithNode(node, nextTrackSeed());
    if (!track)
        return nullptr;
    track->switchToTrackType(type);
    track->setNumberOfRows(type == StepSequencerTypes::Number ? 12 : type == StepSequencerTypes::Boolean ? 1
                                                                 : type == StepSequencerTypes::Color  ? 8
                                                                                                      : 5);
    track->setUIItemDescription(description());
    track->setNumberOfSteps(numberOfSteps());
    // Set after the type, rows and steps, so those calls cannot report to this controller about a
    // track it does not list yet.
    track->setDelegate(std::static_pointer_cast<StepSequencerTrackDelegate>(shared_from_this()));
    track->setColorMode(defaultColorMode());
    track->mutate();
    {
        // Must stay above the guard: locals are destroyed in reverse order, so the guard is
        // released before the old lists go.
        std::vector<std::shared_ptr<const std::vector<TrackPtr>>> dropped;
        auto w = tracks_.writeGuard();
        tracks_.array().append(track);
        republishTracks(dropped);
    }

    spritesNeedUpdate();
    updateTracksMenu();
    // updateTracksMenu lists the tracks last and in order, so the final item is the new track.
    if (autoSelect && tracksMenu_->numberOfItems() > 0) {
        tracksMenu_->selectItemAtIndex(tracksMenu_->numberOfItems() - 1, false);
        setViewedTrackWithMenuItemTag();
    }
    tablesNeedRefresh();
    return track;
}

// The indexes may come in any order, repeated or out of range; those that match no track are
// ignored. When nothing is removed, neither the menu nor the view is touched.
void StepSequencerController::removeTracksAtIndexes(const QList<int>& indexes)
{
    if (indexes.isEmpty())
        return;
    QList<TrackPtr> removed;
    std::vector<std::shared_ptr<const std::vector<TrackPtr>>> dropped;
    {
        auto w = tracks_.writeGuard();
        auto& tracks = tracks_.array();
        QList<int> sorted = indexes;
        std::sort(sorted.begin(), sorted.end());
        // Duplicates must go, since a second 3 would take the track that had just moved into place
        // 3. Working from the highest index down keeps the others valid: {1, 3, 3} takes 3, then
        // 1.
        sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
        for (auto it = sorted.crbegin(); it != sorted.crend(); ++it)
            if (*it >= 0 && *it < tracks.size())
                removed.append(tracks.takeAt(*it));
        if (!removed.isEmpty())
            republishTracks(dropped);
    }
    if (removed.isEmpty())
        return;
    // Torn down once the tick can no longer reach them: their nodes' receivers hear of it here.
    for (const auto& t : removed)
        t->prepareToBeDeleted();
    updateTracksMenu();
    spritesNeedUpdate();
    tablesNeedRefresh();
}

// Call with the write guard of tracks_ held, so that copies are published in the order the edits
// were made. The caller supplies dropped and must let it outlive the guard.
void StepSequencerController::republishTracks(std::vector<std::shared_ptr<const std::vector<TrackPtr>>>& dropped)
{
    const auto& tracks = tracks_.array();
    publishedTracks_.publish(std::make_shared<const std::vector<TrackPtr>>(tracks.cbegin(), tracks.cend()), &dropped);
}

// A null name is never free. With except set, a track does not collide with itself. The guard ends
// on return, so the answer holds only until the next edit of the list.
bool StepSequencerController::isNameFree(const QString& name, const StepSequencerTrack* except) const
{
    if (name.isNull())
        return false;
    auto r = tracks_.readGuard();
    for (const auto& t : tracks_.array())
        if (t.get() != except && t->nodeName() == name)
            return false;
    return true;
}

// "Track" always gets a number, any other base only when it is taken: if "Bass" is in use the
// result is "Bass 1", and if "Bass 1" is asked for and in use it is "Bass 1 1". An empty base
// counts as "Track".
QString StepSequencerController::nextFreeName(const QString& base, const StepSequencerTrack* except) const
{
    const QString b = base.isEmpty() ? kTrack : base;
    if (b != kTrack && isNameFree(b, except))
        return b;
    // The lowest free number wins, so numbers of removed tracks are used again. The bound keeps
    // the search finite.
    for (int i = 1; i < kMaxNameCandidates; ++i) {
        const QString candidate = QStringLiteral("%1 %2").arg(b).arg(i);
        if (isNameFree(candidate, except))
            return candidate;
    }
    return QStringLiteral("%1 %2").arg(b).arg(kMaxNameCandidates);
}

bool StepSequencerController::isThisNameUnique(const QString& name) const { return isNameFree(name, nullptr); }

QString StepSequencerController::nextUniqueTrackNameForBaseString(const QString& base) const { return nextFreeName(base, nullptr); }

// The track itself is left out of the comparison, so one that asks for the name it already has,
// say "Bass", gets it back unchanged. An empty wish stays empty instead of turning into "Track".
QString StepSequencerController::uniqueNameForTrack(StepSequencerTrack* track, const QString& wanted)
{
    return wanted.isEmpty() ? wanted : nextFreeName(wanted, track);
}

bool StepSequencerController::renameTrack(const TrackPtr& track, const QString& name)
{
    // A slash separates the parts of an address, so a name containing one would no longer be a
    // single part.
    if (deleted() || !track || name.isEmpty() || name.contains(QLatin1Char('/')))
        return false;
    if (!track->setNodeName(nextUniqueTrackNameForBaseString(name)))
        return false;
    track->setUIItemDescription(track->uiItemDescription());
    updateTracksMenu();
    return true;
}

QString StepSequencerController::baseNodeName() const
{
    std::lock_guard g(propLock_);
    return baseNodeName_;
}

// The first name is just stored; a later, different one also moves the existing addresses under
// it. The rename runs without propLock_, so a listener that asks for baseNodeName meanwhile does
// not wait on a lock its own thread holds.
void StepSequencerController::setBaseNodeName(const QString& name)
{
    if (deleted() || name.isEmpty())
        return;
    const QString old = baseNodeName();
    if (!old.isEmpty() && old != name)
        space_->renameAddress(QStringLiteral("/%1").arg(old), QStringLiteral("/%1").arg(name));
    std::lock_guard g(propLock_);
    baseNodeName_ = name;
}

void StepSequencerController::setDefaultColorMode(std::int64_t mode)
{
    if (deleted())
        return;
    // Kept for tracks added later, then applied to the present ones.
    defaultColorMode_.store(mode);
    for (const auto& t : tracksCopy())
        t->setColorMode(mode);
}

// ---------------------------------------------------------------- steps, time, receivers

void StepSequencerController::setNumberOfSteps(int count)
{
    if (deleted() || count <= 0)
        return;
    count = StepSequencerCounts::capped(count, StepSequencerTypes::kMaxSteps, "steps", "-[StepSequencerController setNumberOfSteps:]");
    // Stored before the next call, which reads the count back to decide how many receivers are
    // needed.
    numberOfSteps_.store(count);
    updateStepReceiversArray();
    spritesNeedUpdate();
    for (const auto& t : tracksCopy())
        t->setNumberOfSteps(count);
}

// The time is a fraction of the whole pattern: 0.3 with 8 steps gives position 2.4, and positions
// outside 0 to 8 are held at the nearer end. A time that is not finite leaves everything as it
// was.
void StepSequencerController::setCurrentTime(double t)
{
    if (deleted() || !std::isfinite(t))
        return;
    // Stored ahead of the lock attempt, so a call that gives way to a running publish still leaves
    // its time behind.
    currentTime_.store(t);
    const int n = numberOfSteps();
    double p = t * n;
    if (p < 0)
        p = 0;
    else if (p >= n)
        p = n;
    // A publish that reaches this controller again (through a node) leaves it to the one under way.
    std::unique_lock pg(publishLock_, std::try_to_lock);
    if (!pg.owns_lock())
        return;
    // The tracks as published by their last change: a receiver reached through a node (a menu or
    // button item bound to a track) may read or change them meanwhile, and a track removed so is
    // let go by a later publish or the main thread's sweep, never here.
    {
        const auto tracks = publishedTracks_.borrow();
        for (const auto& track : *tracks)
            track->publishValueForStepAtInterpolatedIndex(p);
    }
    // Released before the view is told, so a view that sets the time in response is not turned
    // away.
    pg.unlock();
    const int step = currentStepForStepSequencerView();
    // The exchange reports a step once, when it changes, even if two threads arrive with the same
    // new step.
    if (lastCurrentStep_.exchange(step) != step)
        if (const auto v = viewDelegate())
            v->stepSequencerCurrentStepChanged(step);
}

// With 8 steps, time 0.3 gives floor(2.4) = 2. Time 1 would give 8 and is held at 7, the last
// step; zero, negative and NaN products give 0.
int StepSequencerController::currentStepForStepSequencerView() const
{
    const int n = numberOfSteps();
    const double s = std::floor(n * currentTime());
    if (!(s > 0))
        return 0;
    return s >= n ? n - 1 : int(s);
}

// Null when the receiver cannot be created; both callers then stop adding, so the list has no
// gaps. Needs shared_from_this, hence not for use in the constructor or during destruction.
std::shared_ptr<BoolNodeReceiver> StepSequencerController::makeStepReceiver()
{
    auto r = BoolNodeReceiver::createWithSrc(PLNodeReceiver::kNoSrcChosen, false);
    if (!r)
        return nullptr;
    r->setReceiverDescription(QStringLiteral("%1 -> Jump To Step Receiver").arg(description()));
    r->setToggleOnInputFlag(false);
    r->setEchoAllowed(false);
    r->setDelegate(std::static_pointer_cast<PLNodeReceiverDelegateProtocol>(
        std::static_pointer_cast<BoolReceiverDelegateProtocol>(shared_from_this())));
    return r;
}

// The list only grows: going from 16 steps to 8 keeps 16 receivers, so the settings of the upper
// ones are still there when the count rises again. jumpToStep ignores the surplus and
// createSnapshot leaves it out.
void StepSequencerController::updateStepReceiversArray()
{
    if (deleted())
        return;
    const int n = numberOfSteps();
    while (stepReceivers_.lockCount() < n) {
        auto r = makeStepReceiver();
        if (!r)
            break;
        stepReceivers_.lockAddObject(r);
    }
    tablesNeedRefresh();
}

// A receiver's place in the list is the step it jumps to. An unknown one gives -1, which
// jumpToStep refuses.
int StepSequencerController::indexOfReceiver(const BoolNodeReceiver* receiver) const
{
    auto r = stepReceivers_.readGuard();
    const auto& list = stepReceivers_.array();
    for (int i = 0; i < list.size(); ++i)
        if (list.at(i).get() == receiver)
            return i;
    return -1;
}

// Step 2 of 8 sets the time to 0.25. Indexes at or past the step count are refused, which silences
// receivers kept from a larger count.
void StepSequencerController::jumpToStep(int index)
{
    const int n = numberOfSteps();
    if (deleted() || index < 0 || index >= n)
        return;
    const double t = double(float(index) / float(n));
    // The own time moves at once, so the current step is right even before the host answers. This
    // method publishes no track values; that is left to setCurrentTime.
    currentTime_.store(t);
    if (const auto h = host())
        h->stepSequencerSetTimeTo(t);
}

void StepSequencerController::boolReceiverValueReceived(BoolNodeReceiver* receiver, bool value)
{
    // Only true jumps, so the false that follows a button press does not jump again.
    if (!deleted() && value)
        jumpToStep(indexOfReceiver(receiver));
}

void StepSequencerController::boolReceiverToggleReceived(BoolNodeReceiver* receiver)
{
    // A toggle brings no value of its own, so the receiver's last sent one decides, and again only
    // true jumps.
    if (!deleted() && receiver && receiver->lastValSent())
        jumpToStep(indexOfReceiver(receiver));
}

void StepSequencerController::boolReceiverValReceivedButNoActionTaken(BoolNodeReceiver* receiver)
{
    if (!deleted() && receiver)
        receiver->resendLastEchoMsg();
}

void StepSequencerController::boolReceiverEnableFlagChanged(BoolNodeReceiver* receiver)
{
    (void)receiver;
    tablesNeedRefresh();
}

void StepSequencerController::nodeReceiverNodeNameChanged(PLNodeReceiver* receiver, const std::shared_ptr<OSCNode>& node)
{
    (void)receiver;
    (void)node;
    tablesNeedRefresh();
}

// ---------------------------------------------------------------- the tracks menu

void StepSequencerController::updateTracksMenu()
{
    if (deleted())
        return;
    // Built under the read guard but handed to the menu after it is released, so whatever the menu
    // sets off can take the list's lock.
    auto menu = PLMenuRep::create(QStringLiteral("QWER"));
    {
        auto r = tracks_.readGuard();
        const auto& tracks = tracks_.array();
        // From two tracks on, two entries come first, so track i sits at item i + 2; a lone track
        // sits at item 0. selectTrackAtIndexIfNeeded and setSelectedTrackToTypeAction rely on this
        // offset, while the tag holds the track index itself.
        if (tracks.size() >= 2) {
            if (const auto all = menu->addItemWithTitle(QStringLiteral("View All")))
                all->setTag(-1);
            if (const auto header = menu->addItemWithTitle(QStringLiteral("-Tracks-"))) {
                header->setTag(kHeaderTag);
                header->setEnabled(false);
            }
        }
        for (int i = 0; i < tracks.size(); ++i) {
            const QString name = tracks.at(i)->nodeName();
            const QString type = StepSequencerTypes::trackTypeName(tracks.at(i)->trackType());
            if (const auto item = menu->addItemWithTitle(type.isNull() ? name : QStringLiteral("%1 - %2").arg(name, type)))
                item->setTag(i);
        }
    }
    tracksMenu_->updateButtonMenuRepWithContentsOfMenuRep(menu);
    // With nothing selected, a menu of fewer than 3 items holds at most one track and item 0 is
    // chosen; otherwise item 2 is the first track after "View All" and the header.
    if (tracksMenu_->indexOfSelectedItem() < 0 && tracksMenu_->numberOfItems() > 0) {
        tracksMenu_->selectItemAtIndex(tracksMenu_->numberOfItems() < 3 ? 0 : 2, false);
        setViewedTrackWithMenuItemTag();
    }
}

// An index of -1 asks for item 0. With 3 tracks, index 1 selects item 3; if item 3 is already
// selected, 3 - 2 equals the index and nothing happens.
void StepSequencerController::selectTrackAtIndexIfNeeded(int index, bool forceSelect)
{
    if (deleted())
        return;
    const qint64 c = tracksMenu_->indexOfSelectedItem();
    const int k = trackCount();
    // Item 0 is "View All" or the lone track, and it stays selected unless the caller forces a
    // change.
    if (c == 0 && !forceSelect)
        return;
    if (index == -1) {
        tracksMenu_->selectItemAtIndex(0, false);
    } else {
        const int o = k < 2 ? 0 : 2;
        if (index == c - o)
            return;
        tracksMenu_->selectItemAtIndex(index + o, false);
    }
    setViewedTrackWithMenuItemTag();
}

// Carries the menu's selection over to the viewed track, so it has to follow each selection made
// in code. The tag is clamped before it is narrowed to int; with no selected item the viewed track
// stays as it is.
void StepSequencerController::setViewedTrackWithMenuItemTag()
{
    const auto item = tracksMenu_->selectedItem();
    if (!item)
        return;
    setViewedTrack(int(std::clamp<qint64>(item->tag(), -1, std::numeric_limits<int>::max())));
    spritesNeedUpdate();
    tablesNeedRefresh();
}

// ---------------------------------------------------------------- interface actions

void StepSequencerController::setSelectedTrackToTypeAction(std::int64_t type)
{
    const int r = lastClickedTrack();
    const auto track = r < 0 ? nullptr : trackAtIndex(r);
    // A refused type switch ends here too, leaving the colours and the menu selection alone.
    if (deleted() || !track || !track->switchToTrackType(type))
        return;
    track->setColorMode(defaultColorMode());
    if (trackCount() == 1) {
        tracksMenu_->selectItemAtIndex(0, false);
    } else if (tracksMenu_->indexOfSelectedItem() == 0) {
        // While all tracks are shown, changing one track's type does not narrow the view to it.
        return;
    } else {
        tracksMenu_->selectItemAtIndex(r + 2, false);
    }
    setViewedTrackWithMenuItemTag();
}

// Acts on the last clicked track alone, -1 meaning none. An index left over from a longer list
// does no harm, as removeTracksAtIndexes ignores what is out of range.
void StepSequencerController::deleteSelectedTracksAction()
{
    const int r = lastClickedTrack();
    if (r != -1)
        removeTracksAtIndexes({r});
}

void StepSequencerController::mutateTracksAction()
{
    if (deleted())
        return;
    // Iterates over a copy, so callbacks from a track may lock or change the list.
    for (const auto& t : tracksCopy())
        t->mutate();
    spritesNeedUpdate();
}

// ---------------------------------------------------------------- delegates

void StepSequencerController::trackDidChange(StepSequencerTrack* track)
{
    (void)track;
    if (deleted())
        return;
    // The menu titles contain each track's name and type, so they are rebuilt along with the
    // drawing.
    updateTracksMenu();
    spritesNeedUpdate();
    tablesNeedRefresh();
}

void StepSequencerController::trackStepsDidChange(StepSequencerTrack* track)
{
    if (deleted())
        return;
    // Step values do not appear in the menu, so only the view hears of them.
    if (const auto v = viewDelegate())
        v->stepSequencerTrackStepsChanged(track);
}

// The text is passed on but not kept: tracks and receivers made later take theirs from the host
// through description(). The receiver wording has to match makeStepReceiver.
void StepSequencerController::setUIItemDescription(const QString& d)
{
    if (deleted())
        return;
    tracksMenu_->setUIItemDescription(QStringLiteral("%1 Tracks").arg(d));
    mutateButton_->setUIItemDescription(d);
    for (const auto& r : stepReceivers_.lockCreateArrayCopy())
        r->setReceiverDescription(QStringLiteral("%1 -> Jump To Step Receiver").arg(d));
    for (const auto& t : tracksCopy())
        t->setUIItemDescription(d);
}

// ---------------------------------------------------------------- snapshots

QVariantMap StepSequencerController::createLocalPresetSnapshot() const
{
    if (deleted())
        return {};
    // Written in list order, which matters because loading matches entries to tracks by position.
    QVariantList tracks;
    {
        auto r = tracks_.readGuard();
        for (const auto& t : tracks_.array())
            tracks.append(t->createSnapshot());
    }
    return {{QStringLiteral("tracks"), tracks}, {QStringLiteral("numberOfSteps"), numberOfSteps()}};
}

void StepSequencerController::loadLocalPresetSnapshot(const QVariantMap& snapshot)
{
    if (deleted())
        return;
    // Held for the whole load, so the view that was paused is also the one resumed, even if the
    // delegate changes meanwhile. An early return after the pause would leave it paused.
    const auto view = viewDelegate();
    if (view)
        view->stepSequencerPauseDrawing();
    const auto steps = StepSequencerCounts::cappedCount(snapshot.value(QStringLiteral("numberOfSteps")), StepSequencerTypes::kMaxSteps,
                                                        "steps", "-[StepSequencerController loadLocalPresetSnapshot:]");
    // Done before the tracks, so any added below start with the right count.
    if (steps)
        setNumberOfSteps(*steps);
    const QVariant tracksValue = snapshot.value(QStringLiteral("tracks"));
    // Without a list the present tracks stay; an empty list removes them all.
    if (tracksValue.typeId() == QMetaType::QVariantList) {
        const QVariantList entries = tracksValue.toList();
        const auto existing = tracksCopy();
        // A name an entry wants that another track still carries is freed first, so that the
        // saved names come back even when a preset orders them differently.
        QHash<QString, int> wantedBy;
        for (int k = 0; k < entries.size(); ++k) {
            const QString name = entries.at(k).toMap().value(QStringLiteral("nodeName")).toString();
            // When several entries want the same name, the first one gets it.
            if (!name.isEmpty() && !wantedBy.contains(name))
                wantedBy.insert(name, k);
        }
        // With tracks A, B and a preset listing B, A, both are renamed first, to "A 1" and "B 1";
        // the entries can then set B and A without meeting a name in use.
        for (int k = 0; k < existing.size(); ++k) {
            const auto it = wantedBy.constFind(existing.at(k)->nodeName());
            if (it != wantedBy.cend() && *it != k && k < entries.size())
                existing.at(k)->setNodeName(nextUniqueTrackNameForBaseString(existing.at(k)->nodeName()));
        }
        for (int k = 0; k < entries.size(); ++k) {
            const auto track = k < existing.size() ? existing.at(k) : addTrack();
            if (!track)
                continue;
            track->loadSnapshot(entries.at(k).toMap());
            // Applied after the entry, so the sequencer's colour mode wins over one saved with the
            // track.
            track->setColorMode(defaultColorMode());
        }
        // Every track keeps the sequencer's step count, whatever its entry held: without a count of
        // its own the snapshot's longest track gives it, so no step is lost.
        if (!steps) {
            int longest = 0;
            for (const auto& t : tracksCopy())
                longest = std::max(longest, t->numberOfSteps());
            if (longest > 0)
                setNumberOfSteps(longest);
        }
        for (const auto& t : tracksCopy())
            if (t->numberOfSteps() != numberOfSteps())
                t->setNumberOfSteps(numberOfSteps());
        // Surplus tracks are at the end: 3 entries for 5 tracks remove indexes 3 and 4. No track
        // was added in this case, so the indexes still fit the list.
        if (entries.size() < existing.size()) {
            QList<int> extra;
            for (int k = int(entries.size()); k < existing.size(); ++k)
                extra.append(k);
            removeTracksAtIndexes(extra);
        }
        updateTracksMenu();
        spritesNeedUpdate();
    }
    if (view)
        view->stepSequencerResumeDrawing();
}

QVariantMap StepSequencerController::createSnapshot() const
{
    QVariantMap s = createLocalPresetSnapshot();
    // Asked again because teardown may have begun since the first part was made.
    if (deleted())
        return s;
    s.insert(QStringLiteral("tracksMenu"), tracksMenu_->createSnapshot());
    s.insert(QStringLiteral("mutateButton"), mutateButton_->createSnapshot());
    QVariantList receivers;
    {
        const int n = numberOfSteps();
        auto r = stepReceivers_.readGuard();
        const auto& list = stepReceivers_.array();
        // Stops at the step count, since the list may hold more receivers than there are steps.
        for (int i = 0; i < n && i < list.size(); ++i)
            receivers.append(list.at(i)->createSnapshot());
    }
    s.insert(QStringLiteral("stepReceiversArray"), receivers);
    s.insert(QStringLiteral("defaultColorMode"), qint64(defaultColorMode()));
    s.insert(QStringLiteral("drawValueLabels"), drawValueLabels());
    return s;
}

// The order matters: the tracks come first, so the menu has its items before its saved selection
// is loaded, and the colour mode comes last, so it reaches the tracks just loaded.
void StepSequencerController::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted())
        return;
    loadLocalPresetSnapshot(snapshot);
    const QVariant labels = snapshot.value(QStringLiteral("drawValueLabels"));
    if (StepSequencerCounts::isNumber(labels))
        setDrawValueLabels(labels.toBool());
    const QVariant menu = snapshot.value(QStringLiteral("tracksMenu"));
    if (menu.typeId() == QMetaType::QVariantMap) {
        tracksMenu_->loadSnapshot(menu.toMap(), false);
        setViewedTrackWithMenuItemTag();
    }
    const QVariant mutate = snapshot.value(QStringLiteral("mutateButton"));
    if (mutate.typeId() == QMetaType::QVariantMap)
        mutateButton_->loadSnapshot(mutate.toMap(), false);
    const QVariant receivers = snapshot.value(QStringLiteral("stepReceiversArray"));
    if (receivers.typeId() == QMetaType::QVariantList) {
        QVariantList list = receivers.toList();
        // Bounds how many receivers a file can cause to be created below.
        if (list.size() > StepSequencerTypes::kMaxSteps) {
            PLLog("\t\terr: %s, %lld step receivers capped at %d", "-[StepSequencerController loadSnapshot:]",
                  static_cast<long long>(list.size()), StepSequencerTypes::kMaxSteps);
            list.resize(StepSequencerTypes::kMaxSteps);
        }
        for (int k = 0; k < list.size(); ++k) {
            auto r = stepReceivers_.lockObjectAtIndex(k);
            // The list may be longer than the step count just loaded, so missing receivers are
            // made on the way.
            if (!r) {
                r = makeStepReceiver();
                if (!r)
                    break;
                stepReceivers_.lockAddObject(r);
            }
            // An entry that is not a map leaves its receiver as it was but still uses up its
            // place, so later entries match their steps.
            if (list.at(k).typeId() == QMetaType::QVariantMap)
                r->loadSnapshot(list.at(k).toMap(), false);
        }
    }
    const QVariant mode = snapshot.value(QStringLiteral("defaultColorMode"));
    if (StepSequencerCounts::isNumber(mode)) {
        const double m = mode.toDouble();
        // Converting a double outside the integer's range is undefined, so NaN, infinities and
        // huge values are left out. A fraction is cut off: 3.7 becomes 3.
        if (std::isfinite(m) && std::abs(m) < 1e15)
            setDefaultColorMode(std::int64_t(m));
    }
}
