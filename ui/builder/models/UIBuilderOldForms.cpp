/*
 * Turns an older snapshot into a new map by offering each dictionary entry to a list of
 * recognise/convert pairs. The list is a parameter, so a caller can pass pairs of its own before
 * the built-in ones or in place of them.
 */
#include "ui/builder/models/UIBuilderOldForms.h"

#include "ui/builder/models/ColorElementRGB.h"
#include "ui/builder/models/PositionElement.h"
#include "ui/builder/models/RectangleElement.h"
#include "ui/builder/models/TapElement.h"
#include "ui/items/slider/SliderUIObject.h"

namespace UIBuilderOldForms {

std::vector<Converter> converters()
{
    // Asked in this order; the tap, rectangle, position and RGB colour elements go before the
    // slider, and the button after it.
    return {
        {&TapElement::_isB7SnapDict, &TapElement::_convertB7SnapDict},
        {&RectangleElement::_isB7SnapDict, &RectangleElement::_convertB7SnapDict},
        {&PositionElement::_isB7SnapDict, &PositionElement::_convertB7SnapDict},
        {&ColorElementRGB::_isB7SnapDict, &ColorElementRGB::_convertB7SnapDict},
        {&SliderUIObject::_isB7SnapDict, &SliderUIObject::_convertB7SnapDict},
    };
}

std::optional<QVariantMap> convert(const QVariantMap& snapshot, const std::vector<Converter>& converters)
{
    if (snapshot.isEmpty())
        return std::nullopt;
    QVariantMap out;
    for (auto it = snapshot.constBegin(); it != snapshot.constEnd(); ++it) {
        if (it.value().typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap value = it.value().toMap();
        for (const auto& converter : converters) {
            if (!converter.recognises(value))
                continue;
            // A recogniser's claim is final: if its conversion gives null, the entry is dropped,
            // because the break below keeps later converters from being tried.
            if (auto converted = converter.convert(value))
                out.insert(it.key(), *converted);
            break;
        }
    }
    // May be an empty map when nothing was converted, which differs from the null given for an
    // empty snapshot.
    return out;
}

} // namespace UIBuilderOldForms
