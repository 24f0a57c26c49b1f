// The builder's control items shown by the themed controls: a control bound to an item's model
// reports through the builder, and one unbound or torn down no longer drives it.
#include "ui/builder/models/UIBuilder.h"
#include "ui/builder/models/UIBuilderControlItem.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/PLSliderControl.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/items/slider/SliderUIObject.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {
// The functions of one case belong together: `use` casts without a check to the type that
// `makeControl` builds, and `create` must make the matching item under the key "k", which the test
// looks up.
struct BindCase {
    const char* name;
    std::function<std::shared_ptr<UIBuilderControlItem>(UIBuilder&)> create;
    std::function<std::unique_ptr<PLUIObjectControl>()> makeControl;
    // Changes the value through the control, as a click would.
    std::function<void(PLUIObjectControl&)> use;
};
} // namespace

TEST(UIBuilderControlItemView, BoundControlsReportThroughTheBuilder)
{
    const QList<BindCase> cases = {
        {"slider", [](UIBuilder& b) { return b.createSliderForKey(QStringLiteral("k")); },
         [] { return std::make_unique<PLSliderControl>(); },
         [](PLUIObjectControl& c) { static_cast<PLSliderControl&>(c).setDoubleValue(0.5); }},
        {"button", [](UIBuilder& b) { return b.createButtonForKey(QStringLiteral("k")); },
         [] { return std::make_unique<PLButton>(); },
         [](PLUIObjectControl& c) { static_cast<PLButton&>(c).setBoolValue(true); }},
        {"pop-up",
         [](UIBuilder& b) {
             auto item = b.createPopUpButtonForKey(QStringLiteral("k"));
             // Two entries are needed because the test selects index 1 through the control and
             // later index 0 on the model, and both must be real changes.
             item->popUpButton()->addItemWithTitle(QStringLiteral("one"));
             item->popUpButton()->addItemWithTitle(QStringLiteral("two"));
             return item;
         },
         [] { return std::make_unique<PLPopUpButton>(); },
         [](PLUIObjectControl& c) { static_cast<PLPopUpButton&>(c).selectItemAtIndex(1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new builder for each case keeps the key "k" free and the list of triggered items empty
        // at the start.
        auto builder = UIBuilder::create();
        auto item = c.create(*builder);
        ASSERT_TRUE(item);
        auto control = c.makeControl();
        item->object()->addView(control.get());
        EXPECT_EQ(control->myUIObject(), std::static_pointer_cast<PLUIObjectProtocol>(item->object()));
        EXPECT_EQ(control->key(), QStringLiteral("k"));

        c.use(*control);
        // Taking the triggered items also clears them. The check after unbinding relies on that,
        // since nothing else empties the list in between.
        EXPECT_EQ(builder->takeTriggeredItems().value(QStringLiteral("k")), item);

        // Unbound, the control drives its own item only.
        item->object()->removeView(control.get());
        // An unbound control still has an object to work on, but it is no longer the item's, so
        // using it again must leave the builder without a report.
        EXPECT_NE(control->myUIObject(), std::static_pointer_cast<PLUIObjectProtocol>(item->object()));
        c.use(*control);
        EXPECT_FALSE(builder->hasTriggeredItems());

        // The widget going first leaves the item reporting.
        item->object()->addView(control.get());
        // The control dies while still bound. The model is then changed directly, to a value other
        // than the one `use` gave it: 0.5 becomes 0.25, true becomes false and index 1 becomes 0.
        // A report must still come.
        control.reset();
        if (auto slider = std::dynamic_pointer_cast<UIBuilderSliderItem>(item))
            slider->slider()->setDoubleValue(0.25);
        else if (auto button = std::dynamic_pointer_cast<UIBuilderButtonItem>(item))
            button->button()->setBoolValue(false);
        else
            std::static_pointer_cast<UIBuilderPopUpItem>(item)->popUpButton()->selectItemAtIndex(0);
        EXPECT_TRUE(builder->hasTriggeredItems());
    }
}
