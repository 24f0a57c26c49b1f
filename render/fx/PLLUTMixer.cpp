/*
 * Blends two lookup tables by one slider, whose value awakeFromNib hands to the scene once and
 * uiItemUsed hands over again at each use.
 */
#include "render/fx/PLLUTMixer.h"

#include "ui/items/slider/SliderUIObject.h"

#include <cmath>

namespace {
const QString kMixSliderKey = QStringLiteral("mixSlider");
}

PLLUTMixer::PLLUTMixer(std::shared_ptr<M5CubeLUTLibrary> library)
    : LUTPairFXObject(QStringLiteral("LUTMixer"), std::move(library))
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
    mixSlider_ = addControl(kMixSliderKey, SliderUIObject::create());
    mixSlider_->setSliderName(QStringLiteral("Mix"));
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
        // A non-finite value leaves the last blend in force. The slider's event ends here either
        // way and does not reach the base.
        if (lutScene_ && std::isfinite(v))
            lutScene_->setLutMix(v);
        return;
    }
    LUTFXObject::uiItemUsed(sender);
}

void PLLUTMixer::setUIItemDescription(const QString& description)
{
    LUTFXObject::setUIItemDescription(description);
    // Reads the description back from the base, so the slider gets what the base holds after the
    // call above.
    if (!deleted() && mixSlider_)
        mixSlider_->setUIItemDescription(uiItemDescription());
}
