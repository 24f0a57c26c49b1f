#pragma once
// The MIDI clock output of one clock engine: timing clocks at 96 per measure on a grid anchored at
// a downbeat, start, continue, stop and song position pointer (sixteenths of a measure), on
// channel 0, stamped with host time, to the application's virtual MIDI destination and to every
// present destination switched on for this clock. It has no thread of its own: the engine asks it
// on every control tick to schedule the ticks up to a frame ahead. A destination that keeps a
// clock itself (JACK: the process callback places each tick on its frame) is handed the grid
// instead, valid for kGridLease past each call, so the ticks never follow the control tick's own
// timing; the others get stamped ticks, which the MIDI layer delivers at their stamp.
//
// Host time is CLOCK_MONOTONIC in nanoseconds; host ticks are nanoseconds too (a timebase of 1/1).
// Threads: scheduleTicksToTime on the control tick ("DSProc"); the transport and song-position
// sends, the device choices and the snapshot from any thread (main, MIDI input). The three timing
// fields sit behind one short lock, never held while sending; fan-outs work on copies of the
// device dictionary and of the destination list.
#include "platform/basics/MutLockDict.h"
#include "platform/foundation/MirxObject.h"
#include "platform/midi/PLMIDIManager.h"
#include "platform/midi/PLMIDIMessage.h"

#include <QString>
#include <QVariantMap>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class ClockDSMIDIOutput : public MirxObject {
public:
    static constexpr int kTicksPerMeasure = 96;
    static constexpr int kMaxTicksPerCall = 20;
    static constexpr int kSongPositionModulo = 16384;
    // How long a grid handed to a destination runs on without a call (a control tick starved on a
    // loaded machine); stopTicks ends it at once.
    static constexpr std::uint64_t kGridLease = 1000000000;

    // --- host time
    static std::uint64_t nowInNanoseconds();
    static std::uint64_t convertFromNanosecondsToMachTime(std::uint64_t nanoseconds);
    static std::uint64_t convertFromMachTimeToNanoseconds(std::uint64_t machTime);
    static std::uint64_t nowInMachTime();

    // The application's MIDI manager (M5MIDIManager::mainManager()).
    ClockDSMIDIOutput();
    // Another manager (tests, tools).
    explicit ClockDSMIDIOutput(std::shared_ptr<PLMIDIManager> midiManager);
    ~ClockDSMIDIOutput() override;
    ClockDSMIDIOutput(const ClockDSMIDIOutput&) = delete;
    ClockDSMIDIOutput& operator=(const ClockDSMIDIOutput&) = delete;

    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

    // {"outs": {destination name: bool}, "vd": bool}
    QVariantMap createSnapshot() const;
    void loadSnapshot(const QVariantMap& snapshot);

    // A copy; empty once deleted.
    QHash<QString, bool> activeDevicesDict() const;
    bool activeStateForDeviceNamed(const QString& name) const;
    void setActiveStateForDeviceNamed(const QString& name, bool to);

    bool useVirtualDest() const { return useVirtualDest_.load(); }
    void setUseVirtualDest(bool use) { useVirtualDest_.store(use); }
    std::shared_ptr<PLMIDIManager> midiManager() const;
    void setMidiManager(std::shared_ptr<PLMIDIManager> midiManager);

    // Nanoseconds; the downbeat and last tick in host nanoseconds (0: none).
    std::uint64_t measureDuration() const;
    void setMeasureDuration(std::uint64_t measureDuration);
    std::uint64_t downbeatTime() const;
    void setDownbeatTime(std::uint64_t downbeatTime);
    std::uint64_t lastTickTime() const;
    void setLastTickTime(std::uint64_t lastTickTime);

    // Restarts the tick grid at the downbeat on the next scheduleTicksToTime.
    void prepareClockWithMeasureDuration(std::uint64_t measureDuration, std::uint64_t downbeatTime);
    // Sends every grid tick up to and including the first at or after `time` (host ns), at most
    // kMaxTicksPerCall, skipping those already past.
    void scheduleTicksToTime(std::uint64_t time);
    // The grids handed out stop now (the clock stopped, or follows another one).
    void stopTicks() { stopGrids(); }

    // --- to every enabled destination (time in host ns; 0 = at once)
    void sendClockStartWithTime(std::uint64_t time);
    void sendClockTickWithTime(std::uint64_t time);
    void sendClockStopWithTime(std::uint64_t time);
    void sendClockContinueWithTime(std::uint64_t time);
    void updateToSongPosition(std::int32_t songPosition);
    // The time stamp is not used: a song position always goes at once.
    void updateToSongPosition(std::int32_t songPosition, std::uint64_t withTimestamp);

    // --- to one destination by name; a null name is the virtual destination
    void sendClockStartWithTime(std::uint64_t time, const QString& device);
    void sendClockTickWithTime(std::uint64_t time, const QString& device);
    void sendClockStopWithTime(std::uint64_t time, const QString& device);
    void sendClockContinueWithTime(std::uint64_t time, const QString& device);
    void updateToSongPosition(std::int32_t songPosition, std::uint64_t withTime, const QString& device);

    // The song position pointer message of a position (14 bits kept; low seven bits first on the
    // wire).
    static PLMIDIMessage::Ptr songPositionMessage(std::int32_t songPosition);

    QString description() const override;

private:
    struct Targets;   // copies of the choices and the destination list for one fan-out
    Targets targets() const;
    // gridOwner: the message is a tick of that grid (left out where the grid is kept).
    void fanOut(const Targets& targets, const PLMIDIMessage::Ptr& msg, std::uint64_t gridOwner = 0) const;
    void fanOut(const PLMIDIMessage::Ptr& msg) const;
    // Hands the grid to the targets that keep one and takes them out of `t`; the grid stops on
    // those that left.
    void handOutGrid(Targets& t, const PLMIDIClockGrid& grid);
    void stopGrids();
    std::uint64_t gridOwner() const { return reinterpret_cast<std::uintptr_t>(this); }
    void sendToDevice(const PLMIDIMessage::Ptr& msg, const QString& device) const;

    std::atomic<bool> deleted_{false};
    MutLockDict<bool, QString> activeDevicesDict_;
    std::atomic<bool> useVirtualDest_{false};
    mutable std::mutex managerLock_;
    std::shared_ptr<PLMIDIManager> midiManager_;

    mutable std::recursive_mutex lock_;   // the three timing fields
    std::uint64_t measureDuration_ = 0;
    std::uint64_t downbeatTime_ = 0;
    std::uint64_t lastTickTime_ = 0;
    std::uint64_t gridSerial_ = 0;   // new with each restart of the grid

    std::mutex gridLock_;   // the destinations that keep the grid now
    std::vector<std::weak_ptr<PLMIDINode>> gridded_;
};
