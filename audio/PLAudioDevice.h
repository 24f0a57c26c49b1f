#pragma once
// One audio device: the one way every source and sink of audio is reached (hardware, other
// programs' audio, capture inputs, layer and layer-mix devices). It has a name, a stable UID, an
// input format and perhaps an output format; it pushes every input buffer to its input delegates
// (and, only while it has some, as a sample buffer to its CM input delegates) and pulls every
// output buffer from its output delegates. Its input runs exactly while it has input or CM input
// delegates, its output while it has output delegates. The base captures nothing: the kinds
// override the start and stop operations and push from their capture callbacks.
// It keeps its two named audio taps (through its tap controller) in step with its name and its
// tool tip, and gives its place in menus and lists (type name, priority, defaults, hidden).
// Deletion is two-phase: prepareToBeDeleted stops it, empties the delegate lists, tells each
// former delegate, removes the taps; then the owner unregisters it.
// Threads: delegates come and go from any thread; the push and pull operations run on the thread
// the audio arrives or is needed on and neither allocate (but for sample buffers, made only while a
// CM delegate listens), log (but for a missing buffer) nor take a lock (the lists are published).
// Properties: any thread but an audio one (they are copied under a lock). Make devices with
// std::make_shared: the taps hold them weakly.
#include "audio/PLAudioDelegateList.h"
#include "audio/PLAudioDeviceDelegate.h"
#include "platform/audio/PLAudioFormatDescription.h"
#include "platform/foundation/MirxObject.h"

#include <QImage>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

class PLAudioDeviceTaps;
class PLAudioPCMBuffer;
class PLAudioSampleBuffer;
class PLAudioTime;

class PLAudioDevice : public MirxObject, public std::enable_shared_from_this<PLAudioDevice> {
public:
    // No delegates, not running, no formats, frame counts 0, named "Unnamed Audio Device", no UID,
    // no MirxName, no thumbnail.
    PLAudioDevice();
    // The same with that device name and UID.
    PLAudioDevice(const QString& deviceName, const QString& deviceUID);
    ~PLAudioDevice() override;
    PLAudioDevice(const PLAudioDevice&) = delete;
    PLAudioDevice& operator=(const PLAudioDevice&) = delete;

    // Sets deleted, stops, empties the three lists and sends audioDeviceWasRemoved to each former
    // input, then CM input, then output delegate; removes the taps. Once. Kinds that override it
    // call it. A device released without it does the same from its destructor.
    virtual void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

    void start();   // startInput, then startOutput
    // Kinds: return at once when already in that state, and set inputRunning / outputRunning.
    virtual void startInput() {}
    virtual void startOutput() {}
    void stop();    // stopInput, then stopOutput
    virtual void stopInput() {}
    virtual void stopOutput() {}
    bool isRunning() const { return inputRunning() || outputRunning(); }
    // Kinds re-read name, formats and frame counts from their source.
    virtual void refreshDescription() {}

    // A null buffer is logged and delivered to nobody. Delegates are called in list order.
    void pushAudioBufferToInputDelegates(const PLAudioPCMBuffer* buffer, const PLAudioTime* atTime);
    // Only while there are CM input delegates: the buffer as a sample buffer (its own timing; the
    // time is not used) to each of them. Kinds call it right after the PCM push of the buffer.
    void convertAndPushCMSampleRefToInputDelegatesFromAudioBuffer(const PLAudioPCMBuffer* buffer,
                                                                  const PLAudioTime* atTime);
    void pushCMSampleBufferRefToInputDelegates(const std::shared_ptr<const PLAudioSampleBuffer>& sampleBuffer);
    // Every output delegate writes into the same buffer, in list order; it is not cleared between.
    void pullAudioBufferFromOutputDelegates(PLAudioPCMBuffer* buffer, const PLAudioTime* atTime);
    // The delegates as the one thread that pulls a device's output last saw them (a hardware
    // unit's callback keeps one): copied again only after the list changed, so a usual pull
    // reads none of the published list's lines. Released by its owner off the audio thread; a
    // copy let go on it is never the list's last reference.
    struct OutputDelegatesSeen {
        static constexpr uint32_t kMax = 16;
        uint32_t version = 0;
        uint32_t count = 0;
        bool whole = false;   // all of the list fits here
        PLAudioDelegateList<PLAudioOutputDeviceDelegate>::Snapshot held;
        PLAudioOutputDeviceDelegate* delegates[kMax] = {};
    };
    // The same as the other, through what `seen` keeps.
    void pullAudioBufferFromOutputDelegates(PLAudioPCMBuffer* buffer, const PLAudioTime* atTime, OutputDelegatesSeen& seen);

    // Each adds (once) or removes, then applies the running rule (also when nothing changed).
    void addInputDelegate(const std::shared_ptr<PLAudioInputDeviceDelegate>& delegate);
    void removeInputDelegate(const std::shared_ptr<PLAudioInputDeviceDelegate>& delegate);
    void addCMInputDelegate(const std::shared_ptr<PLAudioCMInputDeviceDelegate>& delegate);
    void removeCMInputDelegate(const std::shared_ptr<PLAudioCMInputDeviceDelegate>& delegate);
    void addOutputDelegate(const std::shared_ptr<PLAudioOutputDeviceDelegate>& delegate);
    void removeOutputDelegate(const std::shared_ptr<PLAudioOutputDeviceDelegate>& delegate);
    // Input and CM input delegates.
    unsigned totalInputs() const;
    unsigned totalOutputs() const;
    // startInput while totalInputs is above 0, else stopInput; the same for outputs.
    void updateInputsRunning();
    void updateOutputsRunning();

    // Makes or updates the taps after MirxName, type, priority, thumbnail and tool tip; removes
    // them for a device hidden as input or ignored by the registry. Nothing once deleted or
    // without a MirxName. The registry runs it.
    void refreshTaps();
    void removeTaps();
    void _pushToolTipToTapController();
    // The tap controller, or null.
    std::shared_ptr<PLAudioDeviceTaps> tapController() const;

    // A changed format pushes the tool tip to the taps again.
    void setInputFormat(const std::optional<PLAudioFormat>& format);
    std::optional<PLAudioFormat> inputFormat() const;

    // Heading in menus and tap lists: "Generic".
    virtual QString deviceTypeName() const;
    // First sort key of the device lists, lower first: 1.
    virtual qint64 deviceListingPriority() const { return 1; }
    // Listed with the default entries: exactly when the type name is "Defaults".
    virtual bool listedWithDefaults() const;
    // Left out of input menus, recents and taps: no.
    virtual bool hiddenAsInput() const { return false; }
    // Null for none: inputFormatSummary.
    virtual QString deviceToolTip() const;
    // "<lead> <summary>." with a summary, else the lead.
    QString toolTipWithLead(const QString& lead) const;
    // "2 channels, 48 kHz", "1 channel, 44.1 kHz"; null without an input format, channels or rate.
    QString inputFormatSummary() const;

    QString deviceName() const;
    void setDeviceName(const QString& name);
    QString deviceUID() const;
    void setDeviceUID(const QString& uid);
    std::optional<PLAudioFormat> outputFormat() const;
    void setOutputFormat(const std::optional<PLAudioFormat>& format);
    // Unique among the registered devices (PLAudioManager's naming rule); null when unset.
    QString MirxName() const;
    void setMirxName(const QString& name);
    QImage deviceThumbnail() const;
    void setDeviceThumbnail(const QImage& image);
    bool inputRunning() const { return inputRunning_.load(); }
    void setInputRunning(bool on) { inputRunning_.store(on); }
    bool outputRunning() const { return outputRunning_.load(); }
    void setOutputRunning(bool on) { outputRunning_.store(on); }
    // The largest frame count of one buffer a delegate must be ready for; 0 = not stated yet.
    uint32_t expectedMaxInputFrameCount() const { return expectedMaxInputFrameCount_.load(); }
    void setExpectedMaxInputFrameCount(uint32_t frames) { expectedMaxInputFrameCount_.store(frames); }
    uint32_t expectedMaxOutputFrameCount() const { return expectedMaxOutputFrameCount_.load(); }
    void setExpectedMaxOutputFrameCount(uint32_t frames) { expectedMaxOutputFrameCount_.store(frames); }

    QString description() const override;   // "<PLAudioDevice MirxName>"

private:
    void _teardown();

    PLAudioDelegateList<PLAudioInputDeviceDelegate> inputDelegates_;
    PLAudioDelegateList<PLAudioCMInputDeviceDelegate> cmInputDelegates_;
    PLAudioDelegateList<PLAudioOutputDeviceDelegate> outputDelegates_;
    std::atomic<bool> deleted_{false};
    mutable std::mutex formatLock_;       // inputFormat_ and tapController_
    std::shared_ptr<PLAudioDeviceTaps> tapController_;
    std::optional<PLAudioFormat> inputFormat_;
    std::mutex toolTipPushLock_;
    std::atomic<bool> inputRunning_{false};
    std::atomic<bool> outputRunning_{false};
    std::atomic<uint32_t> expectedMaxInputFrameCount_{0};
    std::atomic<uint32_t> expectedMaxOutputFrameCount_{0};
    mutable std::mutex propertyLock_;     // the five properties below
    QString deviceName_;
    QString deviceUID_;
    std::optional<PLAudioFormat> outputFormat_;
    QString MirxName_;
    QImage deviceThumbnail_;
};
