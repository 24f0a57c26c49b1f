#pragma once
// Image and path additions the themed views draw with: the application's vector icons, tinting,
// flipping and rounded rectangles. Pure functions on values; any thread (QImage and QPainterPath
// are not widgets).
#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QSize>
#include <QString>

// The icon resources/icons/<name>.svg rendered at `size` (device-independent pixels times
// `devicePixelRatio`), premultiplied ARGB; a null image when the file is missing or unreadable.
// Rendered icons are cached per name, size and ratio.
QImage PLImageNamed(const QString& name, const QSize& size, double devicePixelRatio = 1.0);

// A copy of the image whose every pixel takes the colour, keeping the pixel's coverage (alpha
// times the colour's alpha): a monochrome icon in the theme's text colour. A null image or an
// invalid colour answers a null image.
QImage tintedImageWithColor(const QImage& image, const QColor& color);

// A black-and-white strip of three tiles side by side (off, transition, on) as coloured tiles:
// each tile takes its colour, a pixel's coverage being its lightness times its alpha (white is
// ink, black or clear is none). Null for a null image, a width that is not three whole tiles or
// an invalid colour.
QImage tintBWImageTileWithColors(const QImage& strip, const QColor& off, const QColor& transition, const QColor& on);

// The image upside down (a null image stays null).
QImage flippedImage(const QImage& image);

// A closed rounded rectangle; the radius is limited to half the rectangle's smaller side, so a
// large radius gives a capsule. A rectangle without area gives an empty path.
QPainterPath roundRectPathInRect(const QRectF& rect, double radius);
