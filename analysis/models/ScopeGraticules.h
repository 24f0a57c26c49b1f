#pragma once
// The graticules laid over the scopes, painted once per state into transparent images (the
// caller uploads and caches them): the waveform's nine level lines with their labels (and the
// parade's two dividers), the circular scopes' rings, skin-tone line and target boxes.
#include <QColor>
#include <QImage>
#include <QSize>

namespace ScopeGraticules {
// Labels "10" … "90" only when the height is above 225.
QImage paradeGraticule(const QSize& size, int drawLayout, const QColor& color);
// R = the radius of full scale, centred; plot modes as the scopes'.
QImage vectorGraticule(const QSize& size, int plotMode, double R, const QColor& color);
}
