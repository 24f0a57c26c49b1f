/*
 * Turns a table in memory into a texture: the pool supplies one that fits the descriptor, the
 * entries are copied in, and only a successful copy is reported to the command buffer.
 */
#include "render/fx/lut/PLMTLPoolLUT.h"

#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLTextureLUT.h"
#include "render/fx/lut/PLLUT.h"

namespace {
constexpr int kStorageManaged = 1;
constexpr int kUsageShaderRead = 1;
}

std::shared_ptr<PLMTLTextureLUT> PLMTLPoolLUT::textureForLUT(PLMTLPool* pool, const PLLUT* lut,
                                                             PLMTLCommandBuffer* commandBuffer)
{
    if (!pool || !lut)
        return nullptr;
    const auto size = lut->size();
    auto descriptor = PLMTLTextureLUTDescriptor::createWithOrder(int(lut->order()), size, PLMTLPixelFormat::RGBA32Float,
                                                                 kStorageManaged, kUsageShaderRead);
    auto texture = pool->lutForDescriptor(descriptor);
    if (!texture)
        return nullptr;
    // An entry is four 4-byte floats. A 32³ table has rows of 512 bytes and images of 16,384, with
    // no padding, matching lutData().
    const qsizetype row = qsizetype(size[0]) * 16;
    if (!texture->replaceWithBytes(lut->lutData().data(), row, row * qsizetype(size[1])))
        return nullptr;
    if (commandBuffer)
        commandBuffer->noteWritten(texture->texture());
    return texture;
}
