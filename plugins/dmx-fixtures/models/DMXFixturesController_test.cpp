// The fixture controller without its panels: the items it builds for the selected mode, the
// snapshot that keeps the fixture, what a damaged snapshot leaves, and the send pass into the
// dedicated outputs.
#include "plugins/dmx-fixtures/models/DMXFixturesController.h"

#include "control/input/M5DMXManager.h"
#include "ui/builder/models/UIBuilder.h"
#include "ui/items/button/ButtonUIObject.h"

#include <gtest/gtest.h>

#include <QVariantList>

namespace {

// A controller whose mode `label` has the data types given, one repeat each.
DMXFixtureMode::Ptr modeOf(const QString& label, const QList<qint64>& types)
{
    // The description count comes from the length of the type list, so each index in the loop
    // below has a description to set.
    auto mode = DMXFixtureMode::createWithLabel(label);
    mode->resetToDefault(static_cast<qint32>(types.size()));
    for (qsizetype i = 0; i < types.size(); ++i)
        mode->channelDescriptions().lockObjectAtIndex(i)->setDataType(types.at(i));
    return mode;
}

// Keys come back in item order, so comparing against a list checks the order of the items as well
// as which ones exist.
QStringList itemKeys(const DMXFixturesController& c)
{
    QStringList keys;
    for (const auto& item : c.uiBuilder()->itemArray())
        keys.append(item->key());
    return keys;
}

TEST(DMXFixturesControllerTest, TheSelectedModeBuildsItemsForItsFirstNChannelsOnly)
{
    // A new controller already holds "Default Mode" at index 0, which is why the mode added below
    // is selected as index 1.
    const auto c = DMXFixturesController::create();
    EXPECT_TRUE(c->uiBuilder()->itemArray().isEmpty()) << "the default mode's level channels have no items";

    // Button, pop-up, colour (RGB: three channels), button: with N 4 the colour ends the walk.
    c->fixtureModes().lockAddObject(modeOf(QStringLiteral("Wash"), {DMXChannelDescription::Button, DMXChannelDescription::PopUp,
                                                                     DMXChannelDescription::Color, DMXChannelDescription::Button}));
    // Adding a mode to the list builds nothing by itself; selecting it stores the index and
    // rebuilds the items.
    c->selectMode(1);
    EXPECT_EQ(c->activeMode()->label(), QStringLiteral("Wash"));
    // The widths 1, 1, 3, 1 put the elements at channels 0, 1, 2 and 5. Element 3 starts below N =
    // 4, so it gets an item although it reaches channel 4; Element 4 starts at 5 and gets none.
    EXPECT_EQ(itemKeys(*c), QStringList({"Element 1", "Element 2", "Element 3"}));

    // A selection outside the list falls back to the first mode when the pop-up is refilled.
    c->fixtureModes().lockRemoveObjectAtIndex(1);
    // Removing the mode leaves the stored selection at 1 with a single mode left; refilling the
    // menu is what brings it back into range.
    c->populateModesMenu();
    EXPECT_EQ(c->selectedModeIndex(), 0);
    EXPECT_EQ(c->activeMode()->label(), QStringLiteral("Default Mode"));
}

TEST(DMXFixturesControllerTest, TheChannelCountIsClampedAndEveryModeFollowsIt)
{
    const auto c = DMXFixturesController::create();
    // The second mode starts with one description, so the first case has to grow it to six rather
    // than merely leave it alone.
    c->fixtureModes().lockAddObject(modeOf(QStringLiteral("Second"), {DMXChannelDescription::Button}));
    // The cases run in order on one controller, so the modes also shrink to nothing and grow again
    // from there. 512 and 513 sit on either side of the upper bound.
    const struct { qint32 asked, kept; } cases[] = {{6, 6}, {0, 0}, {-3, 0}, {512, 512}, {513, 512}, {100000, 512}};
    for (const auto& k : cases) {
        c->setNumberOfChannels(k.asked);
        EXPECT_EQ(c->numberOfChannels(), k.kept) << k.asked;
        for (const auto& m : c->fixtureModes().lockCreateArrayCopy())
            EXPECT_EQ(m->channelDescriptions().lockCount(), k.kept) << m->label().toStdString() << " at " << k.asked;
    }
}

TEST(DMXFixturesControllerTest, ASnapshotBringsBackTheFixtureTheSelectionAndTheItemValues)
{
    const auto c = DMXFixturesController::create();
    // The count is set before the mode is added, because setting it gives every mode default
    // descriptions and would wipe the button types.
    c->setNumberOfChannels(3);
    c->fixtureModes().lockAddObject(modeOf(QStringLiteral("Strobe"), {DMXChannelDescription::Level, DMXChannelDescription::Button,
                                                                       DMXChannelDescription::Button}));
    auto layout = DMXUniverseLayout::createLayoutWithID(1, 100, 4);
    layout->setEnabled(false);
    c->universeLayouts().lockAddObject(layout);
    c->selectMode(1);
    // The level channel has no item, so the items are Element 2 and Element 3 and index 1 is
    // Element 3. value() gives a null pointer for a missing index, which the assertion below
    // catches.
    const auto second = std::dynamic_pointer_cast<UIBuilderButtonItem>(c->uiBuilder()->itemArray().value(1));
    ASSERT_TRUE(second && second->button());
    // Only Element 3 is switched on; Element 2 stays at 0, so values restored to the wrong key
    // would show.
    second->button()->setBoolValue(1);

    // The target starts with the defaults of four channels, one mode and one layout, so the
    // differing values expected below can only come from the snapshot.
    const auto back = DMXFixturesController::create();
    back->loadSnapshot(c->createSnapshot());
    EXPECT_EQ(back->numberOfChannels(), 3);
    // Loading replaces the mode list. If it appended, "Default Mode" would appear twice.
    EXPECT_EQ(back->modeLabels(), QStringList({"Default Mode", "Strobe"}));
    EXPECT_EQ(back->selectedModeIndex(), 1);
    EXPECT_EQ(itemKeys(*back), QStringList({"Element 2", "Element 3"}));
    const auto items = back->uiBuilder()->itemArray();
    const auto restored = std::dynamic_pointer_cast<UIBuilderButtonItem>(items.value(1));
    ASSERT_TRUE(restored && restored->button());
    EXPECT_DOUBLE_EQ(restored->button()->doubleValue(), 1.0) << "the item's value comes back with its fixture";
    const auto first = std::dynamic_pointer_cast<UIBuilderButtonItem>(items.value(0));
    ASSERT_TRUE(first && first->button());
    EXPECT_DOUBLE_EQ(first->button()->doubleValue(), 0.0);
    // Index 0 is the default layout, saved along with the one added above at index 1.
    ASSERT_EQ(back->universeLayouts().lockCount(), 2);
    const auto l = back->universeLayouts().lockObjectAtIndex(1);
    EXPECT_EQ(l->universeID(), 1);
    EXPECT_EQ(l->startChannel(), 100);
    EXPECT_EQ(l->fixtureCount(), 4);
    EXPECT_FALSE(l->enabled());
}

TEST(DMXFixturesControllerTest, ADamagedSnapshotLoadsWhatItCanWithinBounds)
{
    QVariantList manyModes;
    for (int i = 0; i < 300; ++i)
        manyModes.append(DMXFixtureMode::createWithLabel(QString::number(i))->createSnapshot());
    const QVariantMap goodMode = modeOf(QStringLiteral("Good"), {DMXChannelDescription::Button})->createSnapshot();
    // The last three fields are what must remain after loading: the channel count, the number of
    // modes and the selected index.
    const struct Case {
        const char* what;
        QVariantMap snapshot;
        qint32 channels;
        qsizetype modes;
        qint32 selected;
    } cases[] = {
        {"a channel count past the universe", {{"numberOfChannels", 9999}}, 512, 1, 0},
        {"a negative channel count", {{"numberOfChannels", -5}}, 0, 1, 0},
        {"a channel count that is no number", {{"numberOfChannels", "many"}}, 4, 1, 0},
        {"a selection past the modes", {{"fixtureModes", QVariantList{goodMode}}, {"modesButton", QVariantMap{{"selected", 7}}}}, 4, 1, 0},
        {"a negative selection", {{"fixtureModes", QVariantList{goodMode, goodMode}}, {"modesButton", QVariantMap{{"selected", -2}}}}, 4, 2, 0},
        {"modes that are not maps", {{"fixtureModes", QVariantList{1, "x", goodMode}}, {"modesButton", QVariantMap{{"selected", 0}}}}, 4, 1, 0},
        {"more modes than a fixture keeps", {{"fixtureModes", manyModes}}, 4, 256, 0},
        {"modes of the wrong type", {{"fixtureModes", "Good"}}, 4, 1, 0},
    };
    // A fresh controller for each case keeps one damaged snapshot from hiding what the next one
    // leaves behind.
    for (const Case& k : cases) {
        const auto c = DMXFixturesController::create();
        c->loadSnapshot(k.snapshot);
        EXPECT_EQ(c->numberOfChannels(), k.channels) << k.what;
        EXPECT_EQ(c->fixtureModes().lockCount(), k.modes) << k.what;
        // Whether the stored selection is too high, negative or absent, the controller ends on
        // mode 0.
        EXPECT_EQ(c->selectedModeIndex(), k.selected) << k.what;
        // Even when the snapshot's modes are unusable there must be a mode to build items from.
        EXPECT_TRUE(c->activeMode()) << k.what;
    }
}

// Gives each test a manager with one dedicated output, at position 0, and a controller whose only
// mode has two button channels. No layout is left, so a test adds exactly those it wants written.
class DMXFixturesSendTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        out = manager->createNewDedicatedOutput();
        ASSERT_TRUE(out);
        // The count comes first here too, since it resets the descriptions of the modes present at
        // that moment.
        c->setNumberOfChannels(2);
        c->fixtureModes().lockReplaceWithObjectsFromArray({modeOf(QStringLiteral("Buttons"), {DMXChannelDescription::Button,
                                                                                              DMXChannelDescription::Button})});
        // Replacing the list does not rebuild the items; selecting mode 0 builds the two buttons.
        c->selectMode(0);
        // The default layout writes to output 0 from channel 0 and would blur the checks on bytes
        // 0 and 1.
        c->universeLayouts().lockRemoveAllObjects();
    }
    void TearDown() override { manager->deleteAllPorts(); }
    // Null when there is no item at i or it is not a button.
    std::shared_ptr<UIBuilderButtonItem> button(int i) const
    {
        return std::dynamic_pointer_cast<UIBuilderButtonItem>(c->uiBuilder()->itemArray().value(i));
    }
    int byteAt(int i) const { return out->channels()[i].load(); }

    M5DMXManager::Ptr manager = M5DMXManager::create();
    M5DMXOutputPort::Ptr out;
    DMXFixturesController::Ptr c = DMXFixturesController::create();
};

TEST_F(DMXFixturesSendTest, OnlyLayoutsOnAnExistingOutputAreWritten)
{
    // Output 0 from channel 10, two fixtures; outputs that do not exist are passed over.
    c->universeLayouts().lockAddObject(DMXUniverseLayout::createLayoutWithID(0, 10, 2));
    // Only position 0 exists. This layout and the next two start at channel 0, so a wrong match
    // with the existing output would show at byte 1.
    c->universeLayouts().lockAddObject(DMXUniverseLayout::createLayoutWithID(3, 0, 1));
    c->universeLayouts().lockAddObject(DMXUniverseLayout::createLayoutWithID(-1, 0, 1));
    // 2147483648 does not fit a 32-bit position and would turn negative if narrowed, hence the
    // 64-bit sum.
    c->universeLayouts().lockAddObject(DMXUniverseLayout::createLayoutWithID(qint64(INT32_MAX) + 1, 0, 1));
    ASSERT_TRUE(button(1) && button(1)->button());
    // Cleared first so that the flag seen after the pass was raised by the pass.
    out->setChanged(false);
    button(1)->button()->setBoolValue(1);
    c->pushValuesToPorts(*manager);
    EXPECT_TRUE(out->changed());
    // Start channel 10 plus the second button's offset of 1.
    EXPECT_EQ(byteAt(11), 255);
    EXPECT_EQ(byteAt(13), 255) << "the second fixture, two channels on";
    // Byte 10 belongs to the first button, which was not used.
    EXPECT_EQ(byteAt(10), 0);
    EXPECT_EQ(byteAt(0), 0);
    EXPECT_EQ(byteAt(1), 0) << "the layouts of missing outputs wrote nothing into this one";

    // A pass with nothing used since the last keeps the bytes.
    c->pushValuesToPorts(*manager);
    EXPECT_EQ(byteAt(11), 255);

    // Torn down, the controller writes no more.
    button(1)->button()->setBoolValue(0);
    // The button was switched off just before, so a value is waiting; a pass that still wrote
    // would turn byte 11 to 0.
    c->prepareToBeDeleted();
    c->pushValuesToPorts(*manager);
    EXPECT_EQ(byteAt(11), 255);
}

} // namespace
