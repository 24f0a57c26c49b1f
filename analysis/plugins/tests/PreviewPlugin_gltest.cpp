// The Preview plugin: its nodes and their rename, the mouse values on them, its own draw rate,
// the audio snapshot's usable values and the coalesced audio resolve.
#include "analysis/plugins/PreviewPlugin.h"
#include "analysis/plugins/PreviewViewInsp.h"

#include "analysis/PreviewView.h"
#include "audio/PLAudioChannelMenu.h"
#include "audio/PLAudioDevice.h"
#include "audio/PLAudioManager.h"
#include "audio/PLAudioOutputMenu.h"
#include "platform/audio/PLAudioPCMBuffer.h"
#include "audio/panels/PLAudioMenuViews.h"
#include "browser/MediaBrowser.h"
#include "plugins/core/ProjPlugins.h"
#include "ui/workspace/models/PLMenuRep.h"
#include "control/routing/PLTapReceive.h"
#include "control/routing/PLTapSend.h"
#include "render/layers/Compositee.h"
#include "render/layers/CompositeeController.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "render/layers/ProjLayers.h"
#include "ui/items/slider/SliderUIObject.h"
#include "platform/gpu/tests/GpuTestSupport.h"
#include "platform/isf/ISFAttr.h"
#include "platform/isf/ISFMSLScene.h"
#include "platform/isf/ISFMSLSceneVal.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"
#include "platform/osc/OSCNode.h"
#include "render/layers/tests/LayerTestFixture.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/items/UIItemsSetUp.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Each test gets a fresh plugin from create(), while the OSC address space, the audio manager and
// the shared inspector outlive it. A test that adds to one of these has to take its additions out
// again, or the next test starts with them.
class PreviewPluginTest : public LayerFixture {
protected:
    static void SetUpTestSuite()
    {
        UIItemsSetUp::classSetUp();
        PreviewPlugin::classSetUp();
    }
    void SetUp() override
    {
        LayerFixture::SetUp();
        plugin = PreviewPlugin::create();
    }
    void TearDown() override
    {
        // The rename test has already called this itself, so a second call has to be harmless.
        plugin->prepareToBeDeleted();
        plugin.reset();
        // The address space outlives the plugin. Both folder names used here are cleared, "Peek"
        // being the one the rename test leaves in use, so that the next test can expect its plugin
        // under "Preview" again.
        for (const char* folder : {"/Preview", "/Peek"})
            OSCAddressSpace::mainAddressSpace()->setNode(nullptr, QString::fromLatin1(folder));
        LayerFixture::TearDown();
    }
    static std::shared_ptr<OSCNode> node(const QString& address)
    {
        // With false a missing address gives null rather than a new node. The checks that an old
        // address is gone depend on that.
        return OSCAddressSpace::mainAddressSpace()->findNodeForAddress(address, false);
    }
    PreviewPlugin::Ptr plugin;
};

// Covers the nodes' whole life on one plugin: published under its name, fed by the mouse, moved by
// a rename and removed at teardown. The recorders stay attached throughout, so the later steps
// build on the values recorded earlier.
TEST_F(PreviewPluginTest, PublishesTheMouseUnderItsNameAndMovesItWithARename)
{
    ASSERT_EQ(plugin->pluginName(), QStringLiteral("Preview"));
    struct Node {
        const char* address;
        int type;
    };
    for (const Node& n : {Node{"/Preview", 1}, Node{"/Preview/Mouse Down", 2}, Node{"/Preview/Mouse Location", 3},
                          Node{"/Preview/Mouse Location/X", 2}, Node{"/Preview/Mouse Location/Y", 2}}) {
        const auto found = node(QString::fromLatin1(n.address));
        ASSERT_TRUE(found) << n.address;
        EXPECT_EQ(found->nodeType(), n.type) << n.address;
    }
    auto down = std::make_shared<NodeRecorder>(), x = std::make_shared<NodeRecorder>(), y = std::make_shared<NodeRecorder>();
    plugin->mouseDownNode()->addDelegate(down);
    plugin->xNode()->addDelegate(x);
    plugin->yNode()->addDelegate(y);
    plugin->updateMouseDown(true, QPointF(0.25, -0.5));   // unclamped
    plugin->updateMouseDown(false, QPointF(1.5, 0.75));
    // Each call sends the button and both coordinates, on release as well as on press. Two calls
    // therefore leave two entries in every recorder, with the button as 1 and then 0.
    EXPECT_EQ(down->taken(), (QList<float>{1.0f, 0.0f}));
    EXPECT_EQ(x->taken(), (QList<float>{0.25f, 1.5f}));
    EXPECT_EQ(y->taken(), (QList<float>{-0.5f, 0.75f}));

    // A rename moves the held nodes; an empty one changes nothing.
    const auto held = plugin->xNode();
    plugin->setPluginName(QStringLiteral("Peek"));
    // It has to be the same object, not a new node at the new address, or delegates added before
    // the rename would hear nothing more.
    EXPECT_EQ(plugin->xNode(), held);
    EXPECT_EQ(held->fullName(), QStringLiteral("/Peek/Mouse Location/X"));
    EXPECT_FALSE(node(QStringLiteral("/Preview/Mouse Location/X")));
    plugin->setPluginName(QString());
    EXPECT_EQ(plugin->pluginName(), QStringLiteral("Peek"));
    EXPECT_EQ(held->fullName(), QStringLiteral("/Peek/Mouse Location/X"));

    // Once torn down, nothing is sent and the folder is gone.
    plugin->prepareToBeDeleted();
    plugin->updateMouseDown(true, QPointF(0.1, 0.1));
    // Reading the recorder does not empty it. The two values from before are still there, and a
    // third would mean that the update after teardown was sent.
    EXPECT_EQ(x->taken().size(), 2);
    EXPECT_FALSE(node(QStringLiteral("/Peek")));
}

// The rate chosen in the plugin's pop-up wins over one set on the view from outside. With 10
// chosen, a later request for 60 still leaves 10.
TEST_F(PreviewPluginTest, DrawsAtThirtyFromItsPopUpWhateverTheItemRate)
{
    ASSERT_TRUE(plugin->fpsPopUpButton());
    EXPECT_EQ(plugin->fpsPopUpButton()->numberOfItems(), 4);
    EXPECT_EQ(plugin->fpsPopUpButton()->titleOfSelectedItem(), QStringLiteral("30"));
    EXPECT_EQ(plugin->previewView()->maxDrawFPS(), 30);
    // The choice reaches the view only once the pop-up's action has run, so events are processed
    // before the rate is read.
    plugin->fpsPopUpButton()->selectItemAtIndex(1, true);
    QCoreApplication::processEvents();
    EXPECT_EQ(plugin->previewView()->maxDrawFPS(), 10);
    plugin->previewView()->setMaxDrawFPS(60);   // the application's item rate changes
    EXPECT_EQ(plugin->previewView()->maxDrawFPS(), 10);
}

// A mode outside 0 to 2, or one that is not a number, becomes 0, and so does mode 2 without a
// usable name or UID. A flag of the wrong type counts as false, while the number 1 counts as true.
TEST_F(PreviewPluginTest, AudioSnapshotsTakeOnlyUsableValues)
{
    struct Case {
        const char* what;
        QVariant snapshot;
        qint64 mode;
        bool levels, withVolume;
    };
    const Case cases[] = {
        {"mode 1", QVariantMap{{"mode", 1}, {"showLevels", true}}, 1, true, false},
        {"mode 2 with a UID", QVariantMap{{"mode", 2}, {"outputUID", "dev-1"}, {"withVolume", 1}}, 2, false, true},
        {"mode 2 without name or UID", QVariantMap{{"mode", 2}}, 0, false, false},
        {"mode 7", QVariantMap{{"mode", 7}, {"outputName", "Phones"}}, 0, false, false},
        {"mode as text", QVariantMap{{"mode", "1"}}, 0, false, false},
        {"NaN mode and flags of the wrong type", QVariantMap{{"mode", qQNaN()}, {"showLevels", "yes"}, {"withVolume", QVariantList{1}}},
         0, false, false},
        {"a name of the wrong type", QVariantMap{{"mode", 2}, {"outputName", 5}}, 0, false, false},
    };
    // All cases load into the same plugin, so a key that is absent must reset its setting. The
    // third case shows it: "dev-1" and withVolume from the second are gone, which is why its mode
    // 2 falls to 0.
    for (const Case& c : cases) {
        plugin->loadAudioSnapshot(c.snapshot);
        EXPECT_EQ(plugin->audioOutputMode(), c.mode) << c.what;
        EXPECT_EQ(plugin->showAudioLevels(), c.levels) << c.what;
        EXPECT_EQ(plugin->audioWithVolume(), c.withVolume) << c.what;
        QCoreApplication::processEvents();
    }
    // Not a dictionary: nothing changes.
    plugin->loadAudioSnapshot(QVariantMap{{"mode", 1}});
    // The mode 1 loaded just before must survive, which tells an ignored value apart from an empty
    // dictionary that would reset the mode to 0.
    plugin->loadAudioSnapshot(QVariant(QStringLiteral("mode 2")));
    EXPECT_EQ(plugin->audioOutputMode(), 1);
    const QVariantMap out = plugin->createAudioSnapshot();
    EXPECT_EQ(out.value("mode").toInt(), 1);
    // With no output name stored, the key is left out instead of being written as an empty string.
    EXPECT_FALSE(out.contains("outputName"));
    EXPECT_EQ(out.value("showLevels").toBool(), false);
    QCoreApplication::processEvents();
    // Turns the preview off before the fixture tears the plugin down.
    plugin->setAudioOutputMode(0);
}

// Requests are only noted when made, and the work is done once when the event loop next runs.
// Callers can thus change several settings in a row at the cost of one resolve.
TEST_F(PreviewPluginTest, RequestsBeforeTheMainQueueRunsCauseOneResolve)
{
    // Runs what creating the plugin may have queued. Otherwise that resolve would be counted with
    // the ones requested below.
    QCoreApplication::processEvents();
    const quint64 before = plugin->audioResolves();
    const quint64 generation = plugin->audioUIGeneration();
    plugin->scheduleAudioResolve();
    plugin->scheduleAudioResolve();
    // Still the old count: scheduling must not resolve on the spot.
    EXPECT_EQ(plugin->audioResolves(), before);
    QCoreApplication::processEvents();
    EXPECT_EQ(plugin->audioResolves(), before + 1);
    // A setting that stays the same resolves nothing; one that changes bumps the generation.
    plugin->setShowAudioLevels(false);
    EXPECT_EQ(plugin->audioUIGeneration(), generation);
    plugin->setShowAudioLevels(true);
    EXPECT_GT(plugin->audioUIGeneration(), generation);
    // One of the two texts is enough to keep mode 2. In the next line a text does not help,
    // because -1 is out of range and gives 0 anyway.
    EXPECT_EQ(PreviewPlugin::usableAudioOutputMode(2, QString(), QStringLiteral("x")), 2);
    EXPECT_EQ(PreviewPlugin::usableAudioOutputMode(-1, QStringLiteral("a"), QString()), 0);
}

TEST_F(PreviewPluginTest, SnapshotsCarryTheViewAndRestoreItsOptions)
{
    plugin->previewView()->setShowFPS(true);
    plugin->previewView()->setSendISFSrcMouseMsgs(false);
    plugin->previewTapReceiver()->setName(QStringLiteral("Main Output"));
    const QVariantMap snap = plugin->createSnapshot();
    ASSERT_TRUE(snap.value("previewView").toMap().contains("showFPS"));
    // A second plugin lives beside the fixture's, so the restored values can only come from the
    // snapshot. The fixture knows nothing of it, hence its own teardown at the end.
    auto other = PreviewPlugin::create();
    other->loadSnapshot(snap);
    EXPECT_TRUE(other->previewView()->showFPS());
    EXPECT_FALSE(other->previewView()->sendISFSrcMouseMsgs());
    // Compares the name asked for, so the result does not depend on whether a tap of that name has
    // been found yet.
    EXPECT_EQ(other->previewTapReceiver()->desiredName(), QStringLiteral("Main Output"));
    // A view snapshot of the wrong type leaves the view as it was.
    QVariantMap bad = snap;
    // Only the view's entry is spoilt. The rest of the snapshot stays valid, so the load goes
    // ahead and has to skip just this part.
    bad.insert("previewView", QStringLiteral("not a dictionary"));
    other->loadSnapshot(bad);
    EXPECT_TRUE(other->previewView()->showFPS());
    other->prepareToBeDeleted();
}

} // namespace

// The window's height changes by as much as the view's must to fit the frame at the same width.
// For 1920 x 1080 the view needs 400 * 1080 / 1920 = 225 instead of 300, so the window goes from
// 360 to 285. For 100 x 200 it needs 800, so 360 + 500 = 860. Sizes that give no usable ratio
// return the window unchanged.
TEST(PreviewViewInspector, TheAspectButtonKeepsTheTopEdgeAndWidth)
{
    struct Case {
        const char* what;
        QSizeF view, frame;
        QRectF expected;
    };
    const QRectF window(100, 50, 420, 360);
    const Case cases[] = {
        {"1920 x 1080 in a 400 x 300 view: 75 shorter", QSizeF(400, 300), QSizeF(1920, 1080), QRectF(100, 50, 420, 285)},
        {"a tall frame: taller", QSizeF(400, 300), QSizeF(100, 200), QRectF(100, 50, 420, 860)},
        {"no frame yet", QSizeF(400, 300), QSizeF(0, 0), window},
        {"a frame under a pixel high", QSizeF(400, 300), QSizeF(1920, 0.5), window},
        {"a view of no width", QSizeF(0, 300), QSizeF(1920, 1080), window},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PreviewViewInspector::aspectWindowFrame(window, c.view, c.frame), c.expected) << c.what;
}

namespace {

// The two views show the previewed layer's own items, not copies, so the pointers themselves are
// compared. What the tap's name leads to decides which items these are.
TEST_F(PreviewPluginTest, ItsOpacityAndCompositionViewsFollowThePreviewedLayer)
{
    const auto layer = makeLayer(QStringLiteral("Seen One"));
    // Held until the end of the test, since the last case needs a tap of this name that belongs to
    // neither a layer nor the canvas.
    const auto pluginTap = PLTapSend::create(QStringLiteral("Some Plugin Tap"), PreviewPlugin::PluginTap);
    // Without a main layers instance this is null, and the canvas case then expects no opacity
    // item.
    const auto masterFader = ProjLayers::mainInstance() ? ProjLayers::mainInstance()->masterFader() : nullptr;
    struct Case {
        const char* what;
        QString tap;
        std::shared_ptr<PLUIObjectProtocol> opacity, comp;
    };
    const Case cases[] = {
        {"a layer: its own slider and pop-up", QStringLiteral("Seen One"),
         std::static_pointer_cast<PLUIObjectProtocol>(layer->compController()->alphaItem()),
         std::static_pointer_cast<PLUIObjectProtocol>(layer->compController()->compModeItem())},
        {"the layer before its effects: the same", QStringLiteral("Seen One (Pre-FX)"),
         std::static_pointer_cast<PLUIObjectProtocol>(layer->compController()->alphaItem()),
         std::static_pointer_cast<PLUIObjectProtocol>(layer->compController()->compModeItem())},
        {"the canvas: the master fader, no pop-up", QStringLiteral("Main Output"),
         std::static_pointer_cast<PLUIObjectProtocol>(masterFader), nullptr},
        {"a plugin's tap: neither", QStringLiteral("Some Plugin Tap"), nullptr, nullptr},
    };
    for (const Case& c : cases) {
        plugin->previewTapReceiver()->setName(c.tap);
        QCoreApplication::processEvents();
        // Stops if the tap was not taken up. Without this, the case that expects null twice would
        // also pass with nothing previewed at all.
        ASSERT_EQ(plugin->previewTapReceiver()->name(), c.tap) << c.what;
        EXPECT_EQ(plugin->opacitySlider()->myUIObject(), c.opacity) << c.what;
        EXPECT_EQ(plugin->compPopUpButton()->myUIObject(), c.comp) << c.what;
    }
    pluginTap->prepareToBeDeleted();
}

} // namespace

// The point arrives as fractions of the picture. An input with a real range gets it scaled into
// that range, one without gets pixels, and an input that is not a mouse input by its name keeps
// its value.
TEST(PreviewPluginISF, MouseInputsTakeThePointInTheirRangeOrInPixels)
{
    auto device = gputest::device();
    ASSERT_TRUE(device);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Mouse.fs"));
    {
        // The file is closed at the end of this block, which puts the whole text on disk before
        // the scene loads it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"J(/*{
    "INPUTS": [
        {"NAME": "mouseRanged", "TYPE": "point2D", "MIN": [-1.0, 10.0], "MAX": [1.0, 20.0], "DEFAULT": [0.0, 0.0]},
        {"NAME": "iMOUSE", "TYPE": "point2D", "DEFAULT": [0.0, 0.0]},
        {"NAME": "flatMouse", "TYPE": "point2D", "MIN": [5.0, 5.0], "MAX": [5.0, 5.0], "DEFAULT": [5.0, 5.0]},
        {"NAME": "centre", "TYPE": "point2D", "DEFAULT": [0.5, 0.5]}
    ]
}*/
void main() { gl_FragColor = vec4(mouseRanged + iMOUSE + flatMouse + centre, 0.0, 1.0); }
)J");
    }
    ISFMSLScene scene(device);
    scene.loadURL(path);
    scene.setRenderSize(QSize(200, 100));
    // A shader that failed to load would have no inputs to look up below, so the test stops here
    // and prints the compiler's log.
    ASSERT_EQ(scene.inputs().size(), 4) << scene.compilerErrorLog().toStdString();
    PreviewPlugin::setISFMouseInputs(scene, QPointF(0.25, 0.5));
    struct Case {
        const char* name;
        QPointF expected;
    };
    // With (0.25, 0.5) on 200 x 100, mouseRanged gives -1 + 0.25 * 2 = -0.5 and 10 + 0.5 * 10 =
    // 15. iMOUSE has no range and gives 0.25 * 200 = 50 and 0.5 * 100 = 50, and its spelling shows
    // that case does not matter. flatMouse has equal MIN and MAX, so it is treated as having no
    // range. centre keeps its default.
    for (const Case& c : {Case{"mouseRanged", QPointF(-0.5, 15)}, Case{"iMOUSE", QPointF(50, 50)},
                          Case{"flatMouse", QPointF(50, 50)}, Case{"centre", QPointF(0.5, 0.5)}}) {
        const QPointF got = scene.inputNamed(QString::fromLatin1(c.name)).currentVal.point2DVal();
        EXPECT_NEAR(got.x(), c.expected.x(), 1e-9) << c.name;
        EXPECT_NEAR(got.y(), c.expected.y(), 1e-9) << c.name;
    }
}

namespace {

// Dropping the last reference has to do the work of prepareToBeDeleted(). The plugin is inspected
// and has an audio mode set at that moment, so both have to let go of it.
TEST_F(PreviewPluginTest, ReleasedWithoutTeardownItTearsItselfDown)
{
    {
        auto other = PreviewPlugin::create();
        other->setInspected(true);
        other->setAudioOutputMode(1);
        ASSERT_EQ(PreviewViewInspector::sharedInspector()->firstInspectedObject(), other);
    }
    // Work queued by the mode change runs only now, after the plugin is gone, and must cope with
    // that.
    QCoreApplication::processEvents();
    // The inspector may not keep its object alive, or the plugin would still be found here.
    EXPECT_FALSE(PreviewViewInspector::sharedInspector()->firstInspectedObject());
}

} // namespace

namespace {

// The crop is given in fractions and applied to the frame's source rectangle: 0.25 * 200 = 50 for
// the left edge and 0.5 * 200 = 100 for the width, with the full height of 100.
TEST_F(PreviewPluginTest, ALayersPreviewShowsItsCroppedPicture)
{
    const auto layer = makeLayer(QStringLiteral("Cropped One"));
    const auto compositee = layer->compController()->compositee();
    ASSERT_TRUE(compositee);
    compositee->setCropRect(QRectF(0.25, 0.0, 0.5, 1.0));
    struct Case {
        const char* what;
        std::shared_ptr<MirxObject> owner;
        QRectF expected;
    };
    const Case cases[] = {
        {"a layer: its crop", layer, QRectF(50, 0, 100, 100)},
        {"not a layer: the whole frame", std::make_shared<MirxObject>(), QRectF(0, 0, 200, 100)},
        {"nothing: the whole frame", nullptr, QRectF(0, 0, 200, 100)},
    };
    for (const Case& c : cases) {
        // Only the source rectangle matters here, so the image needs no texture. Each case takes a
        // new one because the crop is written into the frame itself.
        auto frame = std::make_shared<PLMTLTextureImage>(nullptr);
        frame->setSrcRect(QRectF(0, 0, 200, 100));
        PreviewView::applyLayerCrop(frame, c.owner);
        EXPECT_EQ(frame->srcRect(), c.expected) << c.what;
    }
}

} // namespace

namespace {

std::shared_ptr<PLAudioDevice> outputDevice(const QString& name, const QString& uid, uint32_t channels)
{
    // Adds the device to the application-wide manager, so the caller must keep the returned
    // pointer and remove the device when done. The channel count given here is what the plugin
    // later reports for its chosen output.
    auto d = std::make_shared<PLAudioDevice>(name, uid);
    d->setMirxName(name);
    d->setOutputFormat(PLAudioPCMBuffer::standardFormat(48000, channels));
    PLAudioManager::defaultManager().addOutputDevice(d);
    return d;
}

// The action of `menu` (depth first) titled `title`.
QAction* actionTitled(QMenu* menu, const QString& title)
{
    // An action's own text is tested before its submenu, so a title that opens a submenu returns
    // the action holding it. The text must match exactly, and null means that it is nowhere in the
    // tree.
    for (QAction* a : menu->actions()) {
        if (a->text() == title)
            return a;
        if (a->menu())
            if (QAction* inner = actionTitled(a->menu(), title))
                return inner;
    }
    return nullptr;
}

// Needs a device that is really present for the channel count and the checked items, so one with
// four channels is registered first and removed last.
TEST_F(PreviewPluginTest, OutputMenusListTheDevicesAndKeepAMissingOnesName)
{
    const auto phones = outputDevice(QStringLiteral("Phones"), QStringLiteral("hp"), 4);
    struct Case {
        const char* what;
        int64_t kind;
        QString uid, name;
        qint64 mode;
        QString storedName, storedUID;
    };
    const Case cases[] = {
        {"a present device", PLAudioOutputMenu::KindDevice, "hp", "Phones", 2, "Phones", "hp"},
        {"the missing device known by the same UID keeps the name", PLAudioOutputMenu::KindMissingDevice, "hp", QString(), 2,
         "Phones", "hp"},
        {"the default output", PLAudioOutputMenu::KindDefault, QString(), QString(), 1, "Phones", "hp"},
        {"a missing device of another UID without a name", PLAudioOutputMenu::KindMissingDevice, "usb-9", QString(), 2,
         QString(), "usb-9"},
        {"off", PLAudioOutputMenu::KindOff, QString(), QString(), 0, QString(), "usb-9"},
        {"a device item with neither: nothing", PLAudioOutputMenu::KindDevice, QString(), QString(), 0, QString(), "usb-9"},
        {"an unknown kind: nothing", 9, "hp", "Phones", 0, QString(), "usb-9"},
    };
    // The cases build on each other. The default output and "off" change the mode but keep the
    // stored name and UID. A missing device without a name keeps "Phones" only while its UID is
    // still "hp"; for "usb-9" the old name would be wrong and is cleared. The last two cases
    // change nothing.
    for (const Case& c : cases) {
        plugin->chooseAudioOutput(c.kind, c.uid, c.name);
        EXPECT_EQ(plugin->audioOutputMode(), c.mode) << c.what;
        EXPECT_EQ(plugin->audioOutputName(), c.storedName) << c.what;
        EXPECT_EQ(plugin->audioOutputUID(), c.storedUID) << c.what;
        QCoreApplication::processEvents();
    }

    // The context menu: the device among the outputs, its channels only in mode 2.
    for (qint64 mode : {1, 2}) {
        if (mode == 2)
            plugin->chooseAudioOutput(PLAudioOutputMenu::KindDevice, "hp", "Phones");
        else
            plugin->setAudioOutputMode(1);
        // The count is that of a device chosen by the user. The default output reports 0, which is
        // also why its channel menu is disabled below.
        EXPECT_EQ(plugin->audioOutputDeviceChannelCount(), mode == 2 ? 4u : 0u) << mode;
        // The caller owns the menu. The actions found in it belong to it and are gone at the end
        // of each round.
        std::unique_ptr<QMenu> menu(plugin->audioContextualMenu());
        ASSERT_TRUE(menu);
        QAction* outputs = actionTitled(menu.get(), QStringLiteral("Audio Preview"));
        ASSERT_TRUE(outputs && outputs->menu());
        QAction* device = actionTitled(outputs->menu(), QStringLiteral("Phones"));
        QAction* byDefault = actionTitled(outputs->menu(), QStringLiteral("<Default Preview Output>"));
        ASSERT_TRUE(device && byDefault) << mode;
        EXPECT_EQ(device->isChecked(), mode == 2) << mode;
        EXPECT_EQ(byDefault->isChecked(), mode == 1) << mode;
        QAction* channels = actionTitled(menu.get(), QStringLiteral("Audio Channels"));
        ASSERT_TRUE(channels) << mode;
        EXPECT_EQ(channels->isEnabled(), mode == 2) << mode;
        if (mode == 2) {
            // Choosing the pair 3|4 in the menu stores it; choosing the default output there works too.
            QAction* pair = PLAudioMenuViews::itemWithSelection(PLAudioChannelSelection::stereoSelectionWithPairIndex(1), channels->menu());
            ASSERT_TRUE(pair);
            pair->trigger();
            // Compared by content, since each call of the factory can return another object. The
            // index counts from 0, so 1 is the second pair.
            EXPECT_TRUE(plugin->audioChannelSelection()->isEqual(PLAudioChannelSelection::stereoSelectionWithPairIndex(1).get()));
            byDefault->trigger();
            EXPECT_EQ(plugin->audioOutputMode(), 1);
        }
        QCoreApplication::processEvents();
    }
    // Switched off before the device goes, so the removal does not hit an output in use.
    plugin->setAudioOutputMode(0);
    PLAudioManager::defaultManager().removeDevice(phones);
    QCoreApplication::processEvents();
}

// The inspector is shared by the application and shows the inspected plugin. Its audio menus are
// rebuilt only when something they list has changed, and never under an open menu.
TEST_F(PreviewPluginTest, TheInspectorsAudioMenusShowTheChoiceAndWaitWhileOpen)
{
    const auto insp = PreviewViewInspector::sharedInspector();
    ASSERT_TRUE(insp);
    PLPopUpButton* output = insp->audioOutputPopUpButton();
    PLPopUpButton* channels = insp->audioChannelsPopUpButton();
    ASSERT_TRUE(output && channels);
    const auto phones = outputDevice(QStringLiteral("Phones"), QStringLiteral("hp"), 2);
    plugin->setInspected(true);
    struct Case {
        const char* what;
        std::function<void()> set;
        QString shown;
        bool channelsEnabled;
    };
    const Case cases[] = {
        {"mode 1: the default, channels off at the automatic mapping", [&] { plugin->setAudioOutputMode(1); },
         "<Default Preview Output>", false},
        {"mode 2 on a present device", [&] { plugin->chooseAudioOutput(PLAudioOutputMenu::KindDevice, "hp", "Phones"); },
         "Phones", true},
        {"mode 2, the device unplugged: the missing item", [&] { PLAudioManager::defaultManager().removeDevice(phones); },
         "Phones", true},
        {"off", [&] { plugin->setAudioOutputMode(0); }, "Off", false},
    };
    // The order matters: the device has to be chosen before it is unplugged. After that its name
    // is still shown and the channels stay enabled, because mode 2 keeps the choice for the
    // device's return.
    for (const Case& c : cases) {
        c.set();
        QCoreApplication::processEvents();
        insp->refresh();
        ASSERT_TRUE(output->selectedItem()) << c.what;
        EXPECT_EQ(output->titleOfSelectedItem(), c.shown) << c.what;
        EXPECT_EQ(channels->isEnabled(), c.channelsEnabled) << c.what;
        // The kind is tested only where the channels are enabled, which are the two mode 2 cases;
        // for the others the comparison is true by itself.
        EXPECT_EQ(c.channelsEnabled ? PLAudioOutputMenu::kindOfItem(output->selectedItem()) >= 3 : true, true) << c.what;
    }
    EXPECT_EQ(PLAudioOutputMenu::kindOfItem(output->selectedItem()), PLAudioOutputMenu::KindOff);

    // Nothing changed: no rebuild. A device plugged in while the menu is open waits for a later refresh.
    int rebuilds = insp->audioMenuRebuilds();
    // Compared with the count taken just before, so rebuilds made by the cases above do not
    // matter.
    insp->refresh();
    EXPECT_EQ(insp->audioMenuRebuilds(), rebuilds);
    output->showMenu();
    ASSERT_TRUE(output->shownMenu());
    const auto speakers = outputDevice(QStringLiteral("Speakers"), QStringLiteral("spk"), 2);
    insp->refresh();
    EXPECT_EQ(insp->audioMenuRebuilds(), rebuilds);
    // The refresh is put off, not dropped. Without this flag the new device would stay off the
    // list after the menu closes.
    EXPECT_TRUE(insp->needsRefresh());
    output->shownMenu()->close();
    // The pop-up lets go of its closed menu only when events run, and until then a refresh would
    // still be put off.
    QCoreApplication::processEvents();
    ASSERT_FALSE(output->shownMenu());
    insp->refresh();
    // Exactly one more: the two refreshes since the device was added lead to a single rebuild.
    EXPECT_EQ(insp->audioMenuRebuilds(), rebuilds + 1);
    ASSERT_TRUE(output->buttonMenuRep());
    EXPECT_TRUE(output->buttonMenuRep()->hierItemWithRepresentedObject(QStringLiteral("spk")));

    // Choosing in the pop-up reaches the plugin.
    output->selectItem(output->buttonMenuRep()->hierItemWithRepresentedObject(QStringLiteral("spk")), false);
    // The selection above was made without triggering the action, so the handler is called by
    // hand. It reads the selected item, whose represented object is the device's UID.
    insp->audioOutputPopUpUsed();
    EXPECT_EQ(plugin->audioOutputMode(), 2);
    EXPECT_EQ(plugin->audioOutputUID(), QStringLiteral("spk"));
    plugin->setAudioOutputMode(0);
    plugin->setInspected(false);
    PLAudioManager::defaultManager().removeDevice(speakers);
    QCoreApplication::processEvents();
}

// Follows the whole path from the inspector's pop-up to the chosen bin's layer target, and then to
// the name saved in the snapshot.
TEST_F(PreviewPluginTest, TheChosenMediaBinTargetsThePreviewedLayer)
{
    MediaBrowser::classSetUp();
    // Another test may already have made the plugin list. Only a list made here is reset at the
    // end, so that a shared one stays in place.
    const bool ownList = !ProjPlugins::mainInstance();
    const auto list = ownList ? ProjPlugins::makeMainInstance() : ProjPlugins::mainInstance();
    const auto bin = std::dynamic_pointer_cast<MediaBrowser>(list->createPluginOfClassName(QStringLiteral("MediaBrowser")));
    QCoreApplication::processEvents();
    ASSERT_TRUE(bin && bin->layersButton());
    const auto seen = makeLayer(QStringLiteral("Seen"));
    const auto other = makeLayer(QStringLiteral("Other"));
    const auto group = makeLayer(QStringLiteral("Grouped"), true);
    // The layers must be in the canvas before the bin's pop-up can offer them as targets.
    canvas->insertLayers({seen, other, group}, 0, nullptr);
    QCoreApplication::processEvents();
    // Chosen in the inspector's pop-up, which lists the bins.
    plugin->setInspected(true);
    const auto insp = PreviewViewInspector::sharedInspector();
    insp->refresh();
    PLPopUpButton* bins = insp->mediaBrowserPopUpButton();
    ASSERT_TRUE(bins);
    ASSERT_NE(bins->indexOfItemWithTitle(bin->pluginName()), PLPopUpButton::NotFound);
    bins->selectItemWithTitle(bin->pluginName(), true);
    QCoreApplication::processEvents();
    ASSERT_EQ(plugin->mediaBinChooser()->selectedBrowser(), bin);
    plugin->setInspected(false);
    // Only the pop-up is released. The chosen bin stays, as the pushes below are made while the
    // plugin is not inspected.
    EXPECT_FALSE(plugin->mediaBinChooser()->popUpButton()) << "let go once no longer inspected";
    PLPopUpButton* target = bin->layersButton();
    ASSERT_NE(target->indexOfItemWithTitle(QStringLiteral("Seen")), PLPopUpButton::NotFound);
    struct Case {
        const char* what;
        QString tap, selected;
    };
    const Case cases[] = {
        {"a layer", "Other", "Other"},
        {"a layer before its effects: the layer", "Seen (Pre-FX)", "Seen"},
        {"the canvas: unchanged", "Main Output", "Seen"},
        {"a group: unchanged", "Grouped", "Seen"},
    };
    // The second case moves the target from "Other" to "Seen", so the two after it can show that
    // the canvas and a group leave it alone. A group is not a target even though it is a layer.
    for (const Case& c : cases) {
        plugin->previewTapReceiver()->setName(c.tap);
        // The receiver must have found the new tap before the push, or the push would use the
        // layer previewed before.
        QCoreApplication::processEvents();
        plugin->pushPreviewedLayerToMediaBin();   // as a click in the view does
        QCoreApplication::processEvents();
        EXPECT_EQ(target->titleOfSelectedItem(), c.selected) << c.what;
    }
    // The chooser's choice goes with the plugin's snapshot.
    const QVariantMap snap = plugin->createSnapshot();
    // The bin is saved by its name, inside the view's part of the snapshot.
    EXPECT_EQ(snap.value("previewView").toMap().value("mblc").toMap().value("name").toString(), bin->pluginName());
    // The bin is removed even from a shared list, so later tests do not find it there.
    list->deletePluginsNamed({bin->pluginName()}, QString());
    if (ownList)
        ProjPlugins::_resetForTests();
}

} // namespace
