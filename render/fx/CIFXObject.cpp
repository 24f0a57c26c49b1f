/*
 * Builds an effect around one Core Image filter and hands sizing, panel values and rendering on to
 * the holder it owns. Snapshots and library entries reach createWithCIFilter through the factories
 * set up in registerClass, and copy goes through it too. Each override pairs the base class's work
 * with a matching call on the holder, so both sides stay in step. Saved state is the base keys
 * plus a nested map of panel values, which loadSnapshot hands back to the holder.
 */
#include "render/fx/CIFXObject.h"

#include "app/canvas/PLFrame.h"
#include "hosts/CIFilterHolder.h"
#include "platform/coreimage/CIFilter.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "render/fx/CIFXPlaceholderObject.h"
#include "render/fx/VidFXChainManager.h"
#include "render/layers/LayerFXChain.h"

#include <cmath>

namespace {
const QString kUIBuilderKey = QStringLiteral("uiBuilder");
}

std::shared_ptr<CIFXObject> CIFXObject::createWithCIFilter(const std::shared_ptr<CIFilter>& filter, const QSizeF& size)
{
    // The negated comparisons also reject NaN, for which every >= is false. A width of 0.5 fails
    // here as well, while infinity passes >= 1.0 and is stopped by isfinite.
    if (!filter || !(size.width() >= 1.0) || !(size.height() >= 1.0) || !std::isfinite(size.width())
        || !std::isfinite(size.height())) {
        PLLog("\t\terr: %s - BAIL", "-[CIFXObject initWithCIFilter:sized:]");
        return nullptr;
    }
    auto holder = CIFilterHolder::createWithCIFilter(filter, size);
    if (!holder)
        return nullptr;
    auto effect = createEffect<CIFXObject>(std::move(holder), size);
    effect->setName(filter->attributes().value(QString::fromLatin1(kCIAttributeFilterDisplayName)).toString());
    effect->setResourcePath(filter->name());
    return effect;
}

CIFXObject::CIFXObject(std::shared_ptr<CIFilterHolder> holder, const QSizeF& size) : holder_(std::move(holder))
{
    // The base version is enough, because createWithCIFilter made the holder with this same size.
    VidFXObject::setSize(size);
}

CIFXObject::~CIFXObject()
{
    // Runs while holder_ still exists; the base destructor could no longer reach this class's
    // override.
    if (!deleted())
        prepareToBeDeleted();
}

bool CIFXObject::containsImageInput(const CIFilter* filter)
{
    return filter && filter->containsImageInput();
}

void CIFXObject::registerClass()
{
    VidFXChainManager::registerEffectClass(QStringLiteral("CIFXObject"), [](const QVariantMap& item, const QSizeF& size) {
        const auto name = PLSnapshotValue::string(item.value(QStringLiteral("resourcePath")));
        if (!name)
            return VidFXObject::Ptr();
        // Only an unknown name leads to the placeholder. A known filter with a refused size, such
        // as 0 x 0, gives null.
        if (const auto filter = CIFilter::filterWithName(*name))
            return VidFXObject::Ptr(createWithCIFilter(filter, size));
        // Not installed here: kept as it was saved rather than dropped from the project.
        PLLog("\t\terr: no filter named %s, kept unchanged %s", qUtf8Printable(*name), "-[VidFXChainManager allocObjectFromSnap:]");
        return VidFXObject::Ptr(CIFXPlaceholderObject::createWithFilterName(*name, size));
    });
    VidFXChainManager::registerAssetType(1, [](const QString& resource, const QSizeF& size) {
        // An unknown name arrives as a null filter, which createWithCIFilter logs and refuses, so
        // a library entry never becomes a placeholder.
        return VidFXObject::Ptr(createWithCIFilter(CIFilter::filterWithName(resource), size));
    });
}

QString CIFXObject::description() const
{
    return QStringLiteral("<CIFXObject %1>").arg(resourcePath());
}

QVariantMap CIFXObject::createSnapshot() const
{
    QVariantMap snap = VidFXObject::createSnapshot();
    if (holder_) {
        const QVariantMap ui = holder_->createUISnapshot();
        // With no panel values the key is left out, and loading such a snapshot leaves the
        // holder's values alone.
        if (!ui.isEmpty())
            snap.insert(kUIBuilderKey, ui);
    }
    return snap;
}

void CIFXObject::loadSnapshot(const QVariantMap& snapshot)
{
    VidFXObject::loadSnapshot(snapshot);
    if (deleted() || !holder_)
        return;
    const QVariant ui = snapshot.value(kUIBuilderKey);
    // A missing key yields an invalid QVariant, which toMap would turn into an empty map; the type
    // check keeps that from reaching the holder.
    if (ui.metaType() == QMetaType::fromType<QVariantMap>())
        holder_->loadUISnapshot(ui.toMap());
}

void CIFXObject::processPassedPtr(ObjectChainMessage* message)
{
    if (!holder_)
        return;
    // A frame without a texture still goes to the filter: a generator makes its own image.
    _processFrame(
        message,
        [this](VidFXChainMsgPtr& msg, const std::shared_ptr<PLMTLTextureImage>& input) {
            const auto frame = msg.frame();
            if (!frame)
                return;
            // Worked out again for each frame and set before the filter runs, since it depends on
            // the effect that follows in the chain.
            holder_->setRenderToIOSurface(nextEnabledEffectUsesQC(msg));
            // A null result leaves the frame with the texture it came with.
            if (auto out = holder_->applyFilterToTexture(input, msg.commandBuffer().get()))
                frame->setTexture(std::move(out));
        },
        false);
}

void CIFXObject::setSize(const QSizeF& size)
{
    VidFXObject::setSize(size);
    if (holder_)
        holder_->setSize(size);
}

void CIFXObject::setUIItemDescription(const QString& description)
{
    VidFXObject::setUIItemDescription(description);
    // Passes on what the base now reports, not the raw argument, so both hold the same text.
    if (holder_ && !deleted())
        holder_->setUIItemDescription(uiItemDescription());
}

VidFXObject::Ptr CIFXObject::copy() const
{
    if (deleted() || !holder_)
        return nullptr;
    const auto filter = holder_->filter();
    if (!filter)
        return nullptr;
    // The filter is looked up by name again instead of passing on this holder's own pointer; the
    // panel values follow through the snapshot.
    auto c = createWithCIFilter(CIFilter::filterWithName(filter->name()), size());
    if (!c)
        return nullptr;
    c->loadSnapshot(createSnapshot());
    // Comes after the load, so this name wins over one the snapshot may have set.
    c->setName(name());
    return c;
}

void CIFXObject::prepareToBeDeleted()
{
    // Once deleted() is true a further call does nothing, so the destructor won't repeat an
    // explicit call.
    if (deleted())
        return;
    if (holder_)
        holder_->prepareToBeDeleted();
    VidFXObject::prepareToBeDeleted();
}
