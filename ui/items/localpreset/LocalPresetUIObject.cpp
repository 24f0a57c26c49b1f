/*
 * Keeps a list of presets whose content comes from the registered targets, and writes or recalls
 * one when it is triggered. Navigation and the plus button both end in the two-argument
 * presetTriggered(), which echoes, writes or recalls, records the preset as last triggered, sends
 * its position and tells the delegate. The edit button decides between writing and recalling. When
 * triggering on main is set, triggers from other threads pass through pendingTrigger_ first. The
 * last triggered preset has its own lock and is checked against the list on each read.
 */
#include "ui/items/localpreset/LocalPresetUIObject.h"

#include "control/routing/BoolNodeReceiver.h"
#include "control/routing/DataSender.h"
#include "control/routing/FloatNodeReceiver.h"
#include "control/routing/MIDISender.h"
#include "control/routing/OSCSender.h"
#include "control/routing/StringNodeReceiver.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "platform/foundation/UserDefaults.h"
#include "ui/controls/models/RedrawNotifications.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/localpreset/LocalPresetB7Snapshot.h"
#include "ui/items/localpreset/LocalPresetPositionSender.h"
#include "ui/items/localpreset/LocalPresetViewProtocol.h"

#include <algorithm>
#include <cmath>

namespace {
std::atomic<bool> gSharedDisableAfterWrite{true};
std::once_flag gSharedDisableAfterWriteOnce;

// The getter and the setter both come through here, so the stored preference is read before either
// acts. Otherwise a later first read could overwrite a value already set. A missing or unreadable
// preference counts as true.
std::atomic<bool>& sharedDisableAfterWriteSlot()
{
    std::call_once(gSharedDisableAfterWriteOnce, [] {
        const QVariant v = UserDefaults::standardUserDefaults().objectForKey(QStringLiteral("SPDisableAfterWrite2"));
        gSharedDisableAfterWrite.store(PLSnapshotValue::boolean(v).value_or(true));
    });
    return gSharedDisableAfterWrite;
}

// Limits to the MIDI velocity range: 200 becomes 127, -5 becomes 0.
qint32 clampVelocity(qint64 v)
{
    return qint32(std::clamp<qint64>(v, 0, 127));
}
} // namespace

// ---- item

bool LocalPresetUIObject::sharedDisableAfterWrite() { return sharedDisableAfterWriteSlot().load(); }
void LocalPresetUIObject::setSharedDisableAfterWrite(bool v) { sharedDisableAfterWriteSlot().store(v); }

// Setup runs after construction because the buttons and the navigation receivers need a shared
// pointer to the item, which does not exist inside the constructor.
std::shared_ptr<LocalPresetUIObject> LocalPresetUIObject::create()
{
    std::shared_ptr<LocalPresetUIObject> p(new LocalPresetUIObject());
    p->generalInit();
    p->_generalInit();
    p->_observeRedrawNotification(QString::fromLatin1(RedrawNotifications::kButtons));
    p->nav_ = PLNavigationReceivers::create(std::weak_ptr<PLNavigationOwner>(std::static_pointer_cast<PLNavigationOwner>(p)),
                                            PLNavigationReceivers::Rules::LocalPreset);
    return p;
}

LocalPresetUIObject::LocalPresetUIObject() = default;

LocalPresetUIObject::~LocalPresetUIObject()
{
    // Covers an item dropped without an explicit teardown. The call is qualified because virtual
    // dispatch in a destructor stops at this class anyway.
    if (!deleted())
        LocalPresetUIObject::prepareToBeDeleted();
}

void LocalPresetUIObject::_generalInit()
{
    (void)sharedDisableAfterWrite();   // the class-wide flag is read once, at the first item
    // Wraps a member function as a button action. The closure holds only the member pointer and
    // finds the item through the target it is given, so it does not itself keep the item alive.
    const auto action = [](void (LocalPresetUIObject::*used)()) -> PLUIAction {
        return [used](const std::shared_ptr<MirxObject>& target, const PLUISender&) {
            if (auto item = std::dynamic_pointer_cast<LocalPresetUIObject>(target))
                (item.get()->*used)();
        };
    };
    buttons_.make(std::static_pointer_cast<MirxObject>(shared_from_this()), action(&LocalPresetUIObject::plusButtonUsed),
                  action(&LocalPresetUIObject::prevPageButtonUsed), action(&LocalPresetUIObject::nextPageButtonUsed));
}

QString LocalPresetUIObject::description() const
{
    return QStringLiteral("<LocalPresetUIObject %1>").arg(presetTypeString());
}

// ---- targets

void LocalPresetUIObject::addPresetTarget(const std::shared_ptr<LocalPresetTargetProtocol>& target, const QString& key)
{
    // A null target or an empty key is logged and refused, so targets_ only gets usable entries
    // from here.
    if (!target || key.isEmpty() || deleted()) {
        PLLog("\t\tERR: failure at %s", "-[LocalPresetUIObject addPresetTarget:forKey:]");
        return;
    }
    targets_.add(target, key);
}

void LocalPresetUIObject::removePresetTargetForKey(const QString& key)
{
    targets_.removeForKey(key);
}

void LocalPresetUIObject::setDelegate(const std::shared_ptr<LocalPresetDelegateProtocol>& delegate)
{
    targets_.setDelegate(delegate);
}

QString LocalPresetUIObject::presetTypeString() const
{
    return targets_.typeString();
}

void LocalPresetUIObject::setPresetTypeString(const QString& type)
{
    targets_.setTypeString(type);
}

// ---- options and echo

void LocalPresetUIObject::setDisableAfterWrite(bool v)
{
    if (!deleted())
        disableAfterWrite_.store(v);
}

void LocalPresetUIObject::setEchoNoteOnVel(qint32 velocity)
{
    if (deleted())
        return;
    // Stored before the echo, so the preset receivers are sent the new velocity at once; the same
    // order holds for the off velocity.
    echoNoteOnVel_.store(clampVelocity(velocity));
    _echoPresetReceivers(lastTriggeredPreset().get());
}

void LocalPresetUIObject::setEchoNoteOffVel(qint32 velocity)
{
    if (deleted())
        return;
    echoNoteOffVel_.store(clampVelocity(velocity));
    _echoPresetReceivers(lastTriggeredPreset().get());
}

// Sends each preset's receiver an on or off state, on only for the preset that is `active`. A null
// `active` matches no preset, so all of them show off.
void LocalPresetUIObject::_echoPresetReceivers(const PLUIObjectPreset* active) const
{
    const qint32 on = echoNoteOnVel(), off = echoNoteOffVel();
    for (const auto& p : presets())
        if (p)
            if (auto r = p->nodeReceiver())
                r->echoBoolVal(p.get() == active, off, on);
}

void LocalPresetUIObject::resendLastEchoMsg()
{
    if (deleted())
        return;
    for (const auto& p : presets())
        if (p)
            if (auto r = p->nodeReceiver())
                r->resendLastEchoMsg();
    if (nav_)
        nav_->resendLastEchoMsg();
}

// ---- navigation

bool LocalPresetUIObject::navigationAccepts(Input input) const
{
    (void)input;   // no visibility test for any of them
    return !deleted();
}

qint64 LocalPresetUIObject::navigationCount() const
{
    return std::max<qint64>(presetArrayCount(), 0);
}

// Gives 0 both for the first preset and when none is current, so a caller cannot tell the two
// apart from this value.
qint64 LocalPresetUIObject::navigationCurrent() const
{
    const auto p = lastTriggeredPreset();
    if (!p)
        return 0;
    return std::max<qint64>(presets().indexOf(p), 0);
}

// The common end of navigation by index and by name. A null preset ends here, so callers can pass
// on a failed lookup.
void LocalPresetUIObject::_navigateTo(const std::shared_ptr<PLUIObjectPreset>& preset, bool mayBeSkipped)
{
    if (!preset || deleted())
        return;
    // A repeat of the current preset is dropped only when the caller allows it and the option is
    // on; otherwise it triggers again.
    if (mayBeSkipped && skipDupNavTriggers() && preset == lastTriggeredPreset())
        return;
    presetTriggered(preset.get());
}

void LocalPresetUIObject::navigationChooseIndex(qint64 index, Step step)
{
    if (index < 0)
        return;
    // A float position or an index names an absolute place, so repeats of it may be skipped. Other
    // steps trigger even when they land on the current preset, for instance in a list of one.
    _navigateTo(presetAtIndex(index), step == Step::FloatPosition || step == Step::Index);
}

void LocalPresetUIObject::navigationChooseName(const QString& name)
{
    if (name.isNull())
        return;
    // The first preset with the name wins, and an unknown name does nothing. An empty but non-null
    // name is still looked up.
    for (const auto& p : presets()) {
        if (p && p->presetName() == name) {
            _navigateTo(p, true);
            return;
        }
    }
}

void LocalPresetUIObject::navigationReceiverEnableFlagChanged(PLNodeReceiver* receiver, bool isBool)
{
    (void)receiver;
    (void)isBool;
    if (!deleted())
        setViewsNeedUpdate();
}

void LocalPresetUIObject::navigationValReceivedButNoActionTaken(BoolNodeReceiver* receiver)
{
    // Nothing changed here, so the receiver repeats its last echo. A value ignored because the
    // item is not visible gets no such answer.
    if (receiver && !deleted() && !skipReceivedValBecauseNotVisible())
        receiver->resendLastEchoMsg();
}

bool LocalPresetUIObject::usingAReceiver() const
{
    return !deleted() && nav_ && nav_->anyEnabled();
}

void LocalPresetUIObject::inspectNavReceiverAtIndex(qint64 index)
{
    if (nav_)
        nav_->inspectReceiverAtIndex(index);
}

void LocalPresetUIObject::setInspected(bool inspected)
{
    // Read before the base class changes it, so the views are refreshed only on a real change.
    const bool was = this->inspected();
    PLUIObject::setInspected(inspected);
    if (was != inspected)
        setViewsNeedUpdate();
    if (!inspected)
        inspectNavReceiverAtIndex(-1);
}

void LocalPresetUIObject::_pushUIItemDescriptionToReceivers(const QString& description)
{
    PLUIObject::_pushUIItemDescriptionToReceivers(description);
    if (nav_)
        nav_->setReceiverDescription(description);
}

// ---- presets

std::shared_ptr<PLUIObjectPreset> LocalPresetUIObject::_makePreset()
{
    return LocalPresetUIObjectPreset::createWithObject(shared_from_this());
}

// Adds a preset without content and without triggering it. plusButtonUsed() and loadSnapshot()
// fill it afterwards; null means the item is deleted or no preset could be added.
std::shared_ptr<PLUIObjectPreset> LocalPresetUIObject::createNewPreset()
{
    if (deleted())
        return nullptr;
    auto p = _addNewPreset();
    refreshPresetLabelAttribs();
    return p;
}

void LocalPresetUIObject::deletePresetAtIndex(qint64 index)
{
    if (deleted())
        return;
    const auto p = presetAtIndex(index);
    {
        // If the preset being deleted is the current one, it is forgotten before the base class
        // removes it. The braces release the lock before that call.
        std::lock_guard<std::mutex> lock(lastTriggeredLock_);
        if (p && p == lastTriggeredPreset_.lock())
            lastTriggeredPreset_.reset();
    }
    PLUIObject::deletePresetAtIndex(index);
}

void LocalPresetUIObject::deleteAllPresets()
{
    if (deleted())
        return;
    {
        std::lock_guard<std::mutex> lock(lastTriggeredLock_);
        lastTriggeredPreset_.reset();
    }
    PLUIObject::deleteAllPresets();
}

// Compares addresses only, so a preset with the same name or content does not count as listed.
bool LocalPresetUIObject::_isListed(const PLUIObjectPreset* preset) const
{
    if (!preset)
        return false;
    for (const auto& p : presets())
        if (p.get() == preset)
            return true;
    return false;
}

// The lock covers just the weak-to-strong step; the list is read after it is released. Callers get
// null when nothing was triggered yet or the preset has gone.
std::shared_ptr<PLUIObjectPreset> LocalPresetUIObject::lastTriggeredPreset() const
{
    std::shared_ptr<PLUIObjectPreset> p;
    {
        std::lock_guard<std::mutex> lock(lastTriggeredLock_);
        p = lastTriggeredPreset_.lock();
    }
    // A preset taken out of the list behind the item's back (or torn down) is no longer current.
    if (!p || p->deleted() || !_isListed(p.get()))
        return nullptr;
    return p;
}

QString LocalPresetUIObject::lastTriggeredPresetName() const
{
    if (deleted())
        return QString();
    const auto p = lastTriggeredPreset();
    return p ? p->presetName() : QString();
}

void LocalPresetUIObject::presetUpdated(PLUIObjectPreset* preset)
{
    if (deleted())
        return;
    if (preset)
        refreshPresetLabelAttribs(*preset);
    setViewsNeedUpdate();
}

QVariantMap LocalPresetUIObject::partialRelevantColorDict() const
{
    return ButtonUIObject::buttonColorDict().value(QLatin1String(inspected() ? "selected" : "unselected")).toMap();
}

void LocalPresetUIObject::redrawNotification()
{
    // The shared button colours are refreshed first, so the base class's redraw works with the new
    // ones.
    ButtonUIObject::refreshButtonColorDict();
    PLUIObject::redrawNotification();
}

void LocalPresetUIObject::presetTriggered(PLUIObjectPreset* preset)
{
    if (!preset || deleted())
        return;
    // Runs at once on the caller's thread unless the item must trigger on main and this is another
    // thread.
    if (!triggerOnMain() || isMainThread()) {
        presetTriggered(preset, true);
        return;
    }
    // The raw pointer may not outlive the wait for the main thread, so a strong reference is
    // queued. A preset that no longer has an owner is dropped.
    auto strong = preset->weak_from_this().lock();
    if (!strong)
        return;
    // If A, B and C are posted before the main thread runs, only A queues a call, and that call
    // triggers C.
    if (!pendingTrigger_.post(std::move(strong)))
        return;
    // Weak, so a queued call does not keep the item alive.
    std::weak_ptr<PLUIObject> weak = weak_from_this();
    runOnMain([weak] {
        if (auto self = std::static_pointer_cast<LocalPresetUIObject>(weak.lock()))
            self->_triggerPresetMainThread();
    });
}

void LocalPresetUIObject::_triggerPresetMainThread()
{
    // Taken even when the item is deleted, which resets the pending mark in either case.
    const auto p = pendingTrigger_.take();
    if (p && !deleted())
        presetTriggered(p.get(), true);
}

// Does the whole trigger on the calling thread, in the order numbered below. With `loadOrModify`
// false the content is neither written nor recalled, while echo, sending, paging and the delegate
// call still happen.
void LocalPresetUIObject::presetTriggered(PLUIObjectPreset* preset, bool loadOrModify)
{
    if (!preset || deleted())
        return;
    // A preset of another item, or one already torn down, is not ours to trigger.
    if (preset->deleted() || !_isListed(preset))
        return;
    // Keeps the preset alive to the end, even if a target or the delegate removes it from the list
    // meanwhile.
    auto strong = preset->weak_from_this().lock();
    if (!strong)
        return;

    // 1. The preset receivers show which preset is active, the navigation receivers where it is.
    _echoPresetReceivers(preset);
    if (nav_) {
        const auto list = presets();
        const qint64 idx = list.indexOf(strong);
        nav_->echo(idx, list.size(), idx >= 0 ? preset->presetName() : QString());
    }

    // 2. Write or recall.
    if (loadOrModify) {
        // With the edit button on, the current state overwrites the preset and nothing is
        // recalled. If the class-wide flag is set, one write also turns the button off, so the
        // next trigger recalls again.
        if (buttons_.writeMode()) {
            preset->setSnap(createLocalSnapshot());
            // Turned off only after the content has been stored.
            if (sharedDisableAfterWrite())
                buttons_.leaveWriteMode();
        } else if (const auto snap = preset->snap()) {
            loadLocalSnapshot(*snap);
        }
    }

    // 3. The last triggered preset.
    {
        // Recorded after the recall, so a target that asks for the last triggered preset while
        // loading still gets the previous one.
        std::lock_guard<std::mutex> lock(lastTriggeredLock_);
        lastTriggeredPreset_ = strong;
    }

    // 4. The senders send its position; paging views turn to its page.
    {
        // The list is read again because the recall ran the targets' code, which may have changed
        // it. If the preset is gone, the index is -1: nothing is sent and the pages stay.
        const auto list = presets();
        const qint64 idx = list.indexOf(strong);
        LocalPresetPositionSender::send(senders(), preset->presetName(), idx, list.size());
        if (idx >= 0)
            _forEachPagingView([idx](LocalPresetViewProtocol& v) { v.showPageWithPresetAtIndex(qint32(idx)); });
    }

    setViewsNeedUpdate();

    // Called last, when the preset is already the current one. The strong pointer keeps the
    // delegate alive during the call.
    if (const auto d = targets_.delegate())
        d->localPresetTriggered(this);
}

std::shared_ptr<DataSender> LocalPresetUIObject::createNewSender()
{
    auto sd = PLUIObject::createNewSender();
    if (!sd)
        return nullptr;
    // 14 is 2 + 4 + 8, the integer, float and string types that LocalPresetPositionSender::send()
    // handles; new senders start as float. A type added there must be added to this mask too.
    sd->setOscSenderTypesMask(14);
    sd->setOscSenderType(4);
    sd->setMidiSenderTypesMask(6);
    sd->setMidiSenderType(2);
    sd->setDmxSenderTypesMask(1);
    sd->setDmxSenderType(1);
    return sd;
}

std::shared_ptr<const PLMIDIMessage> LocalPresetUIObject::_midiMessageForPosition(const MIDISender& s, double p)
{
    return LocalPresetPositionSender::midiMessageForPosition(s, p);
}

void LocalPresetUIObject::plusButtonUsed()
{
    if (deleted())
        return;
    auto p = createNewPreset();
    if (!p)
        return;
    // The content is set first and the trigger told not to load or write: the targets are already
    // in this state, and an edit button that is on stays on.
    p->setSnap(createLocalSnapshot());
    presetTriggered(p.get(), false);
    if (inspected())
        setInspectorNeedsRefresh();
}

void LocalPresetUIObject::prevPageButtonUsed()
{
    _forEachPagingView([](LocalPresetViewProtocol& v) { v.prevPageButtonUsed(); });
}

void LocalPresetUIObject::nextPageButtonUsed()
{
    _forEachPagingView([](LocalPresetViewProtocol& v) { v.nextPageButtonUsed(); });
}

// Calls `fn` on each live view that supports paging and skips the rest. Off the main thread the
// call is queued, so `fn` may run after the caller has returned and must hold what it uses by
// value, as the page turn does with its index.
void LocalPresetUIObject::_forEachPagingView(const std::function<void(LocalPresetViewProtocol&)>& fn) const
{
    if (deleted())
        return;
    const auto run = [fn](const LocalPresetUIObject& item) {
        for (const auto& v : item.liveViews())
            if (auto* paging = dynamic_cast<LocalPresetViewProtocol*>(v.get()))
                fn(*paging);
    };
    if (isMainThread()) {
        run(*this);
        return;
    }
    // Views live on main: the walk goes there, and finds the item gone or torn down meanwhile.
    std::weak_ptr<const PLUIObject> weak = weak_from_this();
    runOnMain([weak, run] {
        if (const auto self = std::static_pointer_cast<const LocalPresetUIObject>(weak.lock()); self && !self->deleted())
            run(*self);
    });
}

void LocalPresetUIObject::addView(PLUIObjectViewProtocol* view)
{
    if (!view || deleted())
        return;
    // The base class takes the view before the buttons bind to it; removeView() undoes this in the
    // opposite order.
    PLUIObject::addView(view);
    buttons_.bindViews(view, true);
}

void LocalPresetUIObject::removeView(PLUIObjectViewProtocol* view)
{
    if (!view || deleted())
        return;
    buttons_.bindViews(view, false);
    PLUIObject::removeView(view);
}

// ---- snapshots

QVariantMap LocalPresetUIObject::createLocalSnapshot() const
{
    return deleted() ? QVariantMap() : targets_.snapshot();
}

void LocalPresetUIObject::loadLocalSnapshot(const QVariantMap& snapshot, bool andOutput)
{
    (void)andOutput;   // targets apply their entries as the user would
    if (!deleted())
        targets_.load(snapshot);
}

// Writes mostly what differs from the defaults: an on velocity of 127 leaves no "echNOn", 100 is
// stored. loadSnapshot() fills in the same defaults for missing keys, so a default changed in one
// must be changed in the other or saved states load differently.
QVariantMap LocalPresetUIObject::createSnapshot() const
{
    QVariantMap snap;
    if (deleted())
        return snap;
    if (ignoreReceiversIfNotVisible())
        snap.insert(QStringLiteral("NoRcrNoVis"), true);
    if (echoNoteOnVel() != 127)
        snap.insert(QStringLiteral("echNOn"), echoNoteOnVel());
    if (echoNoteOffVel() != 0)
        snap.insert(QStringLiteral("echNOff"), echoNoteOffVel());
    if (nav_)
        nav_->writeSnapshot(snap);
    buttons_.addSnapshotTo(snap);
    if (!skipDupNavTriggers())
        snap.insert(QStringLiteral("skpDupNvTr"), false);
    if (disableAfterWrite())
        snap.insert(QStringLiteral("dsblWr"), true);
    QVariantList prsts;
    for (const auto& p : presets()) {
        if (!p || p->deleted())
            continue;
        const QVariantMap s = p->createSnapshot();
        // A preset with nothing to save leaves no entry, so the saved list can be shorter than the
        // live one.
        if (!s.isEmpty())
            prsts.append(s);
    }
    if (!prsts.isEmpty())
        snap.insert(QStringLiteral("prsts"), prsts);
    const QString pts = presetTypeString();
    if (!pts.isEmpty())
        snap.insert(QStringLiteral("pts"), pts);
    QVariantList sndrs;
    for (const auto& sd : senders())
        if (sd)
            sd->addSnapshotToArray(sndrs);
    if (!sndrs.isEmpty())
        snap.insert(QStringLiteral("sndrs"), sndrs);
    return snap;
}

// Replaces the item's state instead of merging into it: a missing key goes back to its default,
// and the old presets are deleted before the saved ones are added.
void LocalPresetUIObject::loadSnapshot(const QVariantMap& snapshot, bool andOutput)
{
    if (deleted())
        return;
    // Applies during the load only; it is set back to true near the end, whatever `andOutput` was.
    setOutputOnReceiverUpdate(andOutput);
    setIgnoreReceiversIfNotVisible(PLSnapshotValue::boolean(snapshot.value(QStringLiteral("NoRcrNoVis"))).value_or(false));
    // Out-of-range velocities are refused: the defaults stand.
    echoNoteOnVel_.store(qint32(PLSnapshotValue::integer(snapshot.value(QStringLiteral("echNOn")), 0, 127).value_or(127)));
    echoNoteOffVel_.store(qint32(PLSnapshotValue::integer(snapshot.value(QStringLiteral("echNOff")), 0, 127).value_or(0)));
    skipDupNavTriggers_.store(PLSnapshotValue::boolean(snapshot.value(QStringLiteral("skpDupNvTr"))).value_or(true));
    if (nav_)
        nav_->loadSnapshot(snapshot);

    buttons_.loadSnapshot(snapshot, andOutput);
    disableAfterWrite_.store(PLSnapshotValue::boolean(snapshot.value(QStringLiteral("dsblWr"))).value_or(false));

    // Also forgets the last triggered preset, so none is current after a load.
    deleteAllPresets();
    // Entries that are not dictionaries are skipped rather than made into empty presets.
    for (const QVariant& entry : snapshot.value(QStringLiteral("prsts")).toList()) {
        if (entry.metaType().id() != QMetaType::QVariantMap)
            continue;
        auto p = createNewPreset();
        if (!p)
            continue;
        p->loadSnapshot(entry.toMap(), false);
        // A name an earlier preset already bears is replaced, so names stay unique.
        int bearers = 0;
        // The count includes the new preset itself, so 1 means the name is free. With two entries
        // named "Intro", the second counts 2 and gets a fresh name.
        for (const auto& q : presets())
            if (q && q->presetName() == p->presetName())
                ++bearers;
        if (bearers > 1)
            p->setPresetName(getUniquePresetName());
    }
    // No loaded preset has been triggered yet, so every preset receiver is told off.
    _echoPresetReceivers(nullptr);
    loadSenderSnapArray(snapshot.value(QStringLiteral("sndrs")).toList());
    setOutputOnReceiverUpdate(true);
    setViewsNeedUpdate();
}

bool LocalPresetUIObject::defaultState() const
{
    if (deleted() || !PLUIObject::defaultState())
        return false;
    // The receivers write only what is worth saving, so a single key in the scratch map means they
    // are not in their default state.
    if (nav_) {
        QVariantMap navKeys;
        nav_->writeSnapshot(navKeys);
        if (!navKeys.isEmpty())
            return false;
    }
    return true;
}

void LocalPresetUIObject::resetToDefault(bool andOutput)
{
    if (deleted())
        return;
    {
        // Forgotten before the base class resets, in a block of its own so that the lock is not
        // held during that call.
        std::lock_guard<std::mutex> lock(lastTriggeredLock_);
        lastTriggeredPreset_.reset();
    }
    PLUIObject::resetToDefault(andOutput);
    if (nav_)
        nav_->resetAllToDefault();
    setViewsNeedUpdate();
}

bool LocalPresetUIObject::_isB7SnapDict(const QVariantMap& dict)
{
    return LocalPresetB7Snapshot::isOlderFormat(dict);
}

QVariantMap LocalPresetUIObject::_convertB7SnapDict(const QVariantMap& dict)
{
    return LocalPresetB7Snapshot::convert(dict);
}

void LocalPresetUIObject::setUIItemDescription(const QString& description)
{
    if (deleted())
        return;
    // "Song" becomes "Song -> Local Preset UI item", and the buttons get this extended text as
    // well.
    const QString d = QStringLiteral("%1 -> Local Preset UI item").arg(description);
    PLUIObject::setUIItemDescription(d);
    buttons_.setUIItemDescription(d);
}

// Tears down the item's own parts first and the base class last. A second call returns at once
// when the item is already deleted.
void LocalPresetUIObject::prepareToBeDeleted()
{
    if (deleted())
        return;
    if (inspected())
        if (auto self = weak_from_this().lock())   // none left when run from the destructor
            uninspectThisObject(std::static_pointer_cast<LocalPresetUIObject>(self));
    if (nav_)
        nav_->prepareToBeDeleted();
    buttons_.prepareToBeDeleted();
    targets_.clear();
    // A trigger still waiting for the main thread then finds no preset and does nothing.
    pendingTrigger_.clear();
    PLUIObject::prepareToBeDeleted();
}
