#pragma once
// Copies the picture of one image (its srcRect, honouring its flips) into the srcRect of
// another, upright in the destination's own orientation. With scaling allowed the picture is
// placed by a sizing mode (0 fit, 1 fill, 2 stretch, 3 copy); without it, it keeps its size,
// centred. Mode 4 copies the region at its size to the destination region's origin. The rest
// of the destination region is cleared to transparent black; pixels outside it are untouched.
// Any thread; copies are serialised per scene.
#include <QRectF>
#include <QSizeF>

#include <memory>
#include <mutex>

class PLMTLCommandBuffer;
class PLMTLDevice;
class PLMTLRenderPipelineState;
class PLMTLTextureImage;

class CopierMTLScene {
public:
    explicit CopierMTLScene(std::shared_ptr<PLMTLDevice> device);

    // False (logged) when an image, its texture or the command buffer is missing, the two
    // share a texture, or a region is empty. The caller commits the command buffer.
    bool copyImg(const std::shared_ptr<PLMTLTextureImage>& source, const std::shared_ptr<PLMTLTextureImage>& toImg,
                 bool allowScaling, int sizingMode, PLMTLCommandBuffer* inCommandBuffer);

    // Held by copies made off the render thread (read-backs, previews) around their copy: the
    // copy's program is one object for every context, and the software renderer crashes when a
    // context drawing with it for the first time meets another drawing with it.
    static std::mutex& offPassLock();

    // Where a picture of `sourceSize` lands in `destination` (both in texels).
    static QRectF placement(const QSizeF& sourceSize, const QRectF& destination, bool allowScaling, int sizingMode);

private:
    std::shared_ptr<PLMTLDevice> device_;
    std::mutex lock_;
    std::shared_ptr<PLMTLRenderPipelineState> pipeline_;
    bool pipelineFailed_ = false;
};
