/*
 * Takes each time handed to gotNewValue, adds the output's offset and passes the sum to whichever
 * sub-sender the current kind keeps. For MTC the sum only steers a free-running generator:
 * _mtcValueLocked compares the two and leaves it alone, restarts it or parks it, while tick keeps
 * it scheduling and notices a source gone silent. setType decides which sub-senders exist, so
 * loadSnapshot has to run it before handing them their own snapshots. Methods ending in Locked
 * expect propLock_ to be held by the caller.
 */
#include "plugins/timecode/models/TimecodePluginSender.h"

#include "control/input/M5MIDIManager.h"
#include "control/routing/MIDISender.h"
#include "control/routing/OSCSender.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "platform/midi/PLMIDIOutputScheduler.h"
#include "plugins/timecode/models/LTCSender.h"
#include "plugins/timecode/models/MTCGenerator.h"

#include <cmath>

namespace {

// The snapshot's keys, shared by createSnapshot and loadSnapshot; renaming one leaves its value in
// stored snapshots unread.
const QString kType = QStringLiteral("type");
const QString kFormat = QStringLiteral("mtcSMPTEFormat");
const QString kOffset = QStringLiteral("offsetTime");
const QString kMIDISender = QStringLiteral("midiSender");
const QString kOSCSender = QStringLiteral("oscSender");
const QString kLTCSender = QStringLiteral("ltcSender");

// A missing key gives an invalid QVariant, whose type is not a map, so absent and wrongly typed
// entries both answer nullopt. An empty map is still handed on.
std::optional<QVariantMap> mapIn(const QVariantMap& s, const QString& key)
{
    const QVariant v = s.value(key);
    if (v.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return v.toMap();
}

} // namespace

TimecodePluginSender::Ptr TimecodePluginSender::create(Settings settings)
{
    auto s = std::make_shared<TimecodePluginSender>(Key{}, std::move(settings));
    std::weak_ptr<TimecodePluginSender> weak = s;
    // The observer is added here and not in the constructor, as a weak pointer needs the finished
    // shared_ptr. Capturing it weakly keeps the observer from holding the output alive; the lock
    // inside holds it for the length of one reload.
    s->midiSetupToken_ = PLObserverToken(NotificationCenter::defaultCenter().addObserver(
        MirxMIDISetupChangedNotification, nullptr, [weak](const PLNotification&) {
            if (const auto self = weak.lock())
                self->_reloadMIDIClock();
        }));
    return s;
}

TimecodePluginSender::TimecodePluginSender(Key, Settings settings) : settings_(std::move(settings)) {}

TimecodePluginSender::~TimecodePluginSender()
{
    if (!deleted())
        prepareToBeDeleted();
}

QString TimecodePluginSender::description() const
{
    return QStringLiteral("<TimecodePluginSender %1, %2>").arg(type()).arg(quintptr(this), 0, 16);
}

void TimecodePluginSender::prepareToBeDeleted()
{
    // The exchange lets one caller through. The flag is set before propLock_ is taken, so a value
    // already waiting for the lock finds no generator afterwards, and _reloadMIDIClockLocked
    // refuses to build a new one.
    if (deleted_.exchange(true))
        return;
    midiSetupToken_.reset();
    std::shared_ptr<MIDISender> midi;
    std::shared_ptr<OSCSender> osc;
    std::shared_ptr<LTCSender> ltc;
    {
        std::lock_guard g(propLock_);
        plugin_.reset();
        if (mtcClock_)
            mtcClock_->stop();
        mtcClock_.reset();
        mtcClockRunning_ = false;
        // Swapped out under the lock and torn down after it, so a sub-sender's teardown never runs
        // while this thread holds propLock_ here.
        midi.swap(midiSender_);
        osc.swap(oscSender_);
        ltc.swap(ltcSender_);
    }
    if (midi)
        midi->prepareToBeDeleted();
    if (osc)
        osc->prepareToBeDeleted();
    if (ltc)
        ltc->prepareToBeDeleted();
}

// Standstill and silence are measured on this clock. A clock given in the settings also goes to
// the generator, so both then see the same time.
std::uint64_t TimecodePluginSender::now() const
{
    return settings_.hostClock ? settings_.hostClock() : PLMIDIOutputScheduler::nowNanoseconds();
}

std::int64_t TimecodePluginSender::type() const
{
    std::lock_guard g(propLock_);
    return type_;
}

// Drops what the old kind used, then makes what the new one needs, in one hold of the lock, so no
// value lands between the two. KindNone lies below KindMTC and so cannot be chosen again.
void TimecodePluginSender::setType(std::int64_t kind)
{
    if (deleted())
        return;
    std::shared_ptr<OSCSender> oldOSC;
    std::shared_ptr<LTCSender> oldLTC;
    {
        std::lock_guard g(propLock_);
        // An unknown kind (a snapshot from elsewhere) changes nothing: the output stays as it was
        // rather than turning silent while it shows its kind.
        if (kind == type_ || kind < KindMTC || kind > KindOSC)
            return;
        // The MIDI sender is left out on purpose of this clean-up: its chosen destination must
        // still be there on a return to MTC.
        switch (type_) {
        case KindOSC: oldOSC.swap(oscSender_); break;
        case KindLTC: oldLTC.swap(ltcSender_); break;
        case KindMTC:
            if (mtcClock_)
                mtcClock_->stop();
            mtcClock_.reset();
            mtcClockRunning_ = false;
            break;
        default: break;
        }
        switch (kind) {
        case KindOSC:
            type_ = KindOSC;
            if (!oscSender_) {
                oscSender_ = settings_.oscManager ? std::make_shared<OSCSender>(settings_.oscManager) : std::make_shared<OSCSender>();
                oscSender_->setSendAsDouble(true);   // the time in seconds needs a double's precision
                oscSender_->switchToOutPortAtIndex(0);
            }
            break;
        case KindLTC:
            type_ = KindLTC;
            if (!ltcSender_) {
                ltcSender_ = LTCSender::create();
                if (ltcSender_)
                    ltcSender_->seekToTimeInSeconds(lastReceivedValue_);
            }
            break;
        case KindMTC:
            // Set before the rebuild below, which returns at once unless the kind is already MTC.
            type_ = KindMTC;
            if (!mtcClock_) {
                if (!midiSender_) {
                    midiSender_ = settings_.midiManager ? std::make_shared<MIDISender>(settings_.midiManager)
                                                        : std::make_shared<MIDISender>();
                    midiSender_->switchToOutPortAtIndex(0);
                }
                _reloadMIDIClockLocked();
            }
            break;
        default: break;
        }
    }
    _teardownLater(std::move(oldOSC), std::move(oldLTC));
}

// Expects propLock_ to be free. It runs at once on the caller's thread, before setType returns,
// and at most one of the two pointers is set, as one kind is left at a time.
void TimecodePluginSender::_teardownLater(std::shared_ptr<OSCSender> osc, std::shared_ptr<LTCSender> ltc)
{
    if (osc)
        osc->prepareToBeDeleted();
    if (ltc)
        ltc->prepareToBeDeleted();
}

// The value as it came, before the offset; -1 until the first one.
double TimecodePluginSender::lastReceivedValue() const
{
    std::lock_guard g(propLock_);
    return lastReceivedValue_;
}

// Sends nothing by itself. On a running MTC output a forward change of more than a frame shows up
// as drift at the next new time, which restarts the generator there.
void TimecodePluginSender::setOffsetTimeInSeconds(double seconds)
{
    if (std::isfinite(seconds))
        offsetTimeInSeconds_.store(seconds);
}

std::int32_t TimecodePluginSender::mtcSMPTEFormat() const
{
    std::lock_guard g(propLock_);
    return mtcSMPTEFormat_;
}

void TimecodePluginSender::setMTCSMPTEFormat(std::int32_t format)
{
    std::lock_guard g(propLock_);
    mtcSMPTEFormat_ = format;
}

double TimecodePluginSender::_mtcFramesPerSecond() const
{
    std::lock_guard g(propLock_);
    return MTCGenerator::framesPerSecondForFormat(mtcSMPTEFormat_);
}

void TimecodePluginSender::_reloadMIDIClock()
{
    if (deleted())
        return;
    std::lock_guard g(propLock_);
    _reloadMIDIClockLocked();
}

void TimecodePluginSender::_reloadMIDIClockLocked()
{
    // Checked again although _reloadMIDIClock has done so: deletion may have begun while it waited
    // for the lock, and _mtcValueLocked comes here directly.
    if (deleted() || type_ != KindMTC)
        return;
    if (mtcClock_)
        mtcClock_->stop();
    mtcClock_.reset();
    mtcClockRunning_ = false;
    // Without a destination there is no generator. _mtcValueLocked tries again at each value, so
    // one that appears later is picked up then.
    if (!midiSender_ || !midiSender_->outPort())
        return;
    // The destination is the MIDI sender's at each message, so a destination chosen later is
    // used without a rebuild.
    std::weak_ptr<MIDISender> midi = midiSender_;
    // The port last handed the grid, so a destination left stops it at once (the generator's lock
    // serialises the calls).
    auto gridded = std::make_shared<std::weak_ptr<PLMIDINode>>();
    // The callbacks hold the MIDI sender weakly, so the generator does not extend its life; once
    // the sender or its port is gone, messages are dropped.
    mtcClock_ = std::make_unique<MTCGenerator>(
        [midi](const PLMIDIMessage::Ptr& msg, std::uint64_t owner) {
            if (const auto m = midi.lock())
                if (const auto port = m->outPort())
                    port->sendMsg(msg, owner);
        },
        settings_.hostClock,
        [midi, gridded](const PLMIDIClockGrid& grid) {
            const auto m = midi.lock();
            // A grid with serial 0 counts as no grid: port becomes null, the port that had the
            // last one is handed a bare owner, and the callback answers false. On a move from port
            // A to port B, A gets the bare owner first, then B gets the grid.
            const PLMIDINode::Ptr port = m && grid.serial ? m->outPort() : nullptr;
            if (const PLMIDINode::Ptr was = gridded->lock(); was && was != port)
                was->setClockGrid({grid.owner});
            *gridded = port;
            return port && port->setClockGrid(grid);
        });
    // Format and time go in before the start, so the generator never runs with others. Zero is
    // only a starting point: a first value of 100 is far more than a frame away and restarts it
    // there.
    mtcClock_->setFormat(mtcSMPTEFormat_);
    mtcClock_->setCurrentTime(0);
    mtcClock_->start();
    mtcClockRunning_ = true;
    // Gives the new generator a full kParkAfter before tick may take the source for silent.
    quietSince_ = now();
}

bool TimecodePluginSender::mtcClockRunning() const
{
    std::lock_guard g(propLock_);
    return mtcClockRunning_;
}

std::uint64_t TimecodePluginSender::mtcStartCount() const
{
    std::lock_guard g(propLock_);
    return mtcClock_ ? mtcClock_->startCount() : 0;
}

std::uint64_t TimecodePluginSender::mtcSetCount() const
{
    std::lock_guard g(propLock_);
    return mtcClock_ ? mtcClock_->setCount() : 0;
}

double TimecodePluginSender::mtcClockTime() const
{
    std::lock_guard g(propLock_);
    return mtcClock_ ? mtcClock_->currentTime() : -1.0;
}

void TimecodePluginSender::gotNewValue(double x)
{
    if (deleted() || !std::isfinite(x))
        return;
    // An offset of -1 turns 50 into 49. Only the sum is sent; the unshifted value is what gets
    // stored and compared for change.
    const double t = x + offsetTimeInSeconds_.load();
    std::lock_guard g(propLock_);
    switch (type_) {
    case KindOSC:
        if (oscSender_)
            oscSender_->sendFloat(t);
        break;
    case KindLTC:
        if (ltcSender_)
            ltcSender_->seekToTimeInSeconds(t);
        break;
    case KindMTC: _mtcValueLocked(x, t); break;
    default: break;
    }
    // Stored after the switch, since _mtcValueLocked needs the previous value to tell a moving
    // time from a repeated one.
    lastReceivedValue_ = x;
    haveValue_ = true;
    quietSince_ = now();
}

// Decides what one value does to the generator; needs propLock_ held. A changed value can restart
// it, a repeated one can only park it, and either way it then schedules ahead.
void TimecodePluginSender::_mtcValueLocked(double x, double t)
{
    if (!mtcClock_)
        _reloadMIDIClockLocked();
    if (!mtcClock_)
        return;
    // Positive when the generator is behind the wanted time, negative when it has run past it.
    const double drift = t - mtcClock_->currentTime();
    const double frame = 1.0 / MTCGenerator::framesPerSecondForFormat(mtcSMPTEFormat_);
    const std::uint64_t h = now();
    bool restart = false, park = false;
    if (!haveValue_ || x != lastReceivedValue_) {
        lastValueChangeTime_ = h;
        // A time a little behind may be one handed on late (its thread lost the CPU): a jump back
        // shows in the next time too.
        const bool behind = drift < -frame && drift > -kLateValue;
        // At 30 fps a frame is about 0.033 s. A drift of 0.017 is left alone and 0.083 restarts;
        // -0.04 is let pass once and restarts if the next new time is behind too; -0.25 or less
        // restarts at once. A parked generator restarts at any changed value.
        restart = !mtcClockRunning_ || drift > frame || drift <= -kLateValue || (behind && lastBehind_);
        lastBehind_ = behind && !restart;
    } else {
        // The min keeps the unsigned difference at 0 should the clock read earlier than the stored
        // time; wrapped around, it would look like an immense standstill.
        park = double(h - std::min(h, lastValueChangeTime_)) / 1e9 > kParkAfter && mtcClockRunning_ && std::abs(drift) > frame;
    }
    if (park) {
        _parkLocked(t);
    } else if (restart) {
        mtcClock_->stop();
        mtcClock_->setCurrentTime(t);
        mtcClock_->start();
        mtcClockRunning_ = true;
    }
    mtcClock_->schedule();
}

// Needs the lock and an existing generator. With the running flag cleared, further repeats do not
// park it again and the next changed value starts it.
void TimecodePluginSender::_parkLocked(double t)
{
    mtcClock_->stop();
    mtcClockRunning_ = false;
    mtcClock_->setCurrentTime(t);
}

void TimecodePluginSender::tick()
{
    if (deleted())
        return;
    std::lock_guard g(propLock_);
    if (type_ != KindMTC || !mtcClock_)
        return;
    // A source that stopped delivering altogether stands still as much as one repeating its time.
    const std::uint64_t h = now();
    // quietSince_ is renewed by every value, repeated ones too, so this catches only a source that
    // sends nothing; repeats are dealt with in _mtcValueLocked.
    if (mtcClockRunning_ && double(h - std::min(h, quietSince_)) / 1e9 > kParkAfter) {
        // Before any value the target is 0, where the rebuild set the generator.
        const double t = haveValue_ ? lastReceivedValue_ + offsetTimeInSeconds_.load() : 0.0;
        const double frame = 1.0 / MTCGenerator::framesPerSecondForFormat(mtcSMPTEFormat_);
        if (std::abs(t - mtcClock_->currentTime()) > frame)
            _parkLocked(t);
    }
    mtcClock_->schedule();
}

std::shared_ptr<MIDISender> TimecodePluginSender::midiSender() const
{
    std::lock_guard g(propLock_);
    return midiSender_;
}

std::shared_ptr<OSCSender> TimecodePluginSender::oscSender() const
{
    std::lock_guard g(propLock_);
    // Null as soon as deletion has begun, even if prepareToBeDeleted is still waiting for the
    // lock.
    return deleted() ? nullptr : oscSender_;
}

std::shared_ptr<LTCSender> TimecodePluginSender::ltcSender() const
{
    std::lock_guard g(propLock_);
    return deleted() ? nullptr : ltcSender_;
}

std::shared_ptr<TimecodeEngine> TimecodePluginSender::plugin() const
{
    std::lock_guard g(propLock_);
    return plugin_.lock();
}

void TimecodePluginSender::setPlugin(const std::weak_ptr<TimecodeEngine>& plugin)
{
    if (deleted())
        return;
    std::lock_guard g(propLock_);
    plugin_ = plugin;
}

QVariantMap TimecodePluginSender::createSnapshot() const
{
    // The empty map of a deleted output is one that loadSnapshot ignores, so loading it elsewhere
    // resets nothing.
    if (deleted())
        return {};
    QVariantMap s;
    std::lock_guard g(propLock_);
    s.insert(kType, qint64(type_));
    s.insert(kFormat, qint64(mtcSMPTEFormat_));
    s.insert(kOffset, offsetTimeInSeconds_.load());
    // Written whatever the kind is now: an LTC output that was MTC before still saves its MIDI
    // destination.
    if (midiSender_)
        s.insert(kMIDISender, midiSender_->createSnapshot());
    if (oscSender_)
        s.insert(kOSCSender, oscSender_->createSnapshot());
    if (ltcSender_)
        s.insert(kLTCSender, ltcSender_->createSnapshot());
    return s;
}

void TimecodePluginSender::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted() || snapshot.isEmpty())
        return;
    // Comes before the kind, because switching to MTC builds the generator with the format stored
    // at that moment.
    if (const auto f = PLSnapshotValue::integer(snapshot.value(kFormat), INT32_MIN, INT32_MAX))
        setMTCSMPTEFormat(std::int32_t(*f));
    if (const auto k = PLSnapshotValue::integer(snapshot.value(kType)))
        setType(*k);
    if (const auto o = PLSnapshotValue::number(snapshot.value(kOffset)))
        setOffsetTimeInSeconds(*o);
    std::shared_ptr<MIDISender> midi;
    std::shared_ptr<OSCSender> osc;
    std::shared_ptr<LTCSender> ltc;
    {
        std::lock_guard g(propLock_);
        // The copies keep the sub-senders alive while they load, even if another thread changes
        // the kind meanwhile.
        midi = midiSender_;
        osc = oscSender_;
        ltc = ltcSender_;
    }
    // Loaded outside the lock: a sender loading its port reports to observers.
    if (const auto m = mapIn(snapshot, kMIDISender); m && midi)
        midi->loadSnapshot(*m);
    // Applied only if the kind has made the sender: a snapshot of type 2 that also carries an
    // "oscSender" map leaves that map unused.
    if (const auto m = mapIn(snapshot, kOSCSender); m && osc)
        osc->loadSnapshot(*m);
    if (const auto m = mapIn(snapshot, kLTCSender); m && ltc)
        ltc->loadSnapshot(*m);
}
