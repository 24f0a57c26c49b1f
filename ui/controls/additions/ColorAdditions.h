#pragma once
// Colour and drawing additions: HSV <-> RGB (hexcone model) for colour wheels and scopes,
// device-RGB views of colours for the theme colour editors, flat gradient bands drawn behind
// bars, buttons and wells, and image encodings for presets and templates.
// The conversions and encodings run on any thread; the drawing calls on the thread that owns the
// painter.
#include <QByteArray>
#include <QColor>
#include <QRectF>

#include <functional>

class QImage;
class QPainter;

// In place: hue, saturation, value (each 0..1) -> red, green, blue. Hue 1 counts as 0.
void convertHSVtoRGBFloat(float hsv[3]);
void convertHSVtoRGBDouble(double hsv[3]);
// In place: red, green, blue -> hue (0..1), saturation, value.
void convertRGBtoHSVFloat(float rgb[3]);
void convertRGBtoHSVDouble(double rgb[3]);
// Hue in degrees (0..360).
void RGBtoHSV(double r, double g, double b, double* h, double* s, double* v);

// The colour in the RGB space every theme dictionary stores (the colour itself when it is already
// there); an invalid colour when it cannot be converted.
QColor createDeviceColor(const QColor& color);
// Red, green, blue, alpha of the device-RGB colour into `out`; nothing when `out` is null or the
// colour is invalid.
void getDevRGBComponents(const QColor& color, double out[4]);
// (1 - red, 1 - green, 1 - blue, alpha) of the colour's RGB form; an invalid colour stays as it is.
QColor invertedColor(const QColor& color);

// Flat bands over what is already drawn (source-atop). `rect` in painter coordinates; the top is
// the band on screen above the others.
void drawDarkGradientInRect(QPainter& painter, const QRectF& rect);    // black 0.1 over the top 40 %
void drawLightGradientInRect(QPainter& painter, const QRectF& rect);   // white 0.1 over the top 40 %
// White 0.1 over the top quarter, black 0.1 over the bottom quarter.
void drawThreePieceGradientInRect(QPainter& painter, const QRectF& rect);
// Bands of int(0.2 * height): the middle in the colour (its alpha), the top band 1.08 times and
// the bottom band 0.92 times the colour, both opaque. rgba: four values 0..1.
void drawThreePieceGradientInRect(QPainter& painter, const QRectF& rect, const double rgba[4]);
// The same three quads handed to a quad sink (a draw object of the GPU drawing code), middle
// first; the middle overlaps each band by one unit and both bands keep the colour's alpha. `rect`
// is in the sink's y-up coordinates. A null sink does nothing.
using QuadSink = std::function<void(const QRectF& rect, const QColor& color)>;
void encodeThreePieceGradientInRect(const QRectF& rect, const double rgba[4], const QuadSink& sink);

// PNG of the image; empty (and a logged line) for a null image.
QByteArray PNGRepresentation(const QImage& image);
// JPEG of the image at compression 0 (smallest) .. 1 (best); empty (and a logged line) for a
// null image.
QByteArray JPEGRepresentationWithCompression(const QImage& image, double compression);
