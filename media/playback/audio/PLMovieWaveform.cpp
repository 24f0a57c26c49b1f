/*
 * Holds a waveform as three parallel arrays with one value per bucket, turns it into bytes and
 * back, and paints it. The factory checks the array lengths before it builds an object, and the
 * reading side goes through it too, so look-ups and painting index the arrays without checks of
 * their own. Writer and reader must agree on the layout: the header, then the minima, the maxima
 * and the RMS values as whole blocks. Painting maps image columns to ranges of buckets, so the
 * bucket count and the image width need not match.
 */
#include "media/playback/audio/PLMovieWaveform.h"

#include <QColorSpace>
#include <QPainter>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Values read back from disk are outside input: what no extraction writes is drawn as silence.
float finiteOrZero(float v)
{
    return std::isfinite(v) ? v : 0.0f;
}

void appendFloats(QByteArray& out, const std::vector<float>& values)
{
    // The bits travel through an integer by memcpy, because the byte-order conversion works on
    // integers and a pointer cast would break the aliasing rules.
    for (float v : values) {
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        const uint32_t le = qToLittleEndian(bits);
        out.append(reinterpret_cast<const char*>(&le), sizeof le);
    }
}

// Needs 4·n readable bytes at p, which the caller has established from the total size. The
// allocation may throw std::bad_alloc, and the caller catches it.
std::vector<float> readFloats(const uchar* p, uint64_t n)
{
    std::vector<float> values(n);
    for (uint64_t i = 0; i < n; ++i) {
        const uint32_t bits = qFromLittleEndian<uint32_t>(p + 4 * i);
        float v;
        std::memcpy(&v, &bits, sizeof v);
        values[i] = finiteOrZero(v);
    }
    return values;
}

} // namespace

// Checks nothing itself: with a count of 0 the n - 1 in look-ups and painting would wrap around.
// It is public because std::make_shared has to reach it.
PLAudioWaveform::PLAudioWaveform(uint64_t bucketCount, double durationInSeconds, std::vector<float> mins,
                                 std::vector<float> maxes, std::vector<float> rmses)
    : bucketCount_(bucketCount),
      durationInSeconds_(durationInSeconds),
      mins_(std::move(mins)),
      maxes_(std::move(maxes)),
      rmses_(std::move(rmses))
{
}

std::shared_ptr<const PLAudioWaveform> PLAudioWaveform::create(uint64_t bucketCount, double durationInSeconds,
                                                               std::vector<float> mins, std::vector<float> maxes,
                                                               std::vector<float> rmses)
{
    if (bucketCount == 0 || mins.size() != bucketCount || maxes.size() != bucketCount || rmses.size() != bucketCount)
        return nullptr;
    return std::make_shared<const PLAudioWaveform>(bucketCount, durationInSeconds, std::move(mins), std::move(maxes),
                                                   std::move(rmses));
}

uint64_t PLAudioWaveform::bucketForTimeInSeconds(double seconds) const
{
    if (!(durationInSeconds_ > 0))
        return 0;
    // std::max(0.0, NaN) is 0: a NaN time gives the first bucket, one past the end the last.
    const double scaled = double(bucketCount_) * std::max(0.0, seconds / durationInSeconds_);
    // The clamp comes before the cast, so a huge value is never converted to an integer. With 100
    // buckets over 10 s, 2.57 s scales to 25.7 and gives bucket 25, while 10 s scales to 100 and
    // gives 99.
    if (!(scaled < double(bucketCount_ - 1)))
        return bucketCount_ - 1;
    return uint64_t(std::floor(scaled));
}

QByteArray PLAudioWaveform::dataRepresentation() const
{
    QByteArray out;
    out.reserve(qsizetype(kHeaderBytes + 12 * bucketCount_));
    const uint32_t magic = qToLittleEndian(kMagic);
    const uint32_t version = qToLittleEndian(kVersion);
    const uint64_t count = qToLittleEndian(bucketCount_);
    uint64_t durationBits;
    std::memcpy(&durationBits, &durationInSeconds_, sizeof durationBits);
    durationBits = qToLittleEndian(durationBits);
    out.append(reinterpret_cast<const char*>(&magic), 4);
    out.append(reinterpret_cast<const char*>(&version), 4);
    out.append(reinterpret_cast<const char*>(&count), 8);
    out.append(reinterpret_cast<const char*>(&durationBits), 8);
    appendFloats(out, mins_);
    appendFloats(out, maxes_);
    appendFloats(out, rmses_);
    return out;
}

std::shared_ptr<const PLAudioWaveform> PLAudioWaveform::waveformWithDataRepresentation(const QByteArray& data)
{
    if (uint64_t(data.size()) < kHeaderBytes)
        return nullptr;
    const auto* p = reinterpret_cast<const uchar*>(data.constData());
    if (qFromLittleEndian<uint32_t>(p) != kMagic || qFromLittleEndian<uint32_t>(p + 4) != kVersion)
        return nullptr;
    const uint64_t n = qFromLittleEndian<uint64_t>(p + 8);
    // The upper bound on n is tested before 12·n is formed, so the product cannot overflow. The
    // exact size match then covers the reads of all three blocks.
    if (n < 1 || n > kMaxBucketCount || uint64_t(data.size()) != kHeaderBytes + 12 * n)
        return nullptr;
    const uint64_t durationBits = qFromLittleEndian<uint64_t>(p + 16);
    double duration;
    std::memcpy(&duration, &durationBits, sizeof duration);
    if (!std::isfinite(duration))
        duration = 0;
    try {
        return create(n, duration, readFloats(p + kHeaderBytes, n), readFloats(p + kHeaderBytes + 4 * n, n),
                      readFloats(p + kHeaderBytes + 8 * n, n));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

QImage PLAudioWaveform::newImageWithSize(const QSizeF& size, const QColor& waveColor, const QColor& rmsColor) const
{
    // std::lround rounds halves away from zero; sizes beyond any image we draw are refused.
    const double w = size.width(), h = size.height();
    // The negated comparisons also refuse a NaN size, and they keep lround within range.
    if (!(std::fabs(w) < 32768) || !(std::fabs(h) < 32768))
        return {};
    const long W = std::lround(w), H = std::lround(h);
    if (W <= 0 || H <= 0)
        return {};
    QImage image(int(W), int(H), QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull())
        return {};
    image.setColorSpace(QColorSpace(QColorSpace::SRgb));
    // A new QImage has uninitialised pixels, so it must be cleared before bars cover only part of
    // it.
    image.fill(Qt::transparent);
    const QColor wave = waveColor.isValid() ? waveColor.toRgb() : QColor::fromRgbF(0.55f, 0.55f, 0.58f, 1.0f);
    const QColor rms = rmsColor.isValid() ? rmsColor.toRgb() : QColor::fromRgbF(0.75f, 0.75f, 0.78f, 1.0f);

    // The waveform's y runs up from the bottom like the samples; the image's rows run down.
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.translate(0, double(H));
    painter.scale(1, -1);
    const double mid = double(H) / 2.0;
    const uint64_t n = bucketCount_;
    for (long x = 0; x < W; ++x) {
        // With 1000 buckets on 300 columns, column 1 spans 3.33 to 6.67 and takes buckets 3 to 5;
        // column 2 starts at 6. With fewer buckets than columns, b0 + 1 makes neighbouring columns
        // repeat a bucket instead of getting an empty range.
        const uint64_t b0 = std::min(uint64_t(double(x) / double(W) * double(n)), n - 1);
        const uint64_t b1 = std::min(std::max(uint64_t(double(x + 1) / double(W) * double(n)), b0 + 1), n);
        float lowest = mins_[b0], highest = maxes_[b0];
        double squares = 0;
        for (uint64_t b = b0; b < b1; ++b) {
            lowest = std::min(lowest, mins_[b]);
            highest = std::max(highest, maxes_[b]);
            squares += double(rmses_[b]) * double(rmses_[b]);
        }
        // Maps -1..1 to 0..H: at a height of 100, a sample of 0.5 lands at 75.
        double lo = double(lowest) * mid + mid, hi = double(highest) * mid + mid;
        if (hi - lo < 1.0) {
            lo = mid - 0.5;
            hi = mid + 0.5;
        }
        painter.fillRect(QRectF(double(x), lo, 1.0, hi - lo), wave);
        // Averages squares, not RMS values: buckets of 0.3 and 0.4 give sqrt(0.25 / 2), about
        // 0.354.
        const double r = std::sqrt(squares / double(b1 - b0)) * mid;
        if (r >= 0.5)
            painter.fillRect(QRectF(double(x), mid - r, 1.0, 2.0 * r), rms);
    }
    painter.end();
    return image;
}
