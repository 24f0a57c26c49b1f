// The Video To DMX plugin as the plus menu makes it: its options in the "Video to DMX Inspector"
// (start-port menu from the outputs, RGBW pop-up for RGBW only, one plugin shown at a time) and
// its settings kept in the snapshot exactly as given.
#include "plugins/video-to-dmx/VideoToDMX.h"

#include "control/input/M5DMXManager.h"
#include "control/routing/PLTapSend.h"
#include "plugins/core/ProjPlugins.h"
#include "plugins/video-to-dmx/VideoToDMXOptions.h"
#include "ui/builder/models/RectangleElement.h"
#include "ui/items/UIItemsSetUp.h"

#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

// Every test gets a new fixture and so a new DMX manager, but the inspector is one shared object
// that lives on between tests. Whatever a test inspects or attaches there has to be undone in
// TearDown.
class VideoToDMXTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        UIItemsSetUp::classSetUp();
        VideoToDMX::classSetUp();
    }
    void SetUp() override
    {
        list = ProjPlugins::makeMainInstance();
        ASSERT_TRUE(list);
        inspector = VideoToDMXOptionsInspector::sharedInspector();
        ASSERT_TRUE(inspector && inspector->startPortButton());
        inspector->setDMXManager(manager);
    }
    void TearDown() override
    {
        // The inspector lets go of the plugins and the manager first, so it holds neither when the
        // plugins and ports are deleted below.
        inspector->uninspectAll();
        inspector->setDMXManager(nullptr);
        list->deleteAllPlugins();
        ProjPlugins::_resetForTests();
        manager->deleteAllPorts();
    }
    VideoToDMX::Ptr make()
    {
        // EXPECT does not end the test, so a failed creation returns null to the caller after
        // being reported.
        auto p = std::dynamic_pointer_cast<VideoToDMX>(list->createPluginOfClassName("VideoToDMX"));
        EXPECT_TRUE(p);
        return p;
    }
    void inspect(const VideoToDMX::Ptr& p)
    {
        // Refreshing by hand fills the controls at once, so a test can read them without waiting
        // for a later update.
        p->setInspected(true);
        inspector->refresh();
    }
    static QStringList items(QComboBox* b)
    {
        QStringList out;
        for (int i = 0; i < b->count(); ++i)
            out << b->itemText(i);
        return out;
    }
    void choose(QComboBox* b, int index)
    {
        // Makes a user's pick in two steps: move the selection, then hand the box to the
        // inspector's handler, which reads the new index.
        b->setCurrentIndex(index);
        inspector->popUpButtonUsed(b);
    }
    void type(QLineEdit* f, const QString& text)
    {
        // QLineEdit::setText does not emit editingFinished, so the handler is called directly, as
        // if the user had left the field.
        f->setText(text);
        inspector->textFieldUsed(f);
    }

    std::shared_ptr<ProjPlugins> list;
    std::shared_ptr<VideoToDMXOptionsInspector> inspector;
    M5DMXManager::Ptr manager = M5DMXManager::create();
};

TEST_F(VideoToDMXTest, StartPortMenuFollowsTheOutputs)
{
    auto p = make();
    inspect(p);
    EXPECT_EQ(items(inspector->startPortButton()), QStringList{QStringLiteral("No DMX Outputs available!")});
    choose(inspector->startPortButton(), 0);
    EXPECT_EQ(p->engine().settings().portIndex, 0);
    // The port index starts at 0, so picking item 0 above could not tell an ignored pick from a
    // stored 0. With 5 in place, a stored pick would show.
    p->engine().setPortIndex(5);
    choose(inspector->startPortButton(), 0);
    EXPECT_EQ(p->engine().settings().portIndex, 5) << "the placeholder item sets nothing";

    // The two outputs differ in universe alone, which is the last number in the menu titles
    // checked below; the one before it is the subnet.
    for (int u = 0; u < 2; ++u) {
        auto out = manager->createNewDedicatedOutput();
        out->setSubNet(0);
        out->setUniverse(u);
    }
    // The menu is rebuilt explicitly, so the check does not depend on when the inspector would
    // notice the new outputs.
    inspector->updatePortsMenu();
    EXPECT_EQ(items(inspector->startPortButton()),
              (QStringList{QStringLiteral("ARTNET - 0 - 0"), QStringLiteral("ARTNET - 0 - 1")}));
    choose(inspector->startPortButton(), 1);
    EXPECT_EQ(p->engine().settings().portIndex, 1);
}

TEST_F(VideoToDMXTest, ControlsEditTheInspectedPluginAndRGBWShowsForRGBWOnly)
{
    auto first = make();
    auto second = make();
    // A start channel different from the first plugin's lets the test see later which plugin the
    // fields are showing.
    second->engine().setStartChannel(77);
    inspect(first);
    // The settings fields have two integer widths, and a member pointer fits one type, so each row
    // sets one pointer and leaves the other null.
    struct Pick {
        QComboBox* button;
        int index;
        qint64 VideoToDMXSettings::*wide;
        qint32 VideoToDMXSettings::*narrow;
    };
    // The colour space comes last and ends on 4, RGBW, which is the state the visibility check
    // after the loop needs. The RGBW mode is picked before that, while the colour space is still
    // the default.
    const Pick picks[] = {
        {inspector->readStartButton(), 3, nullptr, &VideoToDMXSettings::readStartCorner},
        {inspector->readDirectionButton(), 1, nullptr, &VideoToDMXSettings::readDirection},
        {inspector->readWrapModeButton(), 1, nullptr, &VideoToDMXSettings::readWrapMode},
        {inspector->colorModeRGBWButton(), 2, &VideoToDMXSettings::colorRGBWMode, nullptr},
        {inspector->colorSpaceButton(), 4, &VideoToDMXSettings::colorMode, nullptr},
    };
    for (const Pick& k : picks) {
        choose(k.button, k.index);
        const VideoToDMXSettings s = first->engine().settings();
        // Reads the field through whichever pointer is set and widens the narrow one, so both
        // kinds compare with the index.
        EXPECT_EQ(k.wide ? s.*k.wide : qint64(s.*k.narrow), k.index) << k.button->objectName().toStdString();
    }
    EXPECT_FALSE(inspector->colorModeRGBWButton()->isHidden());
    choose(inspector->colorSpaceButton(), 2);
    EXPECT_TRUE(inspector->colorModeRGBWButton()->isHidden());

    // Typed numbers pass through unchecked; text that is no integer leaves the setting.
    type(inspector->startChannelField(), QStringLiteral("900"));
    type(inspector->pixelsPerUniverseField(), QStringLiteral("-4"));
    type(inspector->pixelPaddingField(), QStringLiteral("-2"));
    // The field held -2 just before, so the value checked below proves that the text was ignored
    // and not read as 0.
    type(inspector->pixelPaddingField(), QStringLiteral("two"));
    const VideoToDMXSettings s = first->engine().settings();
    EXPECT_EQ(s.startChannel, 900);
    EXPECT_EQ(s.pixelsPerUniverse, -4);
    EXPECT_EQ(s.pixelPadding, -2);

    // Moving to the second plugin must replace what the controls show: 77 instead of 900, and read
    // start 0 instead of the 3 picked for the first.
    inspect(second);
    EXPECT_EQ(inspector->startChannelField()->text(), QStringLiteral("77"));
    EXPECT_EQ(inspector->readStartButton()->currentIndex(), 0);
    // The edit has to reach the second plugin alone; the first must still hold 900 afterwards.
    type(inspector->startChannelField(), QStringLiteral("12"));
    EXPECT_EQ(second->engine().settings().startChannel, 12);
    EXPECT_EQ(first->engine().settings().startChannel, 900);
}

TEST_F(VideoToDMXTest, OwnTapFollowsThePluginName)
{
    auto p = make();
    ASSERT_TRUE(p->sTap());
    EXPECT_EQ(p->sTap()->name(), p->pluginName());
    // Renaming after creation checks that the tap is updated, not just named once when the plugin
    // is made.
    p->setPluginName(QStringLiteral("Pixels"));
    EXPECT_EQ(p->sTap()->name(), QStringLiteral("Pixels"));
}

TEST_F(VideoToDMXTest, SnapshotKeepsSettingsAsGiven)
{
    auto p = make();
    VideoToDMXEngine& e = p->engine();
    // These values lie outside what a 512-channel universe or a real picture can use. They must
    // survive saving and loading unchanged, since limits belong to use and not to storage.
    e.setStartChannel(900);
    e.setPixelPadding(-2);
    e.setPixelsPerUniverse(0);
    e.setColorMode(4);
    e.setReadWrapMode(1);
    // The zero width is kept as given, although the engine reads at least one pixel per side when
    // it uses the size.
    e.setCopySize(QSizeF(0, 3));
    p->cropElement()->setRect(QRectF(0.25, 0.5, 0.5, 0.25));
    const QVariantMap snap = p->createSnapshot();
    EXPECT_EQ(snap.value(QStringLiteral("size")).toString(), QStringLiteral("{0, 3}"));
    EXPECT_EQ(snap.value(QStringLiteral("startChannel")).toInt(), 900);

    QVariantMap load = snap;
    // The flag asks the load to restore the plugin's content, so it is added to the saved map
    // before loading.
    load.insert(QStringLiteral("RestContent"), true);
    auto copy = make();
    copy->loadSnapshot(load);
    const VideoToDMXSettings s = copy->engine().settings();
    EXPECT_EQ(s.startChannel, 900);
    EXPECT_EQ(s.pixelPadding, -2);
    EXPECT_EQ(s.pixelsPerUniverse, 0);
    EXPECT_EQ(s.colorMode, 4);
    EXPECT_EQ(s.readWrapMode, 1);
    EXPECT_EQ(copy->engine().copySize(), QSizeF(0, 3));
    EXPECT_EQ(copy->cropElement()->rect(), QRectF(0.25, 0.5, 0.5, 0.25));

    // An older snapshot without the keys, or with values that are no size or no 32-bit number,
    // leaves the defaults.
    auto old = make();
    // 1 << 40 does not fit in 32 bits. Plain narrowing would turn it into 0, so the expected start
    // channel of 1 shows that the value was refused. The two settings without a key, 48 and 1,
    // show the defaults for absent entries.
    old->loadSnapshot({{QStringLiteral("RestContent"), true}, {QStringLiteral("size"), QStringLiteral("big")},
                       {QStringLiteral("startChannel"), qint64(1) << 40}});
    const VideoToDMXSettings d = old->engine().settings();
    EXPECT_EQ(d.startChannel, 1);
    EXPECT_EQ(d.pixelsPerUniverse, 48);
    EXPECT_EQ(d.colorMode, 1);
    EXPECT_EQ(old->engine().copySize(), QSizeF(8, 6));
}

} // namespace
