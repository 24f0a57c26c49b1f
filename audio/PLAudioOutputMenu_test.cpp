/*
 * Checks the output menu against devices registered in the process-wide default manager. One test
 * compares whole menus as lines of text, the other reads single items back through the static
 * accessors. Each test adds the devices it needs, and the fixture removes the manager's devices
 * afterwards.
 */
#include "audio/PLAudioOutputMenu.h"

#include "audio/PLAudioDevice.h"
#include "audio/PLAudioManager.h"
#include "ui/workspace/models/PLMenuItemRep.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

struct OutputMenuFixture : ::testing::Test {
    void TearDown() override
    {
        // The manager outlives the test, so a device left in it would turn up in the next test's
        // menus. The loop walks a copy because it removes devices as it goes.
        auto& m = PLAudioManager::defaultManager();
        for (const auto& d : m.allDevices().lockCreateArrayCopy())
            m.removeDevice(d, false);
    }
    static void addOutput(const QString& name, const QString& uid)
    {
        auto d = std::make_shared<PLAudioDevice>(name, uid);
        // The menu lists a device by this name and skips it when the name is empty, which is what
        // the nameless device relies on.
        d->setMirxName(name);
        PLAudioManager::defaultManager().addOutputDevice(d);
    }
};

// "title[kind]" per item, "*" when marked, "-" for a separator.
QStringList outline(const std::shared_ptr<PLMenuRep>& menu)
{
    QStringList lines;
    for (const auto& item : menu->itemArray().lockCreateArrayCopy()) {
        if (item->isSeparatorItem()) {
            lines << "-";
            continue;
        }
        lines << QStringLiteral("%1[%2]%3")
                     .arg(item->title())
                     .arg(PLAudioOutputMenu::kindOfItem(item))
                     .arg(item->state() == 1 ? "*" : "");
    }
    return lines;
}

} // namespace

TEST_F(OutputMenuFixture, ListsOffDefaultDevicesAndTheMissingChoice)
{
    addOutput("Speakers", "spk");
    addOutput("Headphones", "hp");
    addOutput(QString(), "nameless");   // no display name: not listed

    struct Case {
        const char* what;
        QString off, def, requestedName, requestedUID;
        int64_t checked;
        QStringList lines;
    };
    // Empty braces give a null title, which leaves that item out, or an empty request. Headphones
    // is expected before Speakers although it is added second. Checked kind 4 still marks a device
    // that is present, whose item has kind 3; checked kind 1 without an off title marks nothing.
    const Case cases[] = {
        {"both titles, default marked", "Off", "Default", {}, {}, 2,
         {"Off[1]", "Default[2]*", "-", "Headphones[3]", "Speakers[3]"}},
        {"requested present", {}, "Default", "Speakers", "spk", 3, {"Default[2]", "-", "Headphones[3]", "Speakers[3]*"}},
        {"requested by name only", {}, {}, "Headphones", {}, 4, {"Headphones[3]*", "Speakers[3]"}},
        {"requested missing, by UID", "Off", {}, {}, "usb-1", 3, {"Off[1]", "-", "Headphones[3]", "Speakers[3]", "-", "usb-1[4]*"}},
        {"requested missing, unmarked", {}, {}, "Interface", "usb-2", 1, {"Headphones[3]", "Speakers[3]", "-", "Interface[4]"}},
    };
    for (const Case& c : cases) {
        PLAudioOutputMenu menu;
        menu.setOffTitle(c.off);
        menu.setDefaultTitle(c.def);
        menu.setRequestedName(c.requestedName);
        menu.setRequestedUID(c.requestedUID);
        menu.setCheckedKind(c.checked);
        const auto rep = menu.menuRep();
        EXPECT_FALSE(rep->autoenablesItems());
        EXPECT_EQ(outline(rep), c.lines) << c.what << ": " << outline(rep).join(" ; ").toStdString();
    }
}

TEST_F(OutputMenuFixture, ItemsMapBackToDevices)
{
    addOutput("Speakers", "spk");
    PLAudioOutputMenu menu;
    menu.setOffTitle("Off");
    // The checked kind stays KindNone, yet the missing device gets its item: the request decides
    // that, the checked kind just the mark. The menu is Off, separator, Speakers, separator,
    // usb-1.
    menu.setRequestedUID("usb-1");
    const auto rep = menu.menuRep();

    const auto speakers = rep->itemWithTitle("Speakers");
    EXPECT_EQ(PLAudioOutputMenu::deviceUIDOfItem(speakers), "spk");
    EXPECT_EQ(PLAudioOutputMenu::deviceNameOfItem(speakers), "Speakers");

    const auto missing = rep->itemWithTitle("usb-1");
    ASSERT_TRUE(missing);
    EXPECT_EQ(PLAudioOutputMenu::deviceUIDOfItem(missing), "usb-1");
    EXPECT_TRUE(PLAudioOutputMenu::deviceNameOfItem(missing).isNull());
    EXPECT_EQ(missing->toolTip(), "This device isn't connected.");
    EXPECT_EQ(missing->image().text("Description"), "Not available on this device");
    EXPECT_EQ(rep->itemWithTitle("Off")->image().text("Description"), "No output");

    const auto off = rep->itemWithTitle("Off");
    EXPECT_EQ(PLAudioOutputMenu::kindOfItem(off), PLAudioOutputMenu::KindOff);
    EXPECT_TRUE(PLAudioOutputMenu::deviceUIDOfItem(off).isNull());
    EXPECT_EQ(PLAudioOutputMenu::kindOfItem(rep->itemAtIndex(1)), 0);   // the separator
    EXPECT_EQ(PLAudioOutputMenu::kindOfItem(nullptr), 0);
    auto stranger = PLMenuItemRep::createWithTitle("x");
    stranger->setTag(7);
    EXPECT_EQ(PLAudioOutputMenu::kindOfItem(stranger), 0);

    // The same builder still holds the UID usb-1 and the device is still missing, so the next
    // menu's item takes the name as its title and the custom tool tip instead of the default.
    menu.setRequestedName("Interface");
    menu.setMissingToolTip("Plug it in.");
    const auto named = menu.menuRep()->itemWithTitle("Interface");
    ASSERT_TRUE(named);
    EXPECT_EQ(PLAudioOutputMenu::deviceNameOfItem(named), "Interface");
    EXPECT_EQ(named->toolTip(), "Plug it in.");
}
