/*
 * Spreads the pixels of a picture over DMX channels, from one port to the next. videoToDMXWrite
 * counts through the output channels, asks videoToDMXPixelAt which pixel is due, and collects the
 * values in a work buffer that is stored to the port when its range is full or the picture ends.
 */
#include "control/input/VideoToDMXWalk.h"

#include <algorithm>
#include <array>

namespace {

constexpr qint32 kUniverse = 512;

} // namespace

int videoToDMXChannelsPerPixel(qint64 colorMode)
{
    switch (colorMode) {
    case 0:
        return 1;
    case 3:
    case 4:
        return 4;
    default:
        return 3;
    }
}

QPoint videoToDMXPixelAt(qint64 n, int w, int h, qint32 corner, qint32 direction, qint32 wrap)
{
    // An unknown corner or empty size gives the first pixel. n isn't checked and must lie in 0 to
    // w * h - 1.
    if (corner < 0 || corner > 3 || w <= 0 || h <= 0)
        return {0, 0};
    const bool rows = direction == 0;
    const qint64 lineLength = rows ? w : h;
    const qint64 k = n / lineLength;
    qint64 m = n % lineLength;
    if (wrap == 1 && (k % 2) == 1)
        m = lineLength - 1 - m;
    const bool fromTop = corner == 0 || corner == 1;
    const bool fromLeft = corner == 0 || corner == 2;
    const qint64 line = rows ? k : m;    // the row counted from the start edge
    const qint64 place = rows ? m : k;   // the column counted from the start side
    const qint64 y = fromTop ? line : h - 1 - line;
    const qint64 x = fromLeft ? place : w - 1 - place;
    return {int(x), int(y)};
}

void videoToDMXWrite(const std::uint8_t* bytes, int w, int h, qsizetype rowLength, const VideoToDMXSettings& settings,
                     bool blackOut, const std::function<DMXFixturePortTarget(qint64 position)>& portAt)
{
    if (!bytes || w <= 0 || h <= 0 || !portAt)
        return;
    const qint32 b = videoToDMXChannelsPerPixel(settings.colorMode);
    const qint32 p = std::clamp<qint32>(settings.pixelPadding, 0, kUniverse - 1);
    const qint32 s = b + p;
    const qint64 n = qint64(w) * h;
    // No padding follows the last pixel: two pixels of 3 channels with padding 1 take 2 * 4 - 1 =
    // 7.
    const qint64 total = n >= 2 ? n * s - p : qint64(b) * n;
    const qint32 start = std::clamp<qint32>(settings.startChannel, 1, kUniverse);
    const qint64 perUniverse = std::clamp<qint64>(settings.pixelsPerUniverse, 1, kUniverse);
    // A pixel may be split between ports: from start 500 with 3 channels each, 13 channels fit,
    // and the fifth pixel continues at channel 500 of the next port.
    const qint32 last = qint32(std::min<qint64>(start + perUniverse * s - 1, kUniverse));

    qint64 position = settings.portIndex;
    DMXFixturePortTarget port = position >= 0 ? portAt(position) : DMXFixturePortTarget{};
    if (!port.channels)
        return;
    std::array<std::uint8_t, kUniverse> work{};
    const auto refill = [&] {
        // Padding channels are skipped below but stored by flush, so they need the port's present
        // values. Without padding every stored channel is freshly set.
        if (p > 0)
            for (qint32 i = 0; i < kUniverse; ++i)
                work[i] = port.channels[i].load(std::memory_order_relaxed);
    };
    const auto flush = [&](qint32 upTo) {
        for (qint32 ch = start; ch <= upTo; ++ch)
            port.channels[ch - 1].store(work[ch - 1], std::memory_order_relaxed);
        if (port.markChanged)
            port.markChanged();
    };
    refill();
    qint32 c = start;
    for (qint64 i = 0; i < total; ++i) {
        const qint64 pixel = i / s;
        const qint32 r = qint32(i % s);
        // Blackout writes zeros to the pixel channels only; padding keeps its values.
        if (r < b) {
            std::uint8_t v = 0;
            if (!blackOut) {
                const QPoint at = videoToDMXPixelAt(pixel, w, h, settings.readStartCorner, settings.readDirection,
                                                    settings.readWrapMode);
                const std::uint8_t* px = bytes + qsizetype(at.y()) * rowLength + 4 * qsizetype(at.x());
                v = settings.colorMode == 0 ? std::uint8_t((unsigned(px[0]) + px[1] + px[2]) / 3) : px[r];
            }
            work[c - 1] = v;
        }
        if (i == total - 1) {
            flush(c);
            return;
        }
        if (c >= last) {
            flush(c);
            port = portAt(++position);
            if (!port.channels)
                return;   // out of ports: the rest is dropped
            refill();
            c = start;
        } else {
            ++c;
        }
    }
}
