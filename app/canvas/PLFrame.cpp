#include "app/canvas/PLFrame.h"

#include "platform/gpu/PLMTLTextureImage.h"

std::shared_ptr<PLFrame> PLFrame::createWithTexture(std::shared_ptr<PLMTLTextureImage> texture)
{
    return std::make_shared<PLFrame>(std::move(texture));
}

PLFrame::PLFrame(std::shared_ptr<PLMTLTextureImage> texture) : texture_(std::move(texture)) {}

std::shared_ptr<PLMTLTextureImage> PLFrame::texture() const
{
    std::lock_guard g(lock_);
    return texture_;
}

void PLFrame::setTexture(std::shared_ptr<PLMTLTextureImage> texture)
{
    {
        std::lock_guard g(lock_);
        texture_.swap(texture);
    }
    // The old texture goes back to its pool here, outside the lock.
}

QString PLFrame::description() const
{
    const auto tex = texture();
    return QStringLiteral("<PLFrame %1>").arg(tex ? tex->description() : QStringLiteral("empty"));
}
