/*
 * Registers five element kinds through one template that takes tag, maker, type test and set-up
 * from the element class, so the kinds differ here just in class and height.
 */
#include "plugins/control-surface/models/CSItemsB.h"

#include "plugins/control-surface/models/CSColorElementHSV.h"
#include "plugins/control-surface/models/CSItemFactory.h"
#include "plugins/control-surface/models/CSMultiButtonElement.h"
#include "plugins/control-surface/models/CSMultiSliderElement.h"
#include "plugins/control-surface/models/CSPositionElement.h"
#include "plugins/control-surface/models/CSStringElement.h"

namespace {
// T must offer kClassTag in Latin-1, a create() callable without arguments, and setTitle(). The
// dynamic_cast test also accepts classes derived from T, which matters if one element is ever
// based on another.
template <class T>
void registerElement(double height)
{
    CSItemFactory::registerKind(
        QString::fromLatin1(T::kClassTag), height, [] { return std::static_pointer_cast<UIBuilderItem>(T::create()); },
        [](const UIBuilderItem& item) { return dynamic_cast<const T*>(&item) != nullptr; },
        [](UIBuilderItem& item, UIBuilder& panel, const QString& key) {
            (void)panel;
            if (auto* element = dynamic_cast<T*>(&item))
                element->setTitle(key);
        });
}
} // namespace

void registerCSItemsB()
{
    registerElement<CSColorElementHSV>(120);
    registerElement<CSStringElement>(37);
    registerElement<CSPositionElement>(50);
    registerElement<CSMultiButtonElement>(54);
    registerElement<CSMultiSliderElement>(54);
}
