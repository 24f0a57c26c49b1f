#pragma once
// The picture of one track's recorded values that a track preview shows: a filled curve over the
// track's length in whole measures (T = ceil of the last sample's time), 0 at the bottom and 1 at
// the top, in the wave colour on a transparent image. Short tracks are drawn sample by sample;
// once there are at least half as many samples as pixel columns, the curve is read every second
// column instead, so a long take costs the same as a short one.
// Pure: any thread (the previews paint it on their own queue, never on the GUI thread).
#include "plugins/sequencing/models/DataLooperTrackValue.h"

#include <QColor>
#include <QImage>
#include <QSize>

namespace DataLooperWaveformImage {
// `samples`: a copy of the track's, sorted by time. An empty size gives a null image.
QImage render(const DataLooperTrackValues& samples, const QSize& size, const QColor& waveColor);
} // namespace DataLooperWaveformImage
