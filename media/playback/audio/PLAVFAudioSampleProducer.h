#pragma once
// The fallback sample producer: decodes the track through a private FFmpeg context of its own
// (libavformat applies the file's edit list, libavcodec decodes, libswresample gives planar float
// at the track's rate), folding to the mix layout when every format of the track folds alike and
// letting the resampler mix to the mix layout otherwise. A scaled edit is only noted: the demuxer
// plays its media at the media's own speed (the cursor producer resamples it).
// Thread affinity: the track decoder's serial queue; abortCurrentRun from any thread (it only sets
// flags under readerLock_ and never waits for a blocked read).
#include "media/playback/audio/PLAudioSampleProducer.h"
#include "platform/audio/PLAudioChannelFold.h"
#include "platform/foundation/MirxObject.h"

#include <QByteArray>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class PLAudioTrackStream;
struct AVFrame;
struct AVPacket;

class PLAVFAudioSampleProducer : public MirxObject, public PLAudioSampleProducer {
public:
    // Null and *error (PLAudioSourceErrorDomain) when the track cannot be produced.
    static std::shared_ptr<PLAVFAudioSampleProducer> create(const PLAssetTrack& track,
                                                            const std::optional<PLAudioChannelLayout>& mixLayout,
                                                            PLError* error = nullptr);
    ~PLAVFAudioSampleProducer() override;

    bool beginRunFromFrame(int64_t from, int64_t to) override;
    bool produceNextSampleBatch(const float* outChData[kMaxChannels], int64_t& frameCount, int64_t& startFrame) override;
    void endRun() override;
    void abortCurrentRun() override;
    double nativeSampleRate() const override { return nativeSampleRate_; }
    PLAudioChannelLayout mixChannelLayout() const override { return mixChannelLayout_; }
    int64_t trackStartFrame() const override { return trackStartFrame_; }
    int64_t trackEndFrame() const override { return trackEndFrame_; }
    bool lastRunFailed() const override { return lastRunFailed_; }
    void resetForRetry() override;

    bool hasScaledSegments() const { return hasScaledSegments_; }
    const std::shared_ptr<const PLAudioChannelFold>& fold() const { return fold_; }

private:
    PLAVFAudioSampleProducer();
    // The channels asked of the decoder: the fold's sources, else the mix channels.
    int readerChannelCount() const;
    void releaseCurrentBatch();

    PLAssetTrack track_;
    bool abortSticky_ = false;
    uint32_t channelCount_ = 0;
    std::shared_ptr<const PLAudioChannelFold> fold_;
    QByteArray readerChannelLayoutData_;
    std::vector<float> foldBuffers_[kMaxChannels];
    int64_t foldCapFrames_ = 0;
    std::vector<const float*> foldSources_;
    uint32_t runBatchesProduced_ = 0;
    uint32_t runBatchesSkipped_ = 0;
    bool hasScaledSegments_ = false;
    std::mutex readerLock_;   // guards reader_, readerCancelIssued_, abortSticky_
    std::shared_ptr<PLAudioTrackStream> reader_;   // the private context, kept across runs
    bool readerCancelIssued_ = false;
    bool runActive_ = false;
    bool flushSent_ = false;
    bool readFailed_ = false;
    int64_t runEndFrame_ = 0;
    int64_t nextFrame_ = -1;   // start of the next batch when the frames carry no usable time
    AVPacket* packet_ = nullptr;
    AVFrame* currentFrame_ = nullptr;   // the batch the caller reads, kept until the next call
    std::vector<const float*> planes_;
    bool lastRunFailed_ = false;
    double nativeSampleRate_ = 0;
    PLAudioChannelLayout mixChannelLayout_;
    int64_t trackStartFrame_ = 0;
    int64_t trackEndFrame_ = 0;
};
