// The Qt menus made from the output and channel menu models map their actions back to devices and
// channel selections.
#include "audio/panels/PLAudioMenuViews.h"

#include "audio/PLAudioChannelMenu.h"
#include "audio/PLAudioDevice.h"
#include "audio/PLAudioManager.h"
#include "audio/PLAudioOutputMenu.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

#include <memory>

TEST(PLAudioMenuViews, OutputActionsNameTheirDevices)
{
    auto& manager = PLAudioManager::defaultManager();
    auto speakers = std::make_shared<PLAudioDevice>(QStringLiteral("Speakers"), QStringLiteral("spk"));
    speakers->setMirxName(QStringLiteral("Speakers"));
    // The manager is shared by the whole process, so the device is removed again at the end. The
    // count of five actions below relies on Speakers being the only output registered.
    manager.addOutputDevice(speakers);

    PLAudioOutputMenu model;
    model.setOffTitle("Off");
    // No device with UID "usb-1" is registered here, so the model gives the requested device a row
    // of its own at the end, and the missing-device kind puts the check mark there.
    model.setRequestedUID("usb-1");
    model.setCheckedKind(PLAudioOutputMenu::KindMissingDevice);
    std::unique_ptr<QMenu> menu(PLAudioMenuViews::outputMenu(model));
    ASSERT_TRUE(menu);
    const auto actions = menu->actions();
    ASSERT_EQ(actions.size(), 5);   // off, separator, Speakers, separator, usb-1
    EXPECT_EQ(PLAudioMenuViews::kindOfItem(actions[0]), PLAudioOutputMenu::KindOff);
    // A separator yields kind 0, the same answer as a null action.
    EXPECT_EQ(PLAudioMenuViews::kindOfItem(actions[1]), 0);
    EXPECT_EQ(PLAudioMenuViews::deviceUIDOfItem(actions[2]), "spk");
    EXPECT_EQ(PLAudioMenuViews::deviceNameOfItem(actions[2]), "Speakers");
    EXPECT_FALSE(actions[2]->isChecked());
    EXPECT_EQ(PLAudioMenuViews::deviceUIDOfItem(actions[4]), "usb-1");
    // Only the UID of the missing device was given to the model, so its name is null.
    EXPECT_TRUE(PLAudioMenuViews::deviceNameOfItem(actions[4]).isNull());
    EXPECT_TRUE(actions[4]->isChecked());
    EXPECT_EQ(PLAudioMenuViews::kindOfItem(nullptr), 0);
    manager.removeDevice(speakers);
}

TEST(PLAudioMenuViews, ChannelActionsCarryTheirSelections)
{
    PLAudioChannelMenu model;
    model.setChannelCount(4);
    std::unique_ptr<QMenu> menu(PLAudioMenuViews::channelMenu(model));
    ASSERT_TRUE(menu);
    // Pair index 1 covers the zero-based channels 2 and 3, while the title counts from one: "3|4".
    QAction* pair = PLAudioMenuViews::itemWithSelection(PLAudioChannelSelection::stereoSelectionWithPairIndex(1), menu.get());
    ASSERT_TRUE(pair);
    EXPECT_EQ(pair->text(), "3|4");
    EXPECT_TRUE(PLAudioMenuViews::selectionOfItem(pair)->isEqual(PLAudioChannelSelection::stereoSelectionWithLeftChannel(2, 3).get()));
    QAction* automatic = PLAudioMenuViews::itemWithSelection(PLAudioChannelSelection::automaticSelection(), menu.get());
    ASSERT_TRUE(automatic);
    EXPECT_EQ(automatic, menu->actions().first());
    // Four channels are numbered 0 to 3, so channel 4 has no action and the search returns null.
    EXPECT_FALSE(PLAudioMenuViews::itemWithSelection(PLAudioChannelSelection::monoSelectionWithChannel(4), menu.get()));
    EXPECT_FALSE(PLAudioMenuViews::selectionOfItem(menu->actions().at(1)));   // the separator
}
