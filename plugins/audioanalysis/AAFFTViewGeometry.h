#pragma once
// The numbers of the spectrum view (AAFFTGLView): its logarithmic frequency axis from 40 Hz to
// 20 kHz, the rectangles of its sprites, the frequency grid, and what a handle drag makes of the
// mouse. Everything is in the view's backing pixels, y up from the bottom; m is the backing
// multiplier (2 on a high-density screen). Pure functions, any thread.
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <array>

namespace AAFFTViewGeometry {

inline constexpr double kLog10Of40 = 1.6020599913279623;
inline constexpr double kLog10Of500 = 2.6989700043360187;
inline constexpr double kMinFrequency = 40.0;
inline constexpr double kMaxFrequency = 20000.0;
// Without FFT results the drag and the peak strip take this as the Nyquist frequency.
inline constexpr double kDefaultNyquist = 22050.0;
inline constexpr double kMinDragWidth = 0.05;
inline constexpr double kMaxDragWidth = 4.0;

// The axis over an area starting at x0, w wide: 40 Hz on its left edge, 20 kHz on its right.
double xForFrequency(double frequency, double x0, double w);
double frequencyForX(double x, double x0, double w);
// The same term in single precision, as the spectrum points are placed.
float xForFrequencyF(float frequency, float x0, float w);

// The 21 grid lines, in Hz.
const std::array<double, 21>& gridFrequencies();

// Rounded outward to whole pixels.
QRectF integral(const QRectF& r);

// The sprites of a W x H view; the axis of the filters runs from 10m over W - 10m.
struct Layout {
    QRectF background;
    QRectF results;
    QRectF peakStrip;
    QRectF levelColumn;
};
Layout layout(double W, double H, double m);
// A filter at `frequency` Hz, `width` octaves: its curve (never narrower than 7m) and handle.
QRectF curveRect(double frequency, double width, double W, double H, double m);
QRectF handleRect(double frequency, double W, double H, double m);

// The peak marker in strip R: m wide, centred on the clamped peak; empty for 0 Hz.
QRectF peakMarkerRect(double peakFrequency, double nyquist, const QRectF& R, double m);
// The level bar in column R, the level clamped to 0..1.
QRectF levelBarRect(double level, const QRectF& R);

// A handle drag: x of the mouse in a view WB backing pixels wide, the padding scaled by m so
// that a drag on a 2x screen lands where the handle is drawn; clamped to [40, Nyquist].
double dragFrequency(double x, double WB, double m, double nyquist);
// The filter's width moved by 0.01 octave per pixel of vertical delta, clamped to [0.05, 4].
double dragWidth(double width, double deltaY);

// A label of size `label` for the handle `handle` of the filter at `index`: left edge at the
// handle's centre, pulled left to end at the results area's right edge; stacked down from the
// top, one label height plus a pixel per filter.
QPointF labelOrigin(const QRectF& handle, const QSizeF& label, const QRectF& results, int index);

} // namespace AAFFTViewGeometry
