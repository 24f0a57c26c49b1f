#pragma once
// The pool's maker of table textures: an RGBA 32-bit float 3D texture of the table's size holding
// its entries (row of size-x × 16 bytes, image of size-x × size-y × 16 bytes). With a command
// buffer the texture counts as written by it, so work in other contexts waits for the upload
// once that buffer is committed; the caller commits.
// Any thread (the pool makes a share-group context current when needed).
#include <memory>

class PLLUT;
class PLMTLCommandBuffer;
class PLMTLPool;
class PLMTLTextureLUT;

namespace PLMTLPoolLUT {
// nullptr for no pool or table, or when the pool makes no texture or the upload fails.
std::shared_ptr<PLMTLTextureLUT> textureForLUT(PLMTLPool* pool, const PLLUT* lut, PLMTLCommandBuffer* commandBuffer);
}
