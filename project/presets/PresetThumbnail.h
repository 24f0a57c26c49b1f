#pragma once
// A preset's thumbnail from the output's frame: at most 80 x 60, aspect kept, over black.
// Any thread (QImage and QPainter on an image only).
#include <QImage>

namespace PresetThumbnail {
// Null for a null or empty frame.
QImage fromFrame(const QImage& frame);
} // namespace PresetThumbnail
