// A slider view torn down while its item keeps working on another thread: the item lets go of it
// (no handle, no mark sprite left) and keeps going.
#include "ui/controls/SliderUIObjectControl.h"
#include "ui/controls/UIItemRenderPass.h"
#include "ui/items/UIItemsSetUp.h"
#include "ui/items/slider/SliderUIObject.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(SliderViewTeardown, AViewDestroyedWhileItsItemChangesOnAnotherThreadIsLetGo)
{
    UIItemsSetUp::classSetUp();
    const auto slider = SliderUIObject::create();
    slider->createMarkWithRangedValue(0.5);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        auto* view = new SliderUIObjectControl;
        view->resize(120, 20);
        slider->addView(view);
        view->show();
        const PLUIObjectViewProtocol* key = view;   // a key only: never called
        std::atomic<bool> stop{false};
        std::thread worker([&] {
            for (int i = 0; !stop.load(); ++i) {
                slider->setDoubleValue((i % 100) / 100.0, true);
                (void)slider->skipReceivedValBecauseMouseDownOrNotVisible();
                slider->setViewsNeedUpdate();
                (void)slider->markSpritesForView(key);
            }
        });
        QApplication::processEvents();
        UIItemRenderPass::renderAllNow();
        delete view;
        stop.store(true);
        worker.join();
        EXPECT_TRUE(slider->liveViews().isEmpty());
        for (const auto& ms : slider->markSpritesForView(key))
            EXPECT_EQ(ms.sprite, nullptr);
    }
    slider->setDoubleValue(0.25, false);
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 0.25);
    slider->prepareToBeDeleted();
}
