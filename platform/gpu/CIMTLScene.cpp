/*
 * Opens a render pass on a target texture and has a CIMTLRenderable draw itself there in the
 * scene's working colour space, which setColorSpace replaces as a whole, so a render under way
 * keeps the copy it took.
 */
#include "platform/gpu/CIMTLScene.h"

#include "platform/foundation/PLLog.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLRenderCommandEncoder.h"
#include "platform/gpu/PLMTLTextureImage.h"

CIMTLScene::CIMTLScene(std::shared_ptr<PLMTLDevice> device) : device_(std::move(device)) {}

QColorSpace CIMTLScene::colorSpace() const
{
    return *colorSpace_.borrow();
}

void CIMTLScene::setColorSpace(const QColorSpace& colorSpace)
{
    colorSpace_.publish(std::make_shared<const QColorSpace>(colorSpace));
}

bool CIMTLScene::renderCIImage(const std::shared_ptr<CIMTLRenderable>& image,
                               const std::shared_ptr<PLMTLTextureImage>& toTexture, PLMTLCommandBuffer* cb)
{
    if (!image || !toTexture || !toTexture->texture() || !cb || !device_) {
        PLLog("ERR: prereqs not met, %s", "CIMTLScene::renderCIImage");
        return false;
    }
    std::lock_guard<std::mutex> g(lock_);
    PLMTLRenderPassDescriptor pass;
    pass.colorAttachment.texture = toTexture->texture();
    auto encoder = cb->renderCommandEncoder(pass);
    if (!encoder)
        return false;
    const bool ok = image->renderInto(encoder.get(), toTexture, colorSpace(), cb);
    // Runs whether or not the image could draw, so a failed image does not leave the pass open.
    encoder->endEncoding();
    return ok;
}
