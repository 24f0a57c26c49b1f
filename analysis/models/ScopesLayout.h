#pragma once
// Arithmetic the scopes and their plugin share: the tiling grid, buffer and texture sizes, the
// circular graticule's rings and target boxes, and the parameter records the shaders read.
#include <QList>
#include <QPointF>
#include <QSize>
#include <QSizeF>

#include <cstddef>
#include <cstdint>

namespace ScopesLayout {

// Size to whole pixels: the nearest whole number, halves away from zero (2.5 → 3, −2.5 → −3);
// not-a-number gives 0 and the rest is held to the int range.
int nearest(double x);
QSize nearestSize(const QSizeF& s);

struct Grid {
    int cols = 9999;
    int rows = 9999;
    bool operator==(const Grid&) const = default;
};
// Columns and rows for k items of aspect S in a W × H area, wasting the least area; ties go to
// fewer columns, then fewer rows. k < 1 gives the 9999 × 9999 sentinel.
Grid grid(int k, double W, double H, const QSizeF& S);
// Halves away from zero; a grid side of 9999 or 0 never divides by zero (cell size 0).
QSize cellSize(const Grid& g, double W, double H);

// The waveform graticule over a cell: the waveform of size P fitted inside the cell keeping its
// aspect ratio, each side to the nearest whole pixel.
QSize waveformGraticuleSize(const QSizeF& P, const QSizeF& cell);

// Level buffer of the waveform: analysisHeight bins of three u32 counters for each column.
uint64_t paradeLevelBufferLength(double srcWidth, uint32_t analysisHeight);
// The waveform's render size the plugin sets: frame width by the scope height.
QSizeF paradeRenderSize(double frameWidth, const QSizeF& scopeRenderSize);
// Why a frame cannot be scoped (empty when it can): 0×0, sides past 8192, a render side < 8.
const char* frameRefusal(int width, int height, const QSizeF& renderSize);

// The vector scope's grid: the frame fitted inside maxAnalysisResolution, rounded.
QSize vectorGrid(const QSizeF& frame, const QSizeF& maxAnalysisResolution);

// Circular graticule, pixels from the centre, y up, angles in degrees from +x.
QList<double> ringRadii(double R);
struct TargetBox {
    double startDeg, endDeg, innerRadius, outerRadius;
    QPointF target;
};
// Twelve boxes: the six colours at saturation 0.75, then the pure ones (red, green, blue,
// cyan, magenta, yellow). plotMode 0 chroma, 1 hue/saturation; other modes none.
QList<TargetBox> targetBoxes(int plotMode, double R);
QPointF chromaTarget(float r, float g, float b, double R);
// The skin-tone line (chroma plot only): from, to.
std::pair<QPointF, QPointF> skinToneLine(double R);

// Records the kernels read, laid out byte for byte.
struct ParadeAnalysisParams {
    uint32_t imageWidth;
    uint32_t imageHeight;
    uint8_t flipV;
    uint8_t flipH;
    uint16_t columns;
    uint16_t analysisHeight;
    uint8_t pad[2];
};
static_assert(sizeof(ParadeAnalysisParams) == 16 && offsetof(ParadeAnalysisParams, columns) == 10
              && offsetof(ParadeAnalysisParams, analysisHeight) == 12);

struct ParadeRenderParams {
    uint16_t analysisWidth;
    uint16_t analysisHeight;
    float srcImgHeight;
    int32_t renderWidth;
    int32_t renderHeight;
    int32_t drawLayout;
    uint8_t colorize;
    uint8_t pad[3];
    float gain;
};
static_assert(sizeof(ParadeRenderParams) == 28 && offsetof(ParadeRenderParams, srcImgHeight) == 4
              && offsetof(ParadeRenderParams, drawLayout) == 16 && offsetof(ParadeRenderParams, colorize) == 20
              && offsetof(ParadeRenderParams, gain) == 24);

struct PointAnalysisParams {
    int32_t width;
    int32_t height;
    uint8_t flipV;
    uint8_t flipH;
    uint8_t pad[2];
    int32_t analysisWidth;
    int32_t analysisHeight;
    int32_t plotMode;
};
static_assert(sizeof(PointAnalysisParams) == 24 && offsetof(PointAnalysisParams, analysisWidth) == 12
              && offsetof(PointAnalysisParams, plotMode) == 20);

struct PointRenderUniforms {
    int32_t analysisWidth;
    int32_t analysisHeight;
    int32_t renderWidth;
    int32_t renderHeight;
    uint8_t colorize;
    uint8_t pad0[3];
    float gain;
    float pointSize;
    float inputPixelCount;
    int32_t plotMode;
    uint8_t pad1[12];
    float projection[16];
};
static_assert(sizeof(PointRenderUniforms) == 112 && offsetof(PointRenderUniforms, gain) == 20
              && offsetof(PointRenderUniforms, plotMode) == 32 && offsetof(PointRenderUniforms, projection) == 48);

struct VectorVertex {
    float position[4];
    float uv[2];
    uint8_t unused[8];
};
static_assert(sizeof(VectorVertex) == 32 && offsetof(VectorVertex, uv) == 16);

struct VectorUniforms {
    int32_t srcWidth;
    int32_t srcHeight;
    uint8_t flipV;
    uint8_t flipH;
    uint8_t pad0[2];
    int32_t gridWidth;
    int32_t gridHeight;
    int32_t renderWidth;
    int32_t renderHeight;
    int32_t drawType;
    int32_t plotMode;
    float elementSize;
    float scopeRadius;
    float gain;
    uint8_t colorize;
    uint8_t pad1[15];
    float projection[16];
};
static_assert(sizeof(VectorUniforms) == 128 && offsetof(VectorUniforms, gridWidth) == 12
              && offsetof(VectorUniforms, scopeRadius) == 40 && offsetof(VectorUniforms, colorize) == 48
              && offsetof(VectorUniforms, projection) == 64);

}
