#pragma once
// Bridges between the texture images of PLMTLPool and the GL buffers of PLBufferPool, over the
// shareable surface underneath, and the normalised crop of a texture image. An object made by
// a bridge keeps its counterpart (a buffer's userInfo is the image it came from; an image's
// supportingObject is the buffer it came from), and converting it back answers a copy of that
// counterpart instead of a second wrapper.
// Any thread: the pools make a share-group context current when they need one.
#include <QRectF>

#include <memory>

class PLBuffer;
class PLBufferPool;
class PLMTLPool;
class PLMTLTextureImage;

// Narrows the image's srcRect to the crop (x, y, width, height in 0...1, y up), honouring the
// image's flips. Nothing for no image, the full rectangle (0, 0, 1, 1) or a crop with a
// non-finite value; a crop reaching outside 0...1 is clipped to it.
void ApplyNormalizedCropToImage(const std::shared_ptr<PLMTLTextureImage>& image, const QRectF& crop);

// textureForPLBuffer: a copy of the image the buffer came from; else an image over the
// buffer's surface with its srcRect, flipV = not the buffer's flipped, preferDeletion, the
// buffer as supportingObject and stamped with the pool's time; nullptr for none.
std::shared_ptr<PLMTLTextureImage> textureForPLBuffer(PLMTLPool& pool, const std::shared_ptr<PLBuffer>& buffer);

// allocBufferForPLMTLTextureImage: a copy of the buffer the image came from; else a buffer over
// the image's shareable surface (iosfc) with its srcRect, flipped = the image's flipV and the
// image as userInfo; nullptr for an image without a surface.
std::shared_ptr<PLBuffer> allocBufferForPLMTLTextureImage(PLBufferPool& pool,
                                                          const std::shared_ptr<PLMTLTextureImage>& image);
