/*
 * Turns OSC, MIDI and DMX messages into a float for a delegate, and turns the delegate's values
 * back into what is echoed to the source. node() picks and shapes the number and stores it in
 * lastReceivedVal_; evaluateNumFXAndOutput() then applies the effect chain, the expression,
 * inversion and scaling and calls the delegate. numFXEvalCallback() repeats that second half
 * without a new message. Settings and chain are guarded by configLock_, and a change to them
 * publishes an immutable Config, which the receiving path borrows instead of taking that lock.
 */
#include "control/routing/FloatNodeReceiver.h"

#include "control/routing/RoutingSeams.h"
#include "control/routing/RoutingSnapshotValue.h"
#include "platform/foundation/PLSnapshotValue.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// These keys name the settings in stored snapshots. With a changed spelling, loadSnapshot() would
// not find the old entry and would quietly take the default.
const QString kNormKey = QStringLiteral("norm");
const QString kMaxOutNoteKey = QStringLiteral("mxNote");
const QString kEndlessKey = QStringLiteral("endF");
const QString kEndlessModeKey = QStringLiteral("endM");
const QString kEndlessDeltaKey = QStringLiteral("endD");
const QString kInvertKey = QStringLiteral("inv");
const QString kScaleKey = QStringLiteral("scal");
const QString kUseNumFXKey = QStringLiteral("useNFX");
const QString kNumFXKey = QStringLiteral("NFX");
const QString kSkipDuplicatesKey = QStringLiteral("skDp");
const QString kIgnoreIfCloseKey = QStringLiteral("igIfCl");
const QString kIgnoreDeltaKey = QStringLiteral("igDelta");

// Doubles as the value createSnapshot() leaves out and the one loadSnapshot() fills in, so
// changing it also changes what existing snapshots without the key mean.
constexpr double kDefaultEndlessDelta = 0.01;
constexpr double kDefaultIgnoreDelta = 0.075;
// A chain that changes with time runs again after this long.
constexpr double kConsistentEvalInterval = 0.015;
// Node values are 7- and 14-bit values divided by 127 or 16384, often as 32-bit floats; reading
// them back multiplies and truncates, so a value a hair below its integer is taken as that integer.
constexpr double kTruncationTolerance = 1e-4;

// A missing answer, NaN and infinity all give the fallback, so a delegate's odd answer does not
// spread into the arithmetic.
double finiteOr(std::optional<double> v, double fallback)
{
    return v && std::isfinite(*v) ? *v : fallback;
}

// The step of a relative encoder.
int endlessStep(double x, std::int32_t mode, bool midi)
{
    // Outside MIDI just mode 0 has a meaning: exactly 0.0 steps down and any other value steps up.
    // The other modes do not move.
    if (!midi)
        return mode == 0 ? (x == 0.0 ? -1 : 1) : 0;
    // 14-bit values stay below 128 / 16384; a 7-bit 1 sent as a 32-bit float lands a hair below
    // 1 / 127 and is still a 7-bit value.
    const double scaled = (x > 0.0 && x < 1.0 / 127.0 - 1e-6) ? x * 16384.0 : x * 127.0;
    // The tolerance turns 64.99999 into 65.00009, which truncates to 65. Clamping comes before the
    // cast because converting a double beyond the range of int is undefined.
    const int r = int(std::clamp(std::trunc(scaled + kTruncationTolerance), -1.0, 16384.0));
    // Each mode is another coding of direction and speed in r. Modes 0, 1 and 6 know two codes and
    // step by 1; modes 2 and 5 count from 64, so 60 is -4 and 67 is 3. An unknown mode does not
    // move.
    switch (mode) {
    case 0: return r == 63 ? -1 : (r == 65 ? 1 : 0);
    case 1: return r == 0 ? -1 : (r == 127 ? 1 : 0);
    case 2:
    case 5: return r - 64;
    // Here 64 acts as the sign: 3 is three steps up, and 67 is 64 - 67 = -3. The bare codes 0 and
    // 64 give no step.
    case 3:
        if (r >= 1 && r <= 63)
            return r;
        if (r >= 65 && r <= 127)
            return 64 - r;
        return 0;
    // Codes above 64 wrap around at 128: 127 is -1 and 65 is -63, while 64 itself still counts as
    // 64 up.
    case 4:
        if (r <= 64)
            return r;
        if (r <= 127)
            return r - 128;
        return 0;
    case 6: return r == 1 ? 1 : (r == 127 ? -1 : 0);
    default: return 0;
    }
}

} // namespace

// ---------------------------------------------------------------- creation and class state

FloatNodeReceiver::Ptr FloatNodeReceiver::createWithSrc(const QString& src, bool enabled, const std::shared_ptr<OSCAddressSpace>& space)
{
    return _createWithSrc<FloatNodeReceiver>(src, enabled, space);
}

FloatNodeReceiver::FloatNodeReceiver(const QString& src, const std::shared_ptr<OSCAddressSpace>& space)
    : PLNodeReceiver(src, space)
{
    setNodeType(1);
}

// The teardown has to start here and not in the base destructor, since once this body has ended
// virtual calls no longer reach the overrides of this class.
FloatNodeReceiver::~FloatNodeReceiver()
{
    if (!deleted())
        FloatNodeReceiver::prepareToBeDeleted();
}

void FloatNodeReceiver::_joinClassLists()
{
    PLNodeReceiver::_joinClassLists();
    // shared_from_this() needs a shared_ptr that already owns the object, so this cannot be called
    // from the constructor.
    _joinClassList(_floatNodeArray(), std::static_pointer_cast<FloatNodeReceiver>(shared_from_this()));
}

MutNRLockArray<FloatNodeReceiver>& FloatNodeReceiver::_floatNodeArray()
{
    // A receiver destroyed during static teardown can still leave the list, which an ordinary
    // static might not survive long enough to allow.
    static auto* list = new MutNRLockArray<FloatNodeReceiver>;   // never destroyed, as the base list
    return *list;
}

QVariantMap FloatNodeReceiver::createGenericSnapshot()
{
    return _createGenericSnapshot();
}

QVariantMap FloatNodeReceiver::createGenericNonNormalizedSnapshot()
{
    QVariantMap snap = createGenericSnapshot();
    snap.insert(kNormKey, false);
    return snap;
}

std::optional<QVariantMap> FloatNodeReceiver::_convertB7SliderSnapDict(const QVariantMap& dict)
{
    // No answer from the seam counts as a no, and the dictionary is then not converted.
    if (!RoutingSeams::isB7SliderSnapDict(dict).value_or(false))
        return std::nullopt;
    return _convertB7SyncDict(dict);
}

QString FloatNodeReceiver::description() const
{
    return _descriptionWithClassName("FloatNodeReceiver");
}

// ---------------------------------------------------------------- settings

template <class T> T FloatNodeReceiver::_get(T Settings::*field) const
{
    std::lock_guard g(configLock_);
    return settings_.*field;
}

// The caller holds configLock_ and declares `dropped` outside the locked scope. Replaced configs
// end up there, so if one was the last owner of a chain, the chain is destroyed after the lock is
// released.
void FloatNodeReceiver::_publishConfigLocked(std::vector<ConfigPtr>& dropped)
{
    config_.publish(std::make_shared<const Config>(Config{settings_, numFXChain_}), &dropped);
}

// Publishing under the same lock as the write keeps configs in the order of the changes. The
// inspector is refreshed after unlocking, so what it reaches can call the locking getters. After
// deletion nothing is written.
template <class T> void FloatNodeReceiver::_set(T Settings::*field, T value, bool refresh)
{
    if (deleted())
        return;
    std::vector<ConfigPtr> dropped;
    {
        std::lock_guard g(configLock_);
        settings_.*field = value;
        _publishConfigLocked(dropped);
    }
    if (refresh)
        _refreshInspector();
}

bool FloatNodeReceiver::normalizedFlag() const { return _get(&Settings::normalizedFlag); }
void FloatNodeReceiver::setNormalizedFlag(bool v) { _set(&Settings::normalizedFlag, v); }
std::int32_t FloatNodeReceiver::listItemIndex() const { return _get(&Settings::listItemIndex); }
void FloatNodeReceiver::setListItemIndex(std::int32_t v) { _set(&Settings::listItemIndex, v); }
bool FloatNodeReceiver::applyDelegateRangeConversion() const { return _get(&Settings::applyDelegateRangeConversion); }
void FloatNodeReceiver::setApplyDelegateRangeConversion(bool v) { _set(&Settings::applyDelegateRangeConversion, v, false); }
bool FloatNodeReceiver::maxOutNoteFlag() const { return _get(&Settings::maxOutNoteFlag); }
void FloatNodeReceiver::setMaxOutNoteFlag(bool v) { _set(&Settings::maxOutNoteFlag, v); }
bool FloatNodeReceiver::endlessFlag() const { return _get(&Settings::endlessFlag); }
void FloatNodeReceiver::setEndlessFlag(bool v) { _set(&Settings::endlessFlag, v); }
std::int32_t FloatNodeReceiver::endlessMode() const { return _get(&Settings::endlessMode); }
void FloatNodeReceiver::setEndlessMode(std::int32_t v) { _set(&Settings::endlessMode, v); }
double FloatNodeReceiver::endlessDelta() const { return _get(&Settings::endlessDelta); }
bool FloatNodeReceiver::invertFlag() const { return _get(&Settings::invertFlag); }
void FloatNodeReceiver::setInvertFlag(bool v) { _set(&Settings::invertFlag, v); }
bool FloatNodeReceiver::scaleFlag() const { return _get(&Settings::scaleFlag); }
void FloatNodeReceiver::setScaleFlag(bool v) { _set(&Settings::scaleFlag, v); }
void FloatNodeReceiver::_setScaleFlagQuietly(bool v) { _set(&Settings::scaleFlag, v, false); }
bool FloatNodeReceiver::useNumFX() const { return _get(&Settings::useNumFX); }
void FloatNodeReceiver::setUseNumFX(bool v) { _set(&Settings::useNumFX, v); }
bool FloatNodeReceiver::skipDuplicates() const { return _get(&Settings::skipDuplicates); }
void FloatNodeReceiver::setSkipDuplicates(bool v) { _set(&Settings::skipDuplicates, v); }
bool FloatNodeReceiver::defaultSkipDuplicates() const { return _get(&Settings::defaultSkipDuplicates); }
// Leaves skipDuplicates itself alone, but shifts what counts as default: with the flag on and the
// default changed from off to on, createSnapshot() no longer writes the key.
void FloatNodeReceiver::setDefaultSkipDuplicates(bool v) { _set(&Settings::defaultSkipDuplicates, v); }
bool FloatNodeReceiver::ignoreIfClose() const { return _get(&Settings::ignoreIfClose); }
void FloatNodeReceiver::setIgnoreIfClose(bool v) { _set(&Settings::ignoreIfClose, v); }
double FloatNodeReceiver::ignoreDelta() const { return _get(&Settings::ignoreDelta); }

void FloatNodeReceiver::setEndlessDelta(double v)
{
    // A value that is not finite is ignored and the old delta stays; otherwise a single bad delta
    // could make the results of endless steps non-finite.
    if (std::isfinite(v))
        _set(&Settings::endlessDelta, v);
}

void FloatNodeReceiver::setIgnoreDelta(double v)
{
    // Infinity could make every value count as close and NaN none, so both are ignored and the old
    // delta stays.
    if (std::isfinite(v))
        _set(&Settings::ignoreDelta, v);
}

std::shared_ptr<NumFXChainProtocol> FloatNodeReceiver::numFXChain() const
{
    std::lock_guard g(configLock_);
    return numFXChain_;
}

// Null removes the chain. The replaced one is released without the prepareToBeDeleted() call that
// _resetKindSettings() makes. An evaluation still running holds the chain through its borrowed
// config.
void FloatNodeReceiver::setNumFXChain(const std::shared_ptr<NumFXChainProtocol>& chain)
{
    if (deleted())
        return;
    std::shared_ptr<NumFXChainProtocol> old;   // released outside the lock
    std::vector<ConfigPtr> dropped;
    {
        std::lock_guard g(configLock_);
        old = std::exchange(numFXChain_, chain);
        _publishConfigLocked(dropped);
    }
    if (chain)
        chain->setUIItemDescription(receiverDescription());
}

void FloatNodeReceiver::setExprFlag(bool v)
{
    // The expression is not part of Settings, so no config is published; evaluateNumFXAndOutput()
    // reads it directly.
    expression_.setFlag(v);
    _refreshInspector();
}

void FloatNodeReceiver::setExprString(const QString& text)
{
    if (expression_.setString(text))
        _refreshInspector();
}

// ---------------------------------------------------------------- values

double FloatNodeReceiver::lastReceivedVal() const
{
    return lastReceivedVal_.load();
}

// This is the slot the effect chain works on: evaluateNumFXAndOutput() puts the received value in,
// passes the receiver through the chain and reads the result back from here.
double FloatNodeReceiver::persistentNumFXVal() const
{
    return persistentNumFXVal_.load();
}

void FloatNodeReceiver::setPersistentNumFXVal(double value)
{
    persistentNumFXVal_.store(value);
}

// Holds a value from before inversion and scaling, so it can differ from what the delegate was
// given. Endless mode also adds its steps to it.
double FloatNodeReceiver::persistentFloatVal() const
{
    return persistentFloatVal_.load();
}

// ---------------------------------------------------------------- receiving

void FloatNodeReceiver::node(const std::shared_ptr<OSCNode>& node, const std::shared_ptr<OSCMessage>& msg)
{
    (void)node;
    if (!msg || deleted())
        return;
    refreshEchoOutPortNameIfNeeded();
    Settings s;
    {
        // One config supplies all settings for this message, so a change midway cannot mix old and
        // new. Copying them lets the borrow end before evaluateNumFXAndOutput() takes its own.
        const auto config = config_.borrow();
        s = config->settings;
    }
    const std::int32_t kind = srcType();
    const std::int32_t midiType = midiSrcType();

    const auto number = numberForMessage(*msg, kind, s.listItemIndex);
    if (!number)
        return;
    double x = *number;

    const auto d = floatDelegate();
    // The delegate's range conversion, when it offers one and the receiver uses it.
    const auto toVal = [&](double ranged) {
        // Passes the number through unchanged without a delegate, with conversion switched off, or
        // when the delegate gives no finite answer.
        if (!s.applyDelegateRangeConversion || !d)
            return ranged;
        return finiteOr(d->convertRangedToVal(ranged), ranged);
    };
    // Without a delegate the middle of the range, 0.5, stands in for the current value.
    const double cur = d ? finiteOr(d->doubleValue(), 0.5) : 0.5;

    if (s.endlessFlag && (kind == SrcOSC || (kind == SrcMIDI && midiType == MIDIController))) {
        double fps = 0.0;
        double base = cur;
        if (d) {
            // Steps start from where the delegate stands now, so a value changed by hand is not
            // jumped back. Without a delegate the last stored value goes on accumulating.
            persistentFloatVal_.store(cur);
            if (const auto f = d->SMPTEFPS()) {
                fps = std::isfinite(*f) ? *f : 0.0;
                // The frame-based step below is added in ranged units, so the starting point has
                // to be converted to them first.
                if (s.applyDelegateRangeConversion)
                    base = finiteOr(d->convertValToRanged(cur), cur);
            }
        }
        const int step = endlessStep(x, s.endlessMode, kind == SrcMIDI);
        if (fps > 0.0) {
            // The step is ten times the delta, in frames: at 25 fps a delta of 0.1 gives 1 / 25 =
            // 0.04 per step and the default 0.01 gives 0.004. Deltas of 0.001 or less count as one
            // frame.
            double k = s.endlessDelta > 0.001 ? 10.0 * s.endlessDelta : 1.0;
            k /= fps;
            x = toVal(base + step * k);
        } else {
            // With the default delta, three steps up from 0.5 give 0.53. The sum is not limited to
            // 0 to 1 here.
            x = s.endlessDelta * step + persistentFloatVal_.load();
        }
        persistentFloatVal_.store(x);
    }

    // Timecode takes the range conversion whatever normalizedFlag says; other sources take it when
    // the flag is off.
    if (!s.normalizedFlag || (kind == SrcMIDI && midiType == MIDITimecode)) {
        // DMX arrives here as a fraction, so 1.0 becomes the full channel value 255 before the
        // conversion.
        if (kind == SrcDMX)
            x *= 255.0;
        x = toVal(x);
    }
    // Stops NaN and infinity before they reach lastReceivedVal_, which later evaluations read
    // again.
    if (!std::isfinite(x))
        return;

    if (s.skipDuplicates && x == lastReceivedVal_.load())
        return;
    // Closeness is measured from the delegate's current value, not from the last message. With a
    // delta of 0.075, no conversion and the delegate at 0.5, 0.57 is ignored and 0.58 passes. An
    // ignored value is not stored as received.
    if (s.ignoreIfClose && std::abs(x - cur) <= toVal(s.ignoreDelta))
        return;
    // Has to be stored first, since the evaluation takes its input from here and not from an
    // argument.
    lastReceivedVal_.store(x);
    evaluateNumFXAndOutput();
}

// Gives the range for the expression and the scaling. A slider has one range, a quad vertex one
// per receiver, and everything else gets 0 to 1. If either end is not finite both are replaced, so
// a range is never half the delegate's and half the default.
void FloatNodeReceiver::_envelope(const std::shared_ptr<FloatReceiverDelegateProtocol>& d, double* lo, double* hi)
{
    *lo = 0.0;
    *hi = 1.0;
    if (!d)
        return;
    if (d->isASliderUIObject()) {
        *lo = d->minEnv();
        *hi = d->maxEnv();
    } else if (d->isACompositeeQuadVertex()) {
        *lo = d->minEnvForRxr(this);
        *hi = d->maxEnvForRxr(this);
    }
    if (!std::isfinite(*lo) || !std::isfinite(*hi)) {
        *lo = 0.0;
        *hi = 1.0;
    }
}

void FloatNodeReceiver::evaluateNumFXAndOutput()
{
    if (deleted())
        return;
    // Held to the end: the chain it names stays while it runs.
    const auto config = config_.borrow();
    const Settings& s = config->settings;
    const bool invert = s.invertFlag, scale = s.scaleFlag;
    double v = lastReceivedVal_.load();
    // The chain is given this receiver, not a number, so the value goes in and comes out through
    // persistentNumFXVal_.
    if (s.useNumFX && config->chain) {
        persistentNumFXVal_.store(v);
        config->chain->passPtrThruChain(*this);
        v = persistentNumFXVal_.load();
    }
    // A chain that answers no number passes nothing on.
    if (!std::isfinite(v))
        return;
    // Swapped in one step, so two threads evaluating at once never both pass a duplicate.
    if (persistentFloatVal_.exchange(v) == v && s.skipDuplicates)
        return;
    const auto d = floatDelegate();
    double lo, hi;
    _envelope(d, &lo, &hi);
    // An expression that yields nothing leaves v as it was.
    if (const auto r = expression_.evaluate(v, lo, hi)) {
        v = *r;
        persistentFloatVal_.store(v);
    }
    // Inverting before scaling mirrors the value within the envelope: 0.2 in a range of 0.5 to 1
    // becomes 0.8 and then 0.5 + 0.8 * 0.5 = 0.9. The echo methods undo the two in reverse order.
    if (invert)
        v = 1.0 - v;
    if (scale && d && (d->isASliderUIObject() || d->isACompositeeQuadVertex()))
        v = lo + v * (hi - lo);
    // The enabled flag is tested only here, so a disabled receiver still runs its chain and
    // updates its stored values while the delegate hears nothing.
    if (d && enabled())
        d->floatReceiverValueReceived(this, v);
}

// Lets effects that depend on time, such as a falling value, move on while no message arrives: the
// last received value goes through the chain again. The chain is copied out under the lock and
// questioned after it is released.
void FloatNodeReceiver::numFXEvalCallback()
{
    std::shared_ptr<NumFXChainProtocol> chain;
    {
        std::lock_guard g(configLock_);
        if (settings_.useNumFX)
            chain = numFXChain_;
    }
    if (!chain)
        return;
    if (chain->needsEval() || (chain->evalConsistently() && chain->timeSinceLastEval() > kConsistentEvalInterval))
        evaluateNumFXAndOutput();
}

bool FloatNodeReceiver::hasAtLeastOneEnabledNumFX() const
{
    if (deleted())
        return false;
    std::shared_ptr<NumFXChainProtocol> chain;
    {
        std::lock_guard g(configLock_);
        if (settings_.useNumFX)
            chain = numFXChain_;
    }
    // With useNumFX off the copy stays null, so a chain that is present but bypassed answers
    // false.
    return chain && chain->hasAtLeastOneEnabledObject();
}

// ---------------------------------------------------------------- overrides of the base

void FloatNodeReceiver::setDelegate(const std::weak_ptr<PLNodeReceiverDelegateProtocol>& delegate)
{
    // The base stores the delegate for its own use and floatDelegate_ serves the float-specific
    // calls, so both have to be set together.
    PLNodeReceiver::setDelegate(delegate);
    floatDelegate_.set(delegate);
}

bool FloatNodeReceiver::_isPathSafe(const QString& src)
{
    const auto d = floatDelegate();
    // Without a delegate there is nobody to object, and the path is accepted.
    return !d || d->floatReceiverIsPathSafe(this, src);
}

void FloatNodeReceiver::_echoSettingsChanged()
{
    // Echo changes go out through the same callback as the enable flag, so the delegate cannot
    // tell from the call which of the two changed.
    if (const auto d = floatDelegate())
        d->floatReceiverEnableFlagChanged(this);
}

void FloatNodeReceiver::enableFlagChanged()
{
    if (const auto d = floatDelegate())
        d->floatReceiverEnableFlagChanged(this);
}

void FloatNodeReceiver::setReceiverDescription(const QString& description)
{
    PLNodeReceiver::setReceiverDescription(description);
    if (const auto chain = numFXChain())
        chain->setUIItemDescription(description);
}

void FloatNodeReceiver::echoNormalizedDouble(double value)
{
    const auto d = floatDelegate();
    bool scale, invert;
    {
        std::lock_guard g(configLock_);
        scale = settings_.scaleFlag;
        invert = settings_.invertFlag;
    }
    if (d && d->isASliderUIObject() && scale) {
        const double lo = d->minEnv();
        const double hi = d->maxEnv();
        // A range of no width cannot be undone and would divide by zero, so nothing is echoed.
        if (hi == lo)
            return;
        value = (value - lo) / (hi - lo);
    }
    if (invert)
        value = 1.0 - value;
    PLNodeReceiver::echoNormalizedDouble(value);
}

void FloatNodeReceiver::echoNonNormalizedDouble(double value)
{
    const auto d = floatDelegate();
    bool scale, invert, convert;
    {
        std::lock_guard g(configLock_);
        scale = settings_.scaleFlag;
        invert = settings_.invertFlag;
        convert = settings_.applyDelegateRangeConversion;
    }
    // An answer here implies a delegate, which is why the code after the early return uses d
    // without testing it. Without an answer the value is echoed as given, with neither scaling nor
    // inversion undone.
    const auto a0 = d && convert ? d->convertRangedToVal(value) : std::nullopt;
    if (!a0) {
        PLNodeReceiver::echoNonNormalizedDouble(value);
        return;
    }
    double a = *a0;
    if (scale && d->isASliderUIObject()) {
        const double lo = d->minEnv();
        const double hi = d->maxEnv();
        if (hi == lo)
            return;
        a = (a - lo) / (hi - lo);
    }
    if (invert)
        a = 1.0 - a;
    // Scaling and inversion are undone on the converted value, so the result has to go back to
    // ranged units. If that conversion has no answer, the original value is echoed.
    const auto ranged = d->convertValToRanged(a);
    PLNodeReceiver::echoNonNormalizedDouble(ranged ? *ranged : value);
}

// ---------------------------------------------------------------- defaults and reset

bool FloatNodeReceiver::_kindSettingsAreDefault() const
{
    // Lists the same settings that _resetKindSettings() restores, and the two have to stay in
    // step. endlessDelta, ignoreIfClose and ignoreDelta are in neither. A chain without objects
    // counts as default.
    std::lock_guard g(configLock_);
    const Settings& s = settings_;
    return s.normalizedFlag && s.listItemIndex == 0 && s.maxOutNoteFlag && !s.endlessFlag && s.endlessMode == 0 &&
           !s.invertFlag && s.scaleFlag && s.useNumFX && s.skipDuplicates == s.defaultSkipDuplicates &&
           (!numFXChain_ || numFXChain_->count() == 0);
}

void FloatNodeReceiver::_resetKindSettings()
{
    std::shared_ptr<NumFXChainProtocol> removed;
    std::vector<ConfigPtr> dropped;
    {
        std::lock_guard g(configLock_);
        Settings& s = settings_;
        s.normalizedFlag = true;
        s.listItemIndex = 0;
        s.maxOutNoteFlag = true;
        s.endlessFlag = false;
        s.endlessMode = 0;
        s.invertFlag = false;
        s.scaleFlag = true;
        s.useNumFX = true;
        s.skipDuplicates = s.defaultSkipDuplicates;
        // Taken out under the lock and before publishing, so the new config no longer names the
        // chain. It is told to prepare for deletion after the lock is released.
        removed.swap(numFXChain_);
        _publishConfigLocked(dropped);
    }
    if (removed)
        removed->prepareToBeDeleted();
}

// ---------------------------------------------------------------- snapshot

QVariantMap FloatNodeReceiver::createSnapshot() const
{
    // Writes just what differs from the defaults, so a missing key means the default. Each
    // condition below must therefore match the fallback that loadSnapshot() uses for the same key.
    QVariantMap snap = PLNodeReceiver::createSnapshot();
    {
        std::lock_guard g(configLock_);
        const Settings& s = settings_;
        if (!s.normalizedFlag)
            snap.insert(kNormKey, false);
        if (s.listItemIndex != 0)
            snap.insert(kListItemIndexKey, qint64(s.listItemIndex));
        if (!s.maxOutNoteFlag)
            snap.insert(kMaxOutNoteKey, false);
        if (s.endlessFlag)
            snap.insert(kEndlessKey, true);
        if (s.endlessMode != 0)
            snap.insert(kEndlessModeKey, qint64(s.endlessMode));
        if (s.endlessDelta != kDefaultEndlessDelta)
            snap.insert(kEndlessDeltaKey, s.endlessDelta);
        if (s.invertFlag)
            snap.insert(kInvertKey, true);
        if (!s.scaleFlag)
            snap.insert(kScaleKey, false);
        if (!s.useNumFX)
            snap.insert(kUseNumFXKey, false);
        if (numFXChain_ && numFXChain_->count() > 0)
            snap.insert(kNumFXKey, numFXChain_->createSnapshot());
        // Compared with this receiver's own default and not a fixed one, so defaultSkipDuplicates
        // has to be the same when the snapshot is loaded again.
        if (s.skipDuplicates != s.defaultSkipDuplicates)
            snap.insert(kSkipDuplicatesKey, s.skipDuplicates);
        // The delta travels with the flag: while the flag is off, a changed ignoreDelta is not
        // written.
        if (s.ignoreIfClose) {
            snap.insert(kIgnoreIfCloseKey, true);
            snap.insert(kIgnoreDeltaKey, s.ignoreDelta);
        }
    }
    expression_.addToSnapshot(snap);
    return snap;
}

void FloatNodeReceiver::loadSnapshot(const QVariantMap& snap, bool andOutput)
{
    const QVariant nfx = snap.value(kNumFXKey);
    // An entry of any type but a dictionary is treated like no entry, and the current chain is
    // then removed.
    const bool hasChain = nfx.metaType().id() == QMetaType::QVariantMap;
    std::shared_ptr<NumFXChainProtocol> chain;
    std::shared_ptr<NumFXChainProtocol> released;   // outside the lock
    std::vector<ConfigPtr> dropped;
    bool madeChain = false;
    {
        std::lock_guard g(configLock_);
        Settings& s = settings_;
        // A missing key resets its setting to the default instead of keeping the present value, so
        // a snapshot replaces the state and is not merged into it.
        s.normalizedFlag = RoutingSnapshotValue::boolean(snap.value(kNormKey), true);
        s.listItemIndex = RoutingSnapshotValue::int32(snap.value(kListItemIndexKey)).value_or(0);
        s.maxOutNoteFlag = RoutingSnapshotValue::boolean(snap.value(kMaxOutNoteKey), true);
        s.endlessFlag = RoutingSnapshotValue::boolean(snap.value(kEndlessKey), false);
        s.endlessMode = RoutingSnapshotValue::int32(snap.value(kEndlessModeKey)).value_or(0);
        s.endlessDelta = PLSnapshotValue::number(snap.value(kEndlessDeltaKey)).value_or(kDefaultEndlessDelta);
        s.invertFlag = RoutingSnapshotValue::boolean(snap.value(kInvertKey), false);
        s.scaleFlag = RoutingSnapshotValue::boolean(snap.value(kScaleKey), true);
        s.useNumFX = RoutingSnapshotValue::boolean(snap.value(kUseNumFXKey), true);
        s.skipDuplicates = RoutingSnapshotValue::boolean(snap.value(kSkipDuplicatesKey), s.defaultSkipDuplicates);
        if (snap.contains(kIgnoreIfCloseKey)) {
            s.ignoreIfClose = RoutingSnapshotValue::boolean(snap.value(kIgnoreIfCloseKey), false);
            s.ignoreDelta = PLSnapshotValue::number(snap.value(kIgnoreDeltaKey)).value_or(kDefaultIgnoreDelta);
        } else {
            // ignoreDelta keeps its present value here, matching createSnapshot(), which leaves it
            // out when the flag is off.
            s.ignoreIfClose = false;
        }
        if (!hasChain)
            released.swap(numFXChain_);
        // A chain that is already there is kept and loaded in place; a new one is made just when
        // there is none.
        chain = numFXChain_;
        _publishConfigLocked(dropped);
    }
    if (hasChain) {
        if (!chain) {
            // If the seam supplies no chain, the chain entry is skipped and the rest of the
            // snapshot still loads.
            chain = RoutingSeams::createNumFXChain().value_or(nullptr);
            madeChain = chain != nullptr;
        }
        if (chain) {
            if (madeChain) {
                chain->setUIItemDescription(receiverDescription());
                // The guard ends with this block, so the chain loads its own snapshot below
                // without configLock_ being held.
                std::lock_guard g(configLock_);
                numFXChain_ = chain;
                _publishConfigLocked(dropped);
            }
            chain->loadSnapshot(nfx.toMap());
        }
    }
    setExprFlag(RoutingSnapshotValue::boolean(snap.value(ValExpressionSetting::kFlagKey), false));
    setExprString(PLSnapshotValue::string(snap.value(ValExpressionSetting::kStringKey)).value_or(QString()));
    // The base comes last, so that anything it outputs because of andOutput already meets the new
    // settings, chain and expression.
    PLNodeReceiver::loadSnapshot(snap, andOutput);
}

// ---------------------------------------------------------------- teardown

void FloatNodeReceiver::_kindPrepareToBeDeleted()
{
    // Leaving the list first means that code walking it no longer finds this receiver once its
    // chain is being torn down.
    _leaveClassList(_floatNodeArray(), this);
    // The chain is told to prepare but stays in numFXChain_, so its memory is released later with
    // its last owner.
    if (const auto chain = numFXChain())
        chain->prepareToBeDeleted();
}
