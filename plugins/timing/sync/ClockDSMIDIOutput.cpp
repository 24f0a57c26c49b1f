/*
 * Turns a measure length and a downbeat into MIDI timing clocks, and sends them with the transport
 * and song position messages to the chosen destinations. scheduleTicksToTime copies the timing
 * fields under their lock, hands the grid to the destinations that keep one, sends stamped ticks
 * to the rest and stores how far it came for the next call. Setters that move the grid raise its
 * serial. Each send works on a fresh copy of the choices and destinations, which is empty once the
 * output is deleted.
 */
#include "plugins/timing/sync/ClockDSMIDIOutput.h"

#include "control/input/M5MIDIManager.h"
#include "platform/foundation/PLLog.h"

#include <algorithm>
#include <ctime>

namespace {

constexpr std::uint8_t kTimingClock = 0xF8;
constexpr std::uint8_t kStart = 0xFA;
constexpr std::uint8_t kContinue = 0xFB;
constexpr std::uint8_t kStop = 0xFC;
// The one status here with data: two bytes of seven bits each.
constexpr std::uint8_t kSongPosition = 0xF2;

// Host ticks are nanoseconds here: the host timebase is 1/1.
constexpr std::uint64_t kTimebaseNumer = 1;
constexpr std::uint64_t kTimebaseDenom = 1;

PLMIDIMessage::Ptr stamped(std::uint8_t type, std::uint64_t time)
{
    return PLMIDIMessage::createWithType(type, 0, ClockDSMIDIOutput::convertFromNanosecondsToMachTime(time));
}

} // namespace

// The dictionary may hold names that are switched off or not present. handOutGrid empties entries
// of dests, so readers must expect null pointers among them.
struct ClockDSMIDIOutput::Targets {
    QHash<QString, bool> devices;
    QList<PLMIDINode::Ptr> dests;
    PLMIDINode::Ptr virtualDest;   // null unless useVirtualDest
};

// The monotonic clock does not jump when the wall clock is set, so stamps already handed out stay
// valid.
std::uint64_t ClockDSMIDIOutput::nowInNanoseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::uint64_t(ts.tv_sec) * 1000000000ull + std::uint64_t(ts.tv_nsec);
}

std::uint64_t ClockDSMIDIOutput::convertFromNanosecondsToMachTime(std::uint64_t nanoseconds)
{
    return nanoseconds * kTimebaseDenom / kTimebaseNumer;
}

std::uint64_t ClockDSMIDIOutput::convertFromMachTimeToNanoseconds(std::uint64_t machTime)
{
    return machTime * kTimebaseNumer / kTimebaseDenom;
}

std::uint64_t ClockDSMIDIOutput::nowInMachTime()
{
    return convertFromNanosecondsToMachTime(nowInNanoseconds());
}

ClockDSMIDIOutput::ClockDSMIDIOutput() : ClockDSMIDIOutput(M5MIDIManager::mainManager()) {}

ClockDSMIDIOutput::ClockDSMIDIOutput(std::shared_ptr<PLMIDIManager> midiManager) : midiManager_(std::move(midiManager)) {}

ClockDSMIDIOutput::~ClockDSMIDIOutput()
{
    if (!deleted())
        prepareToBeDeleted();
}

void ClockDSMIDIOutput::prepareToBeDeleted()
{
    // The flag goes first, so new fan-outs find no targets while the grids are being stopped.
    // stopGrids works from its own list and does not need targets().
    deleted_.store(true);
    stopGrids();
    activeDevicesDict_.lockRemoveAllObjects();
}

QVariantMap ClockDSMIDIOutput::createSnapshot() const
{
    // Once deleted, the outs key is left out altogether, while vd is still written.
    QVariantMap snap;
    if (!deleted()) {
        QVariantMap outs;
        const QHash<QString, bool> devices = activeDevicesDict_.lockCreateDictCopy();
        for (auto it = devices.cbegin(); it != devices.cend(); ++it)
            outs.insert(it.key(), it.value());
        snap.insert(QStringLiteral("outs"), outs);
    }
    snap.insert(QStringLiteral("vd"), useVirtualDest());
    return snap;
}

// An empty snapshot changes nothing. Any other replaces the whole state: without outs the choices
// are cleared, and without a true vd the virtual destination is switched off.
void ClockDSMIDIOutput::loadSnapshot(const QVariantMap& snapshot)
{
    if (snapshot.isEmpty())
        return;
    QHash<QString, bool> devices;
    const QVariant outs = snapshot.value(QStringLiteral("outs"));
    // Types are checked, not converted: from {A: true, B: 1} only A is taken.
    if (outs.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = outs.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            if (!it.key().isEmpty() && it.value().typeId() == QMetaType::Bool)
                devices.insert(it.key(), it.value().toBool());
    }
    if (!deleted()) {
        // Swapped in as a whole, so a reader sees the old choices or the new, never a mix. The old
        // ones are freed after the guard is gone.
        auto g = activeDevicesDict_.writeGuard();
        activeDevicesDict_.dict().swap(devices);
    }
    const QVariant vd = snapshot.value(QStringLiteral("vd"));
    setUseVirtualDest(vd.typeId() == QMetaType::Bool && vd.toBool());
}

QHash<QString, bool> ClockDSMIDIOutput::activeDevicesDict() const
{
    if (deleted())
        return {};
    return activeDevicesDict_.lockCreateDictCopy();
}

bool ClockDSMIDIOutput::activeStateForDeviceNamed(const QString& name) const
{
    if (name.isEmpty() || deleted())
        return false;
    return activeDevicesDict_.lockObjectForKey(name);
}

void ClockDSMIDIOutput::setActiveStateForDeviceNamed(const QString& name, bool to)
{
    if (name.isEmpty() || deleted())
        return;
    activeDevicesDict_.lockSetObject(to, name);
}

std::shared_ptr<PLMIDIManager> ClockDSMIDIOutput::midiManager() const
{
    std::lock_guard g(managerLock_);
    return midiManager_;
}

void ClockDSMIDIOutput::setMidiManager(std::shared_ptr<PLMIDIManager> midiManager)
{
    std::lock_guard g(managerLock_);
    // After the swap the parameter holds the old manager, which is let go only after the lock is
    // released.
    midiManager_.swap(midiManager);
}

std::uint64_t ClockDSMIDIOutput::measureDuration() const
{
    std::lock_guard g(lock_);
    return measureDuration_;
}

void ClockDSMIDIOutput::setMeasureDuration(std::uint64_t measureDuration)
{
    std::lock_guard g(lock_);
    measureDuration_ = measureDuration;
    ++gridSerial_;
}

std::uint64_t ClockDSMIDIOutput::downbeatTime() const
{
    std::lock_guard g(lock_);
    return downbeatTime_;
}

// The last tick stays, so stamped ticks carry on from it. To start again at the downbeat, use
// prepareClockWithMeasureDuration, which clears it.
void ClockDSMIDIOutput::setDownbeatTime(std::uint64_t downbeatTime)
{
    std::lock_guard g(lock_);
    downbeatTime_ = downbeatTime;
    ++gridSerial_;
}

std::uint64_t ClockDSMIDIOutput::lastTickTime() const
{
    std::lock_guard g(lock_);
    return lastTickTime_;
}

void ClockDSMIDIOutput::setLastTickTime(std::uint64_t lastTickTime)
{
    std::lock_guard g(lock_);
    lastTickTime_ = lastTickTime;
}

// All fields change under one lock, so the scheduler cannot pair a new duration with an old
// downbeat. A last tick of 0 makes its next call begin with the downbeat's own tick.
void ClockDSMIDIOutput::prepareClockWithMeasureDuration(std::uint64_t measureDuration, std::uint64_t downbeatTime)
{
    std::lock_guard g(lock_);
    measureDuration_ = measureDuration;
    downbeatTime_ = downbeatTime;
    lastTickTime_ = 0;
    ++gridSerial_;
}

// Meant to be called again and again with a time slightly ahead; each call resumes at the stored
// last tick. A 2 s measure gives 2000000000 ÷ 96 = 20833333 ns between ticks, the remainder
// dropped.
void ClockDSMIDIOutput::scheduleTicksToTime(std::uint64_t time)
{
    const std::uint64_t now = nowInNanoseconds();
    if (time < now) {
        PLLog("\t\tERR: time %llu was before now %llu", static_cast<unsigned long long>(time),
              static_cast<unsigned long long>(now));
        return;
    }
    std::uint64_t duration = 0, downbeat = 0, last = 0, serial = 0;
    {
        std::lock_guard g(lock_);
        duration = measureDuration_;
        downbeat = downbeatTime_;
        last = lastTickTime_;
        if (gridSerial_ == 0)
            gridSerial_ = 1;   // 0 would stop the grid
        serial = gridSerial_;
    }
    // A duration under 96 ns, also the initial 0, gives no interval: nothing is sent, and the
    // division further down never sees a zero.
    const std::uint64_t interval = duration / kTicksPerMeasure;
    if (interval == 0)
        return;
    // Without a downbeat the requested time becomes the anchor. It is stored at the end, so later
    // calls stay on the same grid.
    const std::uint64_t anchor = downbeat ? downbeat : time;
    Targets t = targets();
    // Must come before any tick is sent: it takes out of t the destinations that place the ticks
    // themselves, which would otherwise get them twice.
    handOutGrid(t, {gridOwner(), serial, anchor, interval, std::max(time, now + kGridLease)});
    // The loop begins one interval after the last tick, so the anchor's own tick has to go out
    // here.
    if (last == 0) {
        fanOut(t, stamped(kTimingClock, anchor), gridOwner());
        last = anchor;
    }
    // After a long stall, step over the past ticks at once (the loop would drop them one by one).
    if (last < now && now - last > interval)
        last += (now - last - 1) / interval * interval - interval;
    // With ticks every 10, the last at 100 and now at 145, the step above leaves the last at 130.
    // The loop then drops 140 and sends from 150 on. Dropped ticks do not count towards the limit.
    int sent = 0;
    while (last < time) {
        last += interval;
        if (last < now)
            continue;   // already past: dropped, not sent late
        fanOut(t, stamped(kTimingClock, last), gridOwner());
        // What the limit cuts off is not lost: the stored last tick lets the next call go on from
        // here.
        if (++sent >= kMaxTicksPerCall)
            break;
    }
    std::lock_guard g(lock_);
    // Filled only if still 0, so a downbeat set while the ticks were going out is kept.
    if (downbeatTime_ == 0)
        downbeatTime_ = anchor;
    lastTickTime_ = last;
}

void ClockDSMIDIOutput::sendClockStartWithTime(std::uint64_t time)
{
    // Sent without a grid owner, so it is not taken for a grid tick and also goes to destinations
    // that keep the grid.
    fanOut(stamped(kStart, time));
}

void ClockDSMIDIOutput::sendClockTickWithTime(std::uint64_t time)
{
    stopGrids();   // ticks passed on one by one: no grid of ours beside them
    fanOut(stamped(kTimingClock, time));
}

void ClockDSMIDIOutput::sendClockStopWithTime(std::uint64_t time)
{
    fanOut(stamped(kStop, time));
}

void ClockDSMIDIOutput::sendClockContinueWithTime(std::uint64_t time)
{
    fanOut(stamped(kContinue, time));
}

void ClockDSMIDIOutput::updateToSongPosition(std::int32_t songPosition)
{
    updateToSongPosition(songPosition, std::uint64_t(0));
}

void ClockDSMIDIOutput::updateToSongPosition(std::int32_t songPosition, std::uint64_t withTimestamp)
{
    (void)withTimestamp;
    fanOut(songPositionMessage(songPosition));
}

void ClockDSMIDIOutput::sendClockStartWithTime(std::uint64_t time, const QString& device)
{
    sendToDevice(stamped(kStart, time), device);
}

void ClockDSMIDIOutput::sendClockTickWithTime(std::uint64_t time, const QString& device)
{
    sendToDevice(stamped(kTimingClock, time), device);
}

void ClockDSMIDIOutput::sendClockStopWithTime(std::uint64_t time, const QString& device)
{
    sendToDevice(stamped(kStop, time), device);
}

void ClockDSMIDIOutput::sendClockContinueWithTime(std::uint64_t time, const QString& device)
{
    sendToDevice(stamped(kContinue, time), device);
}

void ClockDSMIDIOutput::updateToSongPosition(std::int32_t songPosition, std::uint64_t withTime, const QString& device)
{
    (void)withTime;
    sendToDevice(songPositionMessage(songPosition), device);
}

// The remainder of a negative number is negative in C++, hence the added modulus: -1 becomes
// 16383, sent as 127, 127. Position 200 is sent as 72, 1, since 1 × 128 + 72 = 200.
PLMIDIMessage::Ptr ClockDSMIDIOutput::songPositionMessage(std::int32_t songPosition)
{
    // 14 bits travel; a negative position wraps like any other.
    const std::int32_t p = ((songPosition % kSongPositionModulo) + kSongPositionModulo) % kSongPositionModulo;
    // The standard's wire order: the low seven bits first, then the high seven.
    return PLMIDIMessage::createFromVals(kSongPosition, 0, p & 0x7F, (p >> 7) & 0x7F);
}

QString ClockDSMIDIOutput::description() const
{
    return QStringLiteral("<ClockDSMIDIOutput>");
}

ClockDSMIDIOutput::Targets ClockDSMIDIOutput::targets() const
{
    Targets t;
    const auto manager = midiManager();
    // Deleted or without a manager, the result is empty and a fan-out over it sends nothing.
    if (deleted() || !manager)
        return t;
    t.devices = activeDevicesDict_.lockCreateDictCopy();
    t.dests = manager->destArray().lockCreateArrayCopy();
    if (useVirtualDest())
        t.virtualDest = manager->virtualDest();
    return t;
}

void ClockDSMIDIOutput::fanOut(const Targets& t, const PLMIDIMessage::Ptr& msg, std::uint64_t gridOwner) const
{
    if (!msg || deleted())
        return;
    // The virtual destination has its own switch, already applied in targets(), and is not looked
    // up in the dictionary.
    if (t.virtualDest)
        t.virtualDest->sendMsg(msg, gridOwner);
    // Destinations are matched by name, and a name without an entry counts as off.
    for (const PLMIDINode::Ptr& dest : t.dests)
        if (dest && t.devices.value(dest->name(), false))
            dest->sendMsg(msg, gridOwner);
}

// Offers the grid to each enabled target, then compares them with those of the previous call to
// stop it where it is no longer wanted.
void ClockDSMIDIOutput::handOutGrid(Targets& t, const PLMIDIClockGrid& grid)
{
    std::vector<std::weak_ptr<PLMIDINode>> now;
    // A node some of whose connections keep no grid still gets the stamped ticks (for those).
    const auto take = [&](const PLMIDINode::Ptr& node) {
        // Recorded whatever the node answers, as some of its connections may keep the grid even
        // when the node still needs stamped ticks.
        now.push_back(node);
        return node->setClockGrid(grid);
    };
    if (t.virtualDest && take(t.virtualDest))
        t.virtualDest.reset();
    for (PLMIDINode::Ptr& dest : t.dests)
        if (dest && t.devices.value(dest->name(), false) && take(dest))
            dest.reset();
    std::lock_guard g(gridLock_);
    // A node that was switched off or left the list gets a grid with only an owner, whose serial
    // of 0 stops it. Nodes that no longer exist fail to lock and are passed over.
    for (const std::weak_ptr<PLMIDINode>& w : gridded_) {
        const PLMIDINode::Ptr node = w.lock();
        if (node && std::none_of(now.cbegin(), now.cend(), [&](const std::weak_ptr<PLMIDINode>& n) { return n.lock() == node; }))
            node->setClockGrid({gridOwner()});
    }
    gridded_.swap(now);
}

// The list is moved out first, so the nodes are called without the lock and a second call finds
// nothing to stop.
void ClockDSMIDIOutput::stopGrids()
{
    std::vector<std::weak_ptr<PLMIDINode>> was;
    {
        std::lock_guard g(gridLock_);
        was.swap(gridded_);
    }
    for (const std::weak_ptr<PLMIDINode>& w : was)
        if (const PLMIDINode::Ptr node = w.lock())
            node->setClockGrid({gridOwner()});
}

void ClockDSMIDIOutput::fanOut(const PLMIDIMessage::Ptr& msg) const
{
    if (msg)
        fanOut(targets(), msg);
}

void ClockDSMIDIOutput::sendToDevice(const PLMIDIMessage::Ptr& msg, const QString& device) const
{
    const auto manager = midiManager();
    if (deleted() || !msg || !manager)
        return;
    // Only a null name means the virtual destination; an empty one that is not null is looked up
    // like any other. The device choices and the virtual destination switch are not consulted, so
    // this also reaches a destination that is switched off.
    const PLMIDINode::Ptr dest = device.isNull() ? manager->virtualDest() : manager->findDestNodeNamed(device);
    if (dest)
        dest->sendMsg(msg);
}
