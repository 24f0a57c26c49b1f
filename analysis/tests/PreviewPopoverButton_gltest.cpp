// The preview button's popover: frames pushed from other threads are held only while it is open,
// read back on main and painted as the "before" and "after" pictures.
#include "analysis/PreviewPopoverButton.h"

#include "audio/PLAudioDevice.h"
#include "libs/dsp/tests/DSPRealTimeCounter.h"
#include "control/routing/PLAssociatedAudioSource.h"
#include "platform/foundation/MirxObject.h"
#include "platform/foundation/PLLogSink.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/tests/GpuTestSupport.h"
#include "platform/testing/PLWaitFor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QScreen>

#include <mutex>
#include <thread>
#include <vector>

namespace {

// The 32 x 18 size matters to the label test, which expects to read it back as "32 x 18".
std::shared_ptr<PLMTLTextureImage> solidTexture(QColor c)
{
    return gputest::pool()->createFromNSBitmapImageRep(gputest::solid(32, 18, c));
}

QRgb centreOf(const QImage& img)
{
    const QImage argb = img.convertToFormat(QImage::Format_ARGB32);
    // The | binds tighter than the ?:, so a null image gives plain 0. An opaque colour's rgb() has
    // alpha 255, so 0 can never match one and a picture that was not read back fails the
    // comparison.
    return argb.isNull() ? 0 : argb.pixel(argb.width() / 2, argb.height() / 2) | 0xff000000u;
}

// Pushes both sides from a thread of its own, as a render pass would.
void pushBoth(PreviewPopoverButton& b, std::shared_ptr<PLMTLTextureImage> first, std::shared_ptr<PLMTLTextureImage> second)
{
    // The join makes the captured references valid for the thread's whole life and means both
    // pushes have returned before the caller goes on. The textures are moved in, so no copy left
    // here keeps a dropped frame alive.
    std::thread([&] {
        b.drawFirstPreview(std::move(first));
        b.drawSecondPreview(std::move(second));
    }).join();
}

} // namespace

// Runs through closed, open and closed again. A weak pointer shows whether a pushed texture was
// held, and the read-back count shows whether it was read.
TEST(PreviewPopoverButtonGL, FramesAreHeldAndReadBackOnlyWhileThePopoverIsOpen)
{
    REQUIRE_GPU();
    QWidget target;
    target.setGeometry(100, 100, 200, 60);
    target.show();
    PreviewPopoverButton* b = PreviewPopoverButton::create(&target);
    EXPECT_EQ(b->size(), QSize(24, 15));
    b->setPopoverTargetView(&target);
    b->setPopoverTargetViewEdge(2);
    b->setPopoverTargetViewEdge(7);   // refused
    EXPECT_EQ(b->popoverTargetViewEdge(), 2);
    EXPECT_FALSE(b->twoPreviews());

    // Closed: the images are neither kept nor read.
    std::weak_ptr<PLMTLTextureImage> dropped;
    {
        // Moved on into the push, so after it only the weak pointer still refers to the texture,
        // and any reference that remains must be the button's.
        auto red = solidTexture(Qt::red);
        dropped = red;
        pushBoth(*b, std::move(red), solidTexture(Qt::blue));
    }
    // The push of a first picture switches the button to two pictures even while it is closed and
    // the image itself is dropped.
    EXPECT_TRUE(b->twoPreviews());
    // Checked without waiting: a closed button must not hold the frame even for a moment after the
    // push returns.
    EXPECT_TRUE(dropped.expired());
    EXPECT_EQ(b->readBackCount(), 0);

    b->buttonClicked();
    ASSERT_TRUE(b->popoverOpen());
    EXPECT_TRUE(b->isChecked());
    ASSERT_TRUE(b->popover() && b->popover()->isVisible());
    // Edge 2 puts the popover's left side at the target's left plus its width, the first column
    // beyond the target.
    EXPECT_EQ(b->popover()->geometry().x(), target.mapToGlobal(QPoint(0, 0)).x() + target.width()) << "right edge";

    // The second row has other colours on both sides, so a picture left over from the first row
    // would fail.
    const struct Row { QColor before, after; } rows[] = {{Qt::red, Qt::blue}, {Qt::green, Qt::white}};
    for (const auto& r : rows) {
        // Taken before the push, so the wait below asks for two new read-backs, one for each side,
        // and is not met by those of the row before.
        const int reads = b->readBackCount();
        pushBoth(*b, solidTexture(r.before), solidTexture(r.after));
        ASSERT_TRUE(PLWaitFor([&] { return b->readBackCount() >= reads + 2; }));
        EXPECT_EQ(centreOf(b->previewImage(0)), r.before.rgb());
        EXPECT_EQ(centreOf(b->previewImage(1)), r.after.rgb());
        // Grabbing renders the popover itself, so this checks what is painted inside each
        // picture's rectangle and not just the images kept by the button.
        const QImage shown = b->popover()->grab().toImage();
        for (int side : {0, 1})
            EXPECT_EQ(shown.pixel(b->previewRect(side).center()) | 0xff000000u, (side ? r.after : r.before).rgb()) << side;
    }

    // A click closes it; frames pushed then are dropped again.
    b->buttonClicked();
    EXPECT_FALSE(b->popoverOpen());
    EXPECT_FALSE(b->isChecked());
    EXPECT_FALSE(b->popover()->isVisible());
    {
        auto red = solidTexture(Qt::red);
        dropped = red;
        // A null second picture is a valid push; only the first texture is followed here.
        pushBoth(*b, std::move(red), nullptr);
    }
    EXPECT_TRUE(dropped.expired());
}

// Covers the rule of one open popover and the lookup by owner: opening the second button closes
// the first, and which owner wants frames changes with it.
TEST(PreviewPopoverButtonGL, OnlyOnePopoverIsOpenAndFramesForAnOwnerReachItsButton)
{
    REQUIRE_GPU();
    QWidget host;
    host.show();
    PreviewPopoverButton* one = PreviewPopoverButton::create(&host);
    PreviewPopoverButton* two = PreviewPopoverButton::create(&host);
    one->setPopoverTargetView(&host);
    two->setPopoverTargetView(&host);
    // Only the addresses of these two are used, as keys that tell the owners apart.
    int ownerA = 0, ownerB = 0;
    one->setPreviewOwner(&ownerA);
    two->setPreviewOwner(&ownerB);
    // Having an owner is not enough: the button must also be open before frames are wanted for it.
    EXPECT_FALSE(PreviewPopoverButton::wantsPreviewsFor(&ownerA));

    one->openPopover();
    EXPECT_TRUE(PreviewPopoverButton::wantsPreviewsFor(&ownerA));
    two->openPopover();
    EXPECT_FALSE(one->popoverOpen());
    EXPECT_TRUE(two->popoverOpen());
    EXPECT_FALSE(PreviewPopoverButton::wantsPreviewsFor(&ownerA));
    EXPECT_TRUE(PreviewPopoverButton::wantsPreviewsFor(&ownerB));
    EXPECT_FALSE(PreviewPopoverButton::wantsPreviewsFor(nullptr));

    std::thread([&] {
        PreviewPopoverButton::drawFirstPreviewForOwner(&ownerA, solidTexture(Qt::red));   // closed: dropped
        PreviewPopoverButton::drawSecondPreviewForOwner(&ownerB, solidTexture(Qt::green));
    }).join();
    // One read-back is enough, since of the two pushes only the green one goes to an open button.
    ASSERT_TRUE(PLWaitFor([&] { return two->readBackCount() >= 1; }));
    EXPECT_EQ(centreOf(two->previewImage(1)), QColor(Qt::green).rgb());
    // Read after the wait above, by which time main has already handled the green frame that was
    // pushed after the red one.
    EXPECT_EQ(one->readBackCount(), 0);

    // Deleted while still open, so the destructor has to undo both the opening and the
    // registration.
    delete two;   // a freed button's popover is closed and its owner forgotten
    EXPECT_FALSE(PreviewPopoverButton::wantsPreviewsFor(&ownerB));
}

TEST(PreviewPopoverButtonGL, TheEyesAreDrawnInTheGivenColour)
{
    const QColor tint(20, 160, 220);
    // Converted to ARGB32 so that a clear pixel reads as 0 and a fully covered one as the tint
    // with alpha 255, whatever format the eye is drawn in.
    const QImage outline = PreviewPopoverButton::eyeImage(QSize(24, 15), tint, false).convertToFormat(QImage::Format_ARGB32);
    const QImage filled = PreviewPopoverButton::eyeImage(QSize(24, 15), tint, true).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(outline.size(), QSize(24, 15));
    // In a 24 x 15 image (12, 7) is the centre. The point (6, 7), halfway to the left edge, is the
    // one that tells the two eyes apart: clear in the outline, tinted in the filled one. At (1, 7)
    // the margin must be clear.
    const struct Row { const char* name; const QImage* img; QPoint at; QRgb pixel; } rows[] = {
        {"outline: the pupil", &outline, {12, 7}, tint.rgb()},
        {"outline: open inside", &outline, {6, 7}, 0},
        {"filled: the pupil", &filled, {12, 7}, tint.rgb()},
        {"filled: the white", &filled, {6, 7}, tint.rgb()},
        {"the inset stays clear", &filled, {1, 7}, 0},
    };
    for (const auto& r : rows)
        EXPECT_EQ(r.img->pixel(r.at), r.pixel) << r.name;
}

TEST(PreviewPopoverButtonGL, OpenInPreviewRunsItsSidesBlockAndCloses)
{
    struct Case {
        const char* what;
        bool first, second, two;   // blocks set; two pictures pushed
        // The side handed to openInPreviewClicked: 0 for the first picture, 1 for the second.
        int clicked;
        bool shownA, shownB;
        int firstRuns, secondRuns;
    };
    // A side's button is shown only if its block is set, and the second also needs two pictures.
    // In the third row two pictures are pushed but only the first block exists, so button 1 stays
    // hidden and a click on side 0 runs the first block once.
    const Case cases[] = {
        {"one picture: the first block", true, true, false, 0, true, false, 1, 0},
        {"two pictures: the second block", true, true, true, 1, true, true, 0, 1},
        {"two pictures, no second block: no second button", true, false, true, 0, true, false, 1, 0},
        {"no first block: no button, a click only closes", false, false, false, 0, false, false, 0, 0},
    };
    for (const Case& c : cases) {
        // A new host and button for each case, so neither the blocks nor the one-or-two state
        // carries over.
        QWidget host;
        host.resize(200, 100);
        host.show();
        auto* b = PreviewPopoverButton::create(&host);
        b->setPopoverTargetView(&host);
        int firstRuns = 0, secondRuns = 0;
        if (c.first)
            b->setFirstOpenInPreviewClickedBlock([&] { ++firstRuns; });
        if (c.second)
            b->setSecondOpenInPreviewClickedBlock([&] { ++secondRuns; });
        // Null pictures are enough to choose the mode: drawFirstPreview means two pictures,
        // drawPreview means one. No texture is made, so the test needs no GPU.
        if (c.two)
            b->drawFirstPreview(nullptr);
        else
            b->drawPreview(nullptr);
        EXPECT_EQ(b->twoPreviews(), c.two) << c.what;
        b->buttonClicked();
        ASSERT_TRUE(b->popoverOpen()) << c.what;
        // Both button objects exist once the popover is open, even for a side that is not shown;
        // only their visibility differs.
        ASSERT_TRUE(b->openInPreviewButton(0) && b->openInPreviewButton(1)) << c.what;
        EXPECT_EQ(b->openInPreviewButton(0)->isVisible(), c.shownA) << c.what;
        EXPECT_EQ(b->openInPreviewButton(1)->isVisible(), c.shownB) << c.what;
        // Called directly and not through the widget, so that the last case can also click a side
        // whose button is hidden.
        b->openInPreviewClicked(c.clicked);
        EXPECT_FALSE(b->popoverOpen()) << c.what;
        EXPECT_FALSE(b->isChecked()) << c.what;
        EXPECT_EQ(firstRuns, c.firstRuns) << c.what;
        EXPECT_EQ(secondRuns, c.secondRuns) << c.what;
    }
}

namespace {

// A source with a pre-fader device, a post-fader device, both or neither.
class FakeAudioSource : public MirxObject, public PLAssociatedAudioSource {
public:
    // Set anew for each case; null means the source has no such device.
    std::shared_ptr<PLAudioDevice> pre, post;
    // The plain accessor answers with the post-fader device; the pre-fader one has an accessor of
    // its own.
    std::shared_ptr<PLAudioDevice> associatedAudioDevice() override { return post; }
    std::shared_ptr<PLAudioDevice> associatedPreFaderAudioDevice() override { return pre; }
};

} // namespace

// Checks which device gives which picture a strip, and that the popover's size, the second picture
// and its button all follow from the strip widths.
TEST(PreviewPopoverButtonGL, LevelStripsWidenThePicturesThatHaveADevice)
{
    const auto preDevice = std::make_shared<PLAudioDevice>(QStringLiteral("Pre"), QStringLiteral("pre"));
    const auto postDevice = std::make_shared<PLAudioDevice>(QStringLiteral("Post"), QStringLiteral("post"));
    struct Case {
        const char* what;
        int edge;
        bool two, pre, post;
        int a, b;   // strip widths
    };
    // Side by side, the first picture goes by the pre-fader device and the second by the
    // post-fader one, so a lone pre-fader device gives 16 and 0. Stacked, the post-fader device
    // gives both pictures 16. A single picture also takes its strip from the post-fader device.
    const Case cases[] = {
        {"side by side, only a pre-fader device: the first picture alone", 3, true, true, false, 16, 0},
        {"side by side, both devices", 1, true, true, true, 16, 16},
        {"stacked, only a post-fader device: both pictures follow it", 2, true, false, true, 16, 16},
        {"one picture, no audio: the plain size", 2, false, false, false, 0, 0},
        {"one picture, a post-fader device", 0, false, false, true, 16, 0},
    };
    for (const Case& c : cases) {
        QWidget host;
        host.setGeometry(300, 300, 200, 100);
        host.show();
        auto* b = PreviewPopoverButton::create(&host);
        b->setPopoverTargetView(&host);
        b->setPopoverTargetViewEdge(c.edge);
        // With a first block the first button is shown; the stacked case below measures from its
        // bottom edge.
        b->setFirstOpenInPreviewClickedBlock([] {});
        auto source = std::make_shared<FakeAudioSource>();
        source->pre = c.pre ? preDevice : nullptr;
        source->post = c.post ? postDevice : nullptr;
        // The block holds the source by value, so the source lives at least as long as the block
        // does.
        b->setAudioSourceBlock([source]() -> std::shared_ptr<MirxObject> { return source; });
        if (c.two)
            b->drawFirstPreview(nullptr);
        b->buttonClicked();
        ASSERT_TRUE(b->popoverOpen()) << c.what;
        const auto layout = PreviewPopoverButton::layoutFor(c.two, c.edge);
        EXPECT_EQ(b->layout(), layout) << c.what;
        EXPECT_EQ(b->levelStripWidth(0), c.a) << c.what;
        EXPECT_EQ(b->levelStripWidth(1), c.b) << c.what;
        const QSize plain = PreviewPopoverButton::contentSize(layout, 0, 0, true);
        // Strips beside each other add up, 16 + 16 = 32, while stacked ones share one column, so
        // the wider of the two counts: 16 and 16 widen the popover by 16. The height never
        // changes.
        const int wider = layout == PreviewPopoverButton::SideBySide ? c.a + c.b : std::max(c.a, c.b);
        EXPECT_EQ(b->popover()->size(), QSize(plain.width() + wider, plain.height())) << c.what;
        float levels[2];
        // The return value tells whether side 0 has levels to draw, which must agree with it
        // having a strip.
        EXPECT_EQ(b->levelsForDrawing(0, levels), c.a > 0) << c.what;
        if (layout == PreviewPopoverButton::SideBySide) {
            // The second picture and its button move right by the first strip.
            EXPECT_EQ(b->previewRect(1).x(), b->previewRect(0).x() + PreviewPopoverButton::kPreviewWidth + 8 + c.a) << c.what;
            EXPECT_EQ(b->openInPreviewButton(1)->x(), b->previewRect(1).x()) << c.what;
        } else if (layout == PreviewPopoverButton::Stacked) {
            EXPECT_EQ(b->previewRect(1).x(), b->previewRect(0).x()) << c.what;
            // Stacked, the second picture starts below the first one's button, not just below the
            // first picture.
            EXPECT_GT(b->previewRect(1).y(), b->openInPreviewButton(0)->geometry().bottom()) << c.what;
        }
        // The strip touches the picture's right side, without a gap.
        if (c.a)
            EXPECT_EQ(b->levelStripRect(0).left(), b->previewRect(0).x() + PreviewPopoverButton::kPreviewWidth) << c.what;
        b->closePopover();
        // Closed: the readers are gone.
        EXPECT_FALSE(b->levelsForDrawing(0, levels)) << c.what;
        EXPECT_EQ(b->levelStripWidth(0), 0) << c.what;
    }
}

TEST(PreviewPopoverButtonGL, TheLabelGivesTheSizeAndTheRateMeasuredAfreshAtEachOpening)
{
    REQUIRE_GPU();
    QWidget host;
    host.setGeometry(300, 300, 200, 100);
    host.show();
    auto* b = PreviewPopoverButton::create(&host);
    b->setPopoverTargetView(&host);
    double now = 100.0;
    // The clock reads the local by reference, so each change to it below counts at once and the
    // rate depends on no real time.
    b->setFrameClock([&] { return PLTime::fromSeconds(now); });
    const auto frame = solidTexture(Qt::red);
    // The second round is what proves the fresh start: the first opening's frames and the 60
    // second pause must not enter its rate.
    for (int opening = 0; opening < 2; ++opening) {
        b->buttonClicked();
        ASSERT_TRUE(b->popoverOpen());
        EXPECT_TRUE(b->labelText(0).isEmpty()) << "nothing shown yet";
        const int reads = b->readBackCount();
        b->drawPreview(frame);
        ASSERT_TRUE(PLWaitFor([&] { return b->readBackCount() > reads; }));
        EXPECT_EQ(b->labelText(0), QStringLiteral("32 x 18, -1.00 fps")) << "one frame gives no rate";
        // Five more frames at steps of 0.1 s make five intervals over 0.5 s, hence 10.00. Counted
        // on from the first opening, the second would have 11 intervals over 61 s, about 0.18.
        for (int i = 0; i < 5; ++i) {
            now += 0.1;
            b->drawPreview(frame);
        }
        // Waits for the text and not for a number of read-backs, so it holds whether or not every
        // pushed frame is read back.
        ASSERT_TRUE(PLWaitFor([&] { return b->labelText(0) == QStringLiteral("32 x 18, 10.00 fps"); })) << b->labelText(0).toStdString();
        b->buttonClicked();
        EXPECT_FALSE(b->popoverOpen());
        now += 60.0;   // a long pause: the next opening must not average over it
    }
}

TEST(PreviewPopoverButtonGL, WithoutAShownTargetAClickOnlyClosesTheOthers)
{
    QWidget host;
    host.setGeometry(300, 300, 200, 100);
    host.show();
    QWidget hidden;   // never shown: no window to point from
    // Opened again in each case, as the other popover that the click has to close.
    auto* open = PreviewPopoverButton::create(&host);
    open->setPopoverTargetView(&host);
    QStringList logged;
    PLLogSetSink([&](const QByteArray& line) { logged.append(QString::fromUtf8(line)); });
    struct Case {
        const char* what;
        QWidget* target;
        // Having no target is silent; a target that cannot be shown from logs one line.
        int logLines;
    };
    const Case cases[] = {
        {"no target view", nullptr, 0},
        {"a target in a hidden window", &hidden, 1},
    };
    for (const Case& c : cases) {
        logged.clear();
        open->buttonClicked();
        ASSERT_TRUE(open->popoverOpen()) << c.what;
        auto* b = PreviewPopoverButton::create(&host);
        b->setPopoverTargetView(c.target);
        b->buttonClicked();
        EXPECT_FALSE(open->popoverOpen()) << c.what << ": the other one closed";
        EXPECT_FALSE(b->popoverOpen()) << c.what;
        EXPECT_FALSE(b->isChecked()) << c.what;
        EXPECT_EQ(logged.size(), c.logLines) << c.what;
        if (c.logLines)
            EXPECT_TRUE(logged.value(0).contains("ERR: no window to show the popover from")) << logged.value(0).toStdString();
        delete b;
    }
    // The sink writes to a local list, so it has to be taken out before that list goes.
    PLLogSetSink(nullptr);
}

// A push may come from a real-time thread, so it must not wait on a lock or touch the heap, and
// the frame it replaces has to be freed on some other thread.
TEST(PreviewPopoverButtonGL, PushesToAnOpenPopoverNeitherLockAllocateNorFree)
{
    QWidget host;
    host.setGeometry(200, 200, 200, 100);
    host.show();
    auto* b = PreviewPopoverButton::create(&host);
    b->setPopoverTargetView(&host);
    int owner = 0;
    b->setPreviewOwner(&owner);
    // Pushed before the opening so that both sides are in use when the measured pushes come.
    b->drawFirstPreview(nullptr);   // two pictures
    b->openPopover();
    ASSERT_TRUE(b->popoverOpen());

    // Filled by the frames' deleters on whatever thread they run, while the test polls the count;
    // hence the lock.
    struct FreedLog {
        std::mutex lock;
        std::vector<std::thread::id> threads;
        size_t count()
        {
            std::lock_guard<std::mutex> g(lock);
            return threads.size();
        }
    };
    // Shared with every deleter, so the log outlives whichever frame is freed last.
    const auto freed = std::make_shared<FreedLog>();
    constexpr int kFrames = 12;
    std::vector<std::shared_ptr<PLMTLTextureImage>> frames;
    for (int i = 0; i < kFrames; ++i)
        frames.emplace_back(new PLMTLTextureImage(nullptr), [freed](PLMTLTextureImage* p) {
            {
                std::lock_guard<std::mutex> g(freed->lock);
                freed->threads.push_back(std::this_thread::get_id());
            }
            delete p;
        });
    // Each way in: the button itself and the owner registry, both sides.
    std::thread::id pusherId;
    // Given its full size beforehand, and written only by the pusher until the join, so the
    // results need no lock.
    std::vector<dsptest::RealTimeCounts> counts(kFrames);
    std::thread pusher([&] {
        pusherId = std::this_thread::get_id();
        for (int i = 0; i < kFrames; ++i) {
            // Taken out of the list before measuring, so the push receives the only reference.
            // Were the push to let go of it, the deleter would run right there and log the
            // pusher's thread.
            auto f = std::move(frames[size_t(i)]);
            counts[size_t(i)] = dsptest::realTimeCountsDuring([&] {
                // Twelve frames give four to each way in: the first side gets eight, four of them
                // through the owner, and the second side four.
                switch (i % 3) {
                case 0: b->drawFirstPreview(std::move(f)); break;
                case 1: PreviewPopoverButton::drawSecondPreviewForOwner(&owner, std::move(f)); break;
                default: PreviewPopoverButton::drawFirstPreviewForOwner(&owner, std::move(f)); break;
                }
            });
        }
    });
    // Main is blocked here, so all twelve pushes are made with no main-thread work in between to
    // take frames away.
    pusher.join();
    for (int i = 0; i < kFrames; ++i)
        EXPECT_TRUE(counts[size_t(i)].clean()) << "push " << i << ": " << counts[size_t(i)].allocations
                                               << " allocations, " << counts[size_t(i)].locks << " locks";
    b->closePopover();   // lets go of the two latest
    ASSERT_TRUE(PLWaitFor([&] { return freed->count() == size_t(kFrames); }));
    std::lock_guard<std::mutex> g(freed->lock);
    for (const auto& id : freed->threads)
        EXPECT_NE(id, pusherId);
}

TEST(PreviewPopoverButtonGL, CloseFromAnotherThreadClosesOnMainOnlyTheOpeningItWasSentDuring)
{
    QWidget host;
    host.setGeometry(200, 200, 200, 100);
    host.show();
    auto* b = PreviewPopoverButton::create(&host);
    b->setPopoverTargetView(&host);
    // Main is held in the join, so when this returns the request has been sent but main has not
    // yet had a chance to act on it.
    const auto closeFromThread = [&] { std::thread([&] { b->closeClicked(); }).join(); };

    // On main it closes at once.
    b->openPopover();
    b->closeClicked();
    EXPECT_FALSE(b->popoverOpen());

    // From a thread: closed once main gets to it.
    b->openPopover();
    closeFromThread();
    EXPECT_TRUE(b->popoverOpen()) << "nothing happens off main";
    ASSERT_TRUE(PLWaitFor([&] { return !b->popoverOpen(); }));
    EXPECT_FALSE(b->isChecked());

    // Closed and opened again before main got to it: the new opening stays.
    b->openPopover();
    // Sent during the third opening and still pending when the fourth begins, so it must be
    // recognised as stale and ignored.
    closeFromThread();
    b->closePopover();
    b->openPopover();
    // The condition is never true, so this simply gives main the full 100 ms to handle the pending
    // request.
    PLWaitFor([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_TRUE(b->popoverOpen());

    // The button gone before main got to it: nothing is reached.
    closeFromThread();
    delete b;
    // There is nothing left to compare: the test passes if the late request does not touch the
    // deleted button.
    PLWaitFor([] { return false; }, std::chrono::milliseconds(100));
}
