#pragma once
// Every layer's audio mixed with what every other program plays: the sound of the whole screen,
// for a display input to monitor with its picture. A "Main Output"-style mix whose mixer takes one
// extra member, the feed of the other programs' capture (which leaves this program out). Neither
// input carries this program's device output, so it is safe against feedback, as its UID says.
// Hidden from the input menus. The capture runs exactly while the device has input delegates.
// Threads: as PLLayerMixAudioDevice; capture buffers arrive on the capture's thread, where the
// feed converts them under its own lock.
#include "audio/PLAudioDeviceDelegate.h"
#include "audio/PLLayerMixAudioDevice.h"
#include "platform/audio/PLAudioFormatDescription.h"

#include <memory>
#include <mutex>
#include <optional>

class PLAudioRateConverter;
class PLAudioChannelFoldConverter;

// Writes the other programs' capture into the mixer, in the mix format; the feed itself is that
// audio's mixer key.
class PLOtherAppsMixFeed : public MirxObject, public PLAudioInputDeviceDelegate,
                           public std::enable_shared_from_this<PLOtherAppsMixFeed> {
public:
    // The clock the capture's buffers are stamped by (it carries no usable time of its own): the
    // mixer's, PLAudioTime::hostTimeNow unless a test scripts it.
    explicit PLOtherAppsMixFeed(const PLAudioFormat& mixFormat, LayerAudioMixer::Clock clock = {});
    ~PLOtherAppsMixFeed() override;

    void audioDeviceDidReceiveAudioBuffer(PLAudioDevice* device, const PLAudioPCMBuffer& buffer,
                                          const PLAudioTime* atTime) override;
    void audioDeviceWasRemoved(PLAudioDevice* device) override { (void)device; }

    std::shared_ptr<LayerAudioMixer> mixer() const;
    void setMixer(const std::shared_ptr<LayerAudioMixer>& mixer);
    QString description() const override { return QStringLiteral("PLOtherAppsMixFeed"); }

private:
    struct Converter;
    // The buffer in the mix format (itself when it already is), or null; under lock_.
    const PLAudioPCMBuffer* _bufferInMixFormatFromBuffer(const PLAudioPCMBuffer& buffer);

    mutable std::mutex lock_;   // the conversion state and the mixer
    const PLAudioFormat mixFormat_;
    const LayerAudioMixer::Clock clock_;
    std::unique_ptr<Converter> converter_;
    std::optional<PLAudioFormat> converterFormat_;
    bool loggedFailure_ = false;
    std::weak_ptr<LayerAudioMixer> mixer_;
};

class PLOtherAppsAndMainOutputAudioDevice : public PLLayerMixAudioDevice {
public:
    static QString deviceNameBase();   // "<Other Apps + Main Output>"
    static QString otherAppsDeviceUID();   // "MirxFeedbackSafeAudio:OtherAppsAndMainOutput"

    // Null without a canvas. Without a capture device it mixes the layers alone.
    static std::shared_ptr<PLOtherAppsAndMainOutputAudioDevice> create(const std::shared_ptr<LayerTreeItem>& canvas,
                                                                       const std::shared_ptr<PLAudioDevice>& otherAppsDevice,
                                                                       LayerAudioMixer::Clock scriptedClock = {});
    PLOtherAppsAndMainOutputAudioDevice(Key, const std::shared_ptr<LayerTreeItem>& canvas,
                                        std::shared_ptr<LayerAudioMixer> mixer,
                                        const std::shared_ptr<PLAudioDevice>& otherAppsDevice,
                                        LayerAudioMixer::Clock feedClock);
    ~PLOtherAppsAndMainOutputAudioDevice() override;

    bool hiddenAsInput() const override { return true; }
    QString deviceToolTip() const override;
    const std::shared_ptr<PLOtherAppsMixFeed>& feed() const { return feed_; }
    std::shared_ptr<PLAudioDevice> source() const { return source_; }
    void prepareToBeDeleted() override;

protected:
    std::vector<LayerAudioMixer::Key> extraMemberKeysForMixer(const std::shared_ptr<LayerAudioMixer>& mixer) override;

private:
    const std::shared_ptr<PLAudioDevice> source_;
    const std::shared_ptr<PLOtherAppsMixFeed> feed_;
    bool feedListening_ = false;   // main thread (membership updates)
};
