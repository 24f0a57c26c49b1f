/*
 * Compares the number in an incoming message with a threshold and tells the delegate about the
 * resulting state or its edges. node() does this on a private copy of the settings, and
 * lastValSent_ carries the state from one message to the next. Enabling feeds the source node's
 * last message through the same path. Snapshots hold just the settings that differ from their
 * defaults, so saving, loading and the default check must agree on what those defaults are.
 */
#include "control/routing/BoolNodeReceiver.h"

#include "control/routing/RoutingSnapshotValue.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "platform/foundation/UserDefaults.h"

#include <algorithm>
#include <cmath>

const QString BoolNodeReceiver::kMIDITriggerModeDefaultsKey = QStringLiteral("BoolRxrDefMIDITriggerMode");
const QString BoolNodeReceiver::kOSCTriggerModeDefaultsKey = QStringLiteral("BoolRxrDefOSCTriggerMode");

namespace {

const QString kThreshKey = QStringLiteral("thr");
const QString kLatchKey = QStringLiteral("ltch");
const QString kToggleKey = QStringLiteral("tog");
const QString kRiseKey = QStringLiteral("rise");
const QString kFallKey = QStringLiteral("fall");
const QString kInvertKey = QStringLiteral("inv");

// Must equal the initial thresh of Settings: a reset restores that one, while the default check
// and the snapshots compare with this one.
constexpr double kDefaultThresh = 0.1;

} // namespace

// ---------------------------------------------------------------- creation and class state

BoolNodeReceiver::Ptr BoolNodeReceiver::createWithSrc(const QString& src, bool enabled, const std::shared_ptr<OSCAddressSpace>& space)
{
    return _createWithSrc<BoolNodeReceiver>(src, enabled, space);
}

BoolNodeReceiver::BoolNodeReceiver(const QString& src, const std::shared_ptr<OSCAddressSpace>& space)
    : PLNodeReceiver(src, space)
{
    setNodeType(2);
}

BoolNodeReceiver::~BoolNodeReceiver()
{
    if (!deleted())
        BoolNodeReceiver::prepareToBeDeleted();
}

QString BoolNodeReceiver::description() const
{
    return _descriptionWithClassName("BoolNodeReceiver");
}

QVariantMap BoolNodeReceiver::createGenericToggleOnInputSnapshot()
{
    return _createGenericSnapshot();
}

QVariantMap BoolNodeReceiver::createGenericToggleOnAllRisesSnapshot()
{
    QVariantMap snap = createGenericToggleOnInputSnapshot();
    snap.insert(kToggleKey, true);
    snap.insert(kRiseKey, true);
    snap.insert(kFallKey, false);
    // Unlatched, so that inputs 1, 1 give two toggles even without a 0 in between.
    snap.insert(kLatchKey, false);
    return snap;
}

QVariantMap BoolNodeReceiver::createGenericValFromInputSnapshot()
{
    QVariantMap snap = createGenericToggleOnInputSnapshot();
    snap.insert(kToggleKey, false);
    return snap;
}

std::optional<QVariantMap> BoolNodeReceiver::_convertB7ButtonSnapDict(const QVariantMap& dict)
{
    if (!dict.contains(QStringLiteral("triggerMode")) || !dict.contains(QStringLiteral("syncArray")))
        return std::nullopt;
    std::optional<QVariantMap> out = _convertB7SyncDict(dict);
    // No result and an empty one go back as they are, so that a snapshot without a source does not
    // pick up settings.
    if (!out || out->isEmpty())
        return out;
    if (const auto t = PLSnapshotValue::number(dict.value(QStringLiteral("threshVal"))); t && *t != kDefaultThresh)
        out->insert(kThreshKey, *t);
    // Stored even when true; a mode other than 1, or one that cannot be read as a number, gives
    // value mode.
    out->insert(kToggleKey, PLSnapshotValue::integer(dict.value(QStringLiteral("triggerMode"))).value_or(0) == 1);
    if (const auto r = PLSnapshotValue::boolean(dict.value(QStringLiteral("triggerOnRise"))); r && !*r)
        out->insert(kRiseKey, false);
    if (const auto f = PLSnapshotValue::boolean(dict.value(QStringLiteral("triggerOnFall"))); f && *f)
        out->insert(kFallKey, true);
    return out;
}

// ---------------------------------------------------------------- settings

template <class T> T BoolNodeReceiver::_get(T Settings::*field) const
{
    std::lock_guard g(configLock_);
    return settings_.*field;
}

template <class T> void BoolNodeReceiver::_set(T Settings::*field, T value)
{
    {
        std::lock_guard g(configLock_);
        settings_.*field = value;
    }
    // Called after the lock is released: the mutex is not recursive, so a refresh that read a
    // setting back would otherwise deadlock.
    _refreshInspector();
}

double BoolNodeReceiver::thresh() const { return _get(&Settings::thresh); }
std::int32_t BoolNodeReceiver::listItemIndex() const { return _get(&Settings::listItemIndex); }
bool BoolNodeReceiver::latchFlag() const { return _get(&Settings::latchFlag); }
void BoolNodeReceiver::setLatchFlag(bool v) { _set(&Settings::latchFlag, v); }
bool BoolNodeReceiver::toggleOnInputFlag() const { return _get(&Settings::toggleOnInputFlag); }
void BoolNodeReceiver::setToggleOnInputFlag(bool v) { _set(&Settings::toggleOnInputFlag, v); }
bool BoolNodeReceiver::triggerOnRiseFlag() const { return _get(&Settings::triggerOnRiseFlag); }
void BoolNodeReceiver::setTriggerOnRiseFlag(bool v) { _set(&Settings::triggerOnRiseFlag, v); }
bool BoolNodeReceiver::triggerOnFallFlag() const { return _get(&Settings::triggerOnFallFlag); }
void BoolNodeReceiver::setTriggerOnFallFlag(bool v) { _set(&Settings::triggerOnFallFlag, v); }
bool BoolNodeReceiver::invertFlag() const { return _get(&Settings::invertFlag); }
void BoolNodeReceiver::setInvertFlag(bool v) { _set(&Settings::invertFlag, v); }

void BoolNodeReceiver::setThresh(double v)
{
    // NaN has to be refused here because std::clamp would let it through, its comparisons with
    // both limits being false.
    if (deleted() || std::isnan(v))
        return;
    _set(&Settings::thresh, std::clamp(v, 0.0, 1.0));
}

void BoolNodeReceiver::setListItemIndex(std::int32_t v)
{
    if (!deleted())
        _set(&Settings::listItemIndex, v);
}

// ---------------------------------------------------------------- receiving

void BoolNodeReceiver::node(const std::shared_ptr<OSCNode>& node, const std::shared_ptr<OSCMessage>& msg)
{
    (void)node;
    if (!msg || deleted())
        return;
    refreshEchoOutPortNameIfNeeded();
    const std::int32_t kind = srcType();
    Settings s;
    {
        std::lock_guard g(configLock_);
        s = settings_;
    }
    // A message without a usable number ends here, before lastValSent_ is touched, so the next
    // edge is still measured from the state before it.
    const auto number = numberForMessage(*msg, kind, s.listItemIndex);
    if (!number)
        return;
    const double x = *number;
    // Reaching the threshold counts as on, except at 0, where the input must be above it;
    // otherwise a released button sending 0 would read as on. A negative threshold fails both
    // tests.
    const bool on = s.thresh > 0.0 ? x >= s.thresh : (s.thresh == 0.0 && x > 0.0);

    const auto d = boolDelegate();
    // Skipped output silences the delegate, but lastValSent_ still follows the input, so edges are
    // right once output resumes.
    const bool tell = d && !skipAllOutput();
    if (s.toggleOnInputFlag) {
        const bool last = lastValSent_.load();
        // With the latch, a rise needs the last state to be off and a fall needs it to be on.
        // Inputs 1, 1, 0, 1 with fall off give toggle, no action, no action, toggle.
        if (on && s.triggerOnRiseFlag && !(s.latchFlag && last)) {
            lastValSent_.store(true);
            if (tell)
                d->boolReceiverToggleReceived(this);
        } else if (!on && s.triggerOnFallFlag && !(s.latchFlag && !last)) {
            lastValSent_.store(false);
            if (tell)
                d->boolReceiverToggleReceived(this);
        } else if (tell) {
            d->boolReceiverValReceivedButNoActionTaken(this);
        }
        // Needed when neither branch above stored the state: with fall off, a 0 must still clear
        // it, or the next 1 would look like a repeat to the latch.
        lastValSent_.store(on);
    } else {
        // This mode keeps the inverted state in lastValSent_, where toggle mode keeps the plain
        // one. From rest at false, an inverted 1 gives false and so counts as a repeat.
        const bool out = s.invertFlag ? !on : on;
        if (s.latchFlag && lastValSent_.load() == out) {
            // A repeated state: bring a device that shows it back in line.
            if (!skipAllOutput())
                resendLastEchoMsg();
        } else {
            lastValSent_.store(out);
            if (tell)
                d->boolReceiverValueReceived(this, out);
        }
    }
    // The inspector gets the number before threshold and inversion, and gets it even when output
    // is skipped.
    if (inspected()) {
        if (const auto i = inspectorInstance())
            i->updateLevelViewImmediately(x);
    }
}

void BoolNodeReceiver::enableFlagChanged()
{
    if (enabled()) {
        // The replay goes out before the delegate hears of the enable change; a node that has
        // received nothing leaves the state alone.
        if (const auto n = srcNode()) {
            if (const auto msg = n->lastReceivedMessage())
                node(n, msg);
        }
    }
    if (skipAllOutput())
        return;
    if (const auto d = boolDelegate())
        d->boolReceiverEnableFlagChanged(this);
}

// ---------------------------------------------------------------- delegate and hooks

void BoolNodeReceiver::setDelegate(const std::weak_ptr<PLNodeReceiverDelegateProtocol>& delegate)
{
    PLNodeReceiver::setDelegate(delegate);
    boolDelegate_.set(delegate);
}

bool BoolNodeReceiver::_isPathSafe(const QString& src)
{
    const auto d = boolDelegate();
    return !d || d->boolReceiverIsPathSafe(this, src);
}

void BoolNodeReceiver::_echoSettingsChanged()
{
    if (const auto d = boolDelegate())
        d->boolReceiverEnableFlagChanged(this);
}

// ---------------------------------------------------------------- learn

void BoolNodeReceiver::_learnedTriggerMode(const QString& defaultsKey)
{
    if (deleted())
        return;
    setToggleOnInputFlag(UserDefaults::standardUserDefaults().integerForKey(defaultsKey) == 0);
}

void BoolNodeReceiver::midiDetectNotification(const std::shared_ptr<OSCNode>& node)
{
    // The detect flag is read before the base class handles the learn, because it is cleared by
    // the time that has finished; a notification outside a learn leaves the mode alone.
    if (deleted() || !detectFlag() || !node)
        return;
    PLNodeReceiver::midiDetectNotification(node);
    _learnedTriggerMode(kMIDITriggerModeDefaultsKey);
}

void BoolNodeReceiver::oscDetectNotification(const std::shared_ptr<OSCNode>& node)
{
    if (deleted() || !detectFlag() || !node)
        return;
    PLNodeReceiver::oscDetectNotification(node);
    _learnedTriggerMode(kOSCTriggerModeDefaultsKey);
}

// ---------------------------------------------------------------- defaults and reset

bool BoolNodeReceiver::_kindSettingsAreDefault() const
{
    // An exact comparison works after a save and load because a default threshold is left out of
    // the snapshot; passed through a float, 0.1 would come back as about 0.1000000015.
    std::lock_guard g(configLock_);
    const Settings& s = settings_;
    return s.latchFlag && s.listItemIndex == 0 && s.toggleOnInputFlag && s.triggerOnRiseFlag && !s.triggerOnFallFlag &&
           !s.invertFlag && s.thresh == kDefaultThresh;
}

void BoolNodeReceiver::_resetKindSettings()
{
    lastValSent_.store(false);
    std::lock_guard g(configLock_);
    settings_ = Settings{};
}

// ---------------------------------------------------------------- snapshot

QVariantMap BoolNodeReceiver::createSnapshot() const
{
    QVariantMap snap = PLNodeReceiver::createSnapshot();
    std::lock_guard g(configLock_);
    const Settings& s = settings_;
    // Stored at the precision of a 32-bit float, as older projects hold it.
    if (s.thresh != kDefaultThresh)
        snap.insert(kThreshKey, double(float(s.thresh)));
    if (s.listItemIndex != 0)
        snap.insert(kListItemIndexKey, qint64(s.listItemIndex));
    if (!s.latchFlag)
        snap.insert(kLatchKey, false);
    if (!s.toggleOnInputFlag)
        snap.insert(kToggleKey, false);
    if (!s.triggerOnRiseFlag)
        snap.insert(kRiseKey, false);
    if (s.triggerOnFallFlag)
        snap.insert(kFallKey, true);
    if (s.invertFlag)
        snap.insert(kInvertKey, true);
    return snap;
}

void BoolNodeReceiver::loadSnapshot(const QVariantMap& snap, bool andOutput)
{
    {
        // A missing key puts its setting back to the default, so loading replaces the settings
        // rather than merging into them.
        std::lock_guard g(configLock_);
        Settings& s = settings_;
        // Used as stored, without the clamp of setThresh: a negative one never sees "on".
        s.thresh = PLSnapshotValue::number(snap.value(kThreshKey)).value_or(kDefaultThresh);
        s.listItemIndex = RoutingSnapshotValue::int32(snap.value(kListItemIndexKey)).value_or(0);
        s.latchFlag = RoutingSnapshotValue::boolean(snap.value(kLatchKey), true);
        s.toggleOnInputFlag = RoutingSnapshotValue::boolean(snap.value(kToggleKey), true);
        s.triggerOnRiseFlag = RoutingSnapshotValue::boolean(snap.value(kRiseKey), true);
        s.triggerOnFallFlag = RoutingSnapshotValue::boolean(snap.value(kFallKey), false);
        s.invertFlag = RoutingSnapshotValue::boolean(snap.value(kInvertKey), false);
    }
    // Comes last and outside the lock: if it leads to enabling and so to a replayed message,
    // node() must find the new settings and be able to lock them.
    PLNodeReceiver::loadSnapshot(snap, andOutput);
}
