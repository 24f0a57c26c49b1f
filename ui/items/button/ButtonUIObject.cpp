/*
 * Runs a two-state button item. Mouse, value-receiver and snapshot input goes to setBoolValue,
 * which stores the state for a toggle, fires the action, echoes to the receivers and asks the
 * views to redraw. Receiver values must first pass the visibility check and the soft-takeover
 * gate, which a local load can arm and a matching value opens. Colours come from one process-wide
 * copy of the theme that all items read under its own lock. Class-wide settings are read from the
 * user defaults once and live in atomics from then on. Locks are released before views, receivers
 * or the action are called.
 */
#include "ui/items/button/ButtonUIObject.h"

#include "control/routing/BoolNodeReceiver.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "platform/foundation/UserDefaults.h"
#include "ui/controls/models/RedrawNotifications.h"
#include "ui/controls/models/ThemeColorStore.h"
#include "ui/controls/additions/ImageAdditions.h"
#include "platform/foundation/PLLog.h"

#include <QCoreApplication>
#include <QGuiApplication>


#include <cmath>

namespace {
// Fills the slot from the user defaults on first use and hands it out for a load or a store.
// Setters come through here too: a plain store would be overwritten by the stored setting when the
// first getter ran. A store changes the value in memory; nothing is written back here.
std::atomic<qint64>& modeSetting(const char* key, std::atomic<qint64>& slot, std::once_flag& once)
{
    std::call_once(once, [&] {
        if (const auto v = PLSnapshotValue::integer(
                UserDefaults::standardUserDefaults().objectForKey(QString::fromLatin1(key))))
            slot.store(*v);
    });
    return slot;
}
// The initial values stand when the user defaults give no integer: both takeover modes off, echo
// velocity 127 for on and 0 for off.
std::atomic<qint64> gSoftTakeoverMode{0}, gSoftTakeoverDSMode{0}, gEchoOn{127}, gEchoOff{0};
std::once_flag gSoftTakeoverOnce, gSoftTakeoverDSOnce, gEchoOnOnce, gEchoOffOnce;

// Takes 64 bits so that the range is applied before narrowing: 4294967297 gives 127 here, while
// narrowing first would turn it into 1.
qint32 clampVelocity(qint64 v)
{
    return qint32(std::clamp<qint64>(v, 0, 127));
}
// The shared copy of the theme's button colours. The theme store is main-only; items read this.
struct SharedButtonColors {
    std::mutex lock;   // a leaf
    QVariantMap dict;
    // Tells a copy that was taken from one never filled; an empty dict could mean either.
    bool taken = false;
};
SharedButtonColors& sharedButtonColors()
{
    static SharedButtonColors colors;
    return colors;
}
// False both without an application object and with a plain QCoreApplication, since the cast gives
// null in either case.
bool haveGuiApp()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}
} // namespace

// Returns the shared copy and fills it on first need: on the main thread from the theme store,
// elsewhere from the user defaults. Without a GUI application the result is empty and the copy
// stays untaken, so a later call tries again.
QVariantMap ButtonUIObject::buttonColorDict()
{
    // Theme edits reach the copy also while no item of the family is alive.
    static std::once_flag observing;
    // May run before a GUI application exists, because refreshButtonColorDict makes its own checks
    // each time the notification arrives.
    std::call_once(observing, [] {
        NotificationCenter::defaultCenter().addMainThreadObserver(QString::fromLatin1(RedrawNotifications::kButtons), nullptr,
                                                                  [](const PLNotification&) { refreshButtonColorDict(); });
    });
    auto& c = sharedButtonColors();
    {
        std::lock_guard<std::mutex> lock(c.lock);
        if (c.taken)
            return c.dict;
    }
    // Fonts in the theme need a GUI application; without one there is nothing to colour.
    if (!haveGuiApp())
        return {};
    if (isMainThread()) {
        // The lock from the check above is released by now. The refresh takes the same mutex,
        // which is not recursive, so calling it with the lock held would deadlock.
        refreshButtonColorDict();
    } else {
        // Off main before any item was made there: the stored theme, read on its own.
        const QVariantMap built = ThemeColorStore::buildColorDict(
            QString::fromLatin1(ThemeColorStore::kButtonColorDict),
            UserDefaults::standardUserDefaults().objectForKey(QString::fromLatin1(ThemeColorStore::kColorsDefaultsKey)));
        std::lock_guard<std::mutex> lock(c.lock);
        // Checked again because the dictionary was built without the lock: a main-thread refresh
        // may have filled the copy meanwhile, and its newer theme must not be replaced by this
        // one.
        if (!c.taken) {
            c.dict = built;
            c.taken = true;
        }
    }
    std::lock_guard<std::mutex> lock(c.lock);
    return c.dict;
}

// Replaces the copy whether or not one was taken before. Off the main thread or without a GUI
// application the existing copy stays as it is.
void ButtonUIObject::refreshButtonColorDict()
{
    if (!isMainThread() || !haveGuiApp())
        return;
    // Fetched before locking, so that the theme store never runs while the leaf lock is held.
    const QVariantMap theme = ThemeColorStore::buttonColorDict();
    auto& c = sharedButtonColors();
    std::lock_guard<std::mutex> lock(c.lock);
    c.dict = theme;
    c.taken = true;
}

// Gives one half of the shared dictionary, still split by "sync" and "unsync"; a missing key gives
// an empty map.
QVariantMap ButtonUIObject::partialRelevantColorDict() const
{
    return buttonColorDict().value(QLatin1String(inspected() ? "selected" : "unselected")).toMap();
}

void ButtonUIObject::useThisImageTile(const QImage& strip, const QSizeF& tileSize)
{
    std::lock_guard g(imgTilesLock_);
    // Both forms of tiles are cleared first, so refused input leaves the item without tiles and
    // never with a mix of old and new.
    imgTiles_ = QImage();
    imgTilesDict_.clear();
    imgTileSize_ = QSizeF();
    // The comparisons are negated so that NaN is refused too: NaN >= 1 is false, whereas a test
    // for < 1 would let it through.
    if (strip.isNull() || !(tileSize.width() >= 1) || !(tileSize.height() >= 1)) {
        PLLog("\t\terr: bailing, passed invalid value %s", "-[ButtonUIObject useThisImageTile:withTileSize:]");
        return;
    }
    // The width must match exactly: tiles 20 wide need a strip of 60, and 61 is refused.
    if (double(strip.width()) != 3 * tileSize.width()) {
        PLLog("\t\terr: bailing, image tile isn't sized correctly %s", "-[ButtonUIObject useThisImageTile:withTileSize:]");
        return;
    }
    imgTiles_ = strip;
    imgTileSize_ = tileSize;
}

void ButtonUIObject::useThisImageTileDict(const QVariantMap& dict, const QSizeF& tileSize)
{
    {
        std::lock_guard g(imgTilesLock_);
        imgTiles_ = QImage();
        imgTilesDict_.clear();
        imgTileSize_ = QSizeF();
        if (dict.isEmpty() || !(tileSize.width() >= 1) || !(tileSize.height() >= 1)) {
            PLLog("\t\terr: bailing, passed invalid value %s", "-[ButtonUIObject useThisImageTileDict:withTileSize:]");
            return;
        }
        imgTilesDict_ = dict;
        imgTileSize_ = tileSize;
    }
    // Called after the lock is released, since views fetch the tiles through getters that take the
    // same mutex.
    setViewsNeedUpdate();
}

// A single strip serves every state and wins over the dictionary. Otherwise the strip is looked up
// by selection and sync state, and a missing level ends in a null image. The returned QImage
// shares its pixels by reference count, so it stays valid after the tiles are replaced.
QImage ButtonUIObject::allocSafelyGetImgTiles() const
{
    // The state is read before the lock: the lock is a leaf.
    const char* selection = inspected() ? "selected" : "unselected";
    const char* sync = usingAReceiver() ? "sync" : "unsync";
    std::lock_guard g(imgTilesLock_);
    if (!imgTiles_.isNull())
        return imgTiles_;
    return imgTilesDict_.value(QLatin1String(selection)).toMap().value(QLatin1String(sync)).value<QImage>();
}

QSizeF ButtonUIObject::imgTileSize() const
{
    std::lock_guard g(imgTilesLock_);
    return imgTileSize_;
}

QVariantMap ButtonUIObject::_allocColorDictForImage(const QImage& strip)
{
    if (strip.isNull())
        return {};
    const QVariantMap theme = buttonColorDict();
    // The colour sits one level down, under "NSColor" of the font attributes; a missing entry
    // gives an invalid QColor.
    const auto color = [](const QVariantMap& leaf, const char* key) {
        return leaf.value(QLatin1String(key)).toMap().value(QStringLiteral("NSColor")).value<QColor>();
    };
    QVariantMap out;
    for (const char* selection : {"selected", "unselected"}) {
        QVariantMap strips;
        const QVariantMap bySync = theme.value(QLatin1String(selection)).toMap();
        for (const char* sync : {"sync", "unsync"}) {
            const QVariantMap leaf = bySync.value(QLatin1String(sync)).toMap();
            const QImage tinted = tintBWImageTileWithColors(strip, color(leaf, "offFontAttribs"),
                                                            color(leaf, "transitionFontAttribs"), color(leaf, "onFontAttribs"));
            if (!tinted.isNull())
                strips.insert(QLatin1String(sync), tinted);
        }
        // Inserted even when no strip could be tinted, so the result for a non-null image is never
        // empty and useThisImageTileDict does not refuse it as such.
        out.insert(QLatin1String(selection), strips);
    }
    return out;
}

void ButtonUIObject::redrawNotification()
{
    // Comes before the base's redraw, so that whatever redraws in answer reads the new colours.
    refreshButtonColorDict();
    PLUIObject::redrawNotification();
}

// The modes are looked up each time they are needed, so a change also reaches items that already
// exist.
qint64 ButtonUIObject::softTakeoverMode() { return modeSetting("buttonSoftTakeoverMode", gSoftTakeoverMode, gSoftTakeoverOnce).load(); }
void ButtonUIObject::setSoftTakeoverMode(qint64 mode) { modeSetting("buttonSoftTakeoverMode", gSoftTakeoverMode, gSoftTakeoverOnce).store(mode); }
qint64 ButtonUIObject::softTakeoverDSMode() { return modeSetting("buttonSoftTakeoverDSMode", gSoftTakeoverDSMode, gSoftTakeoverDSOnce).load(); }
void ButtonUIObject::setSoftTakeoverDSMode(qint64 mode) { modeSetting("buttonSoftTakeoverDSMode", gSoftTakeoverDSMode, gSoftTakeoverDSOnce).store(mode); }
// Clamped on reading as well, because a number from the user defaults enters the slot unchecked.
qint32 ButtonUIObject::defaultEchoNoteOnVel() { return clampVelocity(modeSetting("buttonEchoMIDINoteOn", gEchoOn, gEchoOnOnce).load()); }
void ButtonUIObject::setDefaultEchoNoteOnVel(qint32 v) { modeSetting("buttonEchoMIDINoteOn", gEchoOn, gEchoOnOnce).store(clampVelocity(v)); }
qint32 ButtonUIObject::defaultEchoNoteOffVel() { return clampVelocity(modeSetting("buttonEchoMIDINoteOff", gEchoOff, gEchoOffOnce).load()); }
void ButtonUIObject::setDefaultEchoNoteOffVel(qint32 v) { modeSetting("buttonEchoMIDINoteOff", gEchoOff, gEchoOffOnce).store(clampVelocity(v)); }

std::shared_ptr<ButtonUIObjectPreset> ButtonUIObjectPreset::createWithObject(const std::shared_ptr<PLUIObject>& object)
{
    if (!object)
        return nullptr;
    std::shared_ptr<ButtonUIObjectPreset> p(new ButtonUIObjectPreset(object));
    // Runs after construction, when virtual calls reach this class's overrides and the shared
    // pointer already owns the object.
    p->generalInit();
    return p;
}

QVariantMap ButtonUIObjectPreset::createSnapshot() const
{
    QVariantMap snap = PLUIObjectPreset::createSnapshot();
    // Whatever the base put under either key is dropped. The flag is then written only when it
    // differs from 7, the value loadSnapshot assumes for a missing key.
    snap.remove(QStringLiteral("prstUpdFl"));
    snap.remove(QStringLiteral("prstUpdFl2"));
    if (presetUpdateFlag() != 7)
        snap.insert(QStringLiteral("prstUpdFl2"), presetUpdateFlag());
    return snap;
}

void ButtonUIObjectPreset::loadSnapshot(const QVariantMap& snapshot, bool andOutput)
{
    if (deleted())
        return;
    PLUIObjectPreset::loadSnapshot(snapshot, andOutput);
    // The newer key wins when both are present. "prstUpdFl2" of 3 stays 3; an old "prstUpdFl" of 1
    // becomes 1 | 4 = 5; with neither key the flag returns to 7, so a reused preset keeps nothing
    // of its earlier one.
    if (const auto f = PLSnapshotValue::integer(snapshot.value(QStringLiteral("prstUpdFl2"))))
        setPresetUpdateFlag(qint32(*f & 7));
    else if (const auto old = PLSnapshotValue::integer(snapshot.value(QStringLiteral("prstUpdFl"))))
        setPresetUpdateFlag(qint32((*old | 4) & 7));
    else
        setPresetUpdateFlag(7);
}

std::shared_ptr<ButtonUIObject> ButtonUIObject::create()
{
    std::shared_ptr<ButtonUIObject> b(new ButtonUIObject());
    b->generalInit();
    b->_observeRedrawNotification(QString::fromLatin1(RedrawNotifications::kButtons));
    return b;
}

// The class-wide velocities are copied here; changing them later leaves this item's own velocities
// alone.
ButtonUIObject::ButtonUIObject() : echoNoteOnVel_(defaultEchoNoteOnVel()), echoNoteOffVel_(defaultEchoNoteOffVel()) {}

ButtonUIObject::~ButtonUIObject()
{
    // Covers an item released without having been deleted first; one already marked deleted is not
    // torn down again.
    if (!deleted())
        PLUIObject::prepareToBeDeleted();
}

QString ButtonUIObject::description() const
{
    return QStringLiteral("<ButtonUIObject %1>").arg(title());
}

void ButtonUIObject::setBoolValue(bool value, bool andOutput)
{
    if (deleted())
        return;
    if (buttonType() == 1) {
        // The exchange stores the state and learns the old one in a single step, before bang(), so
        // an action that reads boolValue sees the new state. Setting the same value again still
        // fires and echoes; only the redraw depends on a change.
        const bool changed = value_.exchange(value) != value;
        if (andOutput)
            bang();
        // The receivers drop repeats themselves, so every set is echoed.
        _echo();
        if (changed)
            setViewsNeedUpdate();
        return;
    }
    // Momentary: only a press acts, nothing is stored; the view flashes.
    if (!value)
        return;
    if (andOutput)
        bang();
    setViewsNeedUpdate();
}

void ButtonUIObject::setIntValue(int value, bool andOutput)
{
    setBoolValue(value > 0, andOutput);
}

void ButtonUIObject::setFloatValue(double value, bool andOutput)
{
    // NaN >= 0.5 is false, so without this test a NaN would switch a toggle off.
    if (std::isnan(value))
        return;
    setBoolValue(value >= 0.5, andOutput);
}

void ButtonUIObject::toggle()
{
    if (deleted())
        return;
    // A toggle goes through setBoolValue and so echoes and redraws; a momentary item just fires
    // its action.
    if (buttonType() == 1)
        setBoolValue(!boolValue(), true);
    else
        bang();
}

void ButtonUIObject::setButtonType(qint64 type)
{
    if (deleted())
        return;
    // A toggle that is on turns off first (as a toggle), so the target and receivers hear it.
    if (type != 1 && buttonType() == 1 && boolValue())
        setBoolValue(false, true);
    // Must follow the turn-off above: once the type is momentary, setBoolValue ignores false, and
    // neither target nor receivers would hear of it.
    buttonType_.store(type);
    // Cleared after the type is stored, so that a set from another thread between the turn-off and
    // the type change does not leave a momentary item on.
    if (type != 1)
        value_.store(false);
    // A momentary item never echoes.
    for (const auto& r : receivers())
        if (r)
            r->setEchoAllowed(type != 0);
    setViewsNeedUpdate();
}

void ButtonUIObject::setButtonDrawType(qint64 type)
{
    if (buttonDrawType_.exchange(type) != type)
        setViewsNeedUpdate();
}

void ButtonUIObject::setUIItemDescription(const QString& description)
{
    if (deleted())
        return;
    // "Mixer" with the title "OFF" gives "Mixer -> 'OFF' Button". The title is taken as it is now;
    // setTitle does not rebuild the text.
    PLUIObject::setUIItemDescription(QStringLiteral("%1 -> '%2' Button").arg(description, title()));
}

QString ButtonUIObject::title() const
{
    std::lock_guard<std::mutex> lock(titleLock_);
    return title_;
}

void ButtonUIObject::setTitle(const QString& title)
{
    // A null string is ignored, while an empty one that is not null is accepted and blanks the
    // title.
    if (deleted() || title.isNull())
        return;
    {
        std::lock_guard<std::mutex> lock(titleLock_);
        title_ = title;
    }
    // Outside the lock, because a view that answers by calling title() needs the same mutex.
    setViewsNeedUpdate();
}

QString ButtonUIObject::title2() const
{
    std::lock_guard<std::mutex> lock(titleLock_);
    return title2_;
}

void ButtonUIObject::setTitle2(const QString& title)
{
    if (deleted() || title.isNull())
        return;
    {
        std::lock_guard<std::mutex> lock(titleLock_);
        title2_ = title;
    }
    setViewsNeedUpdate();
}

void ButtonUIObject::_echo()
{
    // Read once, so that all receivers are told the same state even if it changes during the loop.
    // The velocities are passed off first, then on; both have the same type, so a swap would
    // compile.
    const bool v = boolValue();
    const auto list = receivers();   // const: a loop over the copy itself would detach it
    for (const auto& r : list)
        if (r)
            r->echoBoolVal(v, echoNoteOffVel(), echoNoteOnVel());
}

// An absent argument leaves that velocity alone. Nothing is echoed here, which lets loadSnapshot
// set both quietly while the public setters echo afterwards.
void ButtonUIObject::_setEchoVelocities(std::optional<qint32> on, std::optional<qint32> off)
{
    if (on)
        echoNoteOnVel_.store(clampVelocity(*on));
    if (off)
        echoNoteOffVel_.store(clampVelocity(*off));
}

void ButtonUIObject::setEchoNoteOnVel(qint32 velocity)
{
    if (deleted())
        return;
    _setEchoVelocities(velocity, std::nullopt);
    _echo();
}

void ButtonUIObject::setEchoNoteOffVel(qint32 velocity)
{
    if (deleted())
        return;
    _setEchoVelocities(std::nullopt, velocity);
    _echo();
}

void ButtonUIObject::resendLastEchoMsg()
{
    if (deleted())
        return;
    for (const auto& r : receivers())
        if (r)
            r->resendLastEchoMsg();
}

// Finds the first enabled receiver that delivers values rather than toggles; the cast also skips
// null entries and receivers of other classes.
std::shared_ptr<BoolNodeReceiver> ButtonUIObject::_firstPlainEnabledReceiver() const
{
    for (const auto& r : receivers()) {
        auto b = std::dynamic_pointer_cast<BoolNodeReceiver>(r);
        if (b && b->enabled() && !b->toggleOnInputFlag())
            return b;
    }
    return nullptr;
}

qint32 ButtonUIObject::enabledReceiverSrcMask() const
{
    if (deleted())
        return -1;
    qint32 mask = 0;
    bool any = false;
    for (const auto& r : receivers()) {
        auto b = std::dynamic_pointer_cast<BoolNodeReceiver>(r);
        if (b && b->enabled() && !b->toggleOnInputFlag()) {
            mask |= b->srcType();
            any = true;
        }
    }
    // -1 keeps "no such receiver" apart from a real mask, and setSoftTakeoverFlag relies on it
    // being negative.
    return any ? mask : -1;
}

// Passing true is a request, not a plain store: the modes of the source groups in use decide. With
// a MIDI receiver, mode 0 does nothing, mode 1 sets the item to the last MIDI/OSC value at once,
// and mode 2 arms the flag. Without a value-mode receiver the flag stays as it was.
void ButtonUIObject::setSoftTakeoverFlag(bool flag)
{
    if (!flag) {
        softTakeoverFlag_.store(false);
        return;
    }
    const qint32 mask = enabledReceiverSrcMask();
    if (mask < 0)
        return;
    bool armed = false;
    const auto group = [&](qint64 mode, bool last) {
        if (mode == 1)
            setBoolValue(last, true);   // jump back to the hardware's last value
        else if (mode > 1)
            armed = true;
    };
    if (mask & (PLNodeReceiver::SrcMIDI | PLNodeReceiver::SrcOSC))
        group(softTakeoverMode(), lastReceivedMIDIOSCValue());
    // Runs second, so when both groups are in jump mode the last value from the other sources is
    // the one that remains.
    if (mask & PLNodeReceiver::SrcOther)
        group(softTakeoverDSMode(), lastReceivedDSValue());
    softTakeoverFlag_.store(armed);
}

void ButtonUIObject::setLastReceivedMouseValue(bool value)
{
    // Stored even when it is false on a momentary item, where setBoolValue drops it; pick-up
    // compares received values with this one.
    lastReceivedMouseValue_.store(value);
    setBoolValue(value, true);
}

QVariantMap ButtonUIObject::createSnapshot() const
{
    if (deleted())
        return QVariantMap();
    QVariantMap snap = PLUIObject::createSnapshot();
    // Compared with fixed numbers rather than the class-wide defaults, and loadSnapshot fills in
    // the same ones. Both places must agree, or an omitted velocity would come back changed.
    if (echoNoteOnVel() != 127)
        snap.insert(QStringLiteral("echNOn"), echoNoteOnVel());
    if (echoNoteOffVel() != 0)
        snap.insert(QStringLiteral("echNOff"), echoNoteOffVel());
    return snap;
}

QVariantMap ButtonUIObject::createLocalSnapshot() const
{
    if (deleted())
        return QVariantMap();
    QVariantMap snap = PLUIObject::createLocalSnapshot();
    if (buttonType() == 1)
        snap.insert(QStringLiteral("val"), boolValue());
    return snap;
}

void ButtonUIObject::loadSnapshot(const QVariantMap& snapshot, bool andOutput)
{
    if (deleted())
        return;
    // Ends the effect of an earlier preset recall before the base loads, so value, senders and
    // receivers are all restored.
    localPresetUpdateFlag_.store(7);
    // Out-of-range velocities are refused: the defaults stand.
    const auto vel = [&](const char* key, qint32 absent) {
        return qint32(PLSnapshotValue::integer(snapshot.value(QString::fromLatin1(key)), 0, 127).value_or(absent));
    };
    // Set before the base's load, so that an echo sent during it already uses the new velocities.
    // An "echNOn" of 90 gives 90; a missing one or 200 gives 127.
    _setEchoVelocities(vel("echNOn", 127), vel("echNOff", 0));
    PLUIObject::loadSnapshot(snapshot, andOutput);
}

void ButtonUIObject::loadLocalSnapshot(const QVariantMap& snapshot, bool andOutput)
{
    if (deleted())
        return;
    // Read once, so that one load follows one set of bits even if the flag changes meanwhile.
    const qint32 flag = localPresetUpdateFlag();
    // The base restores senders and receivers whole; parts the flag leaves out are handed back
    // as they stand now, so they survive the load.
    QVariantMap load = snapshot;
    // With flag 5 (1 + 4) the senders' bit is missing, so the item's current "sndrs" replaces
    // those of the snapshot. If the item has no such entry now, the key is removed, or the
    // snapshot's senders would slip in.
    if (!(flag & 2) || !(flag & 4)) {
        const QVariantMap now = PLUIObject::createLocalSnapshot();
        for (const auto& [bit, key] : {std::pair{2, "sndrs"}, std::pair{4, "rcvrs"}}) {
            if (flag & bit)
                continue;
            const QString k = QString::fromLatin1(key);
            if (now.contains(k))
                load.insert(k, now.value(k));
            else
                load.remove(k);
        }
    }
    PLUIObject::loadLocalSnapshot(load, andOutput);
    const auto val = PLSnapshotValue::boolean(snapshot.value(QStringLiteral("val")));
    // Follows the base's load, so that the echo goes to the restored receivers. Momentary items
    // ignore "val".
    if ((flag & 1) && buttonType() == 1 && val)
        setBoolValue(*val, andOutput);
    if ((flag & 4) && _firstPlainEnabledReceiver()) {
        // The value to match must be in place before the takeover is armed. In jump mode the call
        // below sets the item to the hardware's last value, over the one just loaded.
        lastReceivedMouseValue_.store(val.value_or(false));
        setSoftTakeoverFlag(true);
    }
}

bool ButtonUIObject::isOldFormatSnapshot(const QVariantMap& snapshot)
{
    return snapshot.contains(QStringLiteral("buttonValue"));
}

// Unreadable parts are left out, so an old snapshot may convert to an empty map; nullopt means
// that it was not an old one.
std::optional<QVariantMap> ButtonUIObject::convertOldFormatSnapshot(const QVariantMap& snapshot)
{
    if (!isOldFormatSnapshot(snapshot))
        return std::nullopt;
    QVariantMap out;
    if (const auto v = PLSnapshotValue::boolean(snapshot.value(QStringLiteral("buttonValue"))))
        out.insert(QStringLiteral("val"), *v);
    if (const auto r = BoolNodeReceiver::_convertB7ButtonSnapDict(snapshot))
        out.insert(QStringLiteral("rcvrs"), QVariantList{*r});
    return out;
}

bool ButtonUIObject::defaultState() const
{
    return PLUIObject::defaultState() && (buttonType() != 1 || boolValue() == defaultValue());
}

void ButtonUIObject::resetToDefault(bool andOutput)
{
    if (deleted())
        return;
    PLUIObject::resetToDefault(andOutput);
    // Limited to toggles: on a momentary item with a default of on, the set would fire the action.
    if (buttonType() == 1)
        setBoolValue(defaultValue(), andOutput);
}

std::shared_ptr<PLUIObjectPreset> ButtonUIObject::_makePreset()
{
    return ButtonUIObjectPreset::createWithObject(shared_from_this());
}

void ButtonUIObject::presetUpdated(PLUIObjectPreset* preset)
{
    if (!preset || deleted())
        return;
    PLUIObject::presetUpdated(preset);
    if (inspected())
        setInspectorNeedsRefresh();
}

void ButtonUIObject::deletePresetAtIndex(qint64 index)
{
    if (deleted())
        return;
    PLUIObject::deletePresetAtIndex(index);
    if (inspected())
        setInspectorNeedsRefresh();
}

void ButtonUIObject::presetTriggered(PLUIObjectPreset* preset)
{
    if (!preset || deleted())
        return;
    const auto snap = preset->snap();
    if (!snap)
        return;
    // Must come before the load below, which reads the flag to choose what to restore. A preset
    // without a snapshot has already returned and leaves the flag untouched.
    if (auto* b = dynamic_cast<ButtonUIObjectPreset*>(preset))
        localPresetUpdateFlag_.store(b->presetUpdateFlag());
    loadLocalSnapshot(*snap, true);
}

std::shared_ptr<PLNodeReceiver> ButtonUIObject::_makeReceiver(const QString& src)
{
    auto r = BoolNodeReceiver::createWithSrc(src, false);
    // A receiver added later starts out as setButtonType leaves the existing ones, with echo off
    // for a momentary item.
    if (r && buttonType() == 0)
        r->setEchoAllowed(false);
    return r;
}

void ButtonUIObject::_boolReceived(BoolNodeReceiver* receiver, bool value)
{
    if (deleted() || skipReceivedValBecauseMouseDownOrNotVisible())
        return;
    // Recorded ahead of the takeover gate, so that a later jump knows the hardware's position even
    // from values held back. Values skipped above, during a mouse press or while hidden, are not
    // recorded.
    lastReceivedValue_.store(value);
    const qint32 src = receiver ? receiver->srcType() : qint32(PLNodeReceiver::SrcOther);
    const bool midiOsc = src == PLNodeReceiver::SrcMIDI || src == PLNodeReceiver::SrcOSC;
    (midiOsc ? lastReceivedMIDIOSCValue_ : lastReceivedDSValue_).store(value);
    // Say a preset set the item on and mode 2 is armed: a received off is held back, the next on
    // matches and clears the flag, and from then on both pass. One flag serves both source groups,
    // so a match from either frees the other.
    if (softTakeoverFlag() && (midiOsc ? softTakeoverMode() : softTakeoverDSMode()) == 2) {
        if (value != lastReceivedMouseValue())
            return;   // held back until the hardware matches what the item shows
        softTakeoverFlag_.store(false);
    }
    setBoolValue(value, outputOnReceiverUpdate());
}

void ButtonUIObject::_toggleReceived(BoolNodeReceiver*)
{
    if (deleted() || skipReceivedValBecauseMouseDownOrNotVisible())
        return;
    // A toggle message carries no state that could match the item's, so it ends the takeover
    // instead of being held back.
    softTakeoverFlag_.store(false);
    if (buttonType() == 1)
        setBoolValue(!boolValue(), outputOnReceiverUpdate());
    else if (outputOnReceiverUpdate())
        bang();
}

void ButtonUIObject::_receiverEnableFlagChanged(PLNodeReceiver* receiver)
{
    PLUIObject::_receiverEnableFlagChanged(receiver);   // redraws: "sync" / "unsync" colours
    if (deleted() || skipReceivedValBecauseMouseDownOrNotVisible() || !receiver)
        return;
    auto* b = dynamic_cast<BoolNodeReceiver*>(receiver);
    // A toggle takes on the last value its newly enabled source sent.
    if (b && buttonType() == 1 && b->enabled() && outputOnReceiverUpdate() && !b->toggleOnInputFlag())
        b->bang();
}

void ButtonUIObject::dataSourceDropHappened(const QVariantMap& dict)
{
    loadDroppedReceiverSnapshot(dict, QStringLiteral("BoolNodeReceiver"));
}

void ButtonUIObject::viewBecameVisible()
{
    // Values that arrived while the item was hidden were dropped, so the hardware may show another
    // state; resending brings it back in line. Items that listen while hidden need no resend.
    if (!deleted() && ignoreReceiversIfNotVisible() && !skipReceivedValBecauseNotVisible())
        resendLastEchoMsg();
}

void ButtonUIObject::setReceiverPathCheck(std::function<bool(const QString& path)> check)
{
    std::lock_guard g(pathCheckLock_);
    pathCheck_ = std::move(check);
}

// The base's refusal is final; the owner's check can only narrow what the base accepts.
bool ButtonUIObject::_receiverIsPathSafe(PLNodeReceiver* receiver, const QString& path)
{
    if (!PLUIObject::_receiverIsPathSafe(receiver, path))
        return false;
    std::function<bool(const QString&)> check;
    {
        std::lock_guard g(pathCheckLock_);
        // Copied so that it runs without the lock: a check that calls setReceiverPathCheck would
        // otherwise deadlock. A check replaced at this moment may therefore still run once more.
        check = pathCheck_;
    }
    return !check || check(path);
}
