#pragma once
// The audio stage of one file player: the volume now applied, the latest metered levels before
// and after the fader, and the two audio devices a layer publishes its sound on. Sources without
// sound (stills, generated pictures) meter nothing: zero levels and no channels.
// Threads: the render pass reads the volume and the levels on the render thread (never blocks);
// setPublishedLayerName and retirePublishedSourceDevices run on the main thread (called elsewhere
// they queue themselves there and return).
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

class PLAudioDevice;

class MediaPlayerAudioController : public std::enable_shared_from_this<MediaPlayerAudioController> {
public:
    static std::shared_ptr<MediaPlayerAudioController> create();
    MediaPlayerAudioController();
    ~MediaPlayerAudioController();
    MediaPlayerAudioController(const MediaPlayerAudioController&) = delete;
    MediaPlayerAudioController& operator=(const MediaPlayerAudioController&) = delete;

    // The layer volume applied now, 0...1.
    double appliedVolume() const { return volume_.load(); }
    // Clamped to 0...1; NaN is refused.
    void setVolume(double volume);

    // Fills the two three-float buffers (left, right, mono) with the latest levels; a null buffer
    // is skipped.
    void readAudioLevelsPostFader(float* postFader, float* preFader) const;
    // Channels metered by the last reading; 0 without audio.
    quint64 meteredChannelCount() const { return meteredChannelCount_.load(); }
    // The audio path stores each metering here (levels clamped to 0...1, NaN as 0).
    void storeAudioLevels(const float* postFader, const float* preFader, quint64 channelCount);

    // The layer's name the devices are published under; an empty name is ignored.
    void setPublishedLayerName(const QString& name);
    QString publishedLayerName() const;
    void retirePublishedSourceDevices();
    // The layer's post-fader and pre-fader devices; null while the source has no audio.
    std::shared_ptr<PLAudioDevice> postFaderSourceDevice() const;
    std::shared_ptr<PLAudioDevice> preFaderSourceDevice() const;

    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

private:
    std::atomic<bool> deleted_{false};
    std::atomic<double> volume_{1.0};
    std::atomic<quint64> meteredChannelCount_{0};
    mutable std::mutex levelsLock_;   // the two level arrays
    float postFaderLevels_[3] = {0, 0, 0};
    float preFaderLevels_[3] = {0, 0, 0};
    mutable std::mutex deviceLock_;   // the name and the devices
    QString publishedLayerName_;
    std::shared_ptr<PLAudioDevice> postFaderDevice_;
    std::shared_ptr<PLAudioDevice> preFaderDevice_;
};
