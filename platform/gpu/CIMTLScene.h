#pragma once
// Renders an image of the filter layer into a texture. The filter layer (platform/coreimage)
// implements CIMTLRenderable for its images; this scene checks the prerequisites, opens the
// pass and lets the image draw itself, one to one: image pixel (x, y) lands on texture pixel
// (x, y) of the target's region.
// Any thread; renders are serialised per scene. The working space is read without a lock.
#include "platform/basics/PLPublished.h"

#include <QColorSpace>
#include <QRectF>

#include <memory>
#include <mutex>

class PLMTLCommandBuffer;
class PLMTLDevice;
class PLMTLRenderCommandEncoder;
class PLMTLTextureImage;

class CIMTLRenderable {
public:
    virtual ~CIMTLRenderable() = default;
    // The image's area in its own pixels.
    virtual QRectF extent() const = 0;
    // Draws into the open pass, whose target is `target`'s texture; `colorSpace` is the
    // scene's working space. False when it could not draw.
    virtual bool renderInto(PLMTLRenderCommandEncoder* encoder, const std::shared_ptr<PLMTLTextureImage>& target,
                            const QColorSpace& colorSpace, PLMTLCommandBuffer* commandBuffer) = 0;
};

class CIMTLScene {
public:
    explicit CIMTLScene(std::shared_ptr<PLMTLDevice> device);

    QColorSpace colorSpace() const;
    void setColorSpace(const QColorSpace& colorSpace);

    bool renderCIImage(const std::shared_ptr<CIMTLRenderable>& image, const std::shared_ptr<PLMTLTextureImage>& toTexture,
                       PLMTLCommandBuffer* inCommandBuffer);

private:
    std::shared_ptr<PLMTLDevice> device_;
    std::mutex lock_;   // one render at a time
    PLPublished<const QColorSpace> colorSpace_{std::make_shared<const QColorSpace>(QColorSpace::SRgbLinear)};
};
