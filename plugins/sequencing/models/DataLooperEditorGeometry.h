#pragma once
// What the track editor draws, as geometry: the regions of the editor, the recorded curve as a
// filled triangle strip, the measure lines, the beat shading, the dashed guide lines, the warp
// points' rectangles, the play head and the chevron tiles of the loop-length band. Everything
// is in backing pixels with y up; s is the backing scale. The editor's view encodes these into
// its draw objects. Pure functions, any thread.
#include "plugins/sequencing/models/DataLooperTrackValue.h"

#include <QLineF>
#include <QPointF>
#include <QRectF>

#include <cstdint>
#include <vector>

namespace DataLooperEditorGeometry {

inline constexpr double kBandHeight = 25;        // top and bottom bands
inline constexpr double kMinShadedMeasure = 150; // pixels per measure below which beats go unshaded
inline constexpr std::uint16_t kRestart = 0xFFFF;

struct Regions {
    QRectF bottomTrack, editArea, topTrack;
};
// bounds in points; sliderMinY the value slider's bottom edge in points.
Regions regions(const QRectF& bounds, double sliderMinY, double s);

// The curve: two points per drawn sample (on the curve, on the bottom edge); every sample when
// they fit the width, else the first of each pixel column. Indices 0 … k-1 then a restart, only
// when k >= 3. Capacities as the draw object is made with.
struct Strip {
    std::vector<QPointF> points;
    std::vector<std::uint16_t> indices;
    int vertexCapacity = 0, indexCapacity = 0;
};
Strip samplesCurve(const DataLooperTrackValues& vals, double T, const QRectF& area);

// Vertical lines 2 px wide at whole measures from the anchored edge, one past the last.
struct Lines {
    std::vector<QLineF> lines;
    double width = 2.0;
    int vertexCapacity = 0, indexCapacity = 0;
};
Lines measureLines(double T, const QRectF& area, bool anchorOnRight);
// Every other beat shaded, starting with each measure's first; nothing below 150 px a measure.
struct Quads {
    std::vector<QRectF> quads;
    int vertexCapacity = 0, indexCapacity = 0;
};
Quads beatShading(double T, int beatsPerMeasure, const QRectF& area, bool anchorOnRight);
// Dashes (2s x 1) every 4s at 75, 50 and 25 % of the height.
Quads guideLines(const QRectF& area, double s);

// A warp point's sprite: 25 px wide, centred on its time, over the edit area and the top band.
QRectF warpLineRect(double time, double T, const Regions& r);
// The play head's x, or none: lastTime over ceil(duration) of the width.
double playheadX(double lastTime, double maxDuration, const QRectF& area);

// The loop-length band: chevrons mirrored about its centre, tiles of the band's height.
struct Tile {
    QRectF rect;
    QRectF source;   // in image pixels
    bool flipped = false;
};
std::vector<Tile> chevronTiles(const QRectF& band, double imageWidth, double imageHeight);

} // namespace DataLooperEditorGeometry
