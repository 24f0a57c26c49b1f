/*
 * Drives a shown preview view from end to end: a named tap sender supplies frames, the view draws
 * them on the GPU, and the tests read pixels back from its last frame. A recording host takes the
 * mouse calls and supplies audio levels and snapshot data. Time comes from a clock that the tests
 * move by hand, because the view skips a draw that comes too soon after the last one. The fixture
 * must have exposed the window and refreshed the view's local copies before any draw can count.
 */
#include "analysis/PreviewView.h"
#include "ui/controls/PLPopUpButton.h"
#include "analysis/PreviewViewHost.h"

#include "control/routing/PLTapReceive.h"
#include "control/routing/PLTapSend.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLogSink.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/tests/GpuTestSupport.h"
#include "platform/sprites/PLViewLocalCopies.h"
#include "platform/testing/PLWaitFor.h"
#include "ui/controls/render-views/ThreadedSpriteDrawPass.h"
#include "ui/controls/UIItemKeyRouter.h"
#include "platform/osc/OSCAddressSpace.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMutex>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// Gives the view what it asks of its host and records what the view sends back, so a test can set
// levels or audio beforehand and inspect clicks afterwards.
struct Host : PreviewViewHost {
    // Created without a useful name; the fixture renames it to match the sender, which is how the
    // two are joined.
    std::shared_ptr<PLTapReceive> tap = PLTapReceive::create(QString());
    // The number of bars to draw. It alone decides: with 0 the values in levels are still written
    // out but must not be drawn.
    int levelCount = 0;
    float levels[2] = {0, 0};
    // One entry for each press or release, in order: whether the button went down, and the point
    // the view worked out.
    QList<std::pair<bool, QPointF>> mouse;
    QVariantMap audio;

    std::shared_ptr<PLTapReceive> previewTapReceiver() const override { return tap; }
    void updateMouseDown(bool down, const QPointF& p) override { mouse.append({down, p}); }
    void forwardMouse(const QPointF&) override { ++forwards; }
    // Counts calls apart from the list above, since a click can be recorded there without being
    // forwarded.
    int forwards = 0;
    void pushPreviewedLayerToLayerTabs() override {}
    void pushPreviewedLayerToMediaBin() override {}
    int getAudioLevelsForDrawing(float* out) override
    {
        out[0] = levels[0];
        out[1] = levels[1];
        return levelCount;
    }
    QVariantMap createAudioSnapshot() const override { return audio; }
    void loadAudioSnapshot(const QVariant& s) override { audio = s.toMap(); }
    QMenu* audioContextualMenu() override { return nullptr; }
};

std::shared_ptr<PLMTLTextureImage> solid(const QSize& size, const QColor& color)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    return gputest::pool()->createFromNSBitmapImageRep(image);
}

QRgb at(const QImage& image, int x, int y)
{
    // Converted first so that the result compares directly with qRgb(), whatever format the frame
    // was read back in.
    return image.convertToFormat(QImage::Format_ARGB32).pixel(x, y);
}

// A shown view with a host whose tap carries the frames the test sets, and a clock the test moves.
struct Fixture {
    double now = 100;
    std::shared_ptr<Host> host = std::make_shared<Host>();
    std::shared_ptr<PLTapSend> send;
    PreviewView view{nullptr, [this] { return now; }};

    explicit Fixture(const char* tapName)
    {
        // Each test passes a tap name of its own, so frames from one test cannot turn up in
        // another's view.
        send = PLTapSend::create(QString::fromLatin1(tapName), 2048);
        host->tap->setName(QString::fromLatin1(tapName));
        view.setHost(host);
        view.resize(160, 80);
        view.show();
        // The view draws only once its window is on the screen.
        EXPECT_TRUE(PLWaitFor([&] { return view.windowHandle() && view.windowHandle()->isExposed(); }));
        QCoreApplication::processEvents();
        // Run after the window is exposed, so that the copies a draw goes by say the view is
        // visible; the hiding test refreshes them again for the opposite reason.
        view.refreshLocalCopies();
        view.setDevice(gputest::device());
    }
    // Runs before any member is destroyed, so the sender is shut down while the view and host
    // still exist.
    ~Fixture() { send->prepareToBeDeleted(); }

    QImage draw(const std::shared_ptr<PLMTLTextureImage>& frame)
    {
        send->setBuffer(frame);
        // One second is longer than the slowest rate's interval, 0.2 s at 5 a second, so a draw is
        // always due here and the counter must rise by exactly one.
        now += 1;
        const quint64 before = view.drawnFrames();
        view.drawNow();
        EXPECT_EQ(view.drawnFrames(), before + 1) << "a frame was due";
        return view.lastFrame();
    }
};

} // namespace

TEST(PreviewView, ShowsTheFrameFittedOverACheckerboardWhereItIsTransparent)
{
    REQUIRE_GPU();
    Fixture f("Preview Test Fit");
    ASSERT_TRUE(f.view.localISFScene());
    EXPECT_TRUE(f.view.url().endsWith(QStringLiteral("/shaders/PreviewPluginAlphaOverCheckerboard.fs"))) << f.view.url().toStdString();

    // A square frame in a 160 x 80 view lies in the middle 80 x 80; the sides stay black.
    QImage shown = f.draw(solid(QSize(32, 32), QColor(255, 0, 0)));
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(f.view.lastBufferSize(), QSizeF(32, 32));
    // The scale is the smaller of 160 / 32 = 5 and 80 / 32 = 2.5, giving 80 x 80, and the left
    // margin is (160 - 80) / 2 = 40.
    EXPECT_EQ(f.view.lastBufferRect(), QRectF(40, 0, 80, 80));
    EXPECT_EQ(at(shown, 80, 40), qRgb(255, 0, 0));
    EXPECT_EQ(at(shown, 10, 40), qRgb(0, 0, 0));
    // The right way up: red top left, white bottom right.
    shown = f.draw(gputest::pool()->createFromNSBitmapImageRep(gputest::quadrants(32, 32)));
    // Mapped back by the same 2.5 scale, (50, 10) is frame pixel (4, 4) and (110, 70) is (28, 28),
    // well inside opposite quadrants.
    EXPECT_EQ(at(shown, 50, 10), qRgb(255, 0, 0));
    EXPECT_EQ(at(shown, 110, 70), qRgb(255, 255, 255));

    struct Case {
        const char* what;
        bool showAlpha;
        bool checkered;
    };
    for (const Case& c : {Case{"alpha shown: the checkerboard", true, true}, Case{"alpha hidden: the colour alone", false, false}}) {
        f.view.setShowAlpha(c.showAlpha);
        // Blue with alpha 0: showing alpha must reveal only the checkerboard, and hiding it must
        // bring out an even blue.
        shown = f.draw(solid(QSize(32, 32), QColor(0, 0, 255, 0)));
        // Two neighbouring squares of 8 pixels.
        const QRgb a = at(shown, 44, 4), b = at(shown, 52, 4);
        EXPECT_EQ(a != b, c.checkered) << c.what;
        if (c.checkered) {
            EXPECT_EQ(qRed(a), qGreen(a)) << "grey squares";
            EXPECT_EQ(qBlue(b), qGreen(b)) << "grey squares";
        }
        // The view's own output is opaque even where the frame is fully transparent.
        EXPECT_EQ(qAlpha(a), 255) << c.what;
    }
}

TEST(PreviewView, DrawsLevelBarsFromTheBottomAndNoneWithoutLevels)
{
    REQUIRE_GPU();
    Fixture f("Preview Test Levels");
    f.host->levelCount = 2;
    f.host->levels[0] = 1.0f;
    f.host->levels[1] = 0.5f;
    const QImage shown = f.draw(solid(QSize(32, 32), Qt::white));
    // Bars 6 px wide at the right edge: left bar full, right bar half.
    const int w = shown.width(), h = shown.height();
    // In a 160 px wide picture the bars cover x 148 to 159, so 151 falls in the left bar and 157
    // in the right one, both clear of the image that ends at 120. Near the top only the full bar
    // is lit; near the bottom the half bar is lit too.
    const QRgb leftTop = at(shown, w - 9, 2), rightTop = at(shown, w - 3, 2), rightBottom = at(shown, w - 3, h - 3);
    EXPECT_EQ(leftTop, rightBottom) << "a full bar and the lit half of the other";
    EXPECT_NE(rightTop, rightBottom) << "the unlit top half shows the background";
    EXPECT_EQ(at(shown, 80, 40), qRgb(255, 255, 255)) << "the image between";

    // The level values stay as they were, so only the count can make the bars go away.
    f.host->levelCount = 0;
    const QImage none = f.draw(solid(QSize(32, 32), Qt::white));
    EXPECT_EQ(at(none, w - 3, 2), qRgb(0, 0, 0)) << "no bars: the black beside the image";
}

TEST(PreviewView, RefusesFramesOfUnusableSizesWithOneLogLine)
{
    REQUIRE_GPU();
    Fixture f("Preview Test Sizes");
    QMutex lock;
    QList<QByteArray> lines;
    PLLogSetSink([&](const QByteArray& line) {
        QMutexLocker g(&lock);
        // Other log lines are left out, so unrelated messages cannot upset the count.
        if (line.contains("not shown in PreviewView"))
            lines.append(line);
    });
    struct Case {
        const char* what;
        QSizeF size;
        bool shown;
    };
    // The limits are tested from both sides at the small end: 7 is refused and 8 accepted. 16384
    // is refused in either direction.
    const Case cases[] = {
        {"0 x 0", QSizeF(0, 0), false},
        {"7 x 100", QSizeF(7, 100), false},
        {"16384 wide", QSizeF(16384, 16), false},
        {"16384 high", QSizeF(16, 16384), false},
        {"8 x 8", QSizeF(8, 8), true},
    };
    for (const Case& c : cases) {
        auto frame = solid(QSize(16, 16), Qt::red);
        // The texture stays 16 x 16 in every case; only the source rectangle claims the size under
        // test, so no huge texture is needed.
        frame->setSrcRect(QRectF(QPointF(0, 0), c.size));
        lines.clear();
        const QImage first = f.draw(frame);
        f.draw(frame);   // the same size again says nothing more
        EXPECT_EQ(lines.size(), c.shown ? 0 : 1) << c.what;
        EXPECT_EQ(f.view.lastBufferSize() == QSizeF(0, 0), !c.shown) << c.what;
        // A refused frame still counts as a drawn one, since draw() checks the counter; its red
        // just does not appear at the centre.
        EXPECT_EQ(at(first, 80, 40) == qRgb(255, 0, 0), c.shown) << c.what;
    }
    // The sink refers to the local list and lock, so it must not outlast them.
    PLLogSetSink(nullptr);
}

TEST(PreviewView, MouseGivesImageNormalisedPointsAndAOnePixelColourSample)
{
    REQUIRE_GPU();
    Fixture f("Preview Test Mouse");
    // Left half green, right half blue, in the fitted 80 x 80 square at x 40.
    QImage halves(32, 32, QImage::Format_ARGB32);
    halves.fill(Qt::green);
    for (int y = 0; y < 32; ++y)
        for (int x = 16; x < 32; ++x)
            halves.setPixel(x, y, qRgb(0, 0, 255));
    const auto frame = gputest::pool()->createFromNSBitmapImageRep(halves);
    f.draw(frame);

    QList<QColor> colours;
    auto token = NotificationCenter::defaultCenter().addObserver(QStringLiteral("PLPrevWinClickColorNotification"), nullptr,
                                                                 [&](const PLNotification& n) {
                                                                     // The notification carries only a pointer to the
                                                                     // colour, so the value is copied during the call.
                                                                     colours.append(*static_cast<const QColor*>(n.object));
                                                                 });
    struct Case {
        const char* what;
        QPointF at;         // view points
        QPointF expected;   // image-normalised, origin bottom left
        QColor colour;
    };
    // x is (view x - 40) / 80 and y is 1 - view y / 80. So (20, 60) gives -20 / 80 = -0.25 and 1 -
    // 0.75 = 0.25: points outside are not clamped, and their colour is black. (100, 79) gives 0.75
    // and 1 / 80.
    const Case cases[] = {
        {"a quarter across, at the top", QPointF(60, 0), QPointF(0.25, 1.0), Qt::green},
        {"the left edge of the image", QPointF(40, 40), QPointF(0.0, 0.5), Qt::green},
        {"left of the image: negative", QPointF(20, 60), QPointF(-0.25, 0.25), Qt::black},
        {"three quarters across", QPointF(100, 79), QPointF(0.75, 1.0 / 80), Qt::blue},
    };
    for (const Case& c : cases) {
        f.host->mouse.clear();
        colours.clear();
        QMouseEvent down(QEvent::MouseButtonPress, c.at, f.view.mapToGlobal(c.at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&f.view, &down);
        // The draw has to come between press and release, because the colour is sampled only by a
        // draw made while the button is down; running the events then lets the notification
        // arrive.
        f.draw(frame);
        QCoreApplication::processEvents();
        QMouseEvent up(QEvent::MouseButtonRelease, c.at, f.view.mapToGlobal(c.at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&f.view, &up);
        ASSERT_EQ(f.host->mouse.size(), 2) << c.what;
        EXPECT_TRUE(f.host->mouse[0].first) << c.what;
        EXPECT_FALSE(f.host->mouse[1].first) << c.what;
        EXPECT_NEAR(f.host->mouse[0].second.x(), c.expected.x(), 1e-6) << c.what;
        EXPECT_NEAR(f.host->mouse[0].second.y(), c.expected.y(), 1e-6) << c.what;
        ASSERT_EQ(colours.size(), 1) << c.what;
        EXPECT_EQ(colours[0].rgb(), QColor(c.colour).rgb()) << c.what;
        EXPECT_EQ(colours[0].alpha(), 255) << c.what;
    }
    // Up: no sample.
    colours.clear();
    f.draw(frame);
    QCoreApplication::processEvents();
    EXPECT_TRUE(colours.isEmpty());
    // The observer refers to the local colour list, so it is removed before that list goes.
    NotificationCenter::defaultCenter().removeObserver(token);
}

TEST(PreviewView, SnapshotsTakeOnlyUsableValues)
{
    REQUIRE_GPU();
    Fixture f("Preview Test Snapshot");
    struct Case {
        const char* what;
        QVariantMap snapshot;
        bool showFPS, showAlpha, sendJog, selectTab;
    };
    // Each case starts from jog and tab off, the label on and alpha off.
    const Case cases[] = {
        {"empty keys: the label off, alpha on, the rest kept", {{"other", 1}}, false, true, false, false},
        {"booleans", {{"showFPS", true}, {"showAlpha", false}, {"sendJogMsgs", true}, {"selectLayerTab", true}}, true, false, true, true},
        {"numbers", {{"showFPS", 1}, {"showAlpha", 0.0}, {"sendJogMsgs", 2}}, true, false, true, false},
        {"wrong types and NaN", {{"showFPS", "yes"}, {"showAlpha", QVariantList{}}, {"sendJogMsgs", qQNaN()}, {"selectLayerTab", "1"}},
         false, true, false, false},
    };
    for (const Case& c : cases) {
        f.view.setSendJogMsgs(false);
        f.view.setSelectLayerTab(false);
        // The label on and alpha off are the opposite of what a snapshot without those keys gives,
        // so the first case shows that loading really changes them.
        f.view.setShowFPS(true);
        f.view.setShowAlpha(false);
        f.view.loadSnapshot(c.snapshot);
        EXPECT_EQ(f.view.showFPS(), c.showFPS) << c.what;
        EXPECT_EQ(f.view.showAlpha(), c.showAlpha) << c.what;
        EXPECT_EQ(f.view.sendJogMsgs(), c.sendJog) << c.what;
        EXPECT_EQ(f.view.selectLayerTab(), c.selectTab) << c.what;
    }
    // A round trip keeps all eight and the tap.
    f.view.setSendISFFXMouseMsgs(false);
    f.host->audio = {{"mode", 1}};
    const QVariantMap snap = f.view.createSnapshot();
    EXPECT_EQ(snap.value("preview").toMap().value("name").toString(), QStringLiteral("Preview Test Snapshot"));
    EXPECT_EQ(snap.value("audio").toMap().value("mode").toInt(), 1);
    // Changed after the snapshot was taken, as is the host's audio, so the checks below pass only
    // if loading puts both back.
    f.view.setSendISFFXMouseMsgs(true);
    f.host->audio.clear();
    f.view.loadSnapshot(snap);
    EXPECT_FALSE(f.view.sendISFFXMouseMsgs());
    EXPECT_EQ(f.host->audio.value("mode").toInt(), 1);
}

TEST(PreviewView, DrawsAtItsPopUpRateNotTheItemRate)
{
    REQUIRE_GPU();
    Fixture f("Preview Test Rate");
    f.view.setMaxDrawFPS(60);
    EXPECT_EQ(f.view.maxDrawFPS(), 30) << "no pop-up: 30";
    // Four pop-up positions have a rate of their own; an index below or beyond them falls back to
    // 30.
    const struct {
        qint64 index;
        double fps;
    } rates[] = {{0, 5}, {1, 10}, {2, 20}, {3, 30}, {-1, 30}, {7, 30}};
    for (const auto& r : rates)
        EXPECT_EQ(PreviewView::fpsForIndex(r.index), r.fps) << r.index;
    // At 30 a second, a pass 10 ms after a frame draws nothing and does not use up the next.
    f.draw(solid(QSize(16, 16), Qt::red));
    const quint64 drawn = f.view.drawnFrames();
    f.now += 0.01;
    f.view.drawNow();
    EXPECT_EQ(f.view.drawnFrames(), drawn);
    // Now 40 ms after the drawn frame, past the 33.3 ms interval, but only 30 ms after the skipped
    // pass. Had the skipped pass restarted the interval, this draw would not be due.
    f.now += 0.03;
    f.view.drawNow();
    EXPECT_EQ(f.view.drawnFrames(), drawn + 1);
    // Hidden: not drawn.
    f.view.hide();
    // The draw goes by the copied state, so hiding has to be copied over first. The full second
    // added next rules out the rate as the reason for no draw.
    f.view.refreshLocalCopies();
    f.now += 1;
    f.view.drawNow();
    EXPECT_EQ(f.view.drawnFrames(), drawn + 1);
}

TEST(PreviewView, TheSharedDrawPassDrawsItUntilItIsTornDown)
{
    REQUIRE_GPU();
    Fixture f("Preview Test Pass");
    f.send->setBuffer(solid(QSize(16, 16), Qt::red));
    f.now += 1;
    // Run directly on the test's thread, so the result can be checked at once. The count of 1 also
    // shows that the fixture's setup draws nothing.
    ThreadedSpriteDrawPass::_performDrawing();
    const quint64 drawn = f.view.drawnFrames();
    EXPECT_EQ(drawn, 1u) << "the pass draws the registered view";
    f.view.prepareToBeDeleted();
    // The clock moves on so that a frame would be due; only the teardown can hold back both the
    // shared pass and the direct draw.
    f.now += 1;
    ThreadedSpriteDrawPass::_performDrawing();
    f.view.drawNow();
    EXPECT_EQ(f.view.drawnFrames(), drawn) << "never again once torn down";
}

TEST(PreviewView, MouseIsForwardedOnlyWhileASendOptionIsOn)
{
    REQUIRE_GPU();
    Fixture f("Preview Test Forward");
    // Gives the view a picture for the clicks to fall on; (80, 40) is its centre.
    f.draw(solid(QSize(16, 16), Qt::red));
    const auto clickAt = [&](QPointF at) {
        QMouseEvent down(QEvent::MouseButtonPress, at, f.view.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&f.view, &down);
        QMouseEvent up(QEvent::MouseButtonRelease, at, f.view.mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&f.view, &up);
    };
    struct Case {
        const char* what;
        bool jog, isfFX;
        int forwards;   // for one click: down and up
    };
    for (const Case& c : {Case{"every option off", false, false, 0}, Case{"jog alone counts", true, false, 2},
                          Case{"ISF effects", false, true, 2}}) {
        // All five options are set in each case, so the outcome depends on neither the defaults
        // nor the case before.
        f.view.setSendJogMsgs(c.jog);
        f.view.setSendQCSrcMouseMsgs(false);
        f.view.setSendQCFXMouseMsgs(false);
        f.view.setSendISFSrcMouseMsgs(false);
        f.view.setSendISFFXMouseMsgs(c.isfFX);
        f.host->forwards = 0;
        f.host->mouse.clear();
        clickAt(QPointF(80, 40));
        EXPECT_EQ(f.host->mouse.size(), 2) << c.what << ": the nodes hear every click";
        EXPECT_EQ(f.host->forwards, c.forwards) << c.what;
    }
}

TEST(PreviewView, KeysReachTheKeyNodes)
{
    REQUIRE_GPU();
    Fixture f("Preview Test Keys");
    const QString address = UIItemKeyRouter::keyAddress(Qt::Key_J, Qt::NoModifier, QStringLiteral("j"));
    ASSERT_FALSE(address.isEmpty());
    // Removes any node already at this address, so one found after the key press must have been
    // made by that press.
    OSCAddressSpace::mainAddressSpace()->setNode(nullptr, address);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_J, Qt::NoModifier, QStringLiteral("j"));
    QCoreApplication::sendEvent(&f.view, &press);
    EXPECT_TRUE(OSCAddressSpace::mainAddressSpace()->findNodeForAddress(address, false)) << address.toStdString();
    // The address space is shared by the whole process, so the node is taken out again for the
    // tests that follow.
    OSCAddressSpace::mainAddressSpace()->setNode(nullptr, address);
}
