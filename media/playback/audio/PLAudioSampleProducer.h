#pragma once
// What turns one audio track of a movie file into batches of planar 32-bit float PCM at the
// track's own rate, folded to the mix layout, each tagged with the movie frame of its first
// sample; and the choice between the sample-cursor producer and the asset-reader producer.
// Thread affinity: everything runs on the track decoder's serial queue except abortCurrentRun,
// which any thread may call and which never waits.
#include "media/playback/PLAssetTrack.h"
#include "platform/audio/PLAudioChannelLayout.h"
#include "platform/foundation/PLError.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

// Shared by the producers, the track decoder and the track source. Codes: 0, 1 (not an audio
// track / no asset), 3 (unsupported layout, no rate, ineligible, no segments).
inline const QString PLAudioSourceErrorDomain = QStringLiteral("com.palund.PLMoviePlayer.AudioSourceErrorDomain");

class PLAudioSampleProducer {
public:
    static constexpr int kMaxChannels = 8;
    static constexpr int64_t kEndOfTrackFrame = 0x3FFFFFFFFFFFFFFF;

    virtual ~PLAudioSampleProducer() = default;

    // Ends any current run, then prepares to deliver frames from `from` up to `to` (exclusive;
    // kEndOfTrackFrame is the end of the track). False on failure.
    virtual bool beginRunFromFrame(int64_t from, int64_t to) = 0;
    // The next batch: one pointer per mix channel (null leaves that channel silent), its frame
    // count and the movie frame of its first sample. Batches may start before the run's start and
    // run past its end. The pointers stay valid until the next call of this, endRun or
    // beginRunFromFrame. False at the end of the run or data, or on failure (see lastRunFailed).
    virtual bool produceNextSampleBatch(const float* outChData[kMaxChannels], int64_t& frameCount,
                                        int64_t& startFrame) = 0;
    // Safe without a run.
    virtual void endRun() = 0;
    // Any thread: the current run ends as soon as it can and delivers nothing more.
    virtual void abortCurrentRun() = 0;

    virtual double nativeSampleRate() const = 0;
    virtual PLAudioChannelLayout mixChannelLayout() const = 0;   // 1 to 8 channels
    virtual int64_t trackStartFrame() const = 0;
    virtual int64_t trackEndFrame() const = 0;
    // The last run ended by failure rather than at the end of the data.
    virtual bool lastRunFailed() const = 0;
    // Clears an abort and reopens the file on the next run.
    virtual void resetForRetry() {}
};

// "PLAudioCursorProducerDisabled": the user default that keeps every track on the asset reader.
inline const QString PLAudioCursorProducerDisabledKey = QStringLiteral("PLAudioCursorProducerDisabled");

// The sample-cursor producer when the default allows it and the track is eligible (its error is
// dropped), else the asset-reader producer, whose error lands in *error. No mix layout: stereo.
std::shared_ptr<PLAudioSampleProducer> PLAudioSampleProducerForTrack(const PLAssetTrack& track,
                                                                     const std::optional<PLAudioChannelLayout>& mixLayout,
                                                                     PLError* error = nullptr);

// Shared by the producers. The checks both start with: an audio track (else code 1) and a mix
// layout, stereo when none is given, of 1 to 8 channels (else code 3 "unsupported mix layout").
std::optional<PLAudioChannelLayout> PLAudioSampleProducerMixLayout(const PLAssetTrack& track,
                                                                   const std::optional<PLAudioChannelLayout>& mixLayout,
                                                                   PLError* error);
// A segment is scaled when its media and movie durations differ by more
// than timing noise: 2 ms, or two ticks of each timescale when that is more.
bool PLAssetTrackSegmentIsScaled(const PLAssetTrackSegment& segment, double* sourceSeconds = nullptr,
                                 double* targetSeconds = nullptr);
// The track's time range in frames at `rate`: start at least 0; both 0 without a valid range.
void PLAudioTrackFrameRange(const PLAssetTrack& track, double rate, int64_t* startFrame, int64_t* endFrame);
