/*
 * Publishes a frame's texture through an atomic shared pointer, so readers get a reference of
 * their own that outlives a later swap.
 */
#include "app/canvas/PLFrame.h"

#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/PLRecyclingAllocator.h"

std::shared_ptr<PLFrame> PLFrame::createWithTexture(std::shared_ptr<PLMTLTextureImage> texture)
{
    // allocate_shared places the frame and its reference counts in one block from the recycling
    // allocator.
    return std::allocate_shared<PLFrame>(PLRecyclingAllocator<PLFrame>(), std::move(texture));
}

PLFrame::PLFrame(std::shared_ptr<PLMTLTextureImage> texture) : texture_(std::move(texture)) {}

std::shared_ptr<PLMTLTextureImage> PLFrame::texture() const
{
    return texture_.load(std::memory_order_acquire);
}

void PLFrame::setTexture(std::shared_ptr<PLMTLTextureImage> texture)
{
    const auto old = texture_.exchange(std::move(texture), std::memory_order_acq_rel);
    // The old texture goes back to its pool here, after the swap.
}

QString PLFrame::description() const
{
    // Loaded once, so the null test and the call see the same texture.
    const auto tex = texture();
    return QStringLiteral("<PLFrame %1>").arg(tex ? tex->description() : QStringLiteral("empty"));
}
