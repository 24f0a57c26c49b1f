/*
 * Turns a blend name and two images into a Blend node that records the operation and refers to
 * both inputs' nodes; no pixel is computed here.
 */
#include "platform/coreimage/CIBlendKernel.h"

#include "platform/blend/MSLCompModeController.h"
#include "platform/coreimage/CIImageNode.h"

std::shared_ptr<CIBlendKernel> CIBlendKernel::sourceOver()
{
    // Built on the first call and shared by later callers, which works because a kernel is
    // immutable.
    static const auto kernel = std::make_shared<CIBlendKernel>(QStringLiteral("SourceOver"));
    return kernel;
}

std::shared_ptr<CIBlendKernel> CIBlendKernel::sourceAtop()
{
    static const auto kernel = std::make_shared<CIBlendKernel>(QStringLiteral("SourceAtop"));
    return kernel;
}

std::shared_ptr<CIBlendKernel> CIBlendKernel::kernelWithName(const QString& name)
{
    if (!MSLCompModeController::global().hasCompModeNamed(name))
        return nullptr;
    return std::make_shared<CIBlendKernel>(name);
}

std::shared_ptr<CIImage> CIBlendKernel::applyWithForeground(const std::shared_ptr<CIImage>& foreground,
                                                            const std::shared_ptr<CIImage>& background) const
{
    if (!foreground || !background)
        return nullptr;
    auto n = std::make_shared<CIImage::Node>();
    n->kind = CIImage::Node::Kind::Blend;
    n->blendName = name_;
    n->a = foreground->node();
    n->b = background->node();
    n->infinite = n->a->infinite || n->b->infinite;
    // One infinite side makes the result infinite; otherwise 100x100 at 0,0 and 100x100 at 50,50
    // give 150x150 at 0,0.
    n->extent = n->infinite ? CIImage::Node::infiniteRect() : n->a->extent.united(n->b->extent);
    return std::make_shared<CIImage>(std::move(n));
}
