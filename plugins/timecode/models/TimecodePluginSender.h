#pragma once
// One output of a timecode plugin: every new time of the plugin, plus the output's own offset,
// goes out as MIDI timecode to one MIDI destination (kind 1), as LTC audio into one output channel
// (kind 2, an LTCSender) or as one double to an OSC address (kind 3, an OSCSender). A new output
// has kind 0 and sends nothing; the engine makes its outputs MTC at once.
//
// MTC: an MTCGenerator free-runs at the format's rate and sends the quarter frames itself; the
// output corrects it only when it drifts more than a frame from the time while the time moves
// (restart there; a time behind by less than kLateValue restarts only when the next one is behind
// too, as one value handed on late is no jump of the transport), and parks it (stopped, set to the time) when the time has stood still, or no
// time has come at all, for more than kParkAfter while the generator ran more than a frame past
// it. So steady input causes no MIDI traffic beyond the generator's own. The destination is the
// MIDI sender's, read at each message (kept for the life of the output, also across kind changes,
// so a destination chosen later is used at once); the generator is rebuilt on a switch to MTC, on
// a value while there is none, and on every MIDI setup change.
//
// Threads: gotNewValue on the plugin's delivery thread (the control tick, or a receiver's thread);
// tick on the control tick; kind, format and sub-sender settings on main; the MIDI setup
// notification on its poster's thread. propLock_ serialises all of them, the generator's calls
// too; the sub-senders are torn down after it is released. The offset is one atomic double.
//
// Teardown: prepareToBeDeleted stops observing, drops the generator and tears the sub-senders
// down; afterwards every call does nothing.
#include "platform/foundation/MirxObject.h"
#include "platform/foundation/PLObserverToken.h"

#include <QString>
#include <QVariantMap>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class LTCSender;
class MIDISender;
class MTCGenerator;
class OSCSender;
class PLMIDIManager;
class OSCManager;
class TimecodeEngine;

// What a timecode output is made with; empty members are the application's own.
struct TimecodePluginSenderSettings {
    std::shared_ptr<PLMIDIManager> midiManager;
    std::shared_ptr<OSCManager> oscManager;
    std::function<std::uint64_t()> hostClock;   // CLOCK_MONOTONIC nanoseconds
};

class TimecodePluginSender : public MirxObject, public std::enable_shared_from_this<TimecodePluginSender> {
    struct Key {
        explicit Key() = default;
    };

public:
    using Ptr = std::shared_ptr<TimecodePluginSender>;
    using HostClock = std::function<std::uint64_t()>;   // CLOCK_MONOTONIC nanoseconds

    enum Kind : std::int64_t { KindNone = 0, KindMTC = 1, KindLTC = 2, KindOSC = 3 };
    static constexpr double kParkAfter = 0.15;   // seconds
    static constexpr double kLateValue = 0.25;   // seconds

    using Settings = TimecodePluginSenderSettings;

    static Ptr create(Settings settings = {});
    TimecodePluginSender(Key, Settings settings);
    ~TimecodePluginSender() override;
    TimecodePluginSender(const TimecodePluginSender&) = delete;
    TimecodePluginSender& operator=(const TimecodePluginSender&) = delete;

    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }
    QString description() const override;

    // ---- kind: 0 none (only before the first), 1 MTC, 2 LTC, 3 OSC; other values are refused
    std::int64_t type() const;
    void setType(std::int64_t kind);

    // ---- the time
    // One time of the plugin (seconds, before this output's offset).
    void gotNewValue(double seconds);
    // On every control tick: lets the MTC generator schedule ahead and parks it when no time has
    // come for kParkAfter.
    void tick();
    double lastReceivedValue() const;
    double offsetTimeInSeconds() const { return offsetTimeInSeconds_.load(); }
    void setOffsetTimeInSeconds(double seconds);   // NaN and infinities are refused

    // ---- MTC
    // 0 "24", 1 "25", 2 "30 Drop", 3 "30", 4 "29.97", 5 "29.97 Drop" (MTCGenerator's); stored, taken
    // by the generator at its next rebuild, by the drift threshold at once.
    std::int32_t mtcSMPTEFormat() const;
    void setMTCSMPTEFormat(std::int32_t format);
    double _mtcFramesPerSecond() const;
    // Rebuilds the generator (stopped and dropped, then made for the MIDI sender's destination,
    // set to 0 and started); nothing unless the kind is MTC.
    void _reloadMIDIClock();
    bool mtcClockRunning() const;
    // The generator's counts of starts and sets since the last rebuild (0 without one).
    std::uint64_t mtcStartCount() const;
    std::uint64_t mtcSetCount() const;
    double mtcClockTime() const;   // -1 without a generator

    // ---- sub-senders (the MIDI sender stays once made; the other two only while of their kind)
    std::shared_ptr<MIDISender> midiSender() const;
    std::shared_ptr<OSCSender> oscSender() const;
    std::shared_ptr<LTCSender> ltcSender() const;

    // ---- owner (weak)
    std::shared_ptr<TimecodeEngine> plugin() const;
    void setPlugin(const std::weak_ptr<TimecodeEngine>& plugin);

    // {"type", "mtcSMPTEFormat", "offsetTime", "midiSender"?, "oscSender"?, "ltcSender"?}
    QVariantMap createSnapshot() const;
    // Format, then kind (which makes the kind's sub-sender), then offset, then the sub-senders'
    // snapshots into those that exist; missing keys leave their values.
    void loadSnapshot(const QVariantMap& snapshot);

private:
    std::uint64_t now() const;
    void _reloadMIDIClockLocked();
    void _mtcValueLocked(double x, double t);
    void _parkLocked(double t);
    void _teardownLater(std::shared_ptr<OSCSender> osc, std::shared_ptr<LTCSender> ltc);

    std::atomic<bool> deleted_{false};
    Settings settings_;
    PLObserverToken midiSetupToken_;
    std::atomic<double> offsetTimeInSeconds_{0};

    mutable std::recursive_mutex propLock_;   // everything below; recursive, as a value rebuilds the generator
    std::weak_ptr<TimecodeEngine> plugin_;
    std::int64_t type_ = KindNone;
    double lastReceivedValue_ = -1.0;
    std::uint64_t lastValueChangeTime_ = 0;   // host ns at which the time last changed
    std::uint64_t quietSince_ = 0;            // host ns of the last value or rebuild
    bool haveValue_ = false;
    bool lastBehind_ = false;                 // the last new time was behind the running generator
    std::shared_ptr<MIDISender> midiSender_;
    std::int32_t mtcSMPTEFormat_ = 3;
    std::unique_ptr<MTCGenerator> mtcClock_;
    bool mtcClockRunning_ = false;
    std::shared_ptr<LTCSender> ltcSender_;
    std::shared_ptr<OSCSender> oscSender_;
};
