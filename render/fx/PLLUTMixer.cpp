#include "render/fx/PLLUTMixer.h"

#include "platform/gpu/RenderProperties.h"
#include "render/fx/lut/PLLUTMTLMixerComputeScene.h"
#include "ui/items/SliderUIObject.h"

#include <cmath>

namespace {
const QString kMixSliderKey = QStringLiteral("mixSlider");
}

std::shared_ptr<PLLUTMixer> PLLUTMixer::createWithSharedContext(const std::shared_ptr<PLMTLDevice>&, const QSizeF&,
                                                                std::shared_ptr<M5CubeLUTLibrary> library)
{
    return createEffect<PLLUTMixer>(std::move(library));
}

PLLUTMixer::PLLUTMixer(std::shared_ptr<M5CubeLUTLibrary> library)
    : LUTFXObject(2, QStringLiteral("LUTMixer"), std::move(library)),
      lutScene_(PLLUTMTLMixerComputeScene::create(RenderProperties::global().device()))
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

QString PLLUTMixer::description() const
{
    return QStringLiteral("<PLLUTMixer %1>").arg(name());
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
    if (snap.isEmpty() || !mixSlider_)
        return snap;
    const QVariantMap s = mixSlider_->createSnapshot();
    if (!s.isEmpty())
        snap.insert(kMixSliderKey, s);
    return snap;
}

void PLLUTMixer::loadSnapshot(const QVariantMap& snapshot)
{
    LUTFXObject::loadSnapshot(snapshot);
    const QVariant v = snapshot.value(kMixSliderKey);
    if (!deleted() && mixSlider_ && v.typeId() == QMetaType::QVariantMap)
        mixSlider_->loadSnapshot(v.toMap(), true);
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

VidFXObject::Ptr PLLUTMixer::copy() const
{
    if (deleted())
        return nullptr;
    auto c = createWithSharedContext(RenderProperties::global().device(), size(), library());
    c->setSize(size());
    c->loadSnapshot(createSnapshot());
    c->setName(name());
    return c;
}

void PLLUTMixer::prepareToBeDeleted()
{
    if (deleted())
        return;
    if (mixSlider_)
        mixSlider_->prepareToBeDeleted();
    LUTFXObject::prepareToBeDeleted();
}
