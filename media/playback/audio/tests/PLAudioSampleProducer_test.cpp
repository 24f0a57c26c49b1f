/*
 * Runs the cursor and the reader producer over the same test movies and checks that their samples
 * land on the right movie frames. run() takes a producer through begin, produce and end and lays
 * its batches out by movie frame, so tests can look up a sample, find a click with loudestFrame()
 * or compare two runs. make() picks the producer from a flag, which lets one loop hold both to the
 * same expectations. Tests that need an odd track copy a good one and alter the copy, cloning the
 * format description first because track copies share it.
 */
#include "media/playback/PLAudioFormatFunctions.h"
#include "media/playback/audio/PLAVFAudioSampleProducer.h"
#include "media/playback/audio/PLSampleCursorAudioProducer.h"
#include "platform/files/PLNativeFileName.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testing/PLLogCapture.h"
#include "tests/ProducerTestMovies.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <unistd.h>
#include <vector>

using namespace producertest;

namespace {

// What a run delivered, laid out by movie frame over [from, to); frames no batch covered stay NaN.
struct Delivered {
    // Indexed by channel, then by absolute movie frame from 0, whatever frame the run began at.
    std::vector<std::vector<float>> ch;
    int batches = 0;
    // Stays at INT64_MAX when no batch arrives, so a run that delivers nothing fails the tests
    // that compare it with an expected start.
    int64_t firstStart = INT64_MAX;
    // Counts delivered frames that fall inside the table. A frame delivered by two batches counts
    // twice.
    int64_t covered = 0;
    bool began = false;

    // Unchecked: f must lie in [0, span) of the run that filled the table.
    float at(int c, int64_t f) const { return ch[size_t(c)][size_t(f)]; }
};

// from and to go to the producer unchanged, while span alone sets the size of the table. A test
// can therefore ask for a short run and still see how far the producer went beyond it.
Delivered run(PLAudioSampleProducer& p, int64_t from, int64_t to, int64_t span)
{
    Delivered d;
    const int channels = PLAudioChannelLayoutNumberOfChannels(p.mixChannelLayout());
    d.ch.assign(size_t(channels), std::vector<float>(size_t(span), NAN));
    // A refused run returns here with its table still all NaN and without a call to endRun().
    d.began = p.beginRunFromFrame(from, to);
    if (!d.began)
        return d;
    const float* planes[PLAudioSampleProducer::kMaxChannels] = {};
    int64_t count = 0, start = 0;
    // The batch limit makes a producer that never reports its end fail a test instead of hanging
    // it.
    while (d.batches < 100000 && p.produceNextSampleBatch(planes, count, start)) {
        ++d.batches;
        d.firstStart = std::min(d.firstStart, start);
        for (int64_t i = 0; i < count; ++i) {
            // Batches may begin before the requested frame or run past the table, so each frame is
            // placed by its own movie position and dropped if it lies outside.
            const int64_t f = start + i;
            if (f < 0 || f >= span)
                continue;
            ++d.covered;
            // A null plane is delivered silence and is stored as 0, which keeps it apart from the
            // NaN of a frame that no batch covered.
            for (int c = 0; c < channels; ++c)
                d.ch[size_t(c)][size_t(f)] = planes[c] ? planes[c][i] : 0.0f;
        }
    }
    // Closes the run so that the same producer can begin another; several tests call run()
    // repeatedly on one producer.
    p.endRun();
    return d;
}

// Returns the first frame with the largest magnitude, since a later equal peak does not replace
// it. Undelivered frames are skipped, and a range of silence or gaps gives -1, which matches no
// expected click.
int64_t loudestFrame(const Delivered& d, int c, int64_t from, int64_t to)
{
    int64_t best = -1;
    float peak = 0;
    for (int64_t f = from; f < to; ++f)
        if (std::isfinite(d.at(c, f)) && std::fabs(d.at(c, f)) > peak) {
            peak = std::fabs(d.at(c, f));
            best = f;
        }
    return best;
}

// Returns null when the chosen producer refuses the track, with the reason in *error if one was
// passed.
std::shared_ptr<PLAudioSampleProducer> make(bool cursor, const PLAssetTrack& t,
                                            const std::optional<PLAudioChannelLayout>& mix = std::nullopt,
                                            PLError* error = nullptr)
{
    if (cursor)
        return PLSampleCursorAudioProducer::create(t, mix, error);
    return PLAVFAudioSampleProducer::create(t, mix, error);
}

const char* name(bool cursor) { return cursor ? "cursor" : "reader"; }

} // namespace

// The source lasts 1000 ms in every case. Targets up to 3 ms longer still count as unscaled, and
// 10 ms either way counts as scaled, so small rounding differences in an edit list do not send a
// segment through resampling.
TEST(PLAssetTrackSegments, ScaledSegmentTolerance)
{
    struct Case {
        double targetSeconds;
        bool scaled;
    } cases[] = {{1.0, false}, {1.001, false}, {1.003, false}, {1.01, true}, {0.99, true}};
    for (const auto& c : cases) {
        PLAssetTrackSegment s;
        s.sourceDuration = PLTime::make(1000, 1000);
        // Rounding matters here: a product such as 1.003 * 1000 may fall just below 1003, and
        // plain truncation would then make it 1002.
        s.targetDuration = PLTime::make(std::llround(c.targetSeconds * 1000), 1000);
        EXPECT_EQ(PLAssetTrackSegmentIsScaled(s), c.scaled) << c.targetSeconds;
    }
    // An empty edit has a target duration but no media to stretch, so it must not count as scaled.
    PLAssetTrackSegment empty;
    empty.isEmpty = true;
    empty.targetDuration = PLTime::make(5, 1);
    EXPECT_FALSE(PLAssetTrackSegmentIsScaled(empty));
}

// Each altered track lacks one thing or has one wrong. The codes are part of the contract: for a
// track with no asset the reader reports 1 and the cursor producer 3, and
// ChoiceHonoursTheDisablingDefault uses that difference to tell whose error came back.
TEST(PLAudioSampleProducer, RefusesWhatItCannotProduce)
{
    const PLAssetTrack good = audioTrack(movie("clicks.wav"));
    ASSERT_EQ(good.mediaType, PLAssetTrack::MediaTypeAudio);
    PLAssetTrack video = good;
    video.mediaType = PLAssetTrack::MediaTypeVideo;
    PLAssetTrack noAsset = good;
    noAsset.assetPath.clear();
    PLAssetTrack noRate = good;
    noRate.formatDescriptions.clear();
    PLAssetTrack noSegments = good;
    noSegments.segments.clear();
    // The tag's low bits carry the channel count, so this asks for a mix of nine channels.
    const auto nine = PLAudioChannelLayout::withTag(PLChannelLayoutTag::DiscreteInOrder | 9);

    struct Case {
        const char* what;
        bool cursor;
        const PLAssetTrack* track;
        std::optional<PLAudioChannelLayout> mix;
        qint64 code;
        const char* text;
    } cases[] = {
        {"video track", false, &video, std::nullopt, 1, ""},
        {"video track", true, &video, std::nullopt, 1, ""},
        {"nine mix channels", false, &good, nine, 3, "unsupported mix layout"},
        {"nine mix channels", true, &good, nine, 3, "unsupported mix layout"},
        {"no rate", false, &noRate, std::nullopt, 3, "couldn't determine the track's sample rate"},
        {"no asset", false, &noAsset, std::nullopt, 1, "track has no asset"},
        {"no asset", true, &noAsset, std::nullopt, 3, "track ineligible for the cursor producer"},
        {"no segments", true, &noSegments, std::nullopt, 3, "track has no mapped segments"},
    };
    for (const auto& c : cases) {
        PLError error;
        EXPECT_EQ(make(c.cursor, *c.track, c.mix, &error), nullptr) << c.what << " " << name(c.cursor);
        EXPECT_EQ(error.domain, PLAudioSourceErrorDomain);
        EXPECT_EQ(error.code, c.code) << c.what;
        EXPECT_TRUE(error.localizedDescription().contains(c.text) || !*c.text) << c.what;
    }
}

TEST(PLSampleCursorAudioProducer, EligibilityByFormat)
{
    const PLAssetTrack base = audioTrack(movie("clicks.wav"));
    ASSERT_FALSE(base.formatDescriptions.isEmpty());
    const auto withFormat = [&](uint32_t id, uint32_t channels, double rate) {
        PLAssetTrack t = base;
        // The description is cloned because copying the track copies only the shared pointer;
        // writing through it would change base and every later case.
        auto fd = std::make_shared<PLAudioFormatDescription>(*t.formatDescriptions[0].audio);
        fd->streamDescription->formatID = id;
        fd->streamDescription->channelsPerFrame = channels;
        fd->streamDescription->sampleRate = rate;
        // With the list emptied, the edited stream description is what is left to judge the format
        // by.
        fd->formatList.clear();
        t.formatDescriptions[0].audio = fd;
        return t;
    };
    EXPECT_TRUE(PLSampleCursorAudioProducer::isTrackEligible(base));
    EXPECT_FALSE(PLSampleCursorAudioProducer::isTrackEligible(withFormat(0x61632D33, 6, 48000))) << "6-channel AC-3";
    EXPECT_TRUE(PLSampleCursorAudioProducer::isTrackEligible(withFormat(0x61632D33, 2, 48000))) << "stereo AC-3";
    EXPECT_FALSE(PLSampleCursorAudioProducer::isTrackEligible(withFormat(0x6D703461, 2, 48000))) << "unknown format";
    EXPECT_FALSE(PLSampleCursorAudioProducer::isTrackEligible(withFormat(0x6C70636D, 2, 0))) << "no rate";

    // A producer reports a single nativeSampleRate() for the whole track, so descriptions with
    // different rates make the track ineligible.
    PLAssetTrack twoRates = base;
    twoRates.formatDescriptions.append(withFormat(0x6C70636D, 2, 44100).formatDescriptions[0]);
    EXPECT_FALSE(PLSampleCursorAudioProducer::isTrackEligible(twoRates));
}

// A movie whose name is no UTF-8 is found by its real bytes: both producers play what its plain
// copy plays.
TEST(PLAudioSampleProducer, AMovieNamedWithBytesThatAreNoUtf8PlaysAsItsCopy)
{
    const QString plain = movie("clicks.wav");
    ASSERT_FALSE(plain.isEmpty());
    // The escape ends at the dot, which is no hex digit, leaving the single byte 0xE9. In UTF-8
    // that byte opens a three-byte sequence, and a dot cannot continue it, so the name is invalid.
    const QByteArray real = QFile::encodeName(dir().path()) + "/clicks caf\xe9.wav";
    std::error_code failed;
    // The copy is made through raw byte strings, so the odd byte reaches the file system without
    // passing through a QString.
    std::filesystem::copy_file(QFile::encodeName(plain).toStdString(), real.toStdString(),
                               std::filesystem::copy_options::overwrite_existing, failed);
    ASSERT_FALSE(failed) << failed.message();
    const PLAssetTrack t = audioTrack(PLNativeFileName::decode(real));
    ASSERT_FALSE(t.assetPath.isEmpty()) << "the track is read";
    EXPECT_TRUE(PLSampleCursorAudioProducer::isTrackEligible(t));
    for (const bool cursor : {true, false}) {
        auto named = make(cursor, t), copy = make(cursor, audioTrack(plain));
        ASSERT_TRUE(named && copy) << name(cursor);
        const Delivered a = run(*named, 0, 4800, 4800), b = run(*copy, 0, 4800, 4800);
        ASSERT_TRUE(a.began) << name(cursor);
        EXPECT_EQ(a.covered, b.covered) << name(cursor);
        EXPECT_GT(a.covered, 0) << name(cursor);
        for (size_t c = 0; c < a.ch.size(); ++c)
            for (size_t f = 0; f < a.ch[c].size(); ++f)
                ASSERT_TRUE(a.ch[c][f] == b.ch[c][f] || (std::isnan(a.ch[c][f]) && std::isnan(b.ch[c][f])))
                    << name(cursor) << " channel " << c << " frame " << f;
    }
    ::unlink(real.constData());
}

TEST(PLSampleCursorAudioProducer, CodecPrimingTable)
{
    struct Case {
        const char* id;
        uint32_t preRoll;
        int64_t priming, anchor;
    } cases[] = {{".mp2", 3, 481, 0}, {".mp3", 3, 1105, 0}, {"aac ", 2, 1024, 0}, {"aach", 2, 3072, 0},
                 {"aacp", 2, 3072, 0}, {"ac-3", 2, 256, 0},   {"ec-3", 2, 256, 0},   {"opus", 4, 312, 120},
                 {"lpcm", 0, 0, 0}};
    for (const auto& c : cases) {
        // Packs the four characters with the first in the highest byte: "ac-3" becomes 0x61632D33,
        // the value EligibilityByFormat uses. The cast to uint8_t keeps a negative char from
        // spreading sign bits over the other bytes.
        const uint32_t id = (uint32_t(uint8_t(c.id[0])) << 24) | (uint32_t(uint8_t(c.id[1])) << 16) |
                            (uint32_t(uint8_t(c.id[2])) << 8) | uint8_t(c.id[3]);
        const auto p = PLAudioCodecPriming::forFormatID(id);
        EXPECT_EQ(p.preRollPackets, c.preRoll) << c.id;
        EXPECT_EQ(p.primingFrames, c.priming) << c.id;
        EXPECT_EQ(p.converterAnchorOffset, c.anchor) << c.id;
    }
}

TEST(PLAudioSampleProducer, ChoiceHonoursTheDisablingDefault)
{
    const PLAssetTrack t = audioTrack(movie("aac.mp4"));
    auto& defaults = UserDefaults::standardUserDefaults();
    // Defaults are shared by the whole process, so the key is removed before the first choice and
    // again after the second, or a stored value would steer other tests.
    defaults.removeObjectForKey(PLAudioCursorProducerDisabledKey);
    auto preferred = PLAudioSampleProducerForTrack(t, std::nullopt);
    EXPECT_NE(dynamic_cast<PLSampleCursorAudioProducer*>(preferred.get()), nullptr);

    defaults.setBool(true, PLAudioCursorProducerDisabledKey);
    auto fallback = PLAudioSampleProducerForTrack(t, std::nullopt);
    EXPECT_NE(dynamic_cast<PLAVFAudioSampleProducer*>(fallback.get()), nullptr);
    defaults.removeObjectForKey(PLAudioCursorProducerDisabledKey);

    // A track the cursor producer refuses goes to the reader, whose error is the one reported.
    PLAssetTrack noSegments = t;
    noSegments.segments.clear();
    EXPECT_NE(dynamic_cast<PLAVFAudioSampleProducer*>(PLAudioSampleProducerForTrack(noSegments, std::nullopt).get()), nullptr);
    PLAssetTrack noAsset = t;
    noAsset.assetPath.clear();
    PLError error;
    EXPECT_EQ(PLAudioSampleProducerForTrack(noAsset, std::nullopt, &error), nullptr);
    // Code 1 is the reader's answer to a track without an asset. A 3 here would mean the cursor
    // producer's refusal had been passed on instead.
    EXPECT_EQ(error.code, 1);
}

TEST(PLAudioSampleProducer, PCMClicksLandOnTheirFramesThroughEdits)
{
    struct Case {
        const char* file;
        int rate;
        int64_t offset;   // movie frames the edit list moves the media by
    } cases[] = {{"clicks.wav", kRate, 0}, {"clicks_late.mov", kRate, kRate / 4}, {"clicks_11025.wav", 11025, 0}};
    for (const auto& c : cases)
        for (bool cursor : {false, true}) {
            const PLAssetTrack t = audioTrack(movie(c.file));
            auto p = make(cursor, t);
            ASSERT_NE(p, nullptr) << c.file << " " << name(cursor);
            EXPECT_EQ(p->nativeSampleRate(), c.rate);
            EXPECT_EQ(p->trackStartFrame(), c.offset);
            EXPECT_EQ(p->trackEndFrame(), c.offset + c.rate);
            // The clicks sit a quarter and a half second into the media, then move with the edit.
            // At 11025 Hz integer division puts them at frames 2756 and 5512, inside a table of
            // 22050 frames.
            const int64_t left = c.rate / 4 + c.offset, right = c.rate / 2 + c.offset, span = 2 * c.rate;
            const Delivered d = run(*p, 0, PLAudioSampleProducer::kEndOfTrackFrame, span);
            ASSERT_TRUE(d.began);
            EXPECT_FALSE(p->lastRunFailed());
            EXPECT_EQ(loudestFrame(d, 0, 0, span), left) << c.file << " " << name(cursor);
            EXPECT_EQ(loudestFrame(d, 1, 0, span), right) << c.file << " " << name(cursor);
            EXPECT_NEAR(d.at(0, left), 0.5f, 1e-3);
            // Allows a run to come out one frame short of the full second.
            EXPECT_GE(d.covered, c.rate - 1);

            // A run from the middle delivers from there on (maybe earlier), and the clicks stay put.
            const int64_t from = c.offset + c.rate * 3 / 8;
            const Delivered mid = run(*p, from, PLAudioSampleProducer::kEndOfTrackFrame, span);
            EXPECT_LE(mid.firstStart, from) << name(cursor);
            EXPECT_EQ(loudestFrame(mid, 1, from, span), right) << name(cursor);
        }
}

TEST(PLAudioSampleProducer, RunsStopAtTheirEnd)
{
    for (bool cursor : {false, true}) {
        auto p = make(cursor, audioTrack(movie("clicks.wav")));
        ASSERT_NE(p, nullptr);
        // The end of a run is a lower bound, not an exact cut, because producers hand out whole
        // batches. The run must reach frame 6000 but stop before the left click.
        const Delivered d = run(*p, 0, 6000, 2 * kRate);
        EXPECT_GE(d.covered, 6000) << name(cursor);
        EXPECT_LT(d.covered, kLeftClick) << name(cursor) << " ran on far past its end";
        // Past the end of the track: a run that delivers nothing, not a failure.
        const Delivered past = run(*p, 5 * kRate, PLAudioSampleProducer::kEndOfTrackFrame, 2 * kRate);
        EXPECT_EQ(past.covered, 0) << name(cursor);
        // Delivering nothing looks the same to the caller whether the track ended or decoding
        // broke; lastRunFailed() is what separates the two.
        EXPECT_FALSE(p->lastRunFailed()) << name(cursor);
    }
}

TEST(PLAudioSampleProducer, AACPrimingIsTrimmedTheSameByBothProducers)
{
    const PLAssetTrack t = audioTrack(movie("aac.mp4"));
    auto cursor = PLSampleCursorAudioProducer::create(t, std::nullopt);
    auto reader = PLAVFAudioSampleProducer::create(t, std::nullopt);
    ASSERT_NE(cursor, nullptr);
    ASSERT_NE(reader, nullptr);
    // The edit list already starts at media frame 1024, past the encoder's priming. Trimming again
    // would lose 1024 frames of real sound and shift the cursor producer against the reader.
    EXPECT_EQ(cursor->primingTrimMediaFrames(), 0) << "the edit starts past the priming";
    EXPECT_EQ(cursor->segments()[0].mediaStart, 1024);

    const Delivered a = run(*cursor, 0, PLAudioSampleProducer::kEndOfTrackFrame, kRate);
    const Delivered b = run(*reader, 0, PLAudioSampleProducer::kEndOfTrackFrame, kRate);
    EXPECT_EQ(a.firstStart, 0);
    EXPECT_EQ(b.firstStart, 0);
    double worst = 0;
    for (int64_t f = 0; f < kRate - 2048; ++f)
        worst = std::max(worst, double(std::fabs(a.at(0, f) - b.at(0, f))));
    EXPECT_LT(worst, 1e-4) << "both map movie frame f to media frame 1024 + f";
    // The tone starts at once: the priming silence is gone.
    float early = 0;
    for (int64_t f = 0; f < 256; ++f)
        early = std::max(early, std::fabs(a.at(0, f)));
    EXPECT_GT(early, 0.05f);

    // From the middle, after the pre-roll, the same samples as a run from the start.
    const Delivered mid = run(*cursor, 24000, PLAudioSampleProducer::kEndOfTrackFrame, kRate);
    EXPECT_LE(mid.firstStart, 24000);
    // The run may begin up to three packets of 1024 frames early, which is frame 20928 at the
    // lowest.
    EXPECT_GE(mid.firstStart, 24000 - 3 * 1024);
    // A NaN fails ASSERT_NEAR, so this also proves that each of these frames was delivered.
    for (int64_t f = 24000; f < 30000; ++f)
        ASSERT_NEAR(mid.at(0, f), a.at(0, f), 1e-3) << f;
}

TEST(PLSampleCursorAudioProducer, PrimingTrimmedWhenTheFirstEditStartsAtMediaZero)
{
    const PLAssetTrack t = audioTrack(movie("aac_late.mp4"));
    auto p = PLSampleCursorAudioProducer::create(t, std::nullopt);
    ASSERT_NE(p, nullptr);
    // Here the edit does not skip the priming, so the producer has to trim it. Compare
    // AACPrimingIsTrimmedTheSameByBothProducers, where the edit starts at 1024 and the trim is 0.
    EXPECT_EQ(p->primingTrimMediaFrames(), 1024);
    const auto& seg = p->segments().back();
    EXPECT_EQ(seg.mediaStart, 0);
    const Delivered d = run(*p, 0, PLAudioSampleProducer::kEndOfTrackFrame, 2 * kRate);
    // Trimming must not leave a hole at the start of the edit: movie frame movieStart + f carries
    // media frame 1024 + f, so delivery still begins at movieStart.
    EXPECT_EQ(d.firstStart, seg.movieStart);
    // Movie frames of the edit carry media from 1024 on: the tone, not the encoder's silence.
    float early = 0;
    for (int64_t f = seg.movieStart; f < seg.movieStart + 256; ++f)
        early = std::max(early, std::fabs(d.at(0, f)));
    EXPECT_GT(early, 0.05f);
    // The producer leaves out the frames of an empty edit rather than delivering zeros, so whoever
    // consumes the batches has to fill the gap with silence.
    for (int64_t f = 0; f < seg.movieStart; ++f)
        ASSERT_TRUE(std::isnan(d.at(0, f))) << "nothing is delivered in the empty edit";
}

TEST(PLAudioSampleProducer, MP3PlaysFromItsStart)
{
    const PLAssetTrack t = audioTrack(movie("tone.mp3"));
    for (bool cursor : {false, true}) {
        auto p = make(cursor, t);
        ASSERT_NE(p, nullptr) << name(cursor);
        EXPECT_EQ(p->nativeSampleRate(), 44100);
        const Delivered d = run(*p, 0, PLAudioSampleProducer::kEndOfTrackFrame, 2 * 44100);
        EXPECT_FALSE(p->lastRunFailed());
        // The length may be off by whole MP3 packets of 1152 frames, one short or two over, which
        // accepts 42948 to 46404 frames.
        EXPECT_GE(d.covered, 44100 - 1152) << name(cursor);
        EXPECT_LE(d.covered, 44100 + 2 * 1152) << name(cursor);
        float early = 0;
        for (int64_t f = 0; f < 512; ++f)
            early = std::max(early, std::isfinite(d.at(0, f)) ? std::fabs(d.at(0, f)) : 0.0f);
        EXPECT_GT(early, 0.05f) << name(cursor) << ": the encoder delay is trimmed";
    }
}

TEST(PLAudioSampleProducer, ManyChannelsFoldToTheMixLayout)
{
    struct Case {
        const char* file;
        int channels;
    } cases[] = {{"surround.mov", 6}, {"many.wav", 32}};
    for (const auto& c : cases) {
        const PLAssetTrack t = audioTrack(movie(c.file));
        ASSERT_FALSE(t.formatDescriptions.isEmpty()) << c.file;
        const auto stereo = PLAudioChannelLayout::withTag(PLChannelLayoutTag::Stereo);
        const auto fold = PLAudioChannelFoldForFormatDescription(t.formatDescriptions[0].audio.get(), stereo);
        ASSERT_NE(fold, nullptr) << c.file;
        // Must hold before the gains are read, since the loop below asks the fold for every source
        // channel up to this count.
        ASSERT_EQ(fold->sourceChannelCount(), c.channels);
        // Works out the mix by hand. Source channel s is taken to hold the steady level 0.02 * (s
        // + 1), so channel 0 has 0.02 and channel 5 has 0.12. As the levels differ, channels taken
        // in the wrong order generally change the sum.
        float expected[2] = {};
        for (int m = 0; m < 2; ++m)
            for (int s = 0; s < c.channels; ++s)
                expected[m] += fold->gainFromSourceChannel(s, m) * float(0.02 * (s + 1));
        for (bool cursor : {false, true}) {
            // No mix layout is passed, so this also checks that both producers settle on two
            // channels by themselves.
            auto p = make(cursor, t);
            ASSERT_NE(p, nullptr) << c.file << " " << name(cursor);
            EXPECT_EQ(PLAudioChannelLayoutNumberOfChannels(p->mixChannelLayout()), 2);
            const Delivered d = run(*p, 0, PLAudioSampleProducer::kEndOfTrackFrame, kRate);
            EXPECT_FALSE(p->lastRunFailed()) << c.file << " " << name(cursor);
            EXPECT_GE(d.covered, kRate / 2 - 1) << c.file << " " << name(cursor);
            for (int m = 0; m < 2; ++m)
                EXPECT_NEAR(d.at(m, 1000), expected[m], 2e-3) << c.file << " " << name(cursor) << " ch " << m;
        }
    }
}

TEST(PLSampleCursorAudioProducer, ScaledEditInterpolatesOverItsMovieDuration)
{
    const PLAssetTrack t = audioTrack(movie("clicks_scaled.mov"));
    auto p = PLSampleCursorAudioProducer::create(t, std::nullopt);
    ASSERT_NE(p, nullptr);
    const auto& seg = p->segments().back();
    EXPECT_EQ(seg.movieStart, 12000);
    EXPECT_EQ(seg.movieEnd, 12000 + kRate);
    // Half a second of media spans one second of movie, so each media frame covers two movie
    // frames and mediaCount differs from movieEnd - movieStart, which is what isScaled() tests.
    EXPECT_EQ(seg.mediaCount, kRate / 2);
    const Delivered d = run(*p, 0, PLAudioSampleProducer::kEndOfTrackFrame, 2 * kRate);
    EXPECT_FALSE(p->lastRunFailed());
    EXPECT_EQ(d.firstStart, 12000);
    EXPECT_GE(d.covered, kRate - 2) << "half a second of media fills the whole second of the edit";
    // Media frame 12000 lands on movie frame 12000 + 2 * 12000; its neighbours get half of it.
    EXPECT_EQ(loudestFrame(d, 0, 0, 2 * kRate), 36000);
    EXPECT_NEAR(d.at(0, 36000), 0.5f, 1e-3);
    // Movie frame 35999 maps to media position (35999 - 12000) / 2 = 11999.5, halfway between
    // silence and the 0.5 click, which gives 0.25. Frame 36001 maps to 12000.5 and gets the same
    // from the other side.
    EXPECT_NEAR(d.at(0, 35999), 0.25f, 1e-3);
    EXPECT_NEAR(d.at(0, 36001), 0.25f, 1e-3);

    // The capture has to exist before the reader is created, because create() itself logs the
    // scaled segment.
    PLLogCapture log;
    auto reader = PLAVFAudioSampleProducer::create(t, std::nullopt);
    ASSERT_NE(reader, nullptr);
    EXPECT_TRUE(reader->hasScaledSegments());
    EXPECT_EQ(log.count("scaled-segment: src 0.500000s dst 1.000000s"), 1);
}

// The track's description as another one would give it: `channels` channels in `layout`.
PLAssetTrack describedAs(const PLAssetTrack& t, uint32_t channels, uint32_t layout)
{
    PLAssetTrack out = t;
    // Cloned for the same reason as in EligibilityByFormat: t keeps sharing the original
    // description, and tests go on using t beside the result.
    auto fd = std::make_shared<PLAudioFormatDescription>(*t.formatDescriptions[0].audio);
    fd->streamDescription->channelsPerFrame = channels;
    fd->channelLayout = PLAudioChannelLayout::withTag(layout).toBytes();
    fd->formatList.clear();
    out.formatDescriptions[0].audio = fd;
    return out;
}

TEST(PLAVFAudioSampleProducer, BatchesLackingTheTracksChannels)
{
    // The description promises four channels; every decoded batch has two.
    const PLAssetTrack t = describedAs(audioTrack(movie("clicks.wav")), 4, PLChannelLayoutTag::Quadraphonic);
    auto p = PLAVFAudioSampleProducer::create(t, std::nullopt);
    ASSERT_NE(p, nullptr);
    // The fold is built from the described four channels and would read four source planes. A
    // batch with two cannot feed it, so such batches are dropped and the run counts as failed
    // instead of playing a partial mix.
    ASSERT_NE(p->fold(), nullptr);
    PLLogCapture log;
    const Delivered d = run(*p, 0, PLAudioSampleProducer::kEndOfTrackFrame, kRate);
    EXPECT_EQ(d.covered, 0);
    EXPECT_TRUE(p->lastRunFailed());
    // Exactly one line of each text is expected for the whole run.
    EXPECT_EQ(log.count("err: dropped a batch with 2 of the track's 4 channels"), 1);
    EXPECT_EQ(log.count("lacked the track's 4 channels"), 1);
}

TEST(PLAVFAudioSampleProducer, FormatsThatFoldDifferentlyLeaveTheMixToTheDecoder)
{
    PLAssetTrack t = audioTrack(movie("clicks.wav"));
    // The second description is a mono variant of the first. One fold cannot serve both, so fold()
    // is null, and the clicks must still arrive on their own channels and frames.
    t.formatDescriptions.append(describedAs(t, 1, PLChannelLayoutTag::Mono).formatDescriptions[0]);
    auto p = PLAVFAudioSampleProducer::create(t, std::nullopt);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->fold(), nullptr);
    const Delivered d = run(*p, 0, PLAudioSampleProducer::kEndOfTrackFrame, kRate);
    EXPECT_FALSE(p->lastRunFailed());
    EXPECT_EQ(loudestFrame(d, 0, 0, kRate), kLeftClick);
    EXPECT_EQ(loudestFrame(d, 1, 0, kRate), kRightClick);
}

TEST(PLAudioSampleProducer, AbortEndsTheRunUntilResetForRetry)
{
    for (bool cursor : {false, true}) {
        auto p = make(cursor, audioTrack(movie("clicks.wav")));
        ASSERT_NE(p, nullptr);
        ASSERT_TRUE(p->beginRunFromFrame(0, PLAudioSampleProducer::kEndOfTrackFrame));
        // The abort comes after the run has begun and before any batch, so the very first request
        // must already see it.
        p->abortCurrentRun();
        const float* planes[8] = {};
        int64_t n = 0, s = 0;
        EXPECT_FALSE(p->produceNextSampleBatch(planes, n, s)) << name(cursor);
        // The reader's abort holds for every later run; the cursor's ends with its run.
        if (!cursor) {
            // Asked twice to show that a refused begin does not use up the abort; resetForRetry()
            // is what lifts it.
            EXPECT_FALSE(p->beginRunFromFrame(0, PLAudioSampleProducer::kEndOfTrackFrame));
            EXPECT_FALSE(p->beginRunFromFrame(0, PLAudioSampleProducer::kEndOfTrackFrame));
        }
        p->resetForRetry();
        EXPECT_GT(run(*p, 0, PLAudioSampleProducer::kEndOfTrackFrame, kRate).covered, 0) << name(cursor);
    }
}

TEST(PLAudioSampleProducer, BrokenTrackFailsCleanly)
{
    const PLAssetTrack t = audioTrack(movie("aac_broken.mp4"));
    ASSERT_EQ(t.mediaType, PLAssetTrack::MediaTypeAudio);
    for (bool cursor : {false, true}) {
        auto p = make(cursor, t);
        ASSERT_NE(p, nullptr) << name(cursor);
        const Delivered d = run(*p, 0, PLAudioSampleProducer::kEndOfTrackFrame, 2 * kRate);
        // Whatever survives the noise is finite; the run ends either way.
        for (const auto& ch : d.ch)
            for (float v : ch)
                ASSERT_TRUE(std::isnan(v) || std::fabs(v) < 100.0f) << name(cursor);
    }
    // A file that is gone after the track was read: the run fails, with one line.
    PLAssetTrack gone = audioTrack(movie("clicks.wav"));
    // Works on a copy, so that removing the file leaves the shared movie in place for other tests.
    gone.assetPath = dir().filePath("gone.wav");
    QFile::copy(movie("clicks.wav"), gone.assetPath);
    auto p = PLAVFAudioSampleProducer::create(gone, std::nullopt);
    ASSERT_NE(p, nullptr);
    // The file goes away between create() and the run. Creation has already succeeded, so the
    // failure must surface in beginRunFromFrame(), and the capture opened after it counts that
    // call's line alone.
    QFile::remove(gone.assetPath);
    PLLogCapture log;
    EXPECT_FALSE(p->beginRunFromFrame(0, PLAudioSampleProducer::kEndOfTrackFrame));
    EXPECT_EQ(log.count("err: couldn't make asset reader"), 1);
}
