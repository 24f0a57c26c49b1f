#pragma once
// How video to DMX lays a small converted image (4 bytes a pixel) onto consecutive dedicated
// Art-Net outputs: the reading order of its pixels and the walk of one tick.
//
// Settings are stored as the performer typed them; the walk clamps them where it uses them: the
// start channel to 1..512, pixels per universe to at least 1, padding to 0..511. Nothing is ever
// written past channel 512 and a walk never runs past the last port.
//
// Threads: any; the walk keeps its one 512-byte working copy on the stack and never allocates.
#include "control/input/DMXFixtureModel.h"

#include <QPoint>

#include <cstdint>
#include <functional>

struct VideoToDMXSettings {
    qint32 portIndex = 0;
    qint32 startChannel = 1;
    qint32 pixelsPerUniverse = 48;
    qint32 readStartCorner = 0;   // 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right
    qint32 readDirection = 0;     // 0 along rows, else along columns
    qint32 readWrapMode = 0;      // 1 serpentine
    qint64 colorMode = 1;         // 0 grey, 1 RGB, 2 HSV, 3 CMY, 4 RGBW, else as RGB
    qint64 colorRGBWMode = 0;
    qint32 pixelPadding = 0;
};

// 1 for grey, 4 for CMY and RGBW, 3 otherwise.
int videoToDMXChannelsPerPixel(qint64 colorMode);

// The (column, row) of the n-th pixel read from a w by h image.
QPoint videoToDMXPixelAt(qint64 n, int w, int h, qint32 corner, qint32 direction, qint32 wrap);

// Writes the image's pixels into the outputs from position settings.portIndex on; each port
// written is marked changed. portAt answers a target without channels past the last port.
void videoToDMXWrite(const std::uint8_t* bytes, int w, int h, qsizetype rowLength, const VideoToDMXSettings& settings,
                     bool blackOut, const std::function<DMXFixturePortTarget(qint64 position)>& portAt);
