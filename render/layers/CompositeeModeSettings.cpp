/*
 * Reads the filter's attributes once per call, sets up a slider for each input key from them and
 * from the holder's current value, then wires its action so that later moves flow back into the
 * holder under that key.
 */
#include "render/layers/CompositeeModeSettings.h"

#include "hosts/CIFilterHolder.h"
#include "platform/coreimage/CIFilter.h"
#include "ui/items/slider/SliderUIObject.h"

QList<std::shared_ptr<SliderUIObjectProtocol>> CompositeeModeSettings::makeItems(const std::shared_ptr<CIFilterHolder>& holder)
{
    QList<std::shared_ptr<SliderUIObjectProtocol>> items;
    if (!holder)
        return items;
    const auto filter = holder->filter();
    const QVariantMap attrs = filter ? filter->attributes() : QVariantMap();
    for (const QString& key : holder->uiItemKeys()) {
        const QVariantMap a = attrs.value(key).toMap();
        auto item = SliderUIObject::create();
        // Each end falls back on its own: slider limit, then plain limit, then 0 or 1. An input
        // without attributes thus runs 0...1 and is named by its key.
        const QVariant lo = a.value(QString::fromLatin1(kCIAttributeSliderMin), a.value(QString::fromLatin1(kCIAttributeMin)));
        const QVariant hi = a.value(QString::fromLatin1(kCIAttributeSliderMax), a.value(QString::fromLatin1(kCIAttributeMax)));
        item->setMinRange(lo.isValid() ? lo.toDouble() : 0.0);
        item->setMaxRange(hi.isValid() ? hi.toDouble() : 1.0);
        item->setSliderName(a.value(QString::fromLatin1(kCIAttributeDisplayName), key).toString());
        // The value is in the filter's units, so the range has to be in place before it is set.
        item->setValueWithRangedValue(holder->uiItemValue(key).toDouble(), false);
        // Held weakly, so a slider that outlives its holder does nothing when moved.
        const std::weak_ptr<CIFilterHolder> weakHolder = holder;
        item->setTarget(item);
        item->setAction([weakHolder, key](const std::shared_ptr<MirxObject>& target, const PLUISender&) {
            const auto h = weakHolder.lock();
            const auto s = std::dynamic_pointer_cast<SliderUIObject>(target);
            if (h && s)
                h->setUIItemValue(key, s->rangedValue());
        });
        items.append(item);
    }
    return items;
}
