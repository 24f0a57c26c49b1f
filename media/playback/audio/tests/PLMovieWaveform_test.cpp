/*
 * Checks PLAudioWaveform through its public calls: building it from three arrays of bucket values,
 * writing it to bytes and reading it back, finding the bucket for a time, and drawing it into a
 * QImage. The tests share no state; each builds what it needs, mostly with ramp, whose buckets
 * differ, or constant, whose buckets are alike. Drawings are judged by which rows of a few columns
 * are painted and in what colour, so no reference images are needed.
 */
#include "media/playback/audio/PLMovieWaveform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

std::shared_ptr<const PLAudioWaveform> ramp(uint64_t n, double duration)
{
    // Each array follows its own formula, so a round trip that swapped two of them would not
    // compare equal: with n = 2048, bucket 1024 holds -0.5, 0.25 and 0.2 (1024 % 7 is 2).
    std::vector<float> mins(n), maxes(n), rmses(n);
    for (uint64_t i = 0; i < n; ++i) {
        mins[i] = -float(i) / float(n);
        maxes[i] = float(i) / float(2 * n);
        rmses[i] = float(i % 7) / 10.0f;
    }
    return PLAudioWaveform::create(n, duration, mins, maxes, rmses);
}

std::shared_ptr<const PLAudioWaveform> constant(uint64_t n, float lo, float hi, float rms)
{
    return PLAudioWaveform::create(n, 1.0, std::vector<float>(n, lo), std::vector<float>(n, hi), std::vector<float>(n, rms));
}

// Rows of column x that are not transparent.
std::vector<int> paintedRows(const QImage& image, int x)
{
    std::vector<int> rows;
    for (int y = 0; y < image.height(); ++y)
        if (qAlpha(image.pixel(x, y)) != 0)
            rows.push_back(y);
    return rows;
}

} // namespace

TEST(PLAudioWaveform, CreationNeedsBucketsAndThreeArraysOfThatLength)
{
    EXPECT_FALSE(PLAudioWaveform::create(0, 1, {}, {}, {}));
    EXPECT_FALSE(PLAudioWaveform::create(2, 1, {0, 0}, {0}, {0, 0}));
    EXPECT_FALSE(PLAudioWaveform::create(2, 1, {0, 0}, {0, 0}, {}));
    const auto w = PLAudioWaveform::create(2, 3.5, {-1, -0.5f}, {1, 0.5f}, {0.7f, 0.3f});
    ASSERT_TRUE(w);
    EXPECT_EQ(w->bucketCount(), 2u);
    EXPECT_EQ(w->durationInSeconds(), 3.5);
    EXPECT_EQ(w->maxValues()[1], 0.5f);
}

TEST(PLAudioWaveform, SerializedFormRoundTripsAndRejectsAnythingElse)
{
    const auto w = ramp(2048, 12.25);
    const QByteArray data = w->dataRepresentation();
    // A 24-byte header (magic 4, version 4, bucket count 8, duration 8), then three floats a
    // bucket: 24 + 2048 * 12 = 24600.
    ASSERT_EQ(data.size(), 24600);
    EXPECT_EQ(data.left(4), QByteArray("FWLP"));
    // The lengths are passed explicitly because a QByteArray built from a plain literal would end
    // at the first zero byte.
    EXPECT_EQ(data.mid(4, 4), QByteArray("\x01\x00\x00\x00", 4));
    EXPECT_EQ(data.mid(8, 8), QByteArray("\x00\x08\x00\x00\x00\x00\x00\x00", 8));

    const auto back = PLAudioWaveform::waveformWithDataRepresentation(data);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->bucketCount(), 2048u);
    EXPECT_EQ(back->durationInSeconds(), 12.25);
    EXPECT_EQ(back->minValues(), w->minValues());
    EXPECT_EQ(back->maxValues(), w->maxValues());
    EXPECT_EQ(back->rmsValues(), w->rmsValues());
    EXPECT_EQ(back->dataRepresentation(), data);

    auto withCount = [&](uint64_t n) {
        QByteArray d = data;
        std::memcpy(d.data() + 8, &n, 8);   // little-endian machine, as the tests run
        return d;
    };
    QByteArray otherMagic = data;
    otherMagic[0] = 'G';
    QByteArray version2 = data;
    version2[4] = 2;
    // The patched counts probe different limits: 0 means no buckets, 2049 disagrees with the
    // length, 2^24 + 1 is one past the largest count accepted below, and the last one times 12
    // wraps to 8 in 64 bits, so a size computed without an overflow check would come out tiny.
    const QByteArray rejected[] = {data.left(data.size() - 1), data + QByteArray(1, '\0'), otherMagic, version2,
                                   data.left(23), QByteArray(), withCount(0), withCount(2049),
                                   withCount((uint64_t(1) << 24) + 1), withCount(~uint64_t(0) / 12 + 1)};
    for (const QByteArray& d : rejected)
        EXPECT_FALSE(PLAudioWaveform::waveformWithDataRepresentation(d)) << d.size();

    // The upper bound itself is still accepted; this form takes about 200 MB (2^24 * 12 + 24
    // bytes).
    const auto largest = constant(uint64_t(1) << 24, 0, 0, 0);
    EXPECT_TRUE(PLAudioWaveform::waveformWithDataRepresentation(largest->dataRepresentation()));
}

TEST(PLAudioWaveform, ValuesFromDiskThatAreNotFiniteReadAsSilence)
{
    const float nan = std::nanf("");
    const double inf = INFINITY;
    // create takes these values without complaint; the checks are on what comes back from the
    // bytes. Only the bad entries turn to zero, their finite neighbours stay.
    const auto w = PLAudioWaveform::create(2, inf, {nan, -0.5f}, {INFINITY, 0.5f}, {nan, 0.25f});
    const auto back = PLAudioWaveform::waveformWithDataRepresentation(w->dataRepresentation());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->durationInSeconds(), 0.0);
    EXPECT_EQ(back->minValues(), (std::vector<float>{0, -0.5f}));
    EXPECT_EQ(back->maxValues(), (std::vector<float>{0, 0.5f}));
    EXPECT_EQ(back->rmsValues(), (std::vector<float>{0, 0.25f}));
}

TEST(PLAudioWaveform, BucketForTime)
{
    const auto w = ramp(100, 10.0);
    struct Case {
        double t;
        uint64_t bucket;
    };
    // A bucket lasts 0.1 s here, so 9.95 falls in bucket 99. The end of the movie would give 100
    // and is held to the last bucket, as are times too large for an integer; a NaN time gives the
    // first.
    for (const Case c : {Case{-5, 0}, Case{0, 0}, Case{0.0999, 0}, Case{0.1, 1}, Case{5, 50}, Case{9.95, 99},
                         Case{10, 99}, Case{1e300, 99}, Case{INFINITY, 99}, Case{NAN, 0}})
        EXPECT_EQ(w->bucketForTimeInSeconds(c.t), c.bucket) << c.t;
    // Without a usable duration there is nothing to divide by, and each time maps to bucket 0.
    for (double d : {0.0, -1.0, double(NAN)})
        EXPECT_EQ(ramp(100, d)->bucketForTimeInSeconds(5), 0u) << d;
}

TEST(PLAudioWaveform, DrawingASilentWaveformGivesALineAlongTheMiddle)
{
    const auto silent = constant(2048, 0, 0, 0);
    // An even and an odd height, since the middle lies between two rows in one and on a row in the
    // other; hence the tolerance of one row below.
    for (int h : {44, 45}) {
        const QImage image = silent->newImageWithSize(QSizeF(2048, h));
        ASSERT_EQ(image.size(), QSize(2048, h));
        for (int x : {0, 1000, 2047}) {
            const auto rows = paintedRows(image, x);
            ASSERT_EQ(rows.size(), 1u) << h << " " << x;
            EXPECT_NEAR(rows[0], h / 2, 1);
            // The wave's default colour, not the RMS band's.
            EXPECT_EQ(image.pixelColor(x, rows[0]).rgb(), QColor::fromRgbF(0.55f, 0.55f, 0.58f).rgb());
        }
    }
}

TEST(PLAudioWaveform, DrawingSpansTheBucketsAndLaysTheRMSBandOver)
{
    // Full scale everywhere: the wave covers the height, the RMS band of 0.5 the middle half.
    const QColor wave(200, 0, 0), rms(0, 0, 200);
    // Two buckets share each column. The middle is at 20 and an RMS of 0.5 reaches 10 rows either
    // way, so row 11 is inside the band and row 9 outside; the edge itself is left unchecked.
    const QImage full = constant(64, -1, 1, 0.5f)->newImageWithSize(QSizeF(32, 40), wave, rms);
    ASSERT_EQ(full.size(), QSize(32, 40));
    for (int x : {0, 31}) {
        EXPECT_EQ(paintedRows(full, x).size(), 40u);
        EXPECT_EQ(full.pixelColor(x, 0).rgb(), wave.rgb());
        EXPECT_EQ(full.pixelColor(x, 39).rgb(), wave.rgb());
        EXPECT_EQ(full.pixelColor(x, 20).rgb(), rms.rgb());
        EXPECT_EQ(full.pixelColor(x, 11).rgb(), rms.rgb());
        EXPECT_EQ(full.pixelColor(x, 9).rgb(), wave.rgb());
    }
    // Positive only: drawn above the middle (image rows run down).
    const QImage up = constant(8, 0, 1, 0)->newImageWithSize(QSizeF(8, 20), wave, rms);
    EXPECT_NE(qAlpha(up.pixel(3, 2)), 0);
    EXPECT_EQ(qAlpha(up.pixel(3, 17)), 0);
    // Fewer buckets than columns: each column still shows its bucket.
    const auto two = PLAudioWaveform::create(2, 1, {0, -1}, {0, 1}, {0, 0});
    // Five columns a bucket: column 2 shows the silent first one as a single row, column 7 the
    // full-scale second one over the whole height.
    const QImage wide = two->newImageWithSize(QSizeF(10, 20));
    EXPECT_EQ(paintedRows(wide, 2).size(), 1u);
    EXPECT_EQ(paintedRows(wide, 7).size(), 20u);
}

TEST(PLAudioWaveform, ImageSizeRoundsToWholePixels)
{
    const auto w = constant(4, 0, 0, 0);
    EXPECT_TRUE(w->newImageWithSize(QSizeF(0.4, 10)).isNull());
    EXPECT_TRUE(w->newImageWithSize(QSizeF(10, 0)).isNull());
    EXPECT_TRUE(w->newImageWithSize(QSizeF(NAN, 10)).isNull());
    // Halves round up, so 0.5 still gives one pixel, while the 0.4 above rounds to none and gives
    // a null image.
    EXPECT_EQ(w->newImageWithSize(QSizeF(0.5, 2.5)).size(), QSize(1, 3));
    EXPECT_EQ(w->newImageWithSize(QSizeF(9.49, 3.2)).size(), QSize(9, 3));
}
