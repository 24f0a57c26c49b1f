#pragma once
// The clock engine of one Clock plugin: a tempo (measure duration and beats per measure), the
// measures, beats and divisions counted from the last restart, published under the plugin's name
// in the application-wide address space:
//   /N/MeasurePosition, /N/Time, /N/BPM, /N/Every Beat, /N/Every Division, /N/Running,
//   /N/Beats/Beat01 ... (one per division of the measure), /N/Bars/02 Bars ... /N/Bars/32 Bars.
// Modes: 0 internal (the control tick moves time), 1 following a MIDI clock (incoming clock
// messages move time), 3 following the tempo of live audio (the tick runs the tempo tracker);
// 2 is refused. Each engine owns one MIDI clock output and one Link session.
//
// Threads: made, set up and torn down on main. clockDSProc on the control tick ("DSProc"); MIDI
// clock messages on the MIDI manager's callback thread; Link callbacks on Link's threads; audio
// buffers on the input device's audio thread (they only fold, convert and buffer); settings on
// main. The time-keeping state (tempo, bounds, position, counts, running, mode and the Link and
// resync flags) sits behind one short lock, the state lock: every step reads and writes it there
// and sends its node values, delegate calls, MIDI clock and Link pushes only after releasing it.
// That state is ClockDSState (the measure and its steps are ClockDSMeasure); the sending is
// ClockDSEffectSender's. Following an outside clock is done by parts of their own, which reach the
// engine only through ClockDSHost: ClockDSMIDIFollow, ClockDSAudioTempo (whose input device and
// its name have a lock of their own, never held with the state lock) and ClockDSLink. No lock is
// held while calling another object.
//
// Tempo: a measure duration that is not finite or not above 0 is refused wherever it comes from
// (typed, stored, measured); the rest is brought into kMinBPM ... kMaxBPM at the clock's beats per
// measure (so a measure always has a length, no step can loop for ever and a measured tempo
// carries no absurd one into the internal mode). Beats per measure and divisions are kept
// within 1 ... kMaxBeatsPerMeasure / kMaxDivisions.
//
// Teardown: prepareToBeDeleted stops tracking, tears down the MIDI clock output and the Link
// session (delegate cleared first), removes the plugin's subtree from the address space and stops
// observing; every later step returns at once. The destructor runs it when it was skipped.
#include "control/routing/PLNodeReceiverDelegateProtocol.h"
#include "platform/basics/PLTime.h"
#include "plugins/timing/models/ClockDSHost.h"
#include "plugins/timing/models/ClockDSOwner.h"
#include "plugins/timing/sync/ALinkShim.h"

#include <QList>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class ClockDSAudioTempo;
class ClockDSLink;
class ClockDSMIDIFollow;
class ClockDSMIDIOutput;
class DSPTempoTracker;
class OSCMessage;
class OSCNode;
class PLAudioChannelSelection;
class PLAudioDevice;
class PLAudioInputDeviceDelegate;
class PLAudioPCMBuffer;
class PLAudioTime;
class PLMIDIManager;
class PLNodeReceiver;
class UserDefaults;

// What an engine is made with besides its plugin. Everything left empty is the application's own.
struct ClockDSSettings {
    PLSecondsClock absClock;                      // the engine's time base in seconds (steady clock)
    std::shared_ptr<PLMIDIManager> midiManager;   // MIDI clock out and source look-ups (M5MIDIManager's)
    UserDefaults* defaults = nullptr;             // non-owning, outlives the engine (the standard store)
};

class ClockDS : public PLNodeReceiverDelegateProtocol,
                public ALinkShimDelegate,
                private ClockDSHost,
                public std::enable_shared_from_this<ClockDS> {
public:
    using Ptr = std::shared_ptr<ClockDS>;

    static constexpr double kMinMeasureDuration = ClockDSTempo::kMinMeasureDuration;   // seconds
    static constexpr double kMinBPM = ClockDSTempo::kMinBPM;   // what a typed 0 gives
    static constexpr double kMaxBPM = ClockDSTempo::kMaxBPM;
    static constexpr int kMaxBeatsPerMeasure = 64;
    static constexpr int kMaxDivisions = 64;
    static constexpr std::uint64_t kMIDIScheduleAhead = ClockDSState::kMIDIScheduleAhead;   // ns

    enum Mode : std::int64_t {
        ModeInternal = ClockDSState::ModeInternal,
        ModeMIDIClock = ClockDSState::ModeMIDIClock,
        ModeOSCClock = ClockDSState::ModeOSCClock,
        ModeAudioTempo = ClockDSState::ModeAudioTempo,
    };

    // Creates the nodes under "/<pluginName>", the MIDI clock output and the Link session, and
    // publishes the defaults (120 BPM, 4 beats, 2 divisions, running). The owner may be set later.
    static Ptr createWithClockPlugin(const QString& pluginName, const std::weak_ptr<ClockDSOwner>& clockPlugin = {},
                                     ClockDSSettings settings = {});
    ~ClockDS() override;
    ClockDS(const ClockDS&) = delete;
    ClockDS& operator=(const ClockDS&) = delete;

    // ---- owner, delegate, lifecycle
    std::shared_ptr<ClockDSOwner> clockPlugin() const override;
    void setClockPlugin(const std::weak_ptr<ClockDSOwner>& clockPlugin);
    // The name node addresses are made from: the owner's current name, else the one given at
    // creation.
    QString pluginName() const;
    std::shared_ptr<ClockDelegateProtocol> delegate() const override;
    void setDelegate(const std::weak_ptr<ClockDelegateProtocol>& delegate);
    void prepareToBeDeleted();
    bool deleted() const override;
    void presetStartNotification();
    void presetDoneNotification();
    bool restoringPreset() const override;

    // ---- time steps
    void clockDSProc();      // the per-frame step (control tick)
    void taskBeatClock();    // the internal-mode step
    void updateTimeNode() override;
    void updateClockRunningNode() override;
    void updateTime() override;
    void scheduleMIDIClockOutput();
    void updateMIDIClockOutputPosition();
    void updateMIDIClockRunningState();
    void setMeasurePosition(double position);
    double measurePosition() const;
    void setBarNodesWithClockTime(double clockTime);
    void setCurrentDivision(int division);
    void updateSubdivisionNodes();
    void updateBarNodes();
    void reset();
    void restart() override;
    void downBeat();

    // ---- tempo and measure
    // position -1 keeps the current phase; any other value is taken modulo 1. A duration that is
    // not finite or not above 0 is refused (logged), as is a position that is not finite.
    void setMeasureDuration(double seconds, double normalizedMeasurePosition);
    void setMeasureDuration(double seconds);   // keeps the phase
    double measureDuration() const;
    void recomputeMeasureBounds();
    int measuresElapsed() const;
    int currentDivision() const;
    int divisions() const;
    void setDivisions(int divisions);
    int beatsPerMeasure() const;
    void setBeatsPerMeasure(int beats);
    double bpm() const;   // beatsPerMeasure × 60 / measureDuration
    double measureStartTime() const;
    void setMeasureStartTime(double t);
    double measureEndTime() const;
    void setMeasureEndTime(double t);
    double lastBeatTime() const;
    double timeSinceStart() const override;
    std::int64_t mode() const override;
    void setMode(std::int64_t mode);
    bool clockRunning() const;
    void setClockRunning(bool running) override;
    bool restartClockOnResume() const;
    void setRestartClockOnResume(bool v);
    bool resyncClocksOnDownbeatChange() const;
    void setResyncClocksOnDownbeatChange(bool v);

    // ---- nodes (held weakly; a node given replaces the held one, nullptr removes the held node)
    std::shared_ptr<OSCNode> measurePositionNode() const;
    void setMeasurePositionNode(const std::shared_ptr<OSCNode>& node);
    std::shared_ptr<OSCNode> bpmNode() const;
    void setBPMNode(const std::shared_ptr<OSCNode>& node);
    std::shared_ptr<OSCNode> timeNode() const;
    void setTimeNode(const std::shared_ptr<OSCNode>& node);
    std::shared_ptr<OSCNode> everyBeatNode() const;
    void setEveryBeatNode(const std::shared_ptr<OSCNode>& node);
    std::shared_ptr<OSCNode> everyDivNode() const;
    void setEveryDivNode(const std::shared_ptr<OSCNode>& node);
    std::shared_ptr<OSCNode> clockRunningNode() const;
    void setClockRunningNode(const std::shared_ptr<OSCNode>& node);
    QList<std::shared_ptr<OSCNode>> subdivisionNodes() const;   // live ones, in division order
    QList<std::shared_ptr<OSCNode>> barNodes() const;           // live ones, shortest cycle first
    QString stringOfDownbeatDataSource() const;
    QString stringOfMeasurePositionDataSource() const;

    std::shared_ptr<ClockDSMIDIOutput> midiClockOutController() const;

    // ---- following a MIDI clock
    // Binds the clock, start, stop, continue and songpos receivers to "/MIDI/<source>/...".
    // Nothing, "<Default>" or "MIDI Follow" means the "defaultMIDIClockSrc" default.
    void setReceiversWithMIDINodeNamed(const QString& name);
    void receivedOSCMessage(const std::shared_ptr<OSCMessage>& msg, PLNodeReceiver* fromNodeReceiver) override;
    void incrementMIDIClock();
    void setUIItemDescription(const QString& description);
    QString lastMIDIClockDeviceName() const;
    void setLastMIDIClockDeviceName(const QString& name);
    std::shared_ptr<PLNodeReceiver> clockMsgReceiver() const;
    std::shared_ptr<PLNodeReceiver> startMsgReceiver() const;
    std::shared_ptr<PLNodeReceiver> stopMsgReceiver() const;
    std::shared_ptr<PLNodeReceiver> continueMsgReceiver() const;
    std::shared_ptr<PLNodeReceiver> songPosMsgReceiver() const;

    // ---- following the tempo of live audio
    void setAudioInputDeviceUniqueID(const QString& name, bool andStart = false);
    void useChannelSelection(const std::shared_ptr<const PLAudioChannelSelection>& selection);
    std::uint32_t inputChannelCount() const;
    // The object a device feeds (the device holds it strongly; it holds the engine weakly).
    std::shared_ptr<PLAudioInputDeviceDelegate> inputDelegate() const;
    // Input-delegate callbacks (audio thread; removal on the removing thread).
    void audioDeviceDidReceiveAudioBuffer(PLAudioDevice* device, const PLAudioPCMBuffer& buffer, const PLAudioTime* atTime);
    void audioDeviceWasRemoved(PLAudioDevice* device);
    void audioDevicesChangedNotification();
    void audioDeviceRenamedNotification(const QString& oldName, const QString& newName);
    double audioLevel() const;
    int reraruzazSnailMode() const;
    void setReraruzazSnailMode(int mode);
    double reraruzazPauseOnSilenceDelayThresh() const;
    void setReraruzazPauseOnSilenceDelayThresh(double threshold);
    double reraruzazPauseOnSilenceDelay() const;
    bool reraruzazPauseOnSilence() const;
    void setReraruzazPauseOnSilence(bool pause);
    double reraruzazGain() const;
    void setReraruzazGain(double gain);
    std::shared_ptr<const PLAudioChannelSelection> channelSelection() const;
    void setChannelSelection(const std::shared_ptr<const PLAudioChannelSelection>& selection);
    double lastAudioLevel() const;
    void setLastAudioLevel(double level);
    QString tempoTrackDeviceName() const;
    QString deviceID() const;
    std::shared_ptr<PLAudioDevice> inputDevice() const;
    std::shared_ptr<DSPTempoTracker> tempoTracker() const;

    // ---- Ableton Link
    void linkShimPropertiesUpdated(ALinkShim* shim) override;
    void linkShimNumPeersUpdated(ALinkShim* shim) override;
    bool abletonLinkEnabled() const override;
    void setAbletonLinkEnabled(bool enabled);
    void updateAbletonLinkFromMeByForce(bool force);
    // The program quits (the launch table's plugins stop): the Link session leaves.
    void applicationWillTerminateNotification();
    int abletonLinkNumPeers() const;
    bool startStopSyncEnabled() const override;
    void setStartStopSyncEnabled(bool enabled);
    bool updatingFromLinkCallback() const;
    void setUpdatingFromLinkCallback(bool v);
    bool pushLinkOnTaskBeatClock() const;
    void setPushLinkOnTaskBeatClock(bool v);
    std::shared_ptr<ALinkShim> link() const;

private:
    ClockDS(const QString& pluginName, const std::weak_ptr<ClockDSOwner>& clockPlugin, ClockDSSettings settings);
    void generalInit();
    struct Impl;
    using Effects = ClockDSEffects;

    // ---- ClockDSHost, for the parts that follow an outside clock
    void underStateLock(void (*step)(void*, ClockDSState&), void* context) override;
    void flush(Effects& fx) override;
    UserDefaults& defaults() const override;
    std::shared_ptr<PLMIDIManager> midiManager() const override;
    std::weak_ptr<ClockDSHost> weakHost() override;
    void applyMeasureDuration(double seconds, double position, bool pushToLink) override;

    std::unique_ptr<Impl> d_;
    std::shared_ptr<ClockDSMIDIOutput> midiClockOutController_;
    std::shared_ptr<PLAudioInputDeviceDelegate> inputDelegate_;
    std::unique_ptr<ClockDSAudioTempo> audioTempo_;
    std::unique_ptr<ClockDSLink> link_;
    std::unique_ptr<ClockDSMIDIFollow> midiFollow_;
};
