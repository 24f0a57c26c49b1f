/*
 * Turns a rectangle held as fractions into a whole-pixel source rectangle on a copy of the frame's
 * image. Each pass first lets the base's size check resize rect_ through setSize, then scales the
 * fractions to that size, rounds and clamps them in cropSourceRect and puts the copy into the
 * frame. Snapshots, descriptions and teardown run through the base with rect_ handled alongside.
 */
#include "render/fx/VidFXObjectCrop.h"

#include "app/canvas/CanvasRenderContext.h"
#include "app/canvas/PLFrame.h"
#include "platform/foundation/PLLog.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "render/fx/VidFXChainManager.h"
#include "render/layers/LayerFXChain.h"
#include "ui/builder/models/RectangleElement.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/items/slider/SliderUIObject.h"

#include <algorithm>
#include <cmath>

namespace {

const QString kRectKey = QStringLiteral("rect");

// Infinity would pass the comparison with 1, hence the finite test.
bool usableSize(const QSizeF& s)
{
    return std::isfinite(s.width()) && std::isfinite(s.height()) && s.width() >= 1.0 && s.height() >= 1.0;
}

// Edges a rounding step away from a whole pixel count as on it: 640 * (10 / 640) is not 10.
constexpr double kEdgeSlack = 1e-6;
// 10.4 gives 10, and 9.9999999 gives 10 too, where a plain floor would widen the crop by a pixel.
double floorEdge(double v)
{
    return std::floor(v + kEdgeSlack);
}
double ceilEdge(double v)
{
    return std::ceil(v - kEdgeSlack);
}

} // namespace

std::shared_ptr<VidFXObjectCrop> VidFXObjectCrop::createWithSharedContext(const std::shared_ptr<PLMTLDevice>& device,
                                                                         const QSizeF& size)
{
    if (!device || !usableSize(size)) {
        PLLog("\t\terr: %s - BAIL", "-[VidFXObjectCrop initWithSharedContext:sized:]");
        return nullptr;
    }
    return createEffect<VidFXObjectCrop>(size);
}

VidFXObjectCrop::VidFXObjectCrop(const QSizeF& size) : rect_(RectangleElement::create())
{
    setName(QStringLiteral("Crop and Resize"));
    VidFXObject::setSize(size);
    rect_->setKey(QString());
    rect_->setTitle(QString());
    rect_->setSize(size);
    // These fractions cover the whole image, so a new crop lets frames pass unchanged until the
    // rectangle is edited.
    rect_->setRect(QRectF(0, 0, 1, 1));
}

VidFXObjectCrop::~VidFXObjectCrop()
{
    // Done here because a virtual call from the base destructor no longer reaches this class, and
    // rect_ would miss its teardown.
    if (!deleted())
        prepareToBeDeleted();
}

void VidFXObjectCrop::awakeFromNib()
{
    // The base builds the controls, so before this call both pointers below are null.
    VidFXObject::awakeFromNib();
    // The crop neither mixes nor blends: wet/dry stays at 1.
    if (wetDrySlider())
        wetDrySlider()->setEnabled(false);
    if (compModeButton())
        compModeButton()->setEnabled(false);
}

void VidFXObjectCrop::registerClass()
{
    VidFXChainManager::registerEffectClass(QStringLiteral("VidFXObjectCrop"), [](const QVariantMap&, const QSizeF& size) {
        return VidFXObject::Ptr(createWithSharedContext(CanvasRenderContext::sharedDevice(), size));
    });
}

std::optional<QRectF> VidFXObjectCrop::cropSourceRect(const QRectF& px, const QSizeF& elementSize, bool flipV,
                                                      const QSizeF& textureSize)
{
    // Edges are rounded, not the width: left 10.4 and width 100 give edges 10 and 111, so a width
    // of 101.
    const double x0 = floorEdge(px.left()), y0 = floorEdge(px.top());
    const double x1 = ceilEdge(px.left() + px.width()), y1 = ceilEdge(px.top() + px.height());
    QRectF r(x0, y0, x1 - x0, y1 - y0);
    if (r == QRectF(QPointF(0, 0), elementSize))
        return std::nullopt;
    // Mirrors the rectangle vertically: top 20 and height 50 in a texture 480 high give 480 - 70 =
    // 410.
    if (flipV)
        r.moveTop(textureSize.height() - (r.height() < 0 ? r.top() : r.top() + r.height()));
    r.setWidth(std::max(r.width(), 1.0));
    r.setHeight(std::max(r.height(), 1.0));
    // Never outside the texture, whatever the element held.
    const double tw = std::max(textureSize.width(), 1.0), th = std::max(textureSize.height(), 1.0);
    // Holding the origin to at most tw - 1 leaves room for one pixel, which also keeps the upper
    // bound of the width clamp from falling below its lower bound of 1.
    const double x = std::clamp(r.left(), 0.0, tw - 1.0), y = std::clamp(r.top(), 0.0, th - 1.0);
    return QRectF(x, y, std::clamp(r.width(), 1.0, tw - x), std::clamp(r.height(), 1.0, th - y));
}

QString VidFXObjectCrop::description() const
{
    return QStringLiteral("<Crop %1>").arg(resourcePath());
}

QRectF VidFXObjectCrop::rectInPixels() const
{
    const QRectF r = rect_->rect();
    const QSizeF s = rect_->size();
    return QRectF(r.x() * s.width(), r.y() * s.height(), r.width() * s.width(), r.height() * s.height());
}

void VidFXObjectCrop::setRectInPixels(const QRectF& px)
{
    const QSizeF s = rect_->size();
    if (!(s.width() > 0.0) || !(s.height() > 0.0))
        return;
    // 320 pixels of a width of 640 are stored as 0.5, which rectInPixels reads as 640 once the
    // width is 1280.
    rect_->setRect(QRectF(px.x() / s.width(), px.y() / s.height(), px.width() / s.width(), px.height() / s.height()));
}

QVariantMap VidFXObjectCrop::createSnapshot() const
{
    if (deleted())
        return {};
    QVariantMap snap = VidFXObject::createSnapshot();
    const QVariantMap r = rect_->createSnapshot();
    if (!r.isEmpty())
        snap.insert(kRectKey, r);
    return snap;
}

void VidFXObjectCrop::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted())
        return;
    VidFXObject::loadSnapshot(snapshot);
    const QVariant r = snapshot.value(kRectKey);
    // Without a map under the key the present rectangle stays.
    if (r.metaType() == QMetaType::fromType<QVariantMap>())
        rect_->loadSnapshot(r.toMap());
}

void VidFXObjectCrop::setUIItemDescription(const QString& description)
{
    VidFXObject::setUIItemDescription(description);
    // Hands on the text the base has just composed, not the raw argument.
    if (!deleted())
        rect_->setUIItemDescription(uiItemDescription());
}

void VidFXObjectCrop::processPassedPtr(ObjectChainMessage* message)
{
    auto* msg = dynamic_cast<VidFXChainMsgPtr*>(message);
    // Since nothing is mixed, an amount of 0 skips the crop and any other amount applies it in
    // full.
    if (!msg || deleted() || bypass() || opacity() == 0.0)
        return;
    const auto frame = msg->frame();
    // Must precede rectInPixels: a new frame size reaches rect_ through setSize, and the fractions
    // would otherwise be scaled by the previous frame's size.
    _checkPassedPtrSize(frame.get());
    const auto image = frame ? frame->texture() : nullptr;
    if (!image)
        return;
    const auto src = cropSourceRect(rectInPixels(), rect_->size(), image->flipV(), image->size());
    if (!src)
        return;
    // The source rectangle is set on a copy, so holders of the incoming image object keep its own
    // rectangle.
    auto cropped = image->copy();
    cropped->setSrcRect(*src);
    frame->setTexture(std::move(cropped));
}

void VidFXObjectCrop::setSize(const QSizeF& size)
{
    VidFXObject::setSize(size);
    rect_->setSize(size);
}

VidFXObject::Ptr VidFXObjectCrop::copy() const
{
    if (deleted())
        return nullptr;
    // Gives null while the size is below 1 x 1, as after a frame without a texture.
    auto c = createWithSharedContext(CanvasRenderContext::sharedDevice(), size());
    if (!c)
        return nullptr;
    c->setSize(size());
    c->loadSnapshot(createSnapshot());
    c->setName(name());
    return c;
}

void VidFXObjectCrop::prepareToBeDeleted()
{
    if (deleted())
        return;
    rect_->prepareToBeDeleted();
    VidFXObject::prepareToBeDeleted();
}
