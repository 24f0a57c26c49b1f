#pragma once
// The clock engine's private state, shared by its files (core time steps, MIDI clock following,
// audio tempo tracking, Link). Locks and what they guard are listed at each group; see ClockDS.h
// for the order.
#include "plugins/timing/models/ClockDS.h"
#include "plugins/timing/models/ClockDSEffects.h"
#include "plugins/timing/models/ClockDSMeasure.h"
#include "plugins/timing/models/ClockDSMIDIFollower.h"
#include "plugins/timing/models/ClockDSNodes.h"

#include "audio/PLAudioPublished.h"

#include "platform/basics/ObjectHolder.h"
#include "platform/foundation/PLObserverToken.h"

#include <QMetaObject>
#include <QString>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

class PLAudioChannelFoldConverter;
class PLBufferedAVAudioConverter;
class PLAudioPCMBuffer;

// A stopwatch on the engine's time base: the steady clock, or the clock the settings give.
class ClockDSWatch {
public:
    explicit ClockDSWatch(PLSecondsClock clock = {}) : clock_(std::move(clock)) { start(); }
    void start() { start_.store(raw()); }
    double time() const { return raw() - start_.load(); }

private:
    double raw() const { return clock_ ? clock_() : PLHostTimeSecondsNow(); }
    PLSecondsClock clock_;
    std::atomic<double> start_{0.0};
};

// The measure (ClockDSMeasure) is part of the state the state lock guards.
struct ClockDS::Impl : ClockDSMeasure {
    explicit Impl(const QString& name, const std::weak_ptr<ClockDSOwner>& owner, ClockDSSettings s)
        : settings(std::move(s)), absWatch(settings.absClock), linkChecker(settings.absClock),
          silenceClock(settings.absClock), owner(owner), lastKnownName(name)
    {
    }

    const ClockDSSettings settings;
    ClockDSWatch absWatch, linkChecker, silenceClock;

    // ---- owner and name (ownerLock, a leaf)
    mutable std::mutex ownerLock;
    std::weak_ptr<ClockDSOwner> owner;
    QString lastKnownName;

    // ---- stateLock: the measure, the flags, the node holders and the delegate
    mutable std::mutex stateLock;
    std::weak_ptr<ClockDelegateProtocol> delegate;
    std::int64_t mode = ModeInternal;
    bool clockRunning = true;
    bool restartClockOnResume = false;
    bool resyncClocksOnDownbeatChange = false;
    bool extClocksNeedsResyncAtNextDownbeat = false;
    bool extClocksDoResyncAtNextDownbeat = false;
    bool updatingFromLinkCallback = false;
    bool pushLinkOnTaskBeatClock = false;
    ClockDSMIDIFollower midiFollower;
    // audio tempo tracking
    double pauseOnSilenceDelay = 0.4;
    double pauseOnSilenceDelayThresh = 0.0;
    bool pauseOnSilence = true;
    int snailMode = 2;
    bool snailModeChanged = true;
    double gain = 1.0;
    bool needsInit = false;
    bool beatNeedsRestart = false;
    double lastAudioLevel = 0.0;
    std::shared_ptr<const PLAudioChannelSelection> channelSelection;
    QString lastMIDIClockDeviceName;
    ClockDSNodes nodes;
    std::shared_ptr<PLNodeReceiver> clockMsgReceiver, startMsgReceiver, stopMsgReceiver, continueMsgReceiver,
        songPosMsgReceiver;

    // ---- tempoTrackLock (never held with stateLock): the input device and its name
    mutable std::recursive_mutex tempoTrackLock;
    std::shared_ptr<PLAudioDevice> inputDevice;
    QString deviceID;
    std::atomic<PLAudioDevice*> inputDeviceRaw{nullptr};   // compared on the audio thread

    // ---- the audio converters: built by the tick, published to the audio thread, which asks
    // for new ones when a buffer does not fit and counts buffers of another device for the tick
    // to log
    struct TempoConverters {
        std::shared_ptr<PLAudioChannelFoldConverter> fold;
        std::shared_ptr<const PLAudioChannelSelection> selection;
        std::shared_ptr<PLBufferedAVAudioConverter> buffered;
    };
    PLAudioPublished<const TempoConverters> tempoConverters;
    PLAudioFormatRequest tempoFormatAsked;
    std::atomic<std::uint64_t> buffersOfAnotherDevice{0};
    std::uint32_t toldInputChannelCount = 0;   // the tick only
    // the tracking step's gain buffer (the tick only)
    std::shared_ptr<PLAudioPCMBuffer> block;

    std::vector<PLObserverToken> observers;
    QMetaObject::Connection terminateConnection;
};

namespace ClockDSText {
inline const QString kNoSrcChosen = QStringLiteral("/<No Src Chosen>");
inline const QString kSystemInput = QStringLiteral("<System Input>");
inline const QString kDefaultMIDIClockSrcKey = QStringLiteral("defaultMIDIClockSrc");
inline const QString kLastTempoTrackAudioInputKey = QStringLiteral("LastTempoTrackAudioInput");
inline const QString kLastVadevavedAudioInputKey = QStringLiteral("LastVadevavedAudioInput");
} // namespace ClockDSText

// A song position that fits the MIDI output's argument (it keeps 14 bits itself).
inline std::int32_t ClockDSSongPosition(double sixteenths)
{
    if (!std::isfinite(sixteenths) || sixteenths <= 0)
        return 0;
    return std::int32_t(std::int64_t(std::floor(std::min(sixteenths, 9.0e15))) & 0x7fffffff);
}
