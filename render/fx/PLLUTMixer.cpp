#include "render/fx/PLLUTMixer.h"

#include "render/fx/lut/PLLUTMTLMixerComputeScene.h"
#include "ui/items/slider/SliderUIObject.h"

#include <cmath>

namespace {
const QString kMixSliderKey = QStringLiteral("mixSlider");
}

PLLUTMixer::PLLUTMixer(std::shared_ptr<M5CubeLUTLibrary> library)
    : LUTFXKind(2, QStringLiteral("LUTMixer"), std::move(library)),
      lutScene_(PLLUTMTLMixerComputeScene::create(renderDevice()))
{
}

PLLUTMixer::~PLLUTMixer()
{
    if (!deleted())
        prepareToBeDeleted();
}

void PLLUTMixer::awakeFromNib()
{
    LUTFXObject::awakeFromNib();
    mixSlider_ = SliderUIObject::create();
    mixSlider_->setSliderName(QStringLiteral("Mix"));
    mixSlider_->setTarget(std::static_pointer_cast<MirxObject>(shared_from_this()));
    mixSlider_->setAction(lutFXAction());
    // The scene blends by what the slider shows from the first frame on.
    if (lutScene_)
        lutScene_->setLutMix(mixSlider_->doubleValue());
}

void PLLUTMixer::uiItemUsed(const std::shared_ptr<PLUIObjectProtocol>& sender)
{
    if (deleted() || !sender)
        return;
    if (sender.get() == static_cast<PLUIObjectProtocol*>(mixSlider_.get())) {
        const double v = mixSlider_->doubleValue();
        if (lutScene_ && std::isfinite(v))
            lutScene_->setLutMix(v);
        return;
    }
    LUTFXObject::uiItemUsed(sender);
}

QVariantMap PLLUTMixer::createSnapshot() const
{
    QVariantMap snap = LUTFXObject::createSnapshot();
    if (!snap.isEmpty())
        putControlSnapshot(snap, kMixSliderKey, mixSlider_.get());
    return snap;
}

void PLLUTMixer::loadSnapshot(const QVariantMap& snapshot)
{
    LUTFXObject::loadSnapshot(snapshot);
    if (!deleted())
        loadControlSnapshot(snapshot, kMixSliderKey, mixSlider_.get());
}

void PLLUTMixer::setUIItemDescription(const QString& description)
{
    LUTFXObject::setUIItemDescription(description);
    if (!deleted() && mixSlider_)
        mixSlider_->setUIItemDescription(uiItemDescription());
}

bool PLLUTMixer::_applyTables(const Tables& tables, const std::shared_ptr<PLMTLTextureImage>& input,
                              const std::shared_ptr<PLMTLTextureImage>& output, PLMTLCommandBuffer* commandBuffer)
{
    lutScene_->setLutA(tables[0]);
    lutScene_->setLutB(tables[1]);
    return lutScene_->applyLUTToImg(input, output, commandBuffer);
}

void PLLUTMixer::prepareToBeDeleted()
{
    if (deleted())
        return;
    if (mixSlider_)
        mixSlider_->prepareToBeDeleted();
    LUTFXObject::prepareToBeDeleted();
}

QList<std::shared_ptr<PLUIObjectProtocol>> PLLUTMixer::_contentItems() const
{
    auto items = LUTFXObject::_contentItems();
    for (const std::shared_ptr<PLUIObjectProtocol>& item : {std::shared_ptr<PLUIObjectProtocol>(mixSlider_)})
        if (item)
            items.append(item);
    return items;
}
