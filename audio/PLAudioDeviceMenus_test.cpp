// The registry's input menu: its shape for the registered inputs and the recent ones, and the
// small operations the pop-ups use on it.
#include "audio/PLAudioDeviceMenus.h"

#include "audio/PLAudioInputRecents.h"
#include "platform/foundation/UserDefaults.h"
#include "audio/tests/InputMenuDevices.h"
#include "ui/workspace/models/PLMenuItemRep.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <gtest/gtest.h>

namespace {

// One line per menu: "title/tag" per item, "-" for a separator, "!" after a disabled item,
// a submenu in brackets.
QString shape(const std::shared_ptr<PLMenuRep>& menu)
{
    // Recursion makes nested menus readable in one string: a parent titled "Audio Inputs" with tag
    // -3 that holds Mic A with tag 2 reads "Audio Inputs/-3[Mic A/2]". A menu without items gives
    // the empty string.
    QStringList parts;
    for (qint64 i = 0; i < menu->numberOfItems(); ++i) {
        const auto item = menu->itemAtIndex(i);
        // Separators leave the loop early, so their title, tag and enabled state never reach the
        // string.
        if (item->isSeparatorItem()) {
            parts << QStringLiteral("-");
            continue;
        }
        QString s = QStringLiteral("%1/%2").arg(item->title()).arg(item->tag());
        if (!item->enabled())
            s += QLatin1Char('!');
        if (const auto sub = item->submenu())
            s += QLatin1Char('[') + shape(sub) + QLatin1Char(']');
        parts << s;
    }
    return parts.join(QStringLiteral(" | "));
}

// Recents are stored in the standard user defaults, which outlive a test and even the process. The
// key is therefore removed before each test, against values left by an earlier run, as well as
// after it.
struct InputMenu : ::testing::Test {
    void SetUp() override { UserDefaults::standardUserDefaults().removeObjectForKey(PLAudioInputRecents::kDefaultsKey); }
    void TearDown() override
    {
        InputMenuDevices::unregisterAll();
        UserDefaults::standardUserDefaults().removeObjectForKey(PLAudioInputRecents::kDefaultsKey);
    }
};

// The fields are name, UID and type, then a flag that hides the device. The type picks the place
// in the menu: "Defaults" devices stand at the top level, while Mic A and Mic B keep the default
// type and land in the "Audio Inputs" submenu.
const InputMenuDevices::Entry kSystemInput{"<System Input>", "sys-in", "Defaults"};
const InputMenuDevices::Entry kMicA{"Mic A", "mic-a"};
const InputMenuDevices::Entry kMicB{"Mic B", "mic-b"};
const InputMenuDevices::Entry kHidden{"Hidden Tap", "hidden", "Layers", true};
const InputMenuDevices::Entry kUntyped{"Loose", "loose", ""};

// A null argument leaves its key out altogether instead of storing an empty string, so a case can
// describe a recent that has only a name or only a UID.
QVariantMap recent(const char* uid, const char* name)
{
    QVariantMap m;
    if (uid)
        m.insert(QStringLiteral("uid"), QString::fromUtf8(uid));
    if (name)
        m.insert(QStringLiteral("name"), QString::fromUtf8(name));
    return m;
}

TEST_F(InputMenu, ShapeForDevicesAndRecents)
{
    struct Case {
        const char* what;
        QList<InputMenuDevices::Entry> devices;
        QVariantList recents;
        bool includeNone;
        const char* expected;
    };
    // Tags in the expected strings: 0 is no audio, 2 a device, -2 the recents heading, -3 a type
    // submenu and -4 the clearing item. In the long recents case five entries are stored and three
    // shown: mic-b is enabled, "gone" is disabled under its stored name, and gone-2 falls back to
    // its UID as title. The hidden and the default device are dropped although they are stored.
    const QList<Case> cases = {
        {"defaults above the typed groups, no recents",
         {kSystemInput, kMicA, kMicB},
         {},
         true,
         "No Audio/0 | - | <System Input>/2 | - | Audio Inputs/-3[Mic A/2 | Mic B/2]"},
        {"no visible input and no none: empty", {kHidden}, {}, false, ""},
        {"only none", {}, {}, true, "No Audio/0"},
        {"a device without type goes under Other; hidden ones are left out",
         {kMicA, kHidden, kUntyped},
         {},
         false,
         "Other/-3[Loose/2] | Audio Inputs/-3[Mic A/2]"},   // the registry sorts by type name
        {"recents: present, missing by name or UID; hidden and default devices are not recents",
         {kSystemInput, kMicA, kMicB, kHidden},
         {recent("mic-b", "Mic B"), recent("gone", "Gone Mic"), recent("gone-2", nullptr), recent("hidden", "Hidden Tap"),
          recent("sys-in", "<System Input>")},
         true,
         "No Audio/0 | - | Recent Sources/-2! | Mic B/2 | Gone Mic/2! | gone-2/2! | - | <System Input>/2 | - | "
         "Audio Inputs/-3[Mic A/2 | Mic B/2] | - | Clear Recent Sources/-4"},
        {"a recent found by name when it has no UID",
         {kMicA},
         {recent(nullptr, "Mic A")},
         false,
         "Recent Sources/-2! | Mic A/2 | - | Audio Inputs/-3[Mic A/2] | - | Clear Recent Sources/-4"},
        {"a recent whose UID is unknown is missing even when its name is listed",
         {kMicA},
         {recent("other-uid", "Mic A")},
         false,
         "Recent Sources/-2! | Mic A/2! | - | Audio Inputs/-3[Mic A/2] | - | Clear Recent Sources/-4"},
    };
    for (const Case& c : cases) {
        // TearDown runs once for the whole table, so each case has to drop the devices of the one
        // before it. The recents need no such step, because every case overwrites them, if need be
        // with an empty list.
        InputMenuDevices::unregisterAll();
        for (const auto& s : c.devices)
            InputMenuDevices::registered(s);
        UserDefaults::standardUserDefaults().setObject(c.recents, PLAudioInputRecents::kDefaultsKey);
        const auto menu = PLAudioDeviceMenus::menuRepForInputs(PLAudioManager::defaultManager(), c.includeNone);
        // As std::string the comparison is by content, and a failure prints readable text next to
        // the case's description.
        EXPECT_EQ(shape(menu).toStdString(), c.expected) << c.what;
        EXPECT_EQ(menu->title(), QStringLiteral("Audio Sources"));
        // Disabled items are part of the expected shape, so the menu must not work out enabled
        // states by itself.
        EXPECT_FALSE(menu->autoenablesItems());
    }
}

TEST_F(InputMenu, ItemsCarryTheDeviceIdentity)
{
    const auto mic = InputMenuDevices::registered(kMicA);
    // Only "gone" is a recent here. The one item for mic-a therefore sits inside the type submenu,
    // and the lookup below has to search the hierarchy to find it.
    UserDefaults::standardUserDefaults().setObject(QVariantList{recent("gone", "Gone Mic")},
                                                   PLAudioInputRecents::kDefaultsKey);
    const auto menu = PLAudioDeviceMenus::menuRepForInputs(PLAudioManager::defaultManager());

    const auto item = menu->hierItemWithRepresentedObject(QStringLiteral("mic-a"));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->title(), QStringLiteral("Mic A"));
    EXPECT_EQ(item->tag(), 2);
    // Checked first, since the comparison after it would also pass with two empty tool tips.
    EXPECT_FALSE(mic->deviceToolTip().isEmpty());
    EXPECT_EQ(item->toolTip(), mic->deviceToolTip());
    EXPECT_EQ(item->image().size(), QSize(16, 12));   // the thumbnail, 16 wide in proportion

    // A missing input still carries its stored UID as represented object, although no registered
    // device stands behind it.
    const auto missing = menu->hierItemWithRepresentedObject(QStringLiteral("gone"));
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->enabled());
    EXPECT_EQ(missing->toolTip(), QStringLiteral("This input isn't connected right now."));
    EXPECT_FALSE(missing->image().isNull());

    const auto none = menu->itemWithTag(0);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->toolTip(), QStringLiteral("No audio source is used."));
    EXPECT_FALSE(none->image().isNull());
}

TEST_F(InputMenu, FlatDeviceMenuSeparatesTypes)
{
    // Types show only as separators here, not as submenus: Out 1 and Out 2 share "Hardware" and
    // stay together, and the change to "Layers" puts a separator before Layer.
    const QList<std::shared_ptr<PLAudioDevice>> devices = {
        InputMenuDevices::make(InputMenuDevices::Entry{"Out 1", "o1", "Hardware"}),
        InputMenuDevices::make(InputMenuDevices::Entry{"Out 2", "o2", "Hardware"}),
        InputMenuDevices::make(InputMenuDevices::Entry{"Layer", "l", "Layers"}),
    };
    EXPECT_EQ(shape(PLAudioDeviceMenus::menuRepForDevices(devices, true)),
              QStringLiteral("No Audio/0 | - | Out 1/2 | Out 2/2 | - | Layer/2"));
    EXPECT_EQ(shape(PLAudioDeviceMenus::menuRepForDevices(devices, false)),
              QStringLiteral("Out 1/2 | Out 2/2 | - | Layer/2"));
}

TEST_F(InputMenu, LookupsByUIDOrName)
{
    const QList<std::shared_ptr<PLAudioDevice>> devices = {
        InputMenuDevices::make(kMicA), InputMenuDevices::make(kHidden),
        InputMenuDevices::make(kMicB)};
    // A given UID decides alone: "nope" finds nothing even though the name passed with it matches
    // Mic A. The name counts only when the UID is empty, the same rule that marks recents as
    // missing in the shape test.
    EXPECT_EQ(PLAudioDeviceMenus::inputDeviceWithUID(QStringLiteral("mic-b"), QString(), devices), devices[2]);
    EXPECT_EQ(PLAudioDeviceMenus::inputDeviceWithUID(QStringLiteral("nope"), QStringLiteral("Mic A"), devices), nullptr);
    EXPECT_EQ(PLAudioDeviceMenus::inputDeviceWithUID(QString(), QStringLiteral("Mic A"), devices), devices[0]);
    // Filtering keeps the order of the list and drops just the hidden device at index 1.
    EXPECT_EQ(PLAudioDeviceMenus::visibleDevicesInDevices(devices),
              (QList<std::shared_ptr<PLAudioDevice>>{devices[0], devices[2]}));
}

TEST_F(InputMenu, PopUpOperations)
{
    InputMenuDevices::registered(kMicA);
    auto withRecents = [&](bool recents) {
        UserDefaults::standardUserDefaults().setObject(recents ? QVariantList{recent("mic-a", "Mic A")} : QVariantList{},
                                                       PLAudioInputRecents::kDefaultsKey);
        return PLAudioDeviceMenus::menuRepForInputs(PLAudioManager::defaultManager());
    };
    const auto plain = withRecents(false);
    // Without recents nothing follows the sources, so the index equals the item count and
    // inserting there appends.
    EXPECT_EQ(PLAudioDeviceMenus::insertionIndexBelowSourcesInInputsMenu(plain), plain->numberOfItems());
    const auto recents = withRecents(true);
    // With recents the last two items are a separator and "Clear Recent Sources", and new items
    // belong above both. This menu has 8 items, so the index is 6.
    EXPECT_EQ(PLAudioDeviceMenus::insertionIndexBelowSourcesInInputsMenu(recents), recents->numberOfItems() - 2);

    // The range is closed at both ends: -5 and -2 are inside, while their neighbours -6 and -1 are
    // not. The tags for no audio (0), a device (2) and source audio (100) all count as choices.
    for (qint64 tag : {-6, -5, -4, -3, -2, -1, 0, 2, 100}) {
        auto item = PLMenuItemRep::createWithTitle(QStringLiteral("x"));
        item->setTag(tag);
        EXPECT_EQ(PLAudioDeviceMenus::isInputMenuNonChoice(item), tag >= -5 && tag <= -2) << tag;
    }

    // "Clear Recent Sources" clears only on a confirmed click.
    const auto clear = recents->itemWithTag(PLAudioDeviceMenus::ClearRecentsTag);
    ASSERT_TRUE(clear);
    // True means that the item was not a choice and has been dealt with, not that anything was
    // cleared. A declined confirmation returns true as well and leaves the one recent in place.
    EXPECT_TRUE(PLAudioDeviceMenus::handleInputMenuNonChoice(clear, [](const auto&) { return false; }));
    EXPECT_EQ(PLAudioInputRecents::recentInputs().size(), 1);
    EXPECT_TRUE(PLAudioDeviceMenus::handleInputMenuNonChoice(clear, [](const auto&) { return true; }));
    EXPECT_TRUE(PLAudioInputRecents::recentInputs().isEmpty());
    // "No Audio" is a real choice, so the handler leaves it to the caller even with a callback
    // that would confirm.
    EXPECT_FALSE(PLAudioDeviceMenus::handleInputMenuNonChoice(recents->itemWithTag(0), [](const auto&) { return true; }));
}

TEST_F(InputMenu, RetitleFollowsARename)
{
    InputMenuDevices::registered(kMicA);
    // Being a recent too puts the device into the menu twice, once under the recents and once in
    // its type submenu. That is where the count of 2 below comes from.
    UserDefaults::standardUserDefaults().setObject(QVariantList{recent("mic-a", "Mic A")}, PLAudioInputRecents::kDefaultsKey);
    struct Case {
        const char* what;
        QVariantMap info;
        const char* title;   // of both items of the device afterwards
        const char* uid;
    };
    // Without a new name the whole change is ignored, the new UID included, so in the last case
    // both items are still found under mic-a.
    const Case cases[] = {
        {"new name, same UID: every item of the device",
         {{"oldName", "Mic A"}, {"newName", "Mic A 2"}, {"oldUID", "mic-a"}, {"newUID", "mic-a"}}, "Mic A 2", "mic-a"},
        {"new UID and name", {{"oldName", "Mic A"}, {"newName", "Mic X"}, {"oldUID", "mic-a"}, {"newUID", "mic-x"}}, "Mic X",
         "mic-x"},
        {"nothing changed", {{"oldName", "Mic A"}, {"newName", "Mic A"}, {"oldUID", "mic-a"}, {"newUID", "mic-a"}}, "Mic A",
         "mic-a"},
        {"no new name", {{"oldName", "Mic A"}, {"oldUID", "mic-a"}, {"newUID", "mic-x"}}, "Mic A", "mic-a"},
    };
    for (const Case& c : cases) {
        // Retitling changes the menu in place, so each case starts from a newly built one.
        const auto menu = PLAudioDeviceMenus::menuRepForInputs(PLAudioManager::defaultManager());
        PLAudioDeviceMenus::retitleInputMenu(menu, c.info);
        int found = 0;
        for (const auto& item : menu->allItemsRecursively())
            if (item->representedObject() == QString::fromUtf8(c.uid)) {
                ++found;
                EXPECT_EQ(item->title(), QString::fromUtf8(c.title)) << c.what;
            }
        // Without this count a case whose UID matches no item would check nothing in the loop and
        // still pass.
        EXPECT_EQ(found, 2) << c.what;
    }
}

TEST(AudioMenuImages, MenuFormsOfImages)
{
    EXPECT_TRUE(PLAudioDeviceMenus::menuImageFromImage(QImage()).isNull());
    // The pixels are never filled in, so only the size is checked: both sides shrink by four, 64
    // by 32 to 16 by 8.
    EXPECT_EQ(PLAudioDeviceMenus::menuImageFromImage(QImage(64, 32, QImage::Format_ARGB32)).size(), QSize(16, 8));
    EXPECT_TRUE(PLAudioDeviceMenus::menuImageForDevice(nullptr).isNull());
    for (const QImage& image : {PLAudioDeviceMenus::menuImageForDefaultOutput(), PLAudioDeviceMenus::menuImageForNoOutput(),
                                PLAudioDeviceMenus::createSourceAudioMenuItem()->image()})
        EXPECT_EQ(image.width(), 16);
    const auto source = PLAudioDeviceMenus::createSourceAudioMenuItem();
    EXPECT_EQ(source->title(), QStringLiteral("Source Audio"));
    EXPECT_EQ(source->tag(), 100);
}

} // namespace
