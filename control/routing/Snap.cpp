/*
 * Replaces a value with a slider mark close to it: the mark is looked up with the cached
 * proximity, then converted back to the value's scale and written.
 */
#include "control/routing/Snap.h"

Snap::Snap() : NumFXObject(QString::fromUtf8(kObjectName)) {}

void Snap::awakeFromNib()
{
    proximitySlider_ = _addSlider({QStringLiteral("proximitySlider"), 0.0, 1.0, 0.03});
    sliderUsed(nullptr);
}

void Snap::sliderUsed(NumFXSlider* sender)
{
    (void)sender;
    // Reads the member, not the sender, so the null call from awakeFromNib fills the cache too.
    if (const auto v = proximitySlider_ ? proximitySlider_->doubleValue() : std::nullopt)
        proximityVal_.store(*v);
    NumFXObject::sliderUsed(sender);
}

void Snap::processPassedPtr(ObjectChainMessage* message)
{
    NumFXValueCarrier* c = _carrierIfReady(message);
    if (!c)
        return;
    const double x = c->persistentNumFXVal();
    std::shared_ptr<void> keep;
    const NumFXSlider* s = _markSlider(*c, keep);
    if (!s)
        return;
    const auto mark = s->findMarkClosestToVal(x, proximityVal_.load());
    const auto snapped = mark ? s->convertRangedToVal(*mark) : std::nullopt;
    if (snapped)
        _write(*c, *snapped);
}
