#pragma once
// The vector scope: a grid of vertices over the frame, each sampling its pixel and landing at
// that colour's chroma (or hue/saturation) position, drawn as dots or as one line strip with
// 32-bit indices (restart 0xFFFFFFFF) that snakes through the rows, added up in a float image.
// Geometry is rebuilt only when the grid or draw type changes. On a software renderer the CPU
// draws the same dots and lines in floats instead, and sends the picture up as half floats
// (RGBA16Float, what lies above the halves' range as the largest): half the bytes to copy, and
// what it shows the same within a level, each band of rows sent up by the scopes' thread as soon
// as a worker has drawn it. Used on the scopes' thread.
#include "analysis/models/PLMTLVectorScopeState.h"
#include "analysis/models/PLMTLScopeScenes.h"

#include <QSize>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class PLMTLBuffer;
class PLMTLTextureImage;

class PLMTLVectorScopeGeoController {
public:
    struct GeoState {
        int32_t drawType = 0;
        QSize grid;
        double elementSize = 4.0;
        bool operator==(const GeoState&) const = default;
    };
    void setState(const GeoState& state);
    GeoState state() const;
    int indexCount() const;
    // How many times vertices and indices were built (tests watch rebuilds).
    int vertexBuilds() const;
    int indexBuilds() const;
    // Binds the vertices as vertex buffer 0 and draws; nothing with one index or none.
    void executeInRenderEncoder(PLMTLRenderCommandEncoder* encoder, PLMTLCommandBuffer* commandBuffer);

private:
    mutable std::mutex lock_;
    GeoState state_;
    bool hasState_ = false;
    std::shared_ptr<PLMTLBuffer> vertices_, indices_;
    int indexCount_ = 0;
    int vertexBuilds_ = 0, indexBuilds_ = 0;
};

class PLMTLVectorScope : public PLMTLScopeRenderScene {
public:
    // nullptr without a device.
    static std::unique_ptr<PLMTLVectorScope> create(std::shared_ptr<PLMTLDevice> device);

    const PLMTLVectorScopeState& state() const { return state_; }
    void setState(const PLMTLVectorScopeState& state) { state_ = state; }
    PLMTLVectorScopeGeoController& geometry() { return geo_; }
    // Where the scope is drawn (tests compare the roads).
    void setRoad(PLMTLScopes::Road road) { road_ = road; }

    // The scope at that size (square), or nullptr; the caller commits.
    std::shared_ptr<PLMTLTextureImage> createTextureForImage(const std::shared_ptr<PLMTLTextureImage>& image,
                                                             const QSizeF& renderSize,
                                                             PLMTLCommandBuffer* commandBuffer);

protected:
    using PLMTLScopeRenderScene::PLMTLScopeRenderScene;
    void renderCallback() override;

private:
    // Runs of grid samples of one colour: one dot weighing their length, then the line to the
    // next run's colour as many times as they were followed by it.
    struct Run {
        float x0, y0, x1, y1;
        float c0[3], c1[3];
        float weight;
        float lines;
    };
    // Each dot counts dotScale times its samples, each line lineScale times. The picture as RGBA
    // halves (the bytes that go up are half a float picture's), in picture_, rows W + kRowPad
    // pixels apart. Each band notes the columns its runs reach (_noteBand), which with those
    // `held` says the target has anything in must go up: only those of its rows are written, and
    // sent up into `target` (which `keptPicture` is, or nullptr) by this thread as each band is done,
    // while the workers draw the rest. False when memory runs out or the upload fails.
    bool drawOnCPU(const PLMTLScopes::FrameBytes& read, const QSize& grid, bool flipV, bool flipH, float dotScale,
                   float lineScale, const std::vector<Span>& held, KeptPicture* keptPicture,
                   const PLMTLTextureImage& target, PLMTLCommandBuffer* commandBuffer);
    // 32 rows of a 1024-wide picture are half a megabyte, a band's copy that stays in a core's
    // second-level cache, and fewer bands for each long line to be clipped to than at 16 (which
    // cost every thread's time more).
    static constexpr int kBandShift = 5, kBand = 1 << kBandShift;
    // Rows a cache line (eight pixels of halves) longer than the picture's, so that rows a power
    // of two apart do not all fall in the same few cache sets; the upload takes the stride as its
    // row length.
    static constexpr int kRowPad = 8;

    PLMTLVectorScopeState state_;
    PLMTLVectorScopeGeoController geo_;
    PLMTLScopes::Road road_ = PLMTLScopes::Road::Automatic;
    PLMTLScopes::FrameBytes texels_;   // the frame read back, when no shared read holds it
    QSize texelSize_;
    // What one range's thread keeps, a cache line of its own each: threads growing vectors whose
    // ends share a line would pass it between them at every run.
    struct alignas(64) RangeRuns {
        std::vector<Run> runs;
        std::vector<uint64_t> keys;    // each run's colours
        std::vector<uint32_t> table;   // runs by key
    };
    std::vector<RangeRuns> ranges_;
    std::vector<std::vector<uint32_t>> bandRuns_;    // [range * bands + band]: indices into a range's runs
    std::vector<size_t> bandLoad_;                   // runs filed under each band
    std::vector<int> bandOrder_;                     // bands, busiest first
    std::vector<int> columnOf_[2], rowOf_;
    PLMTLScopes::Scratch picture_;
    std::shared_ptr<PLMTLTextureImage> frame_;
    QSize renderPixels_;
};
