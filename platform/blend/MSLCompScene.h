#pragma once
// Executes blend recipes over a texture, and draws black frames. A recipe render clears the
// whole target to opaque black and then runs its steps in order; each step draws its image's
// visible rectangle (srcRect, flips honoured) at its vertex positions, perspective-correct for
// free quads, and blends it with what is below by the step's mode (MSLCompModeController) at
// the step's opacity. The canvas bounds map canvas space (y up) onto the whole target.
// Over the opaque background a recipe keeps (it starts on opaque black, and only "Minimum" can
// lower the alpha) the modes GL's blend stage can express (SourceOver, SourceAtop, Addition,
// Multiply, Screen) go through it. Every other step reads what is below, in one of two variants
// that give the same pixels (to rounding): the primary one reads it straight from the target
// between texture barriers; the fallback one, for drivers where reading the render target
// misbehaves, never reads the texture it draws: a step over the whole target draws into a
// second texture reading the first (and the composite moves there), a smaller step first
// copies its area into the second texture and reads that.
// A first step at opacity 1 in a blend-stage mode but Multiply (over the clear black they write
// (s * a, 1)), whose opaque picture (PLMTLTextureImage::opaque) of the target's format lies
// upright at its size on exactly the whole target, is copied in instead: the draw would write
// those very texels (copiedSteps).
// On a software renderer a recipe of two such pictures whose bytes their producers kept
// (PLMTLTextureImage::cpuPicture), the first copied in as above and the second added over it
// (Addition, opaque, at its size over the whole target), is blended on the CPU and uploaded once
// (cpuBlends): the draw would fetch every texel of the second by a gather.
// Any thread; renders may run at once. Added modes come with their programs compiled
// (MSLCompModeController); a built-in's program is linked on first use, and published to later
// renders, which find it without a lock. A render never logs: a step whose program is missing is
// skipped and counted (skippedSteps).
#include "platform/basics/PLPublished.h"

#include <QHash>
#include <QRectF>
#include <QSize>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

class MSLCompModeController;
class MSLCompRecipe;
class MSLCompRecipeStep;
class PLMTLCommandBuffer;
class PLMTLDevice;
class PLMTLRenderPipelineState;
class PLMTLTexture;
class PLMTLTextureImage;
struct PLCPUPicture;
enum class PLMTLPixelFormat : uint32_t;

class MSLCompScene {
public:
    enum class Variant { Primary, Fallback };

    // `modes`: where the steps' modes come from (the global controller when null); it outlives the scene.
    MSLCompScene(std::shared_ptr<PLMTLDevice> device, Variant variant, const MSLCompModeController* modes = nullptr);
    MSLCompScene(const MSLCompScene&) = delete;
    MSLCompScene& operator=(const MSLCompScene&) = delete;

    Variant variant() const { return variant_; }
    std::shared_ptr<PLMTLDevice> device() const { return device_; }

    // False (logged "ERR: prereqs not met, %s") without recipe, target, command buffer or
    // device, or for canvas bounds that are empty or not finite. A step with no image, an
    // unknown mode, opacity 0 or non-finite vertices is skipped; a mode whose program does not
    // link is skipped and counted in skippedSteps. The caller commits the command buffer.
    bool renderRecipe(const MSLCompRecipe* recipe, const QRectF& inCanvasBounds,
                      const std::shared_ptr<PLMTLTextureImage>& toTexture, PLMTLCommandBuffer* inCommandBuffer);
    // Whether a render of the recipe into a texture of that size and format would blend it on
    // the CPU (above). A caller free to choose its target may give it one kept in BGRA order
    // (PLMTLTexture::Shape::bgraStored): the blend writes that order as cheaply, and the software
    // renderer draws such a texture into a window on its fast path.
    bool blendsOnCPU(const MSLCompRecipe* recipe, const QRectF& inCanvasBounds, QSize target, PLMTLPixelFormat format);
    // The picture a render of the recipe into a texture of that size and format would only copy
    // in (above), when that is all the render would do: one step, showing the whole of its
    // picture's texture. Null otherwise. A caller free to choose its target may show that picture
    // instead, and need not make the target.
    std::shared_ptr<PLMTLTextureImage> soleCopiedPicture(const MSLCompRecipe* recipe, const QRectF& inCanvasBounds,
                                                         QSize target, PLMTLPixelFormat format);
    // Clears the whole texture to opaque black.
    bool renderBlackFrameToTexture(const std::shared_ptr<PLMTLTextureImage>& toTexture,
                                   PLMTLCommandBuffer* inCommandBuffer);

    // The fragment source of a mode's step program (global controller), for tests and warm-up;
    // empty when unknown.
    static QByteArray stepFragmentSource(const QString& compModeName);
    // Links the step program of a mode from its GLSL functions; null with `error` set when it
    // does not compile. Needs a share-group context current; never on the render thread for a new mode.
    static std::shared_ptr<PLMTLRenderPipelineState> makeStepPipeline(const QString& compModeName,
                                                                      const QByteArray& functions, QString* error);
    // Steps skipped because their mode's program was missing or failed to link (no log line on a render).
    quint64 skippedSteps() const { return skippedSteps_.load(std::memory_order_relaxed); }
    // Steps copied into the target in place of their draw.
    quint64 copiedSteps() const { return copiedSteps_.load(std::memory_order_relaxed); }
    // Renders blended on the CPU and uploaded in place of their steps.
    quint64 cpuBlends() const { return cpuBlends_.load(std::memory_order_relaxed); }

private:
    using Pipelines = QHash<QString, std::shared_ptr<PLMTLRenderPipelineState>>;
    // The cache's entry for name, made (and published) on its first use.
    template <class Make>
    std::shared_ptr<PLMTLRenderPipelineState> cachedPipeline(PLPublished<const Pipelines>& cache, const QString& name,
                                                             const Make& make);
    std::shared_ptr<PLMTLRenderPipelineState> pipelineForMode(const QString& name);
    // How a blend-stage step reads its picture: filtered; one texel per pixel (a picture shown at its
    // size on whole pixels); or that, as the first step over the whole target, which it then writes
    // as the blend over the clear black would, so that the target needs no clear.
    enum class BlendRead { Filtered, Texel, TexelOverBlack };
    // The fixed-function pipeline of a mode over an opaque background; null when the mode has none.
    std::shared_ptr<PLMTLRenderPipelineState> blendStagePipelineForMode(const QString& name, BlendRead read);
    std::shared_ptr<PLMTLRenderPipelineState> makeBlendStagePipeline(const QString& name, BlendRead read);
    // How a step drawn first, over the clear black, writes the target: by the pipeline that
    // writes over black with no clear (null: the target is cleared first), or, when that
    // pipeline would write the picture's own texels, by a copy. `px`: where it lands, in texels;
    // `texel`: it shows its picture texel for pixel there. The render and the sharing test both ask here.
    struct FirstStep {
        std::shared_ptr<PLMTLRenderPipelineState> overBlack;
        bool copies = false;
    };
    FirstStep firstStep(const MSLCompRecipeStep& step, const QRectF& inCanvasBounds, const QRectF& px, bool texel,
                        QSize target, PLMTLPixelFormat format);
    // The kept pictures and the alpha of the CPU's blend of the recipe into a target of that size
    // and format (above, `target` not among its pictures), when it has that shape.
    struct CPUBlend {
        std::shared_ptr<const PLCPUPicture> below, above;
        unsigned alpha = 0;
    };
    std::optional<CPUBlend> cpuBlendOf(const MSLCompRecipe& recipe, const QRectF& bounds, QSize target,
                                       PLMTLPixelFormat format, const PLMTLTexture* targetTexture);
    // The CPU's blend of the recipe into the target (above), when it has that shape; false, with
    // nothing written, when not. Written in BGRA order into a target kept so.
    bool blendOnCPU(const MSLCompRecipe& recipe, const QRectF& bounds, const std::shared_ptr<PLMTLTexture>& target,
                    PLMTLCommandBuffer& cb);

    const std::shared_ptr<PLMTLDevice> device_;
    const Variant variant_;
    const bool softwareRenderer_;   // asked once: the device's answer compares strings
    const MSLCompModeController* const modes_;
    // The CPU blend's rows, made here so that no render grows them: a few rows of the widest
    // texture, some 32 of a 1080p canvas, each band still in the cache when it is uploaded.
    static constexpr size_t kCPUBandBytes = 256 * 1024;
    const std::unique_ptr<std::uint8_t[]> cpuBand_;   // null: no CPU blend (a GPU renderer)
    std::atomic_flag cpuBandTaken_;                   // a render blending into cpuBand_
    std::atomic<quint64> skippedSteps_{0};
    std::atomic<quint64> copiedSteps_{0};
    std::atomic<quint64> cpuBlends_{0};
    std::mutex makeLock_;   // a first use: one pipeline made and published at a time
    PLPublished<const Pipelines> pipelines_;   // null: failed to link
    PLPublished<const Pipelines> blendStagePipelines_[3];   // by BlendRead; null: none
};
