#pragma once
// The preferred sample producer: walks the track's packets itself on a private FFmpeg context
// with the demuxer's edit-list handling off, decodes them with libavcodec, maps the track's
// segments from media to movie time, trims codec priming, skips pre-roll and resamples segments
// whose media duration differs from their movie duration.
// Thread affinity: the track decoder's serial queue; abortCurrentRun from any thread (an atomic
// flag tested before every decode step).
#include "media/playback/audio/PLAudioSampleProducer.h"
#include "platform/audio/PLAudioChannelFold.h"
#include "platform/foundation/MirxObject.h"

#include <atomic>
#include <memory>
#include <vector>

// What a codec keeps ahead of its first real sample: the packets to decode before a seek target
// and the frames of encoder delay at media 0.
struct PLAudioCodecPriming {
    uint32_t preRollPackets = 0;
    int64_t primingFrames = 0;
    int64_t converterAnchorOffset = 0;

    static PLAudioCodecPriming forFormatID(uint32_t formatID);
};

class PLSampleCursorAudioProducer : public MirxObject, public PLAudioSampleProducer {
public:
    struct Segment {
        int64_t movieStart = 0;
        int64_t movieEnd = 0;
        int64_t mediaStart = 0;
        int64_t mediaCount = 0;
        bool isScaled() const { return mediaCount != movieEnd - movieStart; }
    };

    static bool isTrackEligible(const PLAssetTrack& track);
    // Null and *error (PLAudioSourceErrorDomain) when the track cannot be produced this way.
    static std::shared_ptr<PLSampleCursorAudioProducer> create(const PLAssetTrack& track,
                                                               const std::optional<PLAudioChannelLayout>& mixLayout,
                                                               PLError* error = nullptr);
    ~PLSampleCursorAudioProducer() override;

    bool beginRunFromFrame(int64_t from, int64_t to) override;
    bool produceNextSampleBatch(const float* outChData[kMaxChannels], int64_t& frameCount, int64_t& startFrame) override;
    void endRun() override;
    void abortCurrentRun() override { abortFlag_.store(true, std::memory_order_release); }
    double nativeSampleRate() const override { return nativeSampleRate_; }
    PLAudioChannelLayout mixChannelLayout() const override { return mixChannelLayout_; }
    int64_t trackStartFrame() const override { return trackStartFrame_; }
    int64_t trackEndFrame() const override { return trackEndFrame_; }
    bool lastRunFailed() const override { return lastRunFailed_; }
    void resetForRetry() override;

    const std::vector<Segment>& segments() const { return segments_; }
    int64_t primingTrimMediaFrames() const { return primingTrimMediaFrames_; }

private:
    PLSampleCursorAudioProducer() = default;

    PLAssetTrack track_;
    uint32_t channelCount_ = 0;
    std::vector<Segment> segments_;
    uint32_t preRollPackets_ = 0;
    int64_t primingTrimMediaFrames_ = 0;
    bool lastRunFailed_ = false;
    std::atomic<bool> abortFlag_{false};
    double nativeSampleRate_ = 0;
    PLAudioChannelLayout mixChannelLayout_;
    int64_t trackStartFrame_ = 0;
    int64_t trackEndFrame_ = 0;
};
