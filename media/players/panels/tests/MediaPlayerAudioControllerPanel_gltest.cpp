// The audio stage's panel shows the stage's own items: the slider and the mute button set the
// stage's volume, two panels on one stage show one value, and the output pop-up lists the
// registry's outputs with "<Internal Only>" for layers.
#include "media/players/panels/MediaPlayerAudioControllerPanel.h"

#include "audio/PLAudioDevice.h"
#include "audio/PLAudioManager.h"
#include "media/players/MediaPlayerAudioController.h"
#include "platform/audio/PLAudioPCMBuffer.h"
#include "ui/items/UIItemsSetUp.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/items/slider/SliderUIObject.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

// Puts two panels on one audio stage, works the stage's items and reads the result back from the
// stage. The views hold no values of their own: each points at the stage's item, which is why the
// second panel needs no syncing. A test device is registered with the shared audio manager so that
// the output menu has a known name to list and select.
TEST(MediaPlayerAudioControllerPanel, ItsViewsShowAndSetTheStagesItems)
{
    UIItemsSetUp::classSetUp();
    auto device = std::make_shared<PLAudioDevice>(QStringLiteral("Panel Out"), QStringLiteral("panel:out"));
    device->setOutputFormat(PLAudioPCMBuffer::standardFormat(48000, 2));
    // The menu lists the device under this name and the stage stores it when chosen, so it is set
    // before the manager receives the device.
    device->setMirxName(PLAudioManager::defaultManager().uniqueNameForDeviceNamed(device->deviceName()));
    PLAudioManager::defaultManager().addOutputDevice(device);

    auto stage = MediaPlayerAudioController::create();
    stage->setLayerMode(true);
    auto panel = std::make_unique<MediaPlayerAudioControllerPanel>(stage);
    auto second = std::make_unique<MediaPlayerAudioControllerPanel>(stage);
    EXPECT_EQ(panel->volumeSlider()->myObject(), stage->volumeSlider());
    EXPECT_EQ(second->volumeSlider()->myObject(), stage->volumeSlider()) << "a second view shares the item";
    EXPECT_EQ(panel->muteButton()->myObject(), stage->muteButton());
    EXPECT_EQ(panel->audioOutputsPopUpButton()->myObject(), stage->audioOutputsPopUpButton());
    EXPECT_EQ(panel->audioChannelsPopUpButton()->myObject(), stage->audioChannelsPopUpButton());

    stage->volumeSlider()->setValueWithRangedValue(0.4, true);
    EXPECT_DOUBLE_EQ(stage->appliedVolume(), 0.4);
    stage->muteButton()->toggle();
    // Mute applies exactly 0, whatever the slider holds, here 0.4.
    EXPECT_EQ(stage->appliedVolume(), 0.0);

    const QStringList titles = stage->audioOutputsPopUpButton()->leafTitles();
    EXPECT_EQ(titles.value(0), QStringLiteral("<Default Output>"));
    EXPECT_TRUE(titles.contains(device->MirxName()));
    EXPECT_EQ(titles.last(), QStringLiteral("<Internal Only>"));
    // Leaving layer mode has to change the menu at once; no events are processed before it is read
    // again.
    stage->setLayerMode(false);
    EXPECT_FALSE(stage->audioOutputsPopUpButton()->leafTitles().contains(QStringLiteral("<Internal Only>")))
        << "previews have no internal-only output";

    // Choosing a device in the menu requests it by name.
    stage->setLayerMode(true);
    stage->audioOutputsPopUpButton()->selectItemWithTitle(device->MirxName(), true);
    // Lets queued work run before the stage is asked which output it took.
    QCoreApplication::processEvents();
    EXPECT_EQ(stage->audioOutputName(), device->MirxName());
    EXPECT_TRUE(stage->audioChannelsPopUpButton()->enabled()) << "a named output has a channel choice";

    // The panels go while their stage still exists, then the stage, and last the device, which
    // would otherwise stay in the shared manager for later tests.
    panel.reset();
    second.reset();
    stage->prepareToBeDeleted();
    PLAudioManager::defaultManager().removeDevice(device);
    device->prepareToBeDeleted();
}
