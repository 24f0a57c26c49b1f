/*
 * Ties a slider's parts together: the value with its envelope and range, the smoothing ramp, soft
 * takeover, marks, nudges, receivers, senders and snapshots. Input from the mouse, receivers,
 * nudges and presets ends in setDoubleValue, which either hands the request to the ramp or clamps
 * it, stores it and passes it on to the senders, receivers and marks. A periodic call to
 * evalLiveSliders moves ramps and glides forward through that same setter. The value is kept as a
 * normalised position and converted to range units on demand, so changing the range or mode leaves
 * the position alone. Most entry points do nothing once the slider is deleted.
 */
#include "ui/items/slider/SliderUIObject.h"

#include "control/routing/DataSender.h"
#include "control/routing/FloatNodeReceiver.h"
#include "control/routing/NodeReceiverPaneProtocol.h"
#include "control/routing/SliderFloatNodeReceiver.h"
#include "ui/items/PLNavigationReceivers.h"
#include "ui/items/slider/SliderB7Snapshot.h"
#include "ui/items/slider/SliderLiveSliders.h"
#include "ui/items/slider/SliderLocalSnapshot.h"
#include "ui/items/slider/SliderMapping.h"
#include "ui/items/slider/SliderReceivers.h"
#include "ui/items/slider/SliderSenderOutput.h"
#include "ui/items/slider/SliderUIObjectColors.h"
#include "ui/items/slider/SliderUIObjectMarkList.h"
#include "ui/items/slider/SliderUIObjectPreset.h"
#include "ui/items/slider/SliderUIObjectView.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "platform/foundation/UserDefaults.h"
#include "ui/controls/models/RedrawNotifications.h"
#include "ui/controls/models/ThemeColorStore.h"
#include "ui/controls/additions/TimeColorStrings.h"

#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <vector>

namespace {
// The narrowest gap setMinEnv and setMaxEnv aim to keep between the two bounds, in normalised
// units.
constexpr double kMinEnvGap = 0.0001;

} // namespace

// Set-up is a second stage because the live list needs a shared pointer to the slider, which does
// not exist while the constructor runs.
std::shared_ptr<SliderUIObject> SliderUIObject::create()
{
    std::shared_ptr<SliderUIObject> s(new SliderUIObject());
    _setUpCreated(s);
    return s;
}

void SliderUIObject::_setUpCreated(const std::shared_ptr<SliderUIObject>& s)
{
    s->marks_->makeReceivers();
    s->generalInit();
    s->_observeRedrawNotification(QString::fromLatin1(RedrawNotifications::kSliders));
    SliderLiveSliders::add(s);
}

SliderUIObject::SoftTakeoverSettings SliderUIObject::softTakeoverSettings()
{
    return SliderSoftTakeover::settings();
}

void SliderUIObject::setSoftTakeoverSettings(const SoftTakeoverSettings& settings)
{
    SliderSoftTakeover::setSettings(settings);
}

double SliderUIObject::sliderGlobalSmooth()
{
    return SliderLiveSliders::globalSmooth();
}

void SliderUIObject::setSliderGlobalSmooth(double seconds)
{
    if (!std::isfinite(seconds))
        return;
    SliderLiveSliders::setGlobalSmooth(seconds);
    // The new duration is stored before the walk, so a slider that starts to follow it meanwhile
    // picks up the new one as well.
    for (const auto& s : SliderLiveSliders::live()) {
        if (s->smoothing_.globalDurationChanged(seconds) && s->inspected())
            setInspectorNeedsRefresh();
    }
}

SliderUIObject::SliderUIObject() : marks_(std::make_unique<SliderUIObjectMarkList>(*this)) {}

SliderUIObject::~SliderUIObject()
{
    // A slider that was already retired is not torn down a second time.
    if (!deleted())
        SliderUIObject::prepareToBeDeleted();
}

QString SliderUIObject::description() const
{
    return QStringLiteral("<SliderUIObject %1>").arg(sliderName());
}

// ---- class level

double SliderUIObject::SliderNormalizedPositionForValue(qint64 mode, double v, double minimum, double maximum)
{
    return SliderMapping::positionForValue(mode, v, minimum, maximum);
}

double SliderUIObject::SliderValueForNormalizedPosition(qint64 mode, double p, double minimum, double maximum)
{
    return SliderMapping::valueForPosition(mode, p, minimum, maximum);
}

std::vector<std::shared_ptr<SliderUIObject>> SliderUIObject::_liveSliders()
{
    return SliderLiveSliders::live();
}

// ---- delegate

void SliderUIObject::setDelegate(const std::shared_ptr<PLSliderDelegateProtocol>& delegate)
{
    std::lock_guard<std::mutex> lock(nameLock_);
    delegate_ = delegate;
}

std::shared_ptr<PLSliderDelegateProtocol> SliderUIObject::delegate() const
{
    std::lock_guard<std::mutex> lock(nameLock_);
    // The delegate is held weakly; the strong pointer returned keeps it alive for the length of
    // the caller's use, and is null once the delegate is gone.
    return delegate_.lock();
}

void SliderUIObject::_tellDelegate(int property)
{
    // delegate() has released nameLock_ by the time the callback runs, so the delegate may read
    // the slider's name or replace itself without a deadlock.
    if (auto d = delegate())
        d->sliderPropertyDidChange(this, property);
}

// ---- value

void SliderUIObject::setDoubleValue(double v, bool andOutput)
{
    setDoubleValue(v, andOutput, false);
}

// The path that value changes take. A request that starts or retargets a ramp returns early and
// changes nothing yet; evalSmoothing later comes back with skipSmoothing set to store each step.
void SliderUIObject::setDoubleValue(double v, bool andOutput, bool skipSmoothing)
{
    if (deleted() || !std::isfinite(v))
        return;
    if (!skipSmoothing && smoothing_.request(v, value_, [this](double x) { return _clampedToEnvelope(x); }))
        return;
    // Keeps the request before clamping, so that _reapplyInput can bring it back when the envelope
    // widens. Without smoothing, an input of 0.9 under an upper bound of 0.6 is stored as 0.6;
    // raising the bound to 0.8 then moves the value to 0.8.
    lastInputValue_.store(v);
    const double nv = _clampedToEnvelope(v);
    const double old = value_.exchange(nv);
    if (old != nv) {
        if (inspected())
            setInspectorNeedsRefresh();
        setViewsNeedUpdate();
    }
    // Compares with the last value sent out: a repeat still bangs when output is asked for, but
    // reaches no sender, receiver or mark again.
    if (nv == lastOutputValue_.load()) {
        if (andOutput)
            bang();
        return;
    }
    // Stored before the calls below, so a nested set to the same value takes the short path above
    // and does not send or echo twice.
    lastOutputValue_.store(nv);
    if (andOutput)
        bang();
    _sendToSenders(nv);
    _echoBound(0, nv);
    marks_->echo();
}

// Applies the upper bound and then the lower one, and ignores a bound that is not finite. With
// bounds crossed at 0.7 (lower) and 0.3 (upper), 0.5 becomes 0.3 and then 0.7.
double SliderUIObject::_clampedToEnvelope(double v) const
{
    double nv = v;
    const double hi = maxEnv_.load();
    const double lo = minEnv_.load();
    if (std::isfinite(hi))
        nv = std::min(nv, hi);
    if (std::isfinite(lo))
        nv = std::max(nv, lo);   // a lower bound above the upper one wins
    return nv;
}

void SliderUIObject::_sendToSenders(double v) const
{
    // Most sliders a tick moves send nothing: no copy of the list for them.
    if (senderCount() == 0)
        return;
    const auto list = senders();
    // The list may have been emptied since the count was read, so it is checked again. The value
    // goes out normalised, with the mode and range needed to convert it for each sender.
    if (!list.isEmpty())
        SliderSenderOutput::send(list, v, sliderMode(), minRange(), maxRange());
}

void SliderUIObject::setDefaultValue(double value)
{
    if (std::isfinite(value))
        defaultValue_.store(value);
}

// Truncates the normalised position, not the range value: 0.99 gives 0 and 1.0 gives 1.
int SliderUIObject::intValue() const
{
    const double v = doubleValue();
    return std::isfinite(v) ? int(v) : 0;
}

double SliderUIObject::rangedValue() const
{
    return convertValToRanged(doubleValue());
}

// Goes through the smoothing setter, so with a positive duration the value ramps to the converted
// position. For a linear range of 0..200, 50 asks for position 0.25.
void SliderUIObject::setValueWithRangedValue(double ranged, bool andOutput)
{
    if (!std::isfinite(ranged))
        return;
    setDoubleValue(convertRangedToVal(ranged), andOutput);
}

double SliderUIObject::convertValToRanged(double normalized) const
{
    return SliderValueForNormalizedPosition(sliderMode(), normalized, minRange(), maxRange());
}

double SliderUIObject::convertRangedToVal(double ranged) const
{
    return SliderNormalizedPositionForValue(sliderMode(), ranged, minRange(), maxRange());
}

// ---- envelope and range

void SliderUIObject::_reapplyInput(bool andOutput)
{
    // Output needs both the caller's consent and the slider's own flag. This is a normal set
    // request, so the new envelope may start a ramp.
    setDoubleValue(lastInputValue_.load(), andOutput && envCausesValOutput());
}

// Targets are 0 for the value, 1 for the lower bound and 2 for the upper. The conversion to range
// units uses the mode and range at the time of the echo, and a slider without receivers skips the
// list altogether.
void SliderUIObject::_echoBound(int target, double normalized)
{
    if (receiverCount() == 0)
        return;
    SliderReceivers::echo(receivers(), target, normalized, [this](double v) { return convertValToRanged(v); });
}

// Holds the lower bound below the upper one and at 0 or more: with the upper bound at 0.5, a
// request for 0.6 is stored as 0.4999.
void SliderUIObject::setMinEnv(double x, bool andOutput)
{
    if (!std::isfinite(x))
        return;
    const double hi = maxEnv();
    if (hi - x < kMinEnvGap)
        x = hi - kMinEnvGap;
    minEnv_.store(std::max(x, 0.0));
    setViewsNeedUpdate();
    // The bound must be stored first, since reapplying the input clamps against it; the echo then
    // reports the bound as held, not as requested.
    _reapplyInput(andOutput);
    _echoBound(1, minEnv());
    if (inspected())
        setInspectorNeedsRefresh();
    _tellDelegate(1);
}

// Mirrors setMinEnv with a ceiling of 1: with the lower bound at 0.4, a request for 0.3 is stored
// as 0.4001.
void SliderUIObject::setMaxEnv(double x, bool andOutput)
{
    if (!std::isfinite(x))
        return;
    const double lo = minEnv();
    if (x - lo < kMinEnvGap)
        x = lo + kMinEnvGap;
    maxEnv_.store(std::min(x, 1.0));
    setViewsNeedUpdate();
    _reapplyInput(andOutput);
    _echoBound(2, maxEnv());
    if (inspected())
        setInspectorNeedsRefresh();
    _tellDelegate(2);
}

void SliderUIObject::setMinRange(double value)
{
    if (!std::isfinite(value) || value == minRange())
        return;
    minRange_.store(value);
    setViewsNeedUpdate();
}

void SliderUIObject::setMaxRange(double value)
{
    if (!std::isfinite(value) || value == maxRange())
        return;
    // The position stays, so the range value moves with the bound: at 0.5 on a linear scale, going
    // from 0..10 to 0..20 changes it from 5 to 10. Nothing is sent.
    maxRange_.store(value);
    setViewsNeedUpdate();
}

void SliderUIObject::setSliderMode(qint64 mode)
{
    // The exchange stores and compares in one step, so of two threads setting the same new mode
    // only one asks for a redraw.
    if (deleted() || sliderMode_.exchange(mode) == mode)
        return;
    setViewsNeedUpdate();
}

void SliderUIObject::setFillValue(double value)
{
    if (!std::isfinite(value))
        return;
    fillValue_.store(value);
    setViewsNeedUpdate();
}

// ---- texts

QString SliderUIObject::sliderName() const
{
    std::lock_guard<std::mutex> lock(nameLock_);
    return sliderName_;
}

void SliderUIObject::setSliderName(const QString& name)
{
    // A null string leaves the name as it is, while an empty one that is not null is accepted.
    if (name.isNull())
        return;
    {
        std::lock_guard<std::mutex> lock(nameLock_);
        sliderName_ = name;
    }
    // Called outside the lock, because sliderName() takes the same non-recursive mutex and would
    // deadlock if the redraw request led back to it.
    setViewsNeedUpdate();
}

QString SliderUIObject::displayValueString() const
{
    if (SMPTEMode())
        return smpteStringForTimeInSeconds(rangedValue(), SMPTEFPS());
    return QString::asprintf("%0.2f", rangedValue());
}

void SliderUIObject::setSMPTEMode(bool on)
{
    if (deleted() || SMPTEMode_.exchange(on) == on)
        return;
    setViewsNeedUpdate();
}

void SliderUIObject::setSMPTEFPS(double fps)
{
    // Rejects zero and negative rates. A valid rate is kept even while the mode is off, but then
    // there is no displayed text to redraw.
    if (deleted() || !std::isfinite(fps) || !(fps > 0) || SMPTEFPS_.exchange(fps) == fps)
        return;
    if (SMPTEMode())
        setViewsNeedUpdate();
}

// ---- snapshots

QVariantMap SliderUIObject::createLocalSnapshot() const
{
    if (deleted())
        return QVariantMap();
    // The base fills the map first, so on a shared key the slider's own entry wins.
    QVariantMap snap = PLUIObject::createLocalSnapshot();
    SliderLocalSnapshot::addValueKeys(snap, doubleValue(), minEnv(), maxEnv(), sliderMode());
    smoothing_.addToSnapshot(snap);
    marks_->addSnapshotKeysTo(snap);
    nudges_.addSnapshotTo(snap);
    return snap;
}

QVariantMap SliderUIObject::createSnapshot() const
{
    if (deleted())
        return QVariantMap();
    QVariantMap snap = PLUIObject::createSnapshot();
    if (lockUIFlag())
        snap.insert(QStringLiteral("lck"), true);
    // The velocities are written only when they differ from 127 and 0, the same values
    // loadSnapshot falls back to when the keys are missing; the two places must stay in step.
    if (marks_->echoNoteOnVel() != 127)
        snap.insert(QStringLiteral("echMNOn"), marks_->echoNoteOnVel());
    if (marks_->echoNoteOffVel() != 0)
        snap.insert(QStringLiteral("echMNOff"), marks_->echoNoteOffVel());
    return snap;
}

void SliderUIObject::loadSnapshot(const QVariantMap& snapshot, bool andOutput)
{
    if (deleted())
        return;
    // Set before the base load, because the sender and receiver loaders consult this flag and a
    // preset may have left it on a subset of the parts.
    setLocalPresetUpdateFlag(SliderLocalSnapshot::AllParts);
    // Stored directly: the marks load below echoes them with the new bytes.
    marks_->loadEchoVelocities(qint32(PLSnapshotValue::integer(snapshot.value(QStringLiteral("echMNOn")), 0, 127).value_or(127)),
                               qint32(PLSnapshotValue::integer(snapshot.value(QStringLiteral("echMNOff")), 0, 127).value_or(0)));
    PLUIObject::loadSnapshot(snapshot, andOutput);
    // A snapshot without the key unlocks the slider.
    setLockUIFlag(PLSnapshotValue::boolean(snapshot.value(QStringLiteral("lck"))).value_or(false));
}

void SliderUIObject::loadSenderSnapArray(const QVariantList& snapshots)
{
    // Without the Senders part, the senders the slider already has are left untouched.
    if (localPresetUpdateFlag() & SliderLocalSnapshot::Senders)
        PLUIObject::loadSenderSnapArray(snapshots);
}

void SliderUIObject::loadReceiverSnapArray(const QVariantList& snapshots)
{
    if (!(localPresetUpdateFlag() & SliderLocalSnapshot::Receivers))
        return;
    PLUIObject::loadReceiverSnapArray(snapshots);
    if (auto d = delegate())
        d->sliderReceiverEnableDidChange(this, nullptr);
    setViewsNeedUpdate();
}

// Restores the parts selected by the update flag, in an order that matters: smoothing before the
// value, so that the set below ramps by the restored duration, and the envelope before the value,
// so that it is clamped to the new bounds. Smoothing itself is restored whatever the flag says.
void SliderUIObject::loadLocalSnapshot(const QVariantMap& snapshot, bool andOutput)
{
    if (deleted())
        return;
    const SliderLocalSnapshot in = SliderLocalSnapshot::read(snapshot);
    _setTriggeringPreset(true);
    // The own duration cannot be set while the global one is followed: the flag goes first.
    setSmoothUseGlobalDuration(in.useGlobalSmooth);
    setSmoothDuration(in.smoothDuration);
    PLUIObject::loadLocalSnapshot(snapshot, andOutput);
    // Raised again so that it holds for the slider's own parts, whatever state the base load left
    // it in.
    _setTriggeringPreset(true);
    const qint32 parts = localPresetUpdateFlag();
    if (parts & SliderLocalSnapshot::Envelope)
        _loadEnvelope(in.minEnv, in.maxEnv);
    if (parts & SliderLocalSnapshot::ModeAndValue) {
        setSliderMode(in.sliderMode);
        // Without a stored value the slider keeps its position, which the bounds loaded above may
        // already have moved.
        if (in.value)
            setDoubleValue(*in.value, andOutput);
    }
    // A restored value is where the mouse left it: arm soft takeover against the live sources.
    if ((parts & SliderLocalSnapshot::Receivers) && enabledReceiverSrcMask() >= 0) {
        // Has to come before the flag is raised: pick-up measures incoming values against this
        // mouse value.
        takeover_.setLastReceivedMouseValue(in.value.value_or(0.0));
        setSoftTakeoverFlag(true);
    }
    if (parts & SliderLocalSnapshot::Marks)
        marks_->loadSnapshotKeys(snapshot);
    if (parts & SliderLocalSnapshot::Nudges) {
        // The stored nudges replace the old ones. Each is created with a zero amount as a
        // placeholder and then filled from its own snapshot.
        deleteAllNudges();
        for (const QVariantMap& n : in.nudges)
            if (auto made = createNudgeWithRangedAmount(0.0))
                made->loadSnapshot(n);
        setNudgeLoopFlag(in.nudgeLoop);
    }
    _setTriggeringPreset(false);
    if (inspected())
        setInspectorNeedsRefresh();
    setViewsNeedUpdate();
}

// Picks the order in which the setters do not push the new bounds apart. Going from 0.1..0.3 to
// 0.5..0.8, the upper bound goes first, or the lower would be held at 0.2999; going back, the
// lower goes first, or the upper would be held at 0.5001.
void SliderUIObject::_loadEnvelope(double lo, double hi)
{
    // The bound set first must not be held back by the other's old value.
    if (lo > maxEnv() || maxEnv() - lo < kMinEnvGap) {
        setMaxEnv(hi, false);
        setMinEnv(lo, false);
    } else {
        setMinEnv(lo, false);
        setMaxEnv(hi, false);
    }
}

bool SliderUIObject::defaultState() const
{
    if (!PLUIObject::defaultState())
        return false;
    const bool noMarks = marks_->count() == 0;
    const bool noNudges = nudges_.count() == 0;
    if (!smoothing_.isDefault() || !marks_->receiversInDefaultState())
        return false;
    // Exact comparisons work here because resetToDefault stores these same values without
    // arithmetic.
    return noMarks && noNudges && nudgeLoopFlag() && minEnv() == 0.0 && maxEnv() == 1.0 && doubleValue() == defaultValue();
}

void SliderUIObject::resetToDefault(bool andOutput)
{
    if (deleted())
        return;
    PLUIObject::resetToDefault(andOutput);
    // Following ends first, since an own duration is ignored while the global one is followed.
    // With the duration at 0, the value set at the end jumps instead of ramping.
    setSmoothUseGlobalDuration(false);
    setSmoothDuration(0.0);
    deleteAllMarks();
    deleteAllNudges();
    setNudgeLoopFlag(true);
    marks_->resetReceiversToDefault();
    // Stored directly, so the old input is not reapplied between the two bounds; the value set
    // below is then clamped to the full 0..1.
    minEnv_.store(0.0);
    maxEnv_.store(1.0);
    setDoubleValue(defaultValue(), andOutput);
    setViewsNeedUpdate();
}

void SliderUIObject::prepareToBeDeleted()
{
    if (deleted())
        return;
    // Leaves the live list before its parts are taken down, so a walk that starts later does not
    // meet a half-retired slider.
    SliderLiveSliders::remove(this);
    marks_->retire();
    nudges_.removeAll();
    marks_->retireReceivers();
    PLUIObject::prepareToBeDeleted();
    // Taken only after the base teardown, so delegate() and sliderName() can still be called
    // during it; the delegate is dropped last.
    std::lock_guard<std::mutex> lock(nameLock_);
    delegate_.reset();
}

// ---- receivers

std::shared_ptr<PLNodeReceiver> SliderUIObject::_makeReceiver(const QString& src)
{
    return SliderFloatNodeReceiver::createWithSrc(src, false);
}

// Routes a received number by the receiver's target: the bounds are set directly, while a value
// has to pass soft takeover first. Values that arrive during a blocking mouse gesture are dropped
// before takeover records them.
void SliderUIObject::_floatReceived(FloatNodeReceiver* receiver, double value)
{
    if (deleted() || skipReceivedValBecauseMouseDownOrNotVisible() || !std::isfinite(value))
        return;
    const int target = SliderReceivers::targetOf(receiver);
    if (target == 2) {
        setMaxEnv(value, true);
        return;
    }
    if (target == 1) {
        setMinEnv(value, true);
        return;
    }
    if (target != 0)
        return;
    // A null receiver counts as a source that is not hardware, and so follows the dsMode settings.
    if (takeover_.received(receiver && SliderReceivers::isHardware(receiver->srcType()), value))
        setDoubleValue(value, true);
}

bool SliderUIObject::_receiverIsPathSafe(PLNodeReceiver* receiver, const QString& path)
{
    if (deleted())
        return false;
    auto d = delegate();
    // With no delegate to ask, the path is accepted.
    return !d || d->isReceiverPathSafe(receiver, path, this);
}

void SliderUIObject::_receiverEnableFlagChanged(PLNodeReceiver* receiver)
{
    PLUIObject::_receiverEnableFlagChanged(receiver);
    if (auto d = delegate())
        d->sliderReceiverEnableDidChange(this, receiver);
}

// ---- input

void SliderUIObject::setLastReceivedMouseValue(double v, bool skipSmoothing)
{
    if (!std::isfinite(v))
        return;
    // Recorded before the value is set, and unclamped, as the reference for pick-up.
    takeover_.setLastReceivedMouseValue(v);
    // Ends a running ramp at the new position, or the next tick would pull the slider back toward
    // the old destination.
    if (skipSmoothing)
        smoothing_.stopAt(v);
    setDoubleValue(v, true, skipSmoothing);
}

void SliderUIObject::setSmoothClock(SmoothClock clock)
{
    smoothing_.setClock(std::move(clock));
}

double SliderUIObject::smoothDuration() const
{
    return deleted() ? 0.0 : smoothing_.duration();
}

bool SliderUIObject::smoothUseGlobalDuration() const
{
    return !deleted() && smoothing_.followsGlobal();
}

void SliderUIObject::setSmoothDuration(double seconds)
{
    if (deleted() || !std::isfinite(seconds))
        return;
    if (smoothing_.setDuration(seconds) && inspected())
        setInspectorNeedsRefresh();
}

void SliderUIObject::setSmoothUseGlobalDuration(bool use)
{
    if (deleted())
        return;
    // The global duration is read on each call but taken over only when following switches on.
    if (smoothing_.setFollowsGlobal(use, sliderGlobalSmooth()) && inspected())
        setInspectorNeedsRefresh();
}

bool SliderUIObject::sliderMayBeSmoothing() const
{
    return smoothing_.active();
}

void SliderUIObject::evalSmoothing()
{
    if (deleted())
        return;
    // Skips smoothing, because a step sent through request() would become the ramp's new
    // destination. With a duration of 2 s and 0.1 s between ticks, a ramp from 0.2 to 0.5 moves by
    // 0.05, to 0.25 first.
    if (const auto next = smoothing_.step(value_, [this](double x) { return _clampedToEnvelope(x); }))
        setDoubleValue(*next, true, true);
}

qint32 SliderUIObject::enabledReceiverSrcMask() const
{
    return deleted() ? -1 : SliderReceivers::enabledSrcMask(receivers());
}

void SliderUIObject::setSoftTakeoverFlag(bool flag)
{
    takeover_.setArmed(flag);
}

void SliderUIObject::evalSoftTakeoverGlide()
{
    if (!deleted())
        takeover_.glide();
}

// ---- older format

bool SliderUIObject::_isB7SnapDict(const QVariantMap& dict)
{
    return SliderB7Snapshot::isOlderFormat(dict);
}

std::optional<QVariantMap> SliderUIObject::_convertB7SnapDict(const QVariantMap& dict)
{
    return SliderB7Snapshot::convert(dict);
}

// ---- nudges

QList<std::shared_ptr<SliderUIObjectNudge>> SliderUIObject::nudgeArray() const
{
    return nudges_.nudges();
}

std::shared_ptr<SliderUIObjectNudge> SliderUIObject::createNewNudge()
{
    // A tenth of the range's width, positive for an inverted range too: -50..150 gives 20.
    return createNudgeWithRangedAmount(std::fabs(maxRange() - minRange()) / 10.0);
}

std::shared_ptr<SliderUIObjectNudge> SliderUIObject::createNudgeWithRangedAmount(double amount)
{
    if (deleted())
        return nullptr;
    // Needs the slider to be owned by a shared pointer, as create() arranges; shared_from_this
    // would throw otherwise.
    auto n = SliderUIObjectNudge::createWithSlider(std::dynamic_pointer_cast<SliderUIObject>(shared_from_this()), amount);
    if (!n)
        return nullptr;
    nudges_.add(n);
    nudgeUpdated();
    return n;
}

void SliderUIObject::deleteNudge(const std::shared_ptr<SliderUIObjectNudge>& nudge)
{
    if (!nudge)
        return;
    nudges_.remove(nudge);
    nudgeUpdated();
}

void SliderUIObject::deleteAllNudges()
{
    nudges_.removeAll();
    nudgeUpdated();
}

void SliderUIObject::moveNudge(const std::shared_ptr<SliderUIObjectNudge>& nudge, qint64 index)
{
    if (!nudge)
        return;
    nudges_.move(nudge, index);
    nudgeUpdated();
}

void SliderUIObject::inspectNudgeAtIndex(qint64 index)
{
    inspectOnlyReceiverAt(nudges_.receivers(), index);
}

void SliderUIObject::nudgeUpdated()
{
    if (inspected())
        setInspectorNeedsRefresh();
}

void SliderUIObject::setNudgeLoopFlag(bool loop)
{
    nudges_.setLoop(loop);
    nudgeUpdated();
}

void SliderUIObject::nudgeByRangedAmount(double a)
{
    if (!std::isfinite(a) || deleted())
        return;
    // Starts from the ramp's destination, so quick nudges add up: while 0.2 ramps to 0.3 on a
    // linear 0..1 range, a nudge of 0.1 aims for 0.4 and not 0.3.
    const auto move = SliderUIObjectNudgeList::moveBy(smoothing_.base(value_), a, sliderMode(), minEnv(), maxEnv(), minRange(),
                                                      maxRange(), nudgeLoopFlag());
    if (!move)
        return;
    if (move->smooth) {
        setDoubleValue(move->position, true);
        return;
    }
    // A move that is not to be smoothed ends any ramp first and then jumps, so that no later tick
    // carries the slider on to the old destination.
    smoothing_.stopAt(move->position);
    setDoubleValue(move->position, true, true);
}

// ---- lock and views

void SliderUIObject::setLockUIFlag(bool lock)
{
    if (lockUIFlag_.exchange(lock) != lock)
        setViewsNeedUpdate();
}

bool SliderUIObject::hasAtLeastOneEnabledNumFX() const
{
    return !deleted() && SliderReceivers::anyEnabledNumFX(receivers());
}

// Tells whether a view's mouse gesture holds off received values. A pressed view blocks unless it
// is a slider view whose gesture lets them through; a deleted slider blocks everything.
bool SliderUIObject::skipReceivedValBecauseMouseDown() const
{
    if (deleted())
        return true;
    for (const auto& v : liveViews()) {
        if (!v || !v->mouseIsDown())
            continue;
        const auto* sv = dynamic_cast<const SliderUIObjectView*>(v.get());
        if (!sv || !sv->gestureLetsReceivedValuesThrough())
            return true;
    }
    return false;
}

bool SliderUIObject::skipReceivedValBecauseMouseDownOrNotVisible() const
{
    return skipReceivedValBecauseMouseDown() || skipReceivedValBecauseNotVisible();
}

// ---- presets, senders, drops

std::shared_ptr<PLUIObjectPreset> SliderUIObject::_makePreset()
{
    return SliderUIObjectPreset::createWithObject(std::dynamic_pointer_cast<SliderUIObject>(shared_from_this()));
}

void SliderUIObject::presetTriggered(PLUIObjectPreset* preset)
{
    if (!preset || deleted())
        return;
    const auto s = preset->snap();
    if (!s)
        return;
    // Set before the load, which reads it to choose the parts; a preset of another class leaves
    // the flag as it was.
    if (auto* sp = dynamic_cast<SliderUIObjectPreset*>(preset))
        setLocalPresetUpdateFlag(sp->presetUpdateFlag());
    loadLocalSnapshot(*s, true);
}

std::shared_ptr<DataSender> SliderUIObject::createNewSender()
{
    auto sd = PLUIObject::createNewSender();
    if (!sd)
        return nullptr;
    // 7 is 1 + 2 + 4, the OSC types that SliderSenderOutput::send handles; the default, 4, is the
    // one it sends as a float.
    sd->setOscSenderTypesMask(7);
    sd->setOscSenderType(4);
    sd->setMidiSenderTypesMask(7);
    sd->setMidiSenderType(4);
    sd->setDmxSenderTypesMask(1);
    sd->setDmxSenderType(1);
    if (inspected())
        setInspectorNeedsRefresh();
    return sd;
}

void SliderUIObject::_senderDetailsChanged(DataSender*)
{
    if (inspected())
        setInspectorNeedsRefresh();
}

void SliderUIObject::dataSourceDropHappened(const QVariantMap& dict)
{
    loadDroppedReceiverSnapshot(dict, QStringLiteral("FloatNodeReceiver"));
}

void SliderUIObject::setUIItemDescription(const QString& description)
{
    if (deleted())
        return;
    // The two-argument form fills both places in one pass, so a percent sign in the description is
    // not taken for a placeholder. "Main" on a slider named "Volume" gives "Main -> 'Volume'
    // Slider".
    PLUIObject::setUIItemDescription(QStringLiteral("%1 -> '%2' Slider").arg(description, sliderName()));
}

void SliderUIObject::_pushUIItemDescriptionToReceivers(const QString& description)
{
    if (deleted())
        return;
    PLUIObject::_pushUIItemDescriptionToReceivers(description);
    marks_->setUIItemDescription(description);
    nudges_.setUIItemDescription(description);
}

bool SliderUIObject::softTakeoverModeOn() const
{
    return SliderSoftTakeover::modeOn();
}

void SliderUIObject::evalLiveSliders()
{
    // Holds shared pointers, so a slider released during the walk stays valid until its turn is
    // over. The ramp steps first, and the glide then starts from the value it left.
    for (const auto& s : SliderLiveSliders::live()) {
        s->evalSmoothing();
        s->evalSoftTakeoverGlide();
    }
}

// ---- colours: the shared slider theme

QVariantMap SliderUIObject::sliderColorDict()
{
    return SliderUIObjectColors::shared().dict();
}

void SliderUIObject::setSliderColorDict(const QVariantMap& dict)
{
    SliderUIObjectColors::shared().set(dict);
}

QImage SliderUIObject::badgeImage(char letter) const
{
    if (deleted())
        return {};
    return SliderUIObjectColors::shared().badge(letter, inspected(), usingAReceiver());
}

QVariantMap SliderUIObject::partialRelevantColorDict() const
{
    return SliderUIObjectColors::shared().partial(inspected());
}

void SliderUIObject::redrawNotification()
{
    if (deleted())
        return;
    // The theme changed: the shared colours follow the live dictionary.
    SliderUIObjectColors::shared().refresh();
    PLUIObject::redrawNotification();
}

// ---- marks: the mark list

std::shared_ptr<SliderUIObjectMark> SliderUIObject::createNewMark()
{
    // The mark list takes range units, so the current position is converted before the mark is
    // made.
    return createMarkWithRangedValue(SliderValueForNormalizedPosition(sliderMode(), value(), minRange(), maxRange()));
}

std::shared_ptr<SliderUIObjectMark> SliderUIObject::createMarkWithRangedValue(double ranged)
{
    return marks_->createWithRangedValue(ranged);
}

void SliderUIObject::deleteAllMarks()
{
    marks_->deleteAll();
}

QList<std::shared_ptr<SliderUIObjectMark>> SliderUIObject::markArray() const
{
    return marks_->marks();
}

std::shared_ptr<SliderUIObjectMark> SliderUIObject::findMarkClosestToVal(double normalized, double proximity) const
{
    return marks_->findClosest(normalized, proximity);
}

std::shared_ptr<SliderUIObjectMark> SliderUIObject::findMarkClosestToRangedVal(double ranged, double proximity) const
{
    // Only the value is converted; the proximity is passed on as given and so stays in normalised
    // units.
    return findMarkClosestToVal(SliderNormalizedPositionForValue(sliderMode(), ranged, minRange(), maxRange()), proximity);
}

std::shared_ptr<SliderUIObjectMark> SliderUIObject::findNextMarkForVal(double normalized) const
{
    return marks_->findNext(normalized);
}

std::shared_ptr<SliderUIObjectMark> SliderUIObject::findPrevMarkForVal(double normalized) const
{
    return marks_->findPrev(normalized);
}

void SliderUIObject::resendLastEchoMsg()
{
    marks_->resendLastEchoMsg();
}

QList<double> SliderUIObject::markRangedValues() const
{
    return marks_->rangedValues();
}

QList<SliderMarkSprite> SliderUIObject::markSpritesForView(const PLUIObjectViewProtocol* view) const
{
    return marks_->spritesForView(view);
}

void SliderUIObject::setMarkRangedValueAt(int index, double ranged)
{
    marks_->setRangedValueAt(index, ranged);
}

void SliderUIObject::addView(PLUIObjectViewProtocol* view)
{
    if (!view || deleted())
        return;
    PLUIObject::addView(view);
    // Sprites are made once the view is registered, and removeView undoes the two steps in
    // reverse, so sprites do not outlast their view's registration.
    marks_->createSprites(view);
}

void SliderUIObject::removeView(PLUIObjectViewProtocol* view)
{
    if (!view || deleted())
        return;
    marks_->destroySprites(view);
    PLUIObject::removeView(view);
}
