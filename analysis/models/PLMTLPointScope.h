#pragma once
// The point scope: a kernel bins every pixel of the frame by its chroma (or hue and
// saturation) into an analysisSize grid of counters (atomic adds into a GPU-cleared buffer);
// one indirect draw then puts a dot on every bin that counted (the kernel lists them), brighter
// the more it counted, into a float image. On a software renderer the CPU fills the bins and
// the list and its workers draw the same dots in floats, which are then uploaded as half floats
// (the rasteriser would set every dot up on the drawing thread) into one of two RGBA16Float
// pictures it keeps, only where the frame's dots or those the picture showed lie. Used on the
// scopes' thread.
#include "analysis/models/PLMTLPointScopeState.h"
#include "analysis/models/PLMTLScopeScenes.h"

#include <cstdint>
#include <memory>
#include <vector>

class PLMTLBuffer;
class PLMTLTextureImage;
class PLMTLPointScopeAnalysisScene;

class PLMTLPointScope : public PLMTLScopeRenderScene {
public:
    // nullptr without a device or when the kernel cannot be built (logged).
    static std::unique_ptr<PLMTLPointScope> create(std::shared_ptr<PLMTLDevice> device);
    ~PLMTLPointScope() override;

    const PLMTLPointScopeState& state() const { return state_; }
    void setState(const PLMTLPointScopeState& state) { state_ = state; }
    // The bins of the last analysis, analysisSize counters first (tests read them back).
    std::shared_ptr<PLMTLBuffer> lastBins() const { return bins_; }
    // Where the bins are counted (tests compare the roads).
    void setRoad(PLMTLScopes::Road road) { road_ = road; }

    // The scope at that size, or nullptr; the caller commits.
    std::shared_ptr<PLMTLTextureImage> createTextureForImage(const std::shared_ptr<PLMTLTextureImage>& image,
                                                             const QSizeF& renderSize,
                                                             PLMTLCommandBuffer* commandBuffer);

protected:
    using PLMTLScopeRenderScene::PLMTLScopeRenderScene;
    void renderCallback() override;

private:
    // Each texel of the picture `texels` holds stands for `weight` pixels of the frame (a reduced
    // read), where the picture says (not reduced on this thread first). Into bins_, cleared
    // whole when `fresh`, else where its list says the frame before counted; then the bins' dots,
    // as renderCallback draws them, into RGBA halves of the render size, texture row 0 first;
    // within each band only where they lie or `held` says the target has dots (elsewhere `out`
    // is left as it was), which each band notes (_noteBand).
    void analyseOnCPU(const PLMTLScopes::FrameBytes& texels, uint32_t weight, bool fresh, uint16_t* out,
                      const std::vector<Span>& held);

    PLMTLPointScopeState state_;
    std::unique_ptr<PLMTLPointScopeAnalysisScene> analysis_;
    std::shared_ptr<PLMTLBuffer> bins_;
    std::shared_ptr<PLMTLBuffer> cpuBins_;   // the CPU road's, kept between frames
    QSize analysisPixels_, renderPixels_;
    PLMTLScopes::Road road_ = PLMTLScopes::Road::Automatic;
    PLMTLScopes::FrameBytes texels_;   // the frame read back, when no shared read holds it
    struct BinRun {
        uint32_t bin, count;
    };
    // A job's list a cache line of its own: its pushes must not move a neighbour's line.
    struct alignas(64) JobRuns {
        std::vector<BinRun> runs;
    };
    std::vector<JobRuns> binRuns_;   // [job * shares + share]: consecutive pixels' bins, in order
    struct Dot {
        int x0, x1, y0, y1;   // pixels covered, rows y up
        float c[4];
    };
    bool makeDot(uint32_t bin, uint32_t count, Dot* dot) const;
    // What of a dot hangs on its bin's column or row alone: the pixels it covers along that axis
    // and the bin's plot coordinate there. Made again on the scope thread when a size changes.
    struct DotAxis {
        int lo, hi;
        float q;
    };
    void prepareDotAxes();
    std::vector<DotAxis> dotColumns_, dotRows_;
    QSize dotBins_, dotPixels_;
    float dotSize_ = 0;
    // The picture is drawn by bands of this many rows.
    static constexpr int kRows = 32;
    // A share of the bins' rows: the bins its runs counted first, their dots, and which of those
    // reach each band.
    struct alignas(64) ShareList {
        std::vector<uint32_t> bins;
        std::vector<Dot> dots;
        std::vector<std::vector<uint32_t>> bandDots;
    };
    std::vector<ShareList> shares_;
    int countedShares_ = 0;   // how many shares listed the bins cpuBins_ holds; 0: see its list
};
