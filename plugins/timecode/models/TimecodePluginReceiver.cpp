/*
 * Turns one chosen source (MIDI timecode, LTC, a data node, a generated clock or the time of day)
 * into times in seconds for a delegate, with an offset added. Values take two paths:
 * pushValToDelegateIfAppropriate() polls the clocks, LTC and jam sync on the tick, while
 * floatReceiverValueReceived() passes on node values as they arrive. timeCalc_ has two roles, the
 * generated clock itself and the clock that jam sync keeps running from the last received time.
 * propLock_ guards the state both paths share and is released before the delegate or a receiver is
 * called. setType() stops one source and starts the next, and loadSnapshot() ends in it.
 */
#include "plugins/timecode/models/TimecodePluginReceiver.h"

#include "app/outputs/CanvasOutputs.h"
#include "control/input/M5MIDIManager.h"
#include "control/routing/FloatNodeReceiver.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "platform/osc/OSCMessage.h"
#include "platform/osc/OSCNode.h"
#include "plugins/timecode/models/LTCResultsReceiver.h"
#include "ui/controls/additions/TimeColorStrings.h"

#include <cmath>
#include <ctime>

namespace {

// These keys are written into saved snapshots, so changing one makes existing snapshots lose that
// value on loading.
const QString kType = QStringLiteral("type");
const QString kJamSync = QStringLiteral("jamSync");
const QString kRxr = QStringLiteral("rxr");
const QString kLTCRxr = QStringLiteral("ltcRxr");
const QString kStartTime = QStringLiteral("startTime1");
// Read but not written any more: times under this key are a frame lower than under the current
// one, and loadSnapshot() makes up for it.
const QString kLegacyStartTime = QStringLiteral("startTime");
const QString kOffset = QStringLiteral("offsetTime");
const QString kDisplayFPS = QStringLiteral("displayFPS");

// The minimum of 1 also keeps the frame length 1 / displayFPS() in loadSnapshot() finite.
constexpr std::int64_t kMinDisplayFPS = 1, kMaxDisplayFPS = 120;

// Relies on the kinds being consecutive numbers; a new kind outside these two ends would be
// refused by setType() and loadSnapshot().
bool validKind(std::int64_t k) { return k >= TimecodePluginReceiver::KindMTC && k <= TimecodePluginReceiver::KindTimeOfDay; }

} // namespace

// Hands the LTC chooser's news to the source, held weakly (the chooser holds its delegate weakly too).
class TimecodeLTCForwarder : public LTCResultsReceiverDelegate {
public:
    explicit TimecodeLTCForwarder(std::weak_ptr<TimecodePluginReceiver> to) : to_(std::move(to)) {}
    void ltcResultsReceiverChanged(LTCResultsReceiver* receiver) override
    {
        // The strong reference lasts for the call, so the source can't be destroyed in the middle
        // of it.
        if (const auto r = to_.lock())
            r->ltcResultsReceiverChanged(receiver);
    }

private:
    std::weak_ptr<TimecodePluginReceiver> to_;
};

// Initialisation is a separate step because shared_from_this() and weak_from_this() don't work
// until the shared pointer owns the object.
TimecodePluginReceiver::Ptr TimecodePluginReceiver::create(Settings settings)
{
    auto r = std::make_shared<TimecodePluginReceiver>(Key{}, std::move(settings));
    r->generalInit();
    return r;
}

TimecodePluginReceiver::TimecodePluginReceiver(Key, Settings settings) : settings_(std::move(settings)) {}

TimecodePluginReceiver::~TimecodePluginReceiver()
{
    if (!deleted())
        prepareToBeDeleted();
}

// Builds the receivers and the clock before the first setType(), which uses floatRxr_ and
// timeCalc_ without checking them.
void TimecodePluginReceiver::generalInit()
{
    floatRxr_ = FloatNodeReceiver::createWithSrc(PLNodeReceiver::kNoSrcChosen, false, settings_.space);
    floatRxr_->setEchoAllowed(false);
    floatRxr_->setDelegate(std::static_pointer_cast<PLNodeReceiverDelegateProtocol>(shared_from_this()));
    if (settings_.withLTC) {
        ltcRxr_ = LTCResultsReceiver::create();
        // Kept in a member because the chooser's reference is weak: a local forwarder would be
        // gone at the end of this function and no news would arrive.
        ltcDelegate_ = std::make_shared<TimecodeLTCForwarder>(weak_from_this());
        if (ltcRxr_)
            ltcRxr_->setDelegate(ltcDelegate_);
    }
    timeCalc_ = std::make_shared<PLPlaybackClock>(settings_.hostClock);
    timeCalc_->setLoopMode(PLPlaybackClock::LoopModeStop);
    timeCalc_->setEndTime(kEndTime);
    const double canvas = settings_.canvasFPS ? settings_.canvasFPS() : CanvasOutputs::mainOutputs().nominalNonDropRenderingFPS();
    {
        std::lock_guard g(propLock_);
        displayFPS_ = displayFPSForCanvasFPS(canvas);
    }
    setType(KindGenerated);
}

// The receivers are shut down but their pointers are kept, so a call that passed its deleted()
// check just before still finds the objects. Further calls return at once.
void TimecodePluginReceiver::prepareToBeDeleted()
{
    if (deleted_.load())
        return;
    if (floatRxr_)
        floatRxr_->prepareToBeDeleted();
    if (ltcRxr_)
        ltcRxr_->prepareToBeDeleted();
    deleted_.store(true);
}

// Gives the seconds elapsed since local midnight rather than hours times 3600. On a day whose
// clocks jumped forward an hour in the night, local noon is therefore 39600.
double TimecodePluginReceiver::timeOfDay()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const time_t secs = now.tv_sec;
    tm local{};
    if (!localtime_r(&secs, &local))
        return 0;
    tm midnight = local;
    midnight.tm_hour = midnight.tm_min = midnight.tm_sec = 0;
    // With -1 mktime() works out the state at midnight itself; keeping the current one would shift
    // the start by an hour on a day when the clocks change.
    midnight.tm_isdst = -1;   // the day's own daylight-saving state
    const time_t start = mktime(&midnight);
    // If midnight can't be converted, the time is put together from the local clock's fields.
    if (start == time_t(-1))
        return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + now.tv_nsec / 1e9;
    return double(secs - start) + now.tv_nsec / 1e9;
}

// Drops the fraction and halves rates from 61 up: 59.94 gives 59, 60 stays 60, 75 gives 37, 120
// gives 60, and 300 gives 150, which is cut to 120. A rate that is not finite or is below 1 gives
// 30.
std::int64_t TimecodePluginReceiver::displayFPSForCanvasFPS(double canvasFPS)
{
    if (!std::isfinite(canvasFPS) || canvasFPS < kMinDisplayFPS)
        return 30;
    // The cap comes before the cast because converting a double too large for the integer type is
    // undefined.
    auto fps = std::int64_t(std::min(canvasFPS, 100000.0));
    if (fps >= 61)
        fps >>= 1;
    return std::clamp(fps, kMinDisplayFPS, kMaxDisplayFPS);
}

// Returns a strong reference, so the delegate outlives the call made on it; null once it is gone.
std::shared_ptr<TimecodePluginReceiverDelegate> TimecodePluginReceiver::delegate() const
{
    std::lock_guard g(propLock_);
    return delegate_.lock();
}

void TimecodePluginReceiver::setDelegate(const std::weak_ptr<TimecodePluginReceiverDelegate>& delegate)
{
    std::lock_guard g(propLock_);
    delegate_ = delegate;
}

std::shared_ptr<PLMIDIManager> TimecodePluginReceiver::midiManager() const
{
    if (settings_.midiManager)
        return settings_.midiManager;
    return M5MIDIManager::mainManager();
}

// Takes propLock_ through delegate(), so callers leave their own locked block first.
void TimecodePluginReceiver::settingsChanged()
{
    if (const auto d = delegate())
        d->receiverSettingsChanged(this);
}

// ---------------------------------------------------------------- kind

std::int64_t TimecodePluginReceiver::type() const
{
    std::lock_guard g(propLock_);
    return type_;
}

// Switches the source in a fixed order: stop the old one, store the new kind, start the new one,
// tell the delegate. Asking for the current kind only reloads its receiver from a snapshot, if
// there is one, without telling the delegate; a generated clock is then not restarted.
void TimecodePluginReceiver::setType(std::int64_t k, const QVariantMap* snapshot)
{
    if (deleted())
        return;
    const std::int64_t c = type();
    if (k == c) {
        if (!snapshot)
            return;
        if (k == KindMTC || k == KindDataSource) {
            floatRxr_->loadSnapshot(*snapshot, false);
            floatRxr_->setEnabled(true);
        } else if (k == KindLTC && ltcRxr_) {
            ltcRxr_->loadSnapshot(*snapshot);
            ltcRxr_->setEnabled(true);
        }
        return;
    }
    // An unknown kind (a snapshot from elsewhere) changes nothing: the running source stays.
    if (!validKind(k))
        return;
    // The old source has to stop first: the generated clock shares timeCalc_ with jam sync, and a
    // float receiver left bound would go on sending its old node's values.
    switch (c) {
    case KindLTC:
        if (ltcRxr_)
            ltcRxr_->setEnabled(false);
        break;
    case KindGenerated: timeCalc_->pause(); break;
    case KindMTC:
    case KindDataSource: floatRxr_->resetToDefault(); break;
    default: break;
    }
    {
        // Stored before the new source is enabled, so that a value arriving at once is judged by
        // the new kind in floatReceiverValueReceived().
        std::lock_guard g(propLock_);
        type_ = k;
    }
    switch (k) {
    case KindLTC:
        if (ltcRxr_) {
            if (snapshot)
                ltcRxr_->loadSnapshot(*snapshot);
            ltcRxr_->setEnabled(true);
        }
        break;
    case KindGenerated:
        timeCalc_->unpause();
        // Jam sync may have moved this clock, so the generated time begins again at the start
        // time.
        timeCalc_->resetAndPlayFromStart();
        break;
    case KindMTC:
    case KindDataSource:
        // A snapshot decides the node. Without one, MIDI timecode takes the first MIDI source if
        // there is any, and a data source is left for the user to choose.
        if (snapshot) {
            floatRxr_->loadSnapshot(*snapshot, false);
        } else if (k == KindMTC) {
            const auto m = midiManager();
            const QStringList sources = m ? m->sourceNodeFullNameArray() : QStringList();
            if (!sources.isEmpty())
                floatRxr_->setSrcString(QStringLiteral("/MIDI/%1/MTC").arg(sources.first()));
        }
        floatRxr_->setEnabled(true);
        break;
    default: break;
    }
    // Comes last, so a delegate that reads the source back sees the finished switch.
    if (const auto d = delegate())
        d->receiverTypeChanged(this);
}

bool TimecodePluginReceiver::jamSync() const
{
    std::lock_guard g(propLock_);
    return jamSync_;
}

// Sets the clock running at normal speed from the given time. Each received time passes through
// here, so the clock never drifts further than since the last one.
void TimecodePluginReceiver::anchorTimer(double seconds)
{
    if (std::isfinite(seconds))
        timeCalc_->setRate(1.0, seconds, false);
}

// Turning jam sync on anchors the clock to the last received time; otherwise the next tick could
// deliver whatever timeCalc_ was left at.
void TimecodePluginReceiver::setJamSync(bool jamSync)
{
    if (deleted())
        return;
    double last = 0;
    bool anchor = false;
    {
        std::lock_guard g(propLock_);
        jamSync_ = jamSync;
        // Only these two kinds borrow the clock. Anchoring it under the generated kind would move
        // the user's own time.
        anchor = jamSync && (type_ == KindMTC || type_ == KindLTC);
        last = lastReceivedTimeInSeconds_;
    }
    if (anchor)
        anchorTimer(last);
    settingsChanged();
}

// Both accessors return null after teardown, and the LTC one also when LTC was left out in the
// settings.
std::shared_ptr<FloatNodeReceiver> TimecodePluginReceiver::floatRxr() const { return deleted() ? nullptr : floatRxr_; }
std::shared_ptr<LTCResultsReceiver> TimecodePluginReceiver::ltcRxr() const { return deleted() ? nullptr : ltcRxr_; }

// Reads the name out of the node address: "/MIDI/Deck/MTC" gives "Deck", and an address without
// exactly these three parts gives an empty string.
QString TimecodePluginReceiver::midiDeviceName() const
{
    if (deleted() || type() != KindMTC)
        return QString();
    QString src = floatRxr_->srcString();
    if (src.startsWith(QLatin1Char('/')))
        src.remove(0, 1);
    if (src.endsWith(QLatin1Char('/')))
        src.chop(1);
    const QStringList parts = src.split(QLatin1Char('/'));
    if (parts.size() == 3 && parts.at(0) == QLatin1String("MIDI") && parts.at(2) == QLatin1String("MTC"))
        return parts.at(1);
    return QString();
}

void TimecodePluginReceiver::setMIDIDeviceName(const QString& fullName)
{
    if (deleted() || type() != KindMTC || fullName.isEmpty())
        return;
    // The same address form that midiDeviceName() takes apart; the two have to change together.
    floatRxr_->setSrcString(QStringLiteral("/MIDI/%1/MTC").arg(fullName));
    floatRxr_->setEnabled(true);   // a receiver that found no node before binds now
}

QString TimecodePluginReceiver::ltcDeviceName() const
{
    if (deleted() || type() != KindLTC || !ltcRxr_)
        return QString();
    return ltcRxr_->inputDeviceName();
}

// ---------------------------------------------------------------- transport

void TimecodePluginReceiver::pause()
{
    if (!deleted() && type() == KindGenerated)
        timeCalc_->pause();
}

void TimecodePluginReceiver::play()
{
    if (!deleted() && type() == KindGenerated)
        timeCalc_->unpause();
}

bool TimecodePluginReceiver::paused() const
{
    // Other kinds have no transport and report false, even if timeCalc_ happens to stand still.
    return !deleted() && type() == KindGenerated && timeCalc_->rate() == 0;
}

void TimecodePluginReceiver::resetTime()
{
    if (!deleted() && type() == KindGenerated)
        timeCalc_->seekToTime(timeCalc_->startTime());
}

void TimecodePluginReceiver::seekToTimeInSeconds(double seconds)
{
    // The finite check is needed besides the clamp, since std::clamp() passes NaN through. A time
    // of -5 seeks to 0.
    if (!deleted() && type() == KindGenerated && std::isfinite(seconds))
        timeCalc_->seekToTime(std::clamp(seconds, 0.0, kEndTime));
}

double TimecodePluginReceiver::startTimeInSeconds() const
{
    return !deleted() && type() == KindGenerated ? timeCalc_->startTime() : 0;
}

void TimecodePluginReceiver::setStartTimeInSeconds(double seconds)
{
    if (deleted() || type() != KindGenerated || !std::isfinite(seconds))
        return;
    const double before = timeCalc_->startTime();
    timeCalc_->setStartTime(std::clamp(seconds, 0.0, kEndTime));
    // Compares what the clock really holds, so a value clamped to the present start time reports
    // no change.
    if (timeCalc_->startTime() != before)
        settingsChanged();
}

// ---------------------------------------------------------------- time and rate

double TimecodePluginReceiver::offsetTimeInSeconds() const
{
    std::lock_guard g(propLock_);
    return offsetTimeInSeconds_;
}

// The offset is not built into the clock or the last received time; it is added on delivery, so a
// change takes effect with the next value. Negative offsets are allowed.
void TimecodePluginReceiver::setOffsetTimeInSeconds(double seconds)
{
    if (deleted() || !std::isfinite(seconds))
        return;
    {
        std::lock_guard g(propLock_);
        if (seconds == offsetTimeInSeconds_)
            return;
        offsetTimeInSeconds_ = seconds;
    }
    settingsChanged();
}

std::int64_t TimecodePluginReceiver::displayFPS() const
{
    std::lock_guard g(propLock_);
    return displayFPS_;
}

void TimecodePluginReceiver::setDisplayFPS(std::int64_t fps)
{
    if (deleted())
        return;
    // Clamped before the comparison, so asking for 500 when the rate is already 120 changes and
    // reports nothing.
    fps = std::clamp(fps, kMinDisplayFPS, kMaxDisplayFPS);
    {
        std::lock_guard g(propLock_);
        if (fps == displayFPS_)
            return;
        displayFPS_ = fps;
    }
    settingsChanged();
    if (const auto d = delegate())
        d->receiverFpsChanged(this, double(fps));
}

// Gives the rate to show frames in. The two timecode kinds use the rate of the incoming signal,
// with 30 while it is unknown, and the others use the display rate.
double TimecodePluginReceiver::sourceSMPTEFPS() const
{
    if (deleted())
        return 30;
    switch (type()) {
    case KindMTC: {
        if (!floatRxr_->enabled())
            return 30;
        const auto node = floatRxr_->srcNode();
        const auto msg = node ? node->lastReceivedMessage() : nullptr;
        const auto m = midiManager();
        if (!msg || !m || msg->msgInfo().isEmpty())
            return 30;
        // The message carries the full name of the device that sent it, so the rate is that of the
        // actual sender. The application's own virtual source is compared separately when the
        // lookup finds nothing.
        PLMIDINode::Ptr source = m->findSourceNodeWithFullName(msg->msgInfo());
        if (!source)
            if (const auto v = m->virtualSource(); v && v->fullName() == msg->msgInfo())
                source = v;
        const double fps = source ? source->MTCFPS() : 0;
        return fps > 0 && std::isfinite(fps) ? fps : 30;
    }
    case KindLTC: {
        const double fps = ltcRxr_ ? ltcRxr_->fps() : 30;
        // A rate of 0 or one that is not finite must not get out, as callers convert times to
        // frames with it.
        return fps > 0 && std::isfinite(fps) ? fps : 30;
    }
    case KindDataSource:
    case KindGenerated:
    case KindTimeOfDay: return double(displayFPS());
    default: return 30;
    }
}

QString TimecodePluginReceiver::smpteString() const
{
    if (deleted())
        return QString();
    double t = 0;
    {
        std::lock_guard g(propLock_);
        if (!validKind(type_))
            return QStringLiteral("");
        // Time and offset are read under one lock so they belong together: 8.5 with an offset of
        // 10 is shown as 18.5.
        t = lastReceivedTimeInSeconds_ + offsetTimeInSeconds_;
    }
    return smpteStringForTimeInSecondsForCSV(t, sourceSMPTEFPS());
}

double TimecodePluginReceiver::lastReceivedTimeInSeconds() const
{
    if (deleted())
        return 0;
    std::lock_guard g(propLock_);
    // Without the offset, unlike the delivered value and smpteString().
    return lastReceivedTimeInSeconds_;
}

// Called on every tick. A kind that has nothing to say leaves x empty, and then neither the
// delegate nor the last received time is touched.
void TimecodePluginReceiver::pushValToDelegateIfAppropriate()
{
    if (deleted())
        return;
    std::int64_t kind;
    bool jam;
    {
        std::lock_guard g(propLock_);
        kind = type_;
        jam = jamSync_;
    }
    std::optional<double> x;
    switch (kind) {
    case KindMTC:
        // Without jam sync MIDI timecode has already been delivered when it arrived, so the tick
        // adds nothing.
        if (jam)
            x = timeCalc_->calculateCurrentTimeInSeconds();
        break;
    case KindLTC: {
        const double ltc = ltcRxr_ ? ltcRxr_->currentTime() : -1;
        // A negative time means that no LTC is being read at the moment.
        if (ltc >= 0 && std::isfinite(ltc)) {
            x = ltc;
            // Anchored on each good reading, with jam sync on or off, so a dropout continues from
            // the latest one: half a second after 3602 the clock gives 3602.5.
            anchorTimer(ltc);
        } else if (jam) {
            x = timeCalc_->calculateCurrentTimeInSeconds();
        }
        break;
    }
    case KindGenerated: x = timeCalc_->currentTime(); break;
    case KindTimeOfDay: x = settings_.wallClock ? settings_.wallClock() : timeOfDay(); break;
    default: break;
    }
    if (!x || !std::isfinite(*x))
        return;
    double offset;
    std::shared_ptr<TimecodePluginReceiverDelegate> d;
    {
        std::lock_guard g(propLock_);
        lastReceivedTimeInSeconds_ = *x;
        offset = offsetTimeInSeconds_;
        // The delegate is taken here but called after the lock is released, so it may call getters
        // that take propLock_ again.
        d = delegate_.lock();
    }
    if (d)
        d->receiverGotNewValue(this, *x + offset);
}

// ---------------------------------------------------------------- receivers

void TimecodePluginReceiver::floatReceiverValueReceived(FloatNodeReceiver* receiver, double x)
{
    (void)receiver;
    // Runs on whatever thread the value arrives on, hence the single locked block that stores the
    // time and copies all that the decision below needs.
    if (deleted() || !std::isfinite(x))
        return;
    std::int64_t kind;
    bool jam;
    double offset;
    std::shared_ptr<TimecodePluginReceiverDelegate> d;
    {
        std::lock_guard g(propLock_);
        lastReceivedTimeInSeconds_ = x;
        kind = type_;
        jam = jamSync_;
        offset = offsetTimeInSeconds_;
        d = delegate_.lock();
    }
    // With jam sync the value only corrects the clock; passing it on here too would deliver the
    // time twice.
    if ((kind == KindMTC || kind == KindLTC) && jam) {
        anchorTimer(x);   // the tick delivers
        return;
    }
    // The kind is checked again because a value may still arrive after a switch to another source.
    if ((kind == KindMTC || kind == KindDataSource) && d)
        d->receiverGotNewValue(this, x + offset);
}

// Keeps the source from listening to the address its own delegate publishes, which would feed the
// time and its offset back in. With no delegate or no known address every path is refused.
bool TimecodePluginReceiver::floatReceiverIsPathSafe(FloatNodeReceiver* receiver, const QString& path)
{
    (void)receiver;
    const auto d = delegate();
    if (!d)
        return false;
    const QString forbidden = d->receiverForbiddenAddress(this);
    return !forbidden.isEmpty() && path != forbidden;
}

void TimecodePluginReceiver::ltcResultsReceiverChanged(LTCResultsReceiver* receiver)
{
    (void)receiver;
    // News from the chooser counts only while LTC is the source. It is passed on as a type change
    // because detection and rate alter the same controls.
    if (deleted() || type() != KindLTC)
        return;
    if (const auto d = delegate())
        d->receiverTypeChanged(this);
}

// ---------------------------------------------------------------- snapshot

QVariantMap TimecodePluginReceiver::createSnapshot() const
{
    if (deleted())
        return {};
    QVariantMap s;
    {
        std::lock_guard g(propLock_);
        s.insert(kType, qint64(type_));
        // Written only when on; loadSnapshot() reads a missing key as off.
        if (jamSync_)
            s.insert(kJamSync, true);
        s.insert(kOffset, offsetTimeInSeconds_);
        s.insert(kDisplayFPS, qint64(displayFPS_));
    }
    // Both receivers and the start time are saved whatever the kind, though loading applies only
    // the receiver of the saved kind.
    s.insert(kRxr, floatRxr_->createSnapshot());
    if (ltcRxr_)
        s.insert(kLTCRxr, ltcRxr_->createSnapshot());
    s.insert(kStartTime, timeCalc_->startTime());
    return s;
}

// The order matters: the display rate comes first because an older start time is converted with
// it, and the kind last because a generated clock starts from the start time. A missing rate,
// offset or kind leaves the present one, while a missing start time becomes 0.
void TimecodePluginReceiver::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted() || snapshot.isEmpty())
        return;
    if (const auto fps = PLSnapshotValue::number(snapshot.value(kDisplayFPS)))
        setDisplayFPS(std::int64_t(std::clamp(*fps, double(kMinDisplayFPS), double(kMaxDisplayFPS))));
    if (const auto o = PLSnapshotValue::number(snapshot.value(kOffset)))
        setOffsetTimeInSeconds(*o);
    double start = 0;
    if (const auto s = PLSnapshotValue::number(snapshot.value(kStartTime)))
        start = *s;
    else if (const auto legacy = PLSnapshotValue::number(snapshot.value(kLegacyStartTime)))
        start = *legacy + 1.0 / double(displayFPS());
    timeCalc_->setStartTime(std::clamp(start, 0.0, kEndTime));
    {
        std::lock_guard g(propLock_);
        // Set directly because setJamSync() would anchor the clock to the last time of the source
        // being replaced.
        jamSync_ = PLSnapshotValue::boolean(snapshot.value(kJamSync)).value_or(false);
    }
    if (const auto k = PLSnapshotValue::integer(snapshot.value(kType)); k && validKind(*k)) {
        const std::int64_t kind = std::int64_t(*k);
        const QVariant sub = snapshot.value(kind == KindLTC ? kLTCRxr : kRxr);
        const QVariantMap map = sub.toMap();
        // A missing or malformed receiver entry is passed as null, so setType() falls back to its
        // own choice instead of loading an empty snapshot.
        setType(kind, sub.typeId() == QMetaType::QVariantMap ? &map : nullptr);
    }
}
