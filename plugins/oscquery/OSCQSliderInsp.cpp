/*
 * Fills the slider pane's label item field by field from the slider, with the slider object's name
 * as title.
 */
#include "plugins/oscquery/OSCQSliderInsp.h"

OSCQSliderInspector::OSCQSliderInspector() : OSCQNormalizeInsp(QStringLiteral("OSCQuery Slider")) {}

std::optional<OSCQItemInsp::LabelItem> OSCQSliderInspector::_labelItem() const
{
    const auto s = _first<OSCQSlider>();
    if (!s)
        return std::nullopt;
    LabelItem item;
    item.key = s->key();
    item.title = s->sliderObject()->sliderName();
    item.label = s->label();
    item.useLabel = s->useLabel();
    // Both setters capture their own s, because they outlive this call.
    item.setUseLabel = [s](bool use) { s->setUseLabel(use); };
    item.setLabel = [s](const QString& label) { s->setLabel(label); };
    return item;
}
