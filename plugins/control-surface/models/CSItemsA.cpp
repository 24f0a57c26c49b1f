/*
 * Describes four item classes to the factory in five registrations, "Button" appearing twice with
 * different variants. Each record holds functions, not objects: nothing is created here, and the
 * maker, type test, set-up and inspector release run when the factory's users call them. The
 * set-ups receive a base-class reference, cast it down and leave an item of another class
 * untouched.
 */
#include "plugins/control-surface/models/CSItemsA.h"

#include "plugins/control-surface/models/CSButton.h"
#include "plugins/control-surface/models/CSItemFactory.h"
#include "plugins/control-surface/models/CSPopUpElement.h"
#include "plugins/control-surface/models/CSSlider.h"
#include "ui/workspace/models/InspSeams.h"

namespace {
template <class T>
bool isA(const UIBuilderItem& item)
{
    return dynamic_cast<const T*>(&item) != nullptr;
}

// The pane is looked up when the returned function runs, not at registration, so registering does
// not need it to exist. A missing pane and a null one both end up as nullptr and nothing happens.
template <class T>
std::function<void()> uninspectPane()
{
    return [] {
        if (const auto pane = InspectionSeams::inspectorNamed(QString::fromLatin1(T::kInspectorName)).value_or(nullptr))
            pane->uninspectAll();
    };
}

// The type is captured by value because the returned set-up outlives this call.
CSItemKind::SetUp buttonSetUp(qint64 type)
{
    return [type](UIBuilderItem& item, UIBuilder&, const QString& key) {
        if (auto* b = dynamic_cast<CSButton*>(&item)) {
            b->setButtonType(type);
            b->setTitle(key);
        }
    };
}
} // namespace

void registerCSItemsA()
{
    CSItemFactory::registerKind(CSItemKind{
        QStringLiteral("Slider"), {}, 17, [] { return std::static_pointer_cast<UIBuilderItem>(std::static_pointer_cast<UIBuilderControlItem>(CSSlider::create())); },
        isA<CSSlider>,
        [](UIBuilderItem& item, UIBuilder&, const QString& key) {
            if (auto* s = dynamic_cast<CSSlider*>(&item))
                s->slider()->setSliderName(key);
        },
        uninspectPane<CSSlider>()});
    // Shared by both button records, so a "Momentary" button is the same class as a plain one and
    // differs in its set-up: type 0 instead of 1.
    const auto makeButton = [] { return std::static_pointer_cast<UIBuilderItem>(std::static_pointer_cast<UIBuilderControlItem>(CSButton::create())); };
    CSItemFactory::registerKind(CSItemKind{QStringLiteral("Button"), {}, 17, makeButton, isA<CSButton>, buttonSetUp(1), uninspectPane<CSButton>()});
    // No type test here: isA<CSButton> would match both variants and could not tell them apart.
    CSItemFactory::registerKind(CSItemKind{QStringLiteral("Button"), QStringLiteral("Momentary"), 17, makeButton, {}, buttonSetUp(0), {}});
    CSItemFactory::registerKind(CSItemKind{
        QStringLiteral("PopUpButton"), {}, 17,
        [] { return std::static_pointer_cast<UIBuilderItem>(std::static_pointer_cast<UIBuilderControlItem>(CSPopUpButton::create())); },
        isA<CSPopUpButton>,
        [](UIBuilderItem& item, UIBuilder&, const QString&) {
            if (auto* p = dynamic_cast<CSPopUpButton*>(&item))
                p->popUp()->setUserEditableContents(true);
        },
        uninspectPane<CSPopUpButton>()});
    CSItemFactory::registerKind(CSItemKind{
        QStringLiteral("PopUpElement"), {}, 27, [] { return std::static_pointer_cast<UIBuilderItem>(CSPopUpElement::create(QRectF(0, 0, 100, 27))); },
        isA<CSPopUpElement>,
        [](UIBuilderItem& item, UIBuilder&, const QString& key) {
            if (auto* e = dynamic_cast<CSPopUpElement*>(&item)) {
                e->setTitle(key);
                // The editable flag belongs to the pop-up inside the element's own button, hence
                // the two steps to reach it.
                e->popUpButton()->popUp()->setUserEditableContents(true);
            }
        },
        {}});
}
