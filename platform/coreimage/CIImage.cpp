/*
 * Builds the nodes of a lazy image graph and keeps each image's bounds up to date without drawing.
 * A maker wraps a new node whose extent and infinite flag are worked out on the spot from its
 * inputs', so asking for them later walks nothing. Input nodes are shared, not copied, and a
 * request that is unusable or would change nothing answers the same image object. Pixels appear
 * only when renderInto hands the graph to CIImageRenderer. The backing texture image is the one
 * member that can change after construction, so a mutex guards it.
 */
#include "platform/coreimage/CIImage.h"

#include "platform/coreimage/CIImageNode.h"
#include "platform/gpu/PLMTLTexture.h"
#include "platform/gpu/PLMTLTextureImage.h"

#include <algorithm>
#include <cmath>

namespace {

using Node = CIImage::Node;

bool finiteRect(const QRectF& r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

// Checks the perspective terms too. The caller needs this besides isInvertible, because a NaN
// determinant does not compare as zero and would pass for invertible.
bool finiteTransform(const QTransform& t)
{
    const double v[] = {t.m11(), t.m12(), t.m13(), t.m21(), t.m22(), t.m23(), t.m31(), t.m32(), t.m33()};
    return std::all_of(std::begin(v), std::end(v), [](double x) { return std::isfinite(x); });
}

std::shared_ptr<Node> emptyNode()
{
    auto n = std::make_shared<Node>();
    n->kind = Node::Kind::Empty;
    return n;
}

} // namespace

// A null node is replaced by an Empty one, so node_ is never null and the methods below use it
// unchecked.
CIImage::CIImage(std::shared_ptr<const Node> node) : node_(node ? std::move(node) : emptyNode()) {}

std::shared_ptr<CIImage> CIImage::imageWithPLMTLTextureImage(const std::shared_ptr<PLMTLTextureImage>& image,
                                                             const QColorSpace& colorSpace)
{
    if (!image || !image->texture())
        return nullptr;
    auto n = std::make_shared<Node>();
    n->kind = Node::Kind::Texture;
    n->texture = image->copy();
    n->colorSpace = colorSpace;
    const QRectF s = image->srcRect();
    // The extent starts at the origin wherever the rectangle lies in the texture: a srcRect of
    // (20, 30, 100, 50) gives (0, 0, 100, 50). Negative sizes become 0.
    n->extent = QRectF(0, 0, std::max(0.0, s.width()), std::max(0.0, s.height()));
    auto out = std::make_shared<CIImage>(std::move(n));
    return out;
}

std::shared_ptr<CIImage> CIImage::createCIImageWithColorSpace(const std::shared_ptr<PLMTLTextureImage>& image,
                                                              const QColorSpace& colorSpace)
{
    return imageWithPLMTLTextureImage(image, colorSpace);
}

std::shared_ptr<CIImage> CIImage::createIOSurfaceCIImageWithColorSpace(const std::shared_ptr<PLMTLTextureImage>& image,
                                                                       const QColorSpace& colorSpace)
{
    if (!image || !image->iosfc())
        return nullptr;
    return imageWithPLMTLTextureImage(image, colorSpace);
}

std::shared_ptr<CIImage> CIImage::imageWithColor(const CIColor& color)
{
    auto n = std::make_shared<Node>();
    n->kind = Node::Kind::Color;
    n->color = color;
    n->infinite = true;
    n->extent = Node::infiniteRect();
    return std::make_shared<CIImage>(std::move(n));
}

std::shared_ptr<CIImage> CIImage::emptyImage()
{
    return std::make_shared<CIImage>(emptyNode());
}

QRectF CIImage::extent() const
{
    return node_->extent;
}

bool CIImage::isInfinite() const
{
    return node_->infinite;
}

bool CIImage::isEmpty() const
{
    // The flag is asked first, so an infinite image is never called empty whatever its stored
    // rectangle.
    return !node_->infinite && node_->extent.isEmpty();
}

std::shared_ptr<CIImage> CIImage::imageByCroppingToRect(const QRectF& rect) const
{
    // shared_from_this needs the image to be owned by a shared_ptr, as the makers here ensure; the
    // cast only drops the const this method adds.
    if (!finiteRect(rect))
        return std::const_pointer_cast<CIImage>(shared_from_this());
    // A negative size is turned round: (10, 0, -4, 5) becomes (6, 0, 4, 5).
    const QRectF r = rect.normalized();
    auto n = std::make_shared<Node>();
    n->kind = Node::Kind::Crop;
    n->a = node_;
    n->rect = r;
    n->extent = node_->infinite ? r : node_->extent.intersected(r);
    // Zero-area results take one form, the null rectangle, so no stray position is left in an
    // empty extent.
    if (n->extent.isEmpty())
        n->extent = QRectF();
    return std::make_shared<CIImage>(std::move(n));
}

std::shared_ptr<CIImage> CIImage::imageByApplyingTransform(const QTransform& t) const
{
    if (!finiteTransform(t) || !t.isInvertible())
        return std::const_pointer_cast<CIImage>(shared_from_this());
    if (t.isIdentity())
        return std::const_pointer_cast<CIImage>(shared_from_this());
    auto n = std::make_shared<Node>();
    n->kind = Node::Kind::Transform;
    n->a = node_;
    n->transform = t;
    n->infinite = node_->infinite;
    // The extent is the bounding box of the mapped shape, so it can exceed the picture: a 100 by
    // 100 square turned 45 degrees gets a box about 141.4 wide.
    n->extent = node_->infinite ? Node::infiniteRect() : t.mapRect(node_->extent);
    // Finite inputs can still overflow or divide by zero in the mapping; such an image counts as
    // empty.
    if (!n->infinite && !finiteRect(n->extent))
        n->extent = QRectF();
    return std::make_shared<CIImage>(std::move(n));
}

std::shared_ptr<CIImage> CIImage::imageByCompositingOverImage(const std::shared_ptr<CIImage>& destination) const
{
    if (!destination)
        return std::const_pointer_cast<CIImage>(shared_from_this());
    auto n = std::make_shared<Node>();
    n->kind = Node::Kind::Blend;
    n->blendName = QStringLiteral("SourceOver");
    n->a = node_;
    n->b = destination->node();
    // One infinite input makes the result infinite; otherwise the union covers pixels that only
    // one of them has.
    n->infinite = node_->infinite || n->b->infinite;
    n->extent = n->infinite ? Node::infiniteRect() : node_->extent.united(n->b->extent);
    return std::make_shared<CIImage>(std::move(n));
}

std::shared_ptr<CIImage> CIImage::imageByMultiplyingAlpha(double alpha) const
{
    // NaN is caught first because it fails both comparisons in clamp and would come through
    // unchanged.
    const double a = std::isnan(alpha) ? 0.0 : std::clamp(alpha, 0.0, 1.0);
    if (a == 1.0)
        return std::const_pointer_cast<CIImage>(shared_from_this());
    auto n = std::make_shared<Node>();
    n->kind = Node::Kind::Alpha;
    n->a = node_;
    n->alpha = a;
    n->infinite = node_->infinite;
    // Alpha 0 keeps the full extent: the image turns transparent, not empty.
    n->extent = node_->extent;
    return std::make_shared<CIImage>(std::move(n));
}

void CIImage::setBackingPLMTLTextureImage(std::shared_ptr<PLMTLTextureImage> image)
{
    std::lock_guard g(backingLock_);
    backing_ = std::move(image);
}

std::shared_ptr<PLMTLTextureImage> CIImage::backingPLMTLTextureImage() const
{
    // The pointer is copied under the lock, so the caller's texture image survives a replacement
    // by another thread.
    std::lock_guard g(backingLock_);
    return backing_;
}

QColorSpace CIImage::colorSpace() const
{
    // The colour space of the first texture found: blends keep their background's.
    const Node* n = node_.get();
    // Leaves other than textures have no input, so the walk ends there with a default QColorSpace.
    while (n) {
        if (n->kind == Node::Kind::Texture)
            return n->colorSpace;
        n = n->kind == Node::Kind::Blend ? n->b.get() : n->a.get();
    }
    return {};
}

bool CIImage::renderInto(PLMTLRenderCommandEncoder* encoder, const std::shared_ptr<PLMTLTextureImage>& target,
                         const QColorSpace& colorSpace, PLMTLCommandBuffer* commandBuffer)
{
    (void)colorSpace;   // one working space: the tag is carried, never converted
    if (!encoder || !target || !target->texture() || !commandBuffer)
        return false;
    return CIImageRenderer::render(node_, encoder, target, commandBuffer);
}

QString CIImage::description() const
{
    // Indexed by the number of Node::Kind, so the names must follow the order of that enum.
    static const char* kinds[] = {"empty", "texture", "color", "transform", "crop", "alpha", "blend", "pattern"};
    const QRectF e = node_->extent;
    return QStringLiteral("<CIImage %1 %2>")
        .arg(QLatin1String(kinds[int(node_->kind)]),
             node_->infinite ? QStringLiteral("infinite")
                             : QStringLiteral("%1,%2 %3x%4").arg(e.x()).arg(e.y()).arg(e.width()).arg(e.height()));
}
