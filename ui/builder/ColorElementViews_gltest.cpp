// The colour elements' views: made through the registry, their controls bound to the element's
// models and placed where the element's layout says, in widget coordinates (y down).
#include "ui/builder/ColorElementViews.h"

#include "ui/builder/ElementViewRegistry.h"
#include "ui/builder/models/ColorElementHSV.h"
#include "ui/builder/models/ColorElementRGB.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLSliderControl.h"
#include "ui/items/colour/ColorUI.h"
#include "ui/items/colour/ColorWheel.h"
#include "ui/items/slider/SliderUIObject.h"
#include "ui/builder/ColorItemViewSeams.h"

#include <QApplication>
#include <gtest/gtest.h>

TEST(ColorElementViews, TheRegistryMakesThemAndTheirControlsSitWhereTheLayoutSays)
{
    registerColorElementViews();
    // The item views sit above this folder: a stand-in view per item, to see it is the element's.
    std::shared_ptr<ColorUI> swatchShown;
    std::shared_ptr<ColorWheel> wheelShown;
    ColorItemViewSeams::makeColorUIView.set([&](const std::shared_ptr<ColorUI>& item, QWidget* parent) -> QWidget* {
        swatchShown = item;
        return new QWidget(parent);
    });
    ColorItemViewSeams::makeColorWheelView.set([&](const std::shared_ptr<ColorWheel>& wheel, QWidget* parent) -> QWidget* {
        wheelShown = wheel;
        return new QWidget(parent);
    });
    const auto rgb = ColorElementRGB::create();
    std::unique_ptr<ElementBoxView> view(ElementViewRegistry::makeElementView(rgb));
    auto* rgbView = dynamic_cast<ColorElementRGBView*>(view.get());
    ASSERT_TRUE(rgbView);
    rgbView->resize(200, 112);   // content 200 x 100 below the title strip
    rgbView->show();
    QApplication::processEvents();
    EXPECT_EQ(swatchShown, rgb->colorUI());
    // (148, 21, 50, 56) y up in a 100-high content area: y down 100 - 77 = 23.
    EXPECT_EQ(rgbView->swatchView()->geometry(), QRect(148, 23, 50, 56));
    EXPECT_EQ(rgbView->sliderControl(0)->geometry(), QRect(0, 2, 146, 23));    // red on top
    EXPECT_EQ(rgbView->sliderControl(3)->geometry(), QRect(0, 77, 146, 23));   // alpha at the bottom
    EXPECT_EQ(rgbView->sampleButtonControl()->geometry(), QRect(148, 2, 50, 20));

    // The slider control drives the element's model.
    ASSERT_TRUE(rgbView->sliderControl(1)->myUIObject());
    EXPECT_EQ(rgbView->sliderControl(1)->myUIObject().get(), static_cast<PLUIObjectProtocol*>(rgb->sliderB().get()));

    const auto hsv = ColorElementHSV::create();
    std::unique_ptr<ElementBoxView> hview(ElementViewRegistry::makeElementView(hsv));
    auto* hsvView = dynamic_cast<ColorElementHSVView*>(hview.get());
    ASSERT_TRUE(hsvView);
    hsvView->resize(100, 176);   // content 100 x 164: the tall layout
    hsvView->show();
    QApplication::processEvents();
    EXPECT_EQ(wheelShown, hsv->colorUI());
    EXPECT_EQ(hsvView->wheelView()->geometry(), QRect(0, 32, 100, 100));
    EXPECT_EQ(hsvView->xyButtonControl()->parentWidget(), hsvView);
    EXPECT_EQ(hsvView->xyButtonControl()->geometry(), QRect(36, 0, 64, 11));   // the right end of the strip

    // Resizing the box places the controls again: now the ring, (16, 47) y up in a 163-high area.
    hsvView->resize(100, 175);
    QApplication::processEvents();
    EXPECT_EQ(hsvView->wheelView()->geometry(), QRect(16, 48, 68, 68));
    rgb->prepareToBeDeleted();
    hsv->prepareToBeDeleted();
    ColorItemViewSeams::makeColorUIView.set(nullptr);
    ColorItemViewSeams::makeColorWheelView.set(nullptr);
}
