#pragma once
// Our stand-in for Core Image's image: an immutable, lazily evaluated recipe for a picture.
// Making, cropping, transforming or compositing an image only builds a small graph; nothing
// touches the GPU until a CIMTLScene renders the image into a texture (renderInto). Image space
// is y up, in pixels; image pixel (x, y) lands on target pixel (x, y), counted from the bottom.
// Pixels hold straight (not premultiplied) alpha, as the textures of platform/gpu do.
// Any thread: images never change after they are made, so they are shared freely between
// threads. renderInto runs on the thread of the open render pass (a share-group context
// current). The backing texture image is held under a lock.
#include "platform/coreimage/CIColor.h"
#include "platform/foundation/MirxObject.h"
#include "platform/gpu/CIMTLScene.h"

#include <QColor>
#include <QColorSpace>
#include <QMetaType>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <memory>
#include <mutex>

class PLMTLTextureImage;

class CIImage : public MirxObject, public CIMTLRenderable, public std::enable_shared_from_this<CIImage> {
public:
    // An image of the texture image's visible rectangle (srcRect, with its flips), spanning
    // (0, 0) to the rectangle's width and height; nullptr for no image or no texture. The image
    // holds the texture image alive.
    static std::shared_ptr<CIImage> imageWithPLMTLTextureImage(const std::shared_ptr<PLMTLTextureImage>& image,
                                                               const QColorSpace& colorSpace = {});
    // The two image makers the compositor uses on texture images. The IOSurface variant answers
    // nullptr unless the texture is surface-backed (PLMTLTextureImage::iosfc).
    static std::shared_ptr<CIImage> createCIImageWithColorSpace(const std::shared_ptr<PLMTLTextureImage>& image,
                                                                const QColorSpace& colorSpace);
    static std::shared_ptr<CIImage> createIOSurfaceCIImageWithColorSpace(const std::shared_ptr<PLMTLTextureImage>& image,
                                                                         const QColorSpace& colorSpace);
    // A colour of infinite extent.
    static std::shared_ptr<CIImage> imageWithColor(const CIColor& color);
    // Nothing: an empty extent, renders transparent.
    static std::shared_ptr<CIImage> emptyImage();

    // The area the image covers; infinite (isInfinite) for colours and what keeps them uncropped,
    // empty for emptyImage.
    QRectF extent() const override;
    bool isInfinite() const;
    bool isEmpty() const;

    // Cropping to a rectangle with a non-finite component, and a transform that is not
    // invertible or not finite, answer the image itself unchanged.
    std::shared_ptr<CIImage> imageByCroppingToRect(const QRectF& rect) const;
    // Affine or projective (a QTransform with perspective terms).
    std::shared_ptr<CIImage> imageByApplyingTransform(const QTransform& transform) const;
    // Source over: this image over `destination`.
    std::shared_ptr<CIImage> imageByCompositingOverImage(const std::shared_ptr<CIImage>& destination) const;
    // The alpha channel multiplied by `alpha` (clamped to 0...1, NaN gives 0).
    std::shared_ptr<CIImage> imageByMultiplyingAlpha(double alpha) const;

    // Keeps a texture image alive as long as this image lives (the source images keep their
    // own; this is for callers that hand over a texture made for the image).
    void setBackingPLMTLTextureImage(std::shared_ptr<PLMTLTextureImage> image);
    std::shared_ptr<PLMTLTextureImage> backingPLMTLTextureImage() const;

    QColorSpace colorSpace() const;

    // CIMTLRenderable: draws the image over the target's whole texture one to one, filling what
    // the image does not cover with transparent black. May render intermediate textures from
    // the global pool (for blend kernels over blend kernels) before the target's draw.
    bool renderInto(PLMTLRenderCommandEncoder* encoder, const std::shared_ptr<PLMTLTextureImage>& target,
                    const QColorSpace& colorSpace, PLMTLCommandBuffer* commandBuffer) override;

    QString description() const override;

    // The graph behind an image; defined in CIImage.cpp and read only by this folder's renderer.
    struct Node;
    explicit CIImage(std::shared_ptr<const Node> node);
    const std::shared_ptr<const Node>& node() const { return node_; }

private:
    const std::shared_ptr<const Node> node_;
    mutable std::mutex backingLock_;
    std::shared_ptr<PLMTLTextureImage> backing_;
};

Q_DECLARE_METATYPE(std::shared_ptr<CIImage>)
