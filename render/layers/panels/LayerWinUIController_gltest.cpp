#include "render/layers/panels/LayerWinUIController.h"

#include "app/services/ApplicationSeams.h"
#include "render/layers/ProjLayers.h"
#include "ui/controls/PLSliderControl.h"

#include <gtest/gtest.h>

namespace {
// A tab as the layer's tabs are made: the base first, then the controls.
class SliderTab : public LayerWinUIController {
public:
    SliderTab() : slider(new PLSliderControl) { setContentView(slider); }
    PLSliderControl* slider;   // owned through the content view
};
} // namespace

TEST(LayerWinUIController, ATabWithoutALayerHasControlsWithItems)
{
    PLSeams::resetAll();   // as in a fresh process: the base sets what its controls need
    auto tab = std::make_shared<SliderTab>();
    EXPECT_FALSE(tab->layer());
    EXPECT_TRUE(tab->inspectButtonVisibility());
    ASSERT_TRUE(tab->slider->sliderUIObject());
    tab->slider->setDoubleValue(0.25, false);
    EXPECT_DOUBLE_EQ(tab->slider->doubleValue(), 0.25);
    tab->prepareToBeDeleted();
}

TEST(LayerWinUIController, ClosingItsWindowAsksTheLayerListToReReadItsSelection)
{
    // The list re-reads an empty selection: the plugins' inspection ends.
    const auto list = ProjLayers::makeMainInstance();
    int rereads = 0;
    ApplicationSeams::uninspectAll.set(QStringLiteral("PLPlugin"), [&] { ++rereads; });
    auto tab = std::make_shared<SliderTab>();
    tab->openInNewWindow();
    ASSERT_TRUE(tab->dragTabWindow());
    tab->loadSnapshot({{"RestWin", true}});   // out of its window by a snapshot
    EXPECT_FALSE(tab->dragTabWindow());
    EXPECT_EQ(rereads, 1);
    ApplicationSeams::uninspectAll.set(QStringLiteral("PLPlugin"), {});
}
