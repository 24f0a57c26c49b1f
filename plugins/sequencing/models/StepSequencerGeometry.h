#pragma once
// The step-sequencer grid's geometry as pure functions: the layout of the track, info and grid
// sprites, each track's step strips, the grid lines, the time cursor, the info column's meters and
// the value labels' texts and places. Everything is in backing pixels with y pointing up, as the
// view's sprites are; only the label origins are in points. The view (StepSequencerGLView) draws
// what these return and keeps nothing of its own but the drawing.
//
// Vertex data comes as triangle strips in DrawLists whose batches never hold more vertices than a
// 16-bit index can name (0xFFFF is the strip separator), so no step count or row count can make
// an index wrap: a strip that would not fit starts the next batch.
//
// Where a value is floored "in single precision" it is computed as a double, rounded to a float,
// floored and used as a double, as the view always has.
//
// Pure; any thread.
#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <optional>
#include <vector>

class StepSequencerTrack;

namespace StepSequencerGeometry {

// ---- vertex data
struct Vertex {
    float r = 0, g = 0, b = 0, a = 0;   // colour components, 0..1
    float x = 0, y = 0;                 // backing pixels
};
inline constexpr std::uint16_t kPrimitiveRestart = 0xFFFF;
inline constexpr std::size_t kMaxBatchVertices = 0xFFFF;   // indices 0 .. 0xFFFE

struct Batch {
    std::vector<Vertex> vertices;
    std::vector<std::uint16_t> indices;   // strips, each followed by kPrimitiveRestart
};

class DrawList {
public:
    // One triangle strip of n vertices (n ≥ 3; fewer are ignored, as are more than a batch holds).
    void appendStrip(const Vertex* vertices, std::size_t n);
    void appendQuad(const QRectF& r, const QColor& c);
    // A rectangle's outline, `width` thick, inside the rectangle.
    void appendStrokedQuad(const QRectF& r, double width, const QColor& c);
    // A line from a to b, `width` thick (a quad along it).
    void appendLine(const QPointF& a, const QPointF& b, double width, const QColor& c);
    const std::vector<Batch>& batches() const { return batches_; }
    std::size_t vertexCount() const;
    std::size_t stripCount() const;
    bool isEmpty() const { return batches_.empty(); }

private:
    std::vector<Batch> batches_;
};

// ---- theme colours ("stepSequencerColorDict": device-RGB colours by key)
struct Colors {
    QColor background{38, 38, 38};
    QColor division{70, 70, 70};
    QColor currentTime{255, 255, 255};
    QColor floatFill{80, 150, 220};
    QColor indexFill{90, 200, 140};
    QColor boolFill{230, 170, 60};
    QColor floatLevelFill{120, 190, 255};
    QColor indexLevelFill{130, 240, 180};
    QColor boolLevelFill{255, 210, 100};
    QColor handleFill{200, 200, 200};
    // The keys "background", "division", "currentTime", "floatFill", "indexFill", "boolFill",
    // "floatLevelFill", "indexLevelFill", "boolLevelFill", "handleFill" (QColor values) over the
    // defaults above; anything else in the dictionary is ignored.
    static Colors fromDict(const QVariantMap& dict);
};

// ---- what the drawing reads of a track, taken under its locks at once
struct StepInput {
    double value = 0;
    bool active = true;
    bool locked = false;
};
struct TrackInput {
    std::int64_t type = 2;
    double fadeTime = 0;
    std::vector<StepInput> steps;
    int rows = 0;                // the row count M
    QList<QColor> rowColors;     // colour tracks: the rows as device-RGB colours
    double lastPublishedValue = -1;
    std::optional<QColor> lastPublishedColor;
    bool publishNormalizedValues = true;
};
TrackInput trackInput(const StepSequencerTrack& track);

// ---- layout
struct Sprite {
    QRectF rect;     // backing pixels (the view registers track sprites at rect / m)
    int index = -1;  // track sprites: the track; info sprites: the track (all shown) or the row
};
struct Layout {
    QRectF background;   // B
    QRectF grid;         // the grid, editing area and time cursor
    double infoWidth = 0;
    QList<Sprite> tracks;
    QList<Sprite> infos;
};
// B and m: the view's backing bounds and backing pixels per point. viewedTrack -1 shows all
// `trackCount` tracks, one row each with track 0 at the top; otherwise the one track's
// `viewedRows` rows. Without steps the all-tracks sprites have no width, and the one-track info
// sprites take the track area's width from x 0.
Layout layout(const QRectF& B, double m, int trackCount, int viewedTrack, int viewedRows, bool hasSteps);

// ---- a track's steps: six vertices per step (a block to the fade point, then a ramp to the next
// step's level), colours from the theme or the rows.
DrawList trackVertices(const TrackInput& track, const QRectF& q, const Colors& colors);

// ---- the grid: one-pixel lines in "division" on the grid rectangle r
struct Line {
    QPointF a, b;
};
QList<Line> gridLines(const QRectF& r, int rows, int steps);
void appendGrid(DrawList& list, const QRectF& r, int rows, int steps, const Colors& colors);

// ---- the time cursor: the outline of the current step's column, stroke width m
QRectF timeCursorRect(const QRectF& r, int steps, int currentStep);

// ---- the info column
struct Fill {
    QRectF rect;
    QColor color;
};
// All tracks shown: the division background and the meter of what the track last published.
QList<Fill> infoMeterFills(const QRectF& r, const TrackInput& track, const Colors& colors);
// One track shown: the cell of `row`, coloured by the current step's value (`currentValue`) and
// the last published level.
QList<Fill> infoCellFills(const QRectF& r, int row, const TrackInput& track, double currentValue, const Colors& colors);
// Where the track's name label goes (points), or none when a label `labelHeight` points tall
// does not fit the sprite.
std::optional<QPointF> infoNameOrigin(const QRectF& r, double labelHeight, double m);

// ---- value labels
// The label of one step ("L:" prefix for a locked number, "L" alone for a locked step of another
// type), or null for none; stepWidth in points.
QString valueLabelText(const TrackInput& track, int step, double stepWidth);
// Whether a track's sprite draws value labels at all: steps, at least 10 points a step, and the
// option on.
bool drawsValueLabels(int steps, double stepWidth, bool drawValueLabels);
// The label origin of step i (points) in a sprite at spriteRect (points).
QPointF valueLabelOrigin(const QRectF& spriteRect, int step, double stepWidth);

// ---- the frame's budget, for a draw object sized before drawing: S steps, T drawn tracks, R
// rows; (lv, li) one value label's vertices and indices; (nv, ni) all drawn name labels'.
struct Capacity {
    std::size_t vertices = 0, indices = 0;
};
Capacity frameCapacity(std::size_t S, std::size_t T, std::size_t R, std::size_t lv, std::size_t li, std::size_t nv, std::size_t ni);

} // namespace StepSequencerGeometry
