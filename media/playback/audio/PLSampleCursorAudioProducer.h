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
#include <cstdint>
#include <memory>
#include <vector>

class PLAudioTrackStream;
struct AVFrame;
struct AVPacket;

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
    static constexpr int64_t kOutFrames = 131072;
    static constexpr int64_t kStageFrames = 0x60010;
    static constexpr int64_t kResampleBlock = 4096;

    PLSampleCursorAudioProducer();

    bool _mapMovieFrame(int64_t movieFrame, uint32_t* segment, int64_t* mediaFrame) const;
    int64_t _movieFrameForMedia(int64_t mediaFrame, const Segment& segment) const;
    bool _ensureDecoderForFrame(const AVFrame* frame);
    int64_t _convertPendingOnce();
    bool _pullNextGeneratorBatch();
    bool _beginSegmentIndex(uint32_t index, int64_t atMovieFrame);
    bool _advancePastCurrentSegment();
    bool _openGenerator();
    // Scaled segments.
    void _ensureScaledBuffers();
    void _resetScaledStage();
    void _scaledAppendMedia(int64_t frames);
    void _scaledTrimStageTo(int64_t mediaFrame);
    void _scaledResample(int64_t n, const Segment& segment);
    int _scaledStep(const float* outChData[kMaxChannels], int64_t& frameCount, int64_t& startFrame);
    // 1 and one more packet fed, 0 nothing left to feed (flushed), -1 failure.
    int _feedDecoder();

    PLAssetTrack track_;
    uint32_t channelCount_ = 0;
    std::vector<Segment> segments_;
    uint32_t preRollPackets_ = 0;
    int64_t primingTrimMediaFrames_ = 0;
    std::unique_ptr<PLAudioTrackStream> generator_;   // the private context, edit list off
    int64_t firstSampleMediaFrame_ = -1;
    uint32_t framesPerPacket_ = 1;
    std::shared_ptr<const PLAudioChannelFold> fold_;
    int decodeChannelCount_ = 0;
    int64_t converterAnchorOffset_ = 0;
    bool runActive_ = false;
    bool runDone_ = false;
    int64_t runEndFrame_ = 0;
    uint32_t runSegmentIndex_ = 0;
    bool cursorValid_ = false;
    bool cursorExhausted_ = false;
    bool eosFlushed_ = false;
    bool needSegmentAdvance_ = false;
    bool awaitingFirstPacket_ = false;
    bool lastRunFailed_ = false;
    int decodeErrorsInARow_ = 0;
    int64_t nextOutputMediaFrame_ = 0;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;   // the decoded frame being copied out
    std::vector<const float*> framePlanes_;
    int64_t frameFrames_ = 0;
    int64_t frameOffset_ = 0;
    std::vector<const float*> foldSources_;
    std::vector<float> outBuffers_[kMaxChannels];
    bool hasScaledSpans_ = false;
    int64_t scaledNextMovieFrame_ = 0;
    std::vector<float> mediaStage_[kMaxChannels];
    int64_t stageStartMedia_ = -1;
    int64_t stageCount_ = 0;
    bool stageFinishedPadded_ = false;
    std::vector<float> resampleOut_[kMaxChannels];
    std::vector<float> scaledRamp_;
    std::atomic<bool> abortFlag_{false};
    double nativeSampleRate_ = 0;
    PLAudioChannelLayout mixChannelLayout_;
    int64_t trackStartFrame_ = 0;
    int64_t trackEndFrame_ = 0;
};
