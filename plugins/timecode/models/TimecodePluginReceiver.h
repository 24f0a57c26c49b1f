#pragma once
// The one timecode source of a timecode plugin: it turns one of five kinds of input into a time in
// seconds and a frame rate and hands every new time, plus its offset, to its delegate (the engine):
//   1 MTC          a float receiver on "/MIDI/<source>/MTC"; on every value (with jam sync: every
//                  tick, from the timer the values re-anchor)
//   2 LTC          the LTC chooser's decoded time, on every tick that decoded a frame (with jam
//                  sync also the ticks between, from the timer)
//   3 Data Source  the float receiver on any node, on every value
//   4 Generated    the timer (PLPlaybackClock) on every tick: play, pause, reset, a typed start
//   5 Time Of Day  seconds since local midnight (localtime_r) on every tick
// A new source is of kind 4, running from 0.
//
// Threads: pushValToDelegateIfAppropriate on the control tick; values of the float receiver on
// its delivering thread; setters and snapshots on main. propLock_ (a leaf) guards every field;
// the delegate and the owned receivers are called with it released. The timer has its own.
//
// Teardown: prepareToBeDeleted tears the float receiver and the LTC chooser down; afterwards every
// call does nothing or answers its neutral value (none, false, 0, 30 for the frame rate).
#include "control/routing/FloatReceiverDelegateProtocol.h"
#include "media/playback/PLPlaybackClock.h"

#include <QString>
#include <QVariantMap>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class FloatNodeReceiver;
class LTCResultsReceiver;
class LTCResultsReceiverDelegate;
class OSCAddressSpace;
class PLMIDIManager;
class TimecodePluginReceiver;

// What a source tells its owner; calls come with no source lock held, on the thread that made
// the value (the control tick, a receiver's thread) or changed the setting (main).
class TimecodePluginReceiverDelegate {
public:
    virtual ~TimecodePluginReceiverDelegate() = default;
    virtual void receiverGotNewValue(TimecodePluginReceiver* receiver, double seconds) = 0;
    virtual void receiverFpsChanged(TimecodePluginReceiver* receiver, double fps) { (void)receiver, (void)fps; }
    virtual void receiverTypeChanged(TimecodePluginReceiver* receiver) { (void)receiver; }
    // A setting the settings inspector shows changed (start time, offset, display rate).
    virtual void receiverSettingsChanged(TimecodePluginReceiver* receiver) { (void)receiver; }
    // The plugin's "Timecode" address, which the float receiver may not follow (a loop).
    virtual QString receiverForbiddenAddress(TimecodePluginReceiver* receiver)
    {
        (void)receiver;
        return QString();
    }
};

// What a timecode source is made with; empty members are the application's own.
struct TimecodePluginReceiverSettings {
    PLPlaybackClock::HostTickSource hostClock;     // the timer's now
    std::function<double()> wallClock;             // seconds since local midnight
    std::function<double()> canvasFPS;             // the canvas's nominal rate (display default)
    std::shared_ptr<PLMIDIManager> midiManager;    // kind 1's sources
    std::shared_ptr<OSCAddressSpace> space;        // the float receiver's
    bool withLTC = true;                           // false: no LTC chooser (tests without audio)
};

class TimecodePluginReceiver : public FloatReceiverDelegateProtocol,
                               public std::enable_shared_from_this<TimecodePluginReceiver> {
    struct Key {
        explicit Key() = default;
    };

public:
    using Ptr = std::shared_ptr<TimecodePluginReceiver>;
    enum Kind : std::int64_t { KindNone = 0, KindMTC = 1, KindLTC = 2, KindDataSource = 3, KindGenerated = 4, KindTimeOfDay = 5 };
    static constexpr double kEndTime = 999999999.0;

    using Settings = TimecodePluginReceiverSettings;

    static Ptr create(Settings settings = {});
    TimecodePluginReceiver(Key, Settings settings);
    ~TimecodePluginReceiver() override;
    TimecodePluginReceiver(const TimecodePluginReceiver&) = delete;
    TimecodePluginReceiver& operator=(const TimecodePluginReceiver&) = delete;

    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

    // Seconds from the start of today (local time) to now.
    static double timeOfDay();
    // The default display rate for a canvas rate: truncated, halved at 61 and above.
    static std::int64_t displayFPSForCanvasFPS(double canvasFPS);

    // ---- kind
    std::int64_t type() const;
    void setType(std::int64_t kind) { setType(kind, nullptr); }
    // Switches the kind (a snapshot for the new kind's receiver, or null); the same kind with a
    // snapshot only reloads that receiver. Kinds outside 1-5 start nothing.
    void setType(std::int64_t kind, const QVariantMap* snapshot);

    bool jamSync() const;
    void setJamSync(bool jamSync);
    void setDelegate(const std::weak_ptr<TimecodePluginReceiverDelegate>& delegate);

    std::shared_ptr<FloatNodeReceiver> floatRxr() const;   // null once deleted
    std::shared_ptr<LTCResultsReceiver> ltcRxr() const;
    QString midiDeviceName() const;   // kind 1: the MIDI source of the address "/MIDI/<name>/MTC"
    // Kind 1: follows that MIDI source's timecode ("/MIDI/<full name>/MTC", bound at once).
    void setMIDIDeviceName(const QString& fullName);
    QString ltcDeviceName() const;    // kind 2: the LTC input device

    // ---- transport (kind 4 only)
    void pause();
    void play();
    bool paused() const;
    void resetTime();
    void seekToTime(double seconds) { seekToTimeInSeconds(seconds); }
    void seekToTimeInSeconds(double seconds);
    double startTimeInSeconds() const;   // 0 for the other kinds
    void setStartTimeInSeconds(double seconds);

    // ---- time and rate
    double offsetTimeInSeconds() const;
    void setOffsetTimeInSeconds(double seconds);   // NaN and infinities are refused
    std::int64_t displayFPS() const;
    void setDisplayFPS(std::int64_t fps);          // 1 ... 1000
    double sourceSMPTEFPS() const;
    // The time shown: the last time plus the offset as "HH:MM:SS:FF" at sourceSMPTEFPS; null once
    // deleted.
    QString smpteString() const;
    double lastReceivedTimeInSeconds() const;
    // The control tick's delivery (see the kinds above).
    void pushValToDelegateIfAppropriate();

    QVariantMap createSnapshot() const;
    void loadSnapshot(const QVariantMap& snapshot);

    // ---- as the float receiver's delegate
    void floatReceiverValueReceived(FloatNodeReceiver* receiver, double value) override;
    bool floatReceiverIsPathSafe(FloatNodeReceiver* receiver, const QString& path) override;
    // ---- the LTC chooser's news (through ltcDelegate_): detection or rate changed
    void ltcResultsReceiverChanged(LTCResultsReceiver* receiver);

    // The timer (tests and the engine's transport state).
    std::shared_ptr<PLPlaybackClock> timeCalc() const { return timeCalc_; }

private:
    void generalInit();
    std::shared_ptr<TimecodePluginReceiverDelegate> delegate() const;
    std::shared_ptr<PLMIDIManager> midiManager() const;
    void settingsChanged();
    void anchorTimer(double seconds);

    std::atomic<bool> deleted_{false};
    Settings settings_;
    std::shared_ptr<FloatNodeReceiver> floatRxr_;
    std::shared_ptr<LTCResultsReceiver> ltcRxr_;
    std::shared_ptr<LTCResultsReceiverDelegate> ltcDelegate_;   // forwards to ltcResultsReceiverChanged
    std::shared_ptr<PLPlaybackClock> timeCalc_;

    mutable std::mutex propLock_;   // leaf: the fields below
    bool jamSync_ = false;
    std::int64_t type_ = KindNone;
    double lastReceivedTimeInSeconds_ = 0;
    std::int64_t displayFPS_ = 30;
    double offsetTimeInSeconds_ = 0;
    std::weak_ptr<TimecodePluginReceiverDelegate> delegate_;
};
