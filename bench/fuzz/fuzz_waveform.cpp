// Feeds arbitrary bytes as a stored waveform, as the waveform cache hands back what it kept on
// disk. What the reader accepts must be whole and finite (what is not finite reads as 0), write
// back as it reads, map every time to a bucket and draw into an image of the size asked for.
#include "bench/fuzz/FuzzSupport.h"
#include "media/playback/audio/PLMovieWaveform.h"

#include <cmath>
#include <limits>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quietLogs();
    const QByteArray in = fuzz::bytes(data, size);
    const auto wave = PLAudioWaveform::waveformWithDataRepresentation(in);
    if (!wave)
        return 0;
    const uint64_t n = wave->bucketCount();
    fuzz::check(n >= 1 && n <= PLAudioWaveform::kMaxBucketCount);
    fuzz::check(wave->minValues().size() == n && wave->maxValues().size() == n && wave->rmsValues().size() == n);
    fuzz::check(uint64_t(in.size()) == PLAudioWaveform::kHeaderBytes + 12 * n);
    const double d = wave->durationInSeconds();
    fuzz::check(std::isfinite(d));
    for (const auto* values : {&wave->minValues(), &wave->maxValues(), &wave->rmsValues()})
        for (float v : *values)
            fuzz::check(std::isfinite(v));
    const QByteArray out = wave->dataRepresentation();
    const auto again = PLAudioWaveform::waveformWithDataRepresentation(out);
    fuzz::check(again && again->dataRepresentation() == out);
    for (double t : {0.0, -1.0, d, d * 0.5, d * 2, std::nan(""), std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::max()})
        fuzz::check(wave->bucketForTimeInSeconds(t) < n);
    for (const QSizeF s : {QSizeF(37, 11), QSizeF(1, 1), QSizeF(0.2, 9)}) {
        const QImage image = wave->newImageWithSize(s, QColor(Qt::red), QColor());
        fuzz::check(s.width() < 0.5 ? image.isNull() : image.size() == s.toSize());
    }
    return 0;
}
