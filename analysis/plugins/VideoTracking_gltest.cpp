// The video tracking plugin on a real tap: the astronaut's face tracked and published, the node
// trees following the settings and renames, the status texts, and the cap of two passes.
#include "analysis/plugins/VideoTracking.h"

#include "analysis/models/PLFrameReadBack.h"
#include "analysis/models/PLImageTrackingReqController.h"
#include "control/routing/NumFXChainManager.h"
#include "control/routing/PLTapReceive.h"
#include "control/routing/PLTapSend.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/tests/GpuTestSupport.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"
#include "platform/osc/OSCNode.h"
#include "platform/osc/OSCNodeDelegateProtocol.h"
#include "platform/testing/PLWaitFor.h"
#include "ui/items/UIItemsSetUp.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <mutex>

namespace {

// Records the numbers sent to one node. Passes publish on their own thread while the test reads,
// hence the lock; messages without a value are skipped.
struct Heard : OSCNodeDelegateProtocol {
    void node(const std::shared_ptr<OSCNode>&, const std::shared_ptr<OSCMessage>& msg) override
    {
        std::lock_guard g(lock);
        if (msg && msg->value())
            values << msg->value()->doubleValue();
    }
    // Returns a copy and clears nothing, so the list keeps growing and its last entry is the
    // newest value.
    QList<double> taken()
    {
        std::lock_guard g(lock);
        return values;
    }
    std::mutex lock;
    QList<double> values;
};

// Gives null where no node exists, which the tests use to check that a tree is absent or has been
// removed.
std::shared_ptr<OSCNode> at(const QString& address)
{
    return OSCAddressSpace::mainAddressSpace()->findNodeForAddress(address, false);
}

// Gives each test a fresh tap and a plugin with default settings. They are not joined yet: a test
// does that by giving the plugin's receiver the tap's name.
class VideoTrackingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // UI items come first because VideoTracking::classSetUp makes the inspector, whose pop-ups
        // would otherwise need items of their own.
        UIItemsSetUp::classSetUp();
        NumFXChainManager::initialize();
        VideoTracking::classSetUp();
    }
    void SetUp() override
    {
        // A skip here bypasses the test body but not TearDown, which is why TearDown checks both
        // pointers for null.
        if (!gputest::device())
            GTEST_SKIP() << "no GPU";
        astronaut = QImage(QStringLiteral("/usr/lib/python3/dist-packages/skimage/data/astronaut.png"));
        ASSERT_FALSE(astronaut.isNull()) << "python3-skimage (scripts/setup)";
        tap = PLTapSend::create(QStringLiteral("Tracking Still"), 2);
        plugin = VideoTracking::create();
    }
    void TearDown() override
    {
        if (plugin) {
            // Order matters: the plugin is told to stop, its running passes get time to give back
            // their slots, and then it is released, before the tap it reads from is taken down.
            plugin->prepareToBeDeleted();
            PLWaitFor([&] { return plugin->inFlightCount() == 0; }, std::chrono::seconds(30));
        }
        plugin.reset();
        if (tap)
            tap->prepareToBeDeleted();
    }
    // Each frame stamped anew: the tap hands on only frames of a new time.
    void show()
    {
        auto frame = gputest::pool()->createFromNSBitmapImageRep(astronaut);
        frame->setTime(++time);
        tap->setBuffer(frame);
    }

    QImage astronaut;
    // Raised by one before each frame, so a test's first frame carries time 1.
    double time = 0;
    std::shared_ptr<PLTapSend> tap;
    VideoTracking::Ptr plugin;
};

TEST_F(VideoTrackingTest, TheAstronautsFaceCentreLandsOnItsNodesInsideHerFace)
{
    const QString name = plugin->pluginName();
    EXPECT_EQ(name, QStringLiteral("Video Tracking"));
    // The receiver finds its source by name, so this must equal the name SetUp gave the tap.
    plugin->rTap()->setName(QStringLiteral("Tracking Still"));
    VideoTrackingState s;
    s.faceDetectEnabled = true;
    s.faceDetectShowPreview = true;
    plugin->setState(s);
    // Persons were left off, so their preview tap must be missing while the face one exists at
    // once, before a frame has been analysed.
    EXPECT_EQ(plugin->outputTap(VideoTracking::Out::HumanPreview), nullptr);
    const auto preview = plugin->outputTap(VideoTracking::Out::FacePreview);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->name(), QStringLiteral("Video Tracking- Face Detect"));
    const QString root = QStringLiteral("/%1/Face Detect").arg(name);
    ASSERT_NE(at(root + "/Center/X"), nullptr);
    EXPECT_EQ(at(root + "/Center")->nodeType(), OSCNodeType2DPoint);
    EXPECT_EQ(at(QStringLiteral("/%1/Human Detect").arg(name)), nullptr);
    auto x = std::make_shared<Heard>(), y = std::make_shared<Heard>();
    // Attached before the first frame is shown, so the first published centre is not missed.
    at(root + "/Center/X")->addDelegate(x);
    at(root + "/Center/Y")->addDelegate(y);

    // Frames are shown repeatedly because one arriving with both slots busy is dropped. Processing
    // events lets work queued for the main thread run in between.
    ASSERT_TRUE(PLWaitFor([&] {
        show();
        QCoreApplication::processEvents();
        return !x->taken().isEmpty() && !y->taken().isEmpty();
    }, std::chrono::seconds(30)));
    // OpenCV's own cascade puts her face at pixels (177, 67) to (270, 160) of 512 x 512.
    const double cx = x->taken().last(), cy = y->taken().last();
    // The centre need only fall inside the reference box, so the detector may frame the face
    // differently. Across, that is about 0.346 to 0.527; upwards, rows 160 and 67 become 0.6875
    // and about 0.869.
    EXPECT_GT(cx, 177.0 / 512);
    EXPECT_LT(cx, 270.0 / 512);
    EXPECT_GT(cy, 1.0 - 160.0 / 512) << "y runs up from the bottom";
    EXPECT_LT(cy, 1.0 - 67.0 / 512);
    ASSERT_NE(plugin->tracker(VideoTracking::Which::Face)->target(), nullptr);
    // The preview draws the tracked face's box in green over the frame.
    ASSERT_TRUE(PLWaitFor([&] { return preview->allocAndSafelyGetBuffer() != nullptr; }, std::chrono::seconds(30)));
    const QImage drawn = PLFrameReadBack::read(preview->allocAndSafelyGetBuffer(), nullptr);
    ASSERT_EQ(drawn.size(), QSize(512, 512));
    // Turns the upward y back into a row counted from the top: a centre of 0.78 gives 0.22 * 512 =
    // 112.64, so row 112.
    const int edgeY = int((1.0 - cy) * 512);
    int green = 0;
    // The scan covers columns 150 to 299, a margin around the reference face at 177 to 270. The
    // colour limits leave room for a line that is not pure green.
    for (int px = 150; px < 300; ++px) {
        const QColor c = drawn.pixelColor(px, edgeY);
        green += c.green() > 200 && c.red() < 60 && c.blue() < 60;
    }
    EXPECT_GE(green, 2) << "the box's left and right edges cross the centre's row";

    // Renames move the whole tree at once.
    plugin->setPluginName(QStringLiteral("Follow"));
    // The tree must answer at its new address and be gone from the old one as soon as
    // setPluginName returns.
    EXPECT_NE(at(QStringLiteral("/Follow/Face Detect/Center/X")), nullptr);
    EXPECT_EQ(at(root), nullptr);
}

TEST_F(VideoTrackingTest, NodesStatusAndButtonsFollowTheSettings)
{
    const QString name = plugin->pluginName();
    // The text follows two conditions, whether something is enabled and whether there is a source.
    // Neither gives this one, enabled alone "No video source", both "Running", and a source alone
    // "Nothing enabled"; the test walks through the four.
    EXPECT_EQ(plugin->statusText(), QStringLiteral("Disabled, no source"));
    EXPECT_FALSE(plugin->buttonsEnabled(VideoTracking::Which::Human));
    EXPECT_EQ(at(QStringLiteral("/%1/Face Detect").arg(name)), nullptr);

    VideoTrackingState s;
    s.humanDetectEnabled = true;
    s.handDetectEnabled = true;
    s.handDetectMaxCount = 4;
    s.handDetectChirality = 0;
    plugin->setState(s);
    EXPECT_EQ(plugin->statusText(), QStringLiteral("No video source"));
    EXPECT_TRUE(plugin->buttonsEnabled(VideoTracking::Which::Human));
    EXPECT_FALSE(plugin->buttonsEnabled(VideoTracking::Which::Face));
    for (const char* leaf : {"Detected", "Width", "Height", "Center/X", "BL/Y", "TR/X"})
        EXPECT_NE(at(QStringLiteral("/%1/Human Detect/%2").arg(name, QLatin1String(leaf))), nullptr) << leaf;
    // A count of 4 numbers the hands from 0, so Hand 3 is the last.
    EXPECT_NE(at(QStringLiteral("/%1/Hand Detect/Hand 3/Center/Y").arg(name)), nullptr);

    // Mode 3 is the inspector's "Pairs". Its nodes carry a side in their names, so plain "Hand 0"
    // must vanish although a count of 2 still covers index 0.
    s.handDetectMaxCount = 2;
    s.handDetectChirality = 3;
    plugin->setState(s);
    EXPECT_EQ(at(QStringLiteral("/%1/Hand Detect/Hand 3").arg(name)), nullptr);
    EXPECT_EQ(at(QStringLiteral("/%1/Hand Detect/Hand 0").arg(name)), nullptr);
    EXPECT_NE(at(QStringLiteral("/%1/Hand Detect/Hand 1 (R)/Detected").arg(name)), nullptr);

    plugin->rTap()->setName(QStringLiteral("Tracking Still"));
    // The source may be picked up later than the naming, so the status is polled while events run.
    ASSERT_TRUE(PLWaitFor([&] {
        QCoreApplication::processEvents();
        return plugin->statusText() == QStringLiteral("Running");
    }, std::chrono::seconds(10)));
    // A default state switches every analysis off but leaves the source connected.
    plugin->setState(VideoTrackingState());
    EXPECT_EQ(plugin->statusText(), QStringLiteral("Nothing enabled"));
    EXPECT_EQ(at(QStringLiteral("/%1/Human Detect").arg(name)), nullptr);
    EXPECT_EQ(at(QStringLiteral("/%1/Hand Detect").arg(name)), nullptr);

    // The settings travel in the snapshot; a load without them keeps the current ones.
    s.faceDetectStickiness = 3;
    plugin->setState(s);
    const QVariantMap snap = plugin->createSnapshot();
    // TearDown looks after the fixture's plugin alone, so this second one is taken down at the end
    // of the test.
    auto other = VideoTracking::create();
    other->loadLocalPresetSnapshot(snap);
    EXPECT_EQ(other->state(), s);
    // By now the state differs from the defaults, so equality shows that a map without the
    // settings resets nothing.
    other->loadLocalPresetSnapshot({{QStringLiteral("unrelated"), 1}});
    EXPECT_EQ(other->state(), s);
    other->prepareToBeDeleted();
}

TEST_F(VideoTrackingTest, AFastSourceNeverHasMoreThanTwoPassesInFlight)
{
    plugin->rTap()->setName(QStringLiteral("Tracking Still"));
    VideoTrackingState s;
    s.faceDetectEnabled = true;
    s.humanDetectEnabled = true;
    plugin->setState(s);
    int most = 0;
    // Frames are pushed without waiting for passes, and the count is sampled right after each,
    // when a slot has just been taken or refused.
    for (int i = 0; i < 40; ++i) {
        show();
        most = std::max(most, plugin->inFlightCount());
    }
    EXPECT_LE(most, VideoTracking::maxPassesInFlight);
    // Without this lower bound, a plugin that ignored its frames would pass the test too.
    EXPECT_GE(most, 1);
    // Each slot taken must come back; two lost ones would leave the plugin dropping every later
    // frame.
    EXPECT_TRUE(PLWaitFor([&] { return plugin->inFlightCount() == 0; }, std::chrono::seconds(60)));
}

TEST_F(VideoTrackingTest, NothingIsPublishedWhileAPresetIsRestored)
{
    plugin->rTap()->setName(QStringLiteral("Tracking Still"));
    VideoTrackingState s;
    s.faceDetectEnabled = true;
    plugin->setState(s);
    auto detected = std::make_shared<Heard>();
    at(QStringLiteral("/%1/Face Detect/Detected").arg(plugin->pluginName()))->addDelegate(detected);
    NotificationCenter::defaultCenter().post(QStringLiteral("PresetStartNotification"));
    // Checked straight after the post, so the notification must have taken effect by the time post
    // returns.
    ASSERT_TRUE(plugin->restoringPreset());
    for (int i = 0; i < 5; ++i) {
        show();
        // Waiting for each pass to end makes the silence below meaningful: it cannot come from a
        // pass that is still running.
        ASSERT_TRUE(PLWaitFor([&] { return plugin->inFlightCount() == 0; }, std::chrono::seconds(30)));
    }
    EXPECT_TRUE(detected->taken().isEmpty());
    NotificationCenter::defaultCenter().post(QStringLiteral("PresetDoneNotification"));
    // Hearing a value now also shows that the source and listener worked, so the earlier silence
    // was due to the restore.
    EXPECT_TRUE(PLWaitFor([&] {
        show();
        return !detected->taken().isEmpty();
    }, std::chrono::seconds(30)));
}

TEST_F(VideoTrackingTest, MasksGoOutOnTapsThatLiveWhileTheirAnalysisIsOn)
{
    plugin->rTap()->setName(QStringLiteral("Tracking Still"));
    VideoTrackingState s;
    s.attentionSaliencyMaskEnabled = true;
    s.humanMaskEnabled = true;
    plugin->setState(s);
    const auto attention = plugin->outputTap(VideoTracking::Out::AttentionMask);
    const auto person = plugin->outputTap(VideoTracking::Out::HumanMask);
    ASSERT_NE(attention, nullptr);
    ASSERT_NE(person, nullptr);
    EXPECT_EQ(plugin->outputTap(VideoTracking::Out::ObjectMask), nullptr);
    EXPECT_EQ(attention->name(), QStringLiteral("Video Tracking- Attention Mask"));
    ASSERT_TRUE(PLWaitFor([&] {
        show();
        QCoreApplication::processEvents();
        // Both masks are awaited together, since the person frame is read next and either may
        // arrive first.
        return attention->allocAndSafelyGetBuffer() && person->allocAndSafelyGetBuffer();
    }, std::chrono::seconds(30)));
    const auto frame = person->allocAndSafelyGetBuffer();
    EXPECT_EQ(frame->size().width(), frame->size().height()) << "a square still keeps a square mask";
    const QImage mask = PLFrameReadBack::read(frame, nullptr);
    ASSERT_FALSE(mask.isNull());
    {
        // Her face is the person; the flag's top-right corner is not.
        const auto grey = [&](double x, double y) { return qGray(mask.pixel(int(x * mask.width()), int(y * mask.height()))); };
        // Positions are fractions because the mask need not have the still's size: at 256 pixels
        // wide this point is (120, 55). Here y runs down from the top, unlike the published
        // coordinates.
        EXPECT_GT(grey(240.0 / 512, 110.0 / 512), 200);
        EXPECT_LT(grey(0.99, 0.01), 50);
    }
    s.attentionSaliencyMaskEnabled = false;
    plugin->setState(s);
    // The local pointer still holds the tap, so null here shows that outputTap goes by the setting
    // and not by whether the tap is alive.
    EXPECT_EQ(plugin->outputTap(VideoTracking::Out::AttentionMask), nullptr);
}

} // namespace
