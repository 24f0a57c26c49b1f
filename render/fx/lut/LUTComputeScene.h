#pragma once
// What the LUT scenes share: the tables (A, B) and input picture guarded by one lock, the
// checks before an application, and the encode and dispatch around each kind's bindings.
// Threads: tables and images may be replaced from any thread while a frame is encoded (the
// next application takes them); applied on the owning effect's render thread.
#include "platform/gpu/PLMTLComputeScene.h"

#include <array>
#include <memory>
#include <mutex>

class PLMTLComputeCommandEncoder;
class PLMTLComputePipelineState;
class PLMTLTextureLUT;

class LUTComputeScene : public PLMTLComputeScene {
public:
    ~LUTComputeScene() override;

    std::shared_ptr<PLMTLTextureImage> inputImage() const;
    void setInputImage(std::shared_ptr<PLMTLTextureImage> image);

protected:
    explicit LUTComputeScene(std::shared_ptr<PLMTLDevice> device);

    // Makes a kind with the pipeline of its kernel; nullptr (logged) when it cannot be made.
    // Kinds with private constructors befriend LUTComputeScene.
    template <class Scene>
    static std::unique_ptr<Scene> createWithKernel(std::shared_ptr<PLMTLDevice> device, const char* kernel,
                                                   const char* caller)
    {
        auto pso = pipelineFor(device, kernel, caller);
        if (!pso)
            return nullptr;
        std::unique_ptr<Scene> scene(new Scene(std::move(device)));
        scene->setComputePSO(std::move(pso));
        return scene;
    }

    std::shared_ptr<PLMTLTextureLUT> table(int index) const;
    void setTable(int index, std::shared_ptr<PLMTLTextureLUT> lut);

    // "prereqs not met" (logged) without source, destination or command buffer.
    static bool prereqsMet(const std::shared_ptr<PLMTLTextureImage>& source,
                           const std::shared_ptr<PLMTLTextureImage>& renderToImg, PLMTLCommandBuffer* commandBuffer,
                           const char* operation);
    // The remaining checks, then one pass source → destination with the source as input image
    // for its duration.
    bool encode(const std::shared_ptr<PLMTLTextureImage>& source,
                const std::shared_ptr<PLMTLTextureImage>& renderToImg, PLMTLCommandBuffer* commandBuffer,
                const char* operation);
    // Dispatches over the render target in square threadgroups as large as the pipeline allows.
    void dispatch(PLMTLComputeCommandEncoder* encoder);
    // A number for a 32-bit slot: 0 when not finite, else within ±1e6.
    static float finite32(double v);

    mutable std::mutex lock_;   // the tables, the input and the kinds' own images

private:
    static std::shared_ptr<PLMTLComputePipelineState> pipelineFor(const std::shared_ptr<PLMTLDevice>& device,
                                                                   const char* kernel, const char* caller);

    std::array<std::shared_ptr<PLMTLTextureLUT>, 2> tables_;
    std::shared_ptr<PLMTLTextureImage> inputImage_;
};

// The scenes that blend two tables, A and B.
class LUTPairComputeScene : public LUTComputeScene {
public:
    std::shared_ptr<PLMTLTextureLUT> lutA() const { return table(0); }
    void setLutA(std::shared_ptr<PLMTLTextureLUT> lut) { setTable(0, std::move(lut)); }
    std::shared_ptr<PLMTLTextureLUT> lutB() const { return table(1); }
    void setLutB(std::shared_ptr<PLMTLTextureLUT> lut) { setTable(1, std::move(lut)); }

    // Encodes source → destination (the caller commits). Without either table or the kind's own
    // images nothing is encoded and nothing logged; other refusals as the LUT scene's, logged
    // under the kind's operation name.
    bool applyLUTToImg(const std::shared_ptr<PLMTLTextureImage>& source,
                       const std::shared_ptr<PLMTLTextureImage>& renderToImg, PLMTLCommandBuffer* commandBuffer);

protected:
    LUTPairComputeScene(std::shared_ptr<PLMTLDevice> device, const char* applyOperation)
        : LUTComputeScene(std::move(device)), applyOperation_(applyOperation)
    {
    }
    // Both tables present with textures.
    bool hasBothTables() const;
    // Whether the images the kind binds besides the input are there.
    virtual bool _ownImagesReady() const { return true; }

private:
    const char* const applyOperation_;
};
