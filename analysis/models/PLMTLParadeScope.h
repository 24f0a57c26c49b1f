#pragma once
// The waveform/parade scope: an analysis kernel counts, for every column of the frame, how
// many pixels fall in each of analysisHeight level bins per channel (atomic adds into a buffer
// cleared on the GPU); a render kernel turns the counts into an RGBA 8-bit image, one
// waveform across the width or three sections side by side. On a software renderer the CPU
// counts and draws the same numbers and the picture is uploaded. Used on the scopes' thread.
#include "analysis/models/PLMTLParadeScopeState.h"
#include "analysis/models/PLMTLScopeScenes.h"

#include <QSizeF>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class PLMTLBuffer;
class PLMTLCommandBuffer;
class PLMTLDevice;
class PLMTLTextureImage;
class PLMTLParadeScopeAnalysisScene;
class PLMTLParadeScopeRenderScene;

class PLMTLParadeScope {
public:
    // nullptr without a device or when a kernel cannot be built (logged).
    static std::unique_ptr<PLMTLParadeScope> create(std::shared_ptr<PLMTLDevice> device);
    ~PLMTLParadeScope();

    const PLMTLParadeScopeState& state() const { return state_; }
    void setState(const PLMTLParadeScopeState& state) { state_ = state; }

    // The waveform of the frame at the state's render size, or nullptr (refusals logged once
    // each until a frame is accepted again). The caller commits.
    std::shared_ptr<PLMTLTextureImage> createTextureForImage(const std::shared_ptr<PLMTLTextureImage>& image,
                                                             const QSizeF& renderSize,
                                                             PLMTLCommandBuffer* commandBuffer);
    // The level buffer of the last analysis (tests read it back). Where the CPU counts and draws
    // the picture it has one only while the scope is asked to keep its levels.
    std::shared_ptr<PLMTLBuffer> lastLevelBuffer() const { return lastLevels_; }
    void setKeepsLevels(bool keep) { keepLevels_ = keep; }
    // Where the levels are counted (tests compare the roads).
    void setRoad(PLMTLScopes::Road road) { road_ = road; }

private:
    PLMTLParadeScope() = default;
    void refuse(const char* why, int w, int h);
    void countOnCPU(const uint8_t* rgba, int w, int h, bool flipH, uint32_t* levels) const;
    bool drawOnCPU(const uint8_t* rgba, int w, int h, bool flipH, uint8_t* shades, uint8_t* picture);
    std::shared_ptr<PLMTLBuffer> keptLevels(size_t length, size_t columns) const;

    PLMTLParadeScopeState state_;
    std::unique_ptr<PLMTLParadeScopeAnalysisScene> analysis_;
    std::unique_ptr<PLMTLParadeScopeRenderScene> render_;
    std::shared_ptr<PLMTLBuffer> lastLevels_;
    const char* lastRefusal_ = nullptr;
    PLMTLScopes::Road road_ = PLMTLScopes::Road::Automatic;
    PLMTLScopes::FrameBytes texels_;   // the frame read back, when no shared read holds it
    std::vector<uint8_t> shades_;   // [bin][column] RGBA bytes
    std::vector<uint16_t> columnCounts_;   // a column's counters for each job
    std::vector<uint16_t> counts_;   // [column][bin][channel], kept for lastLevelBuffer()
    std::vector<uint8_t> shadeOfCount_;
    bool keepLevels_ = false;
    std::vector<uint32_t> shadeOf_;
    std::vector<uint8_t> sectionOf_;
};
