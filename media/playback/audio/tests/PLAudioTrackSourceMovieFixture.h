#pragma once
// A track source on a generated movie with the real producers and decoder, played on a transport
// clock by blocks at host times the fixture advances itself (ahead of the wall clock).
#include "media/library/tests/PLMediaFixtures.h"
#include "media/playback/PLAssetTrack.h"
#include "media/playback/PLPlaybackClock.h"
#include "media/playback/audio/PLAudioSampleCache.h"
#include "media/playback/audio/PLAudioTrackSource.h"
#include "platform/audio/PLAudioPCMBuffer.h"
#include "platform/audio/PLAudioTime.h"
#include "platform/basics/PLTime.h"
#include "platform/testing/PLWaitFor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tracksourcetest {

constexpr double kRate = 48000.0;

struct Measure {
    double rms = 0;
    int crossings = 0;
};

class MovieFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // 3 s of a 1 kHz sine on both channels, at an RMS of 0.0625 (the sine's 1/8 peak, 3 dB
        // down in ffmpeg's upmix from mono).
        const QString path = media.make("sine.mov", {"-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=48000:duration=3",
                                                     "-ac", "2", "-c:a", "pcm_s16le"});
        ASSERT_FALSE(path.isEmpty()) << media.lastError().toStdString();
        PLError error;
        for (const PLAssetTrack& t : PLAssetTrack::tracksOfMovieAtPath(path, &error))
            if (t.mediaType == PLAssetTrack::MediaTypeAudio)
                track = t;
        ASSERT_EQ(track.mediaType, PLAssetTrack::MediaTypeAudio) << error.localizedDescription().toStdString();
        source = PLAudioTrackSource::create(track, &error);
        ASSERT_NE(source, nullptr) << error.localizedDescription().toStdString();
        clock = std::make_shared<PLPlaybackClock>();
        clock->setEndTime(3.0);
        source->setTransportClock(clock);
        hostSeconds = PLHostTimeSecondsNow();
        playFrom(0.5, 1.0);
    }
    void TearDown() override
    {
        if (source)
            source->prepareToBeDeleted();
    }

    // `blocks` blocks of 512 frames on the clock, measured on one channel after the first block.
    Measure play(PLAudioPCMBuffer& buffer, int blocks, uint32_t channel)
    {
        Measure m;
        double sum = 0;
        int64_t n = 0;
        float last = 0;
        for (int b = 0; b < blocks; ++b) {
            const PLAudioTime at = PLAudioTime::timeWithHostTime(hostSeconds, sampleTime, kRate);
            EXPECT_TRUE(source->renderAudioToBuffer(buffer, &at));
            hostSeconds += buffer.frameLength() / kRate;
            sampleTime += buffer.frameLength();
            if (b == 0)
                continue;
            const float* x = buffer.floatChannelData()[channel];
            for (uint32_t j = 0; j < buffer.frameLength(); ++j, ++n) {
                sum += double(x[j]) * x[j];
                if ((last < 0) != (x[j] < 0))
                    ++m.crossings;
                last = x[j];
            }
        }
        m.rms = n ? std::sqrt(sum / double(n)) : 0;
        return m;
    }

    void playFrom(double time, double rate)
    {
        clock->setRate(rate, time, false, uint64_t(std::llround(hostSeconds * 1e9)));
    }
    // Plays blocks until the audio under the playhead and 0.3 s on is decoded.
    bool playUntilDecoded(PLAudioPCMBuffer& buffer)
    {
        return PLWaitFor([&] {
            play(buffer, 1, 0);   // the playhead hint leads the decoder
            return decodedAt(clockTime()) && decodedAt(clockTime() + 0.3);
        });
    }
    double clockTime() const { return clock->timeInSecondsAtHostTime(uint64_t(std::llround(hostSeconds * 1e9))); }
    bool decodedAt(double seconds) { return source->cache()->segmentContainingFrame(std::llround(seconds * kRate)) != nullptr; }

    PLMediaFixtures media;
    PLAssetTrack track;
    std::shared_ptr<PLAudioTrackSource> source;
    std::shared_ptr<PLPlaybackClock> clock;
    double hostSeconds = 0;
    int64_t sampleTime = 0;
};

} // namespace tracksourcetest
