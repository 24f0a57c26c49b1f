#pragma once
// Free functions over images: projection buffers and conversions between images on the GPU and
// QImages. Any thread; the GL work makes a share-group context current when the thread has none.
#include <QImage>
#include <QRectF>
#include <QSize>

#include <array>
#include <memory>

class PLMTLBuffer;
class PLMTLDevice;
class PLMTLTexture;
class PLMTLTextureImage;

// Column-major orthographic projection of a y-up canvas rectangle onto clip space (left and
// right swapped by flipH, bottom and top by flipV), depth mapped to 0.5.
std::array<float, 16> PLMTLOrthoMatrix(const QRectF& canvas, bool flipH, bool flipV);
// The same matrix in a new 64-byte buffer; nullptr for an empty rectangle or no context.
std::shared_ptr<PLMTLBuffer> CreateOrthogonalMVPBufferForCanvas(const QRectF& canvas, bool flipH, bool flipV,
                                                                const std::shared_ptr<PLMTLDevice>& device);

// The whole texture as stored (row 0 first); a null image when it cannot be read.
QImage CreateCGImageRefFromMTLTexture(const std::shared_ptr<PLMTLTexture>& texture);
// The whole texture of the image, turned upright by the image's flips. Straight alpha.
QImage CreateCGImageRefFromPLMTLTextureImage(const std::shared_ptr<PLMTLTextureImage>& image);
// The image's picture (its srcRect, flips honoured) stretched to `size`.
QImage CreateCGImageRefFromResizedPLMTLTextureImage(const std::shared_ptr<PLMTLTextureImage>& image, const QSize& size);
// An upright texture image of the bitmap's pixel size from the global pool, or nullptr.
std::shared_ptr<PLMTLTextureImage> CreateTextureFromCGImage(const QImage& image);
