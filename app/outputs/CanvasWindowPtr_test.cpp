/*
 * Checks the configuration without a GUI: how frames snap, what snapshots store and restore, how
 * bad input is handled, what a copy carries, and that an unopened window does not draw. Most tests
 * start from configured(), whose values differ from the defaults, so a setting that is lost or
 * reset shows up.
 */
#include "app/outputs/CanvasDisplayPtr.h"
#include "app/outputs/CanvasWindowPtr.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct FrameCase {
    QRectF in;
    QRectF stored;
};

TEST(CanvasWindowPtr, DisplayFrameSnapsEachEdgeToTheNearestPoint)
{
    // In the second row the right edge is -0.6 + 320 = 319.4, which becomes 319, and the left edge
    // becomes -1, so the width stays 320. The third row shows that a tiny frame may collapse to an
    // empty one.
    const FrameCase cases[] = {
        {{10.4, 20.6, 100.2, 50.5}, {10, 21, 101, 50}},   // right 110.6 -> 111, top 71.1 -> 71
        {{-0.6, -10.2, 320.0, 240.0}, {-1, -10, 320, 240}},
        {{0, 0, 0.4, 0.4}, {0, 0, 0, 0}},
        {{1920, 0, 1280, 720}, {1920, 0, 1280, 720}},
    };
    for (const auto& c : cases) {
        auto w = CanvasWindowPtr::create();
        w->setDisplayFrame(c.in);
        EXPECT_EQ(w->displayFrame(), c.stored) << c.in.x() << " " << c.in.y();
    }
    auto w = CanvasWindowPtr::create();
    EXPECT_EQ(w->displayFrame(), QRectF(320, 240, 320, 240));   // the frame at set-up
    // Both frames are refused whole, so the valid parts of the rectangle are not taken over
    // either.
    w->setDisplayFrame(QRectF(NAN, 0, 10, 10));
    w->setDisplayFrame(QRectF(0, 0, INFINITY, 10));
    EXPECT_EQ(w->displayFrame(), QRectF(320, 240, 320, 240));
}

// Leaves flipV at its default of false, so the two flips differ and a mix-up between them would be
// noticed. The frame is stored snapped, as 10, 21, 101, 50.
std::shared_ptr<CanvasWindowPtr> configured()
{
    auto w = CanvasWindowPtr::create();
    w->setDisplayFrame(QRectF(10.4, 20.6, 100.2, 50.5));
    w->setUserResizable(true);
    w->setSource(QStringLiteral("Layer 2"));
    w->setSourceRect(QRectF(0, 0, 1280, 720));
    w->setWindowDstRect(QRectF(5, 6, 7, 8));
    w->setCanvasSizingMode(-1);
    w->setFlipH(true);
    w->setKeepCanvasAspectRatioOnResize(true);
    w->setEnabled(false);
    w->setDisplayToCanvasTransform(QTransform::fromScale(2, 3));
    return w;
}

TEST(CanvasWindowPtr, SnapshotRoundTripKeepsTheStoredKeys)
{
    auto w = configured();
    const QVariantMap snap = w->createSnapshot();
    EXPECT_EQ(snap.value("dispFrame").toString(), "{{10, 21}, {101, 50}}");
    EXPECT_EQ(snap.value("canvSrc").toString(), "{{0, 0}, {1280, 720}}");
    EXPECT_EQ(snap.value("source").toString(), "Layer 2");
    EXPECT_EQ(snap.value("canvSizeMode").toLongLong(), -1);
    EXPECT_EQ(snap.value("resizable").toBool(), true);
    EXPECT_EQ(snap.value("flipH").toBool(), true);
    EXPECT_EQ(snap.value("flipV").toBool(), false);
    EXPECT_EQ(snap.value("keepCanvasAspectRatioOnResize").toBool(), true);
    EXPECT_EQ(snap.value("enabled").toBool(), false);
    // Neither the destination rectangle, the transform, the display nor the identity is stored.
    EXPECT_EQ(snap.size(), 9);

    // A fresh object has its own uuid, and loading does not change it; only copy() carries the
    // identity over.
    auto back = CanvasWindowPtr::create();
    back->loadSnapshot(snap);
    EXPECT_EQ(back->createSnapshot(), snap);
    EXPECT_NE(back->uuid(), w->uuid());
    EXPECT_FALSE(back->displayToCanvasTransform().has_value());
    EXPECT_EQ(back->windowDstRect(), QRectF());

    auto noSource = CanvasWindowPtr::create();
    EXPECT_FALSE(noSource->createSnapshot().contains("source"));
}

TEST(CanvasWindowPtr, LoadingToleratesMissingKeysAndWrongTypes)
{
    auto w = configured();
    // An empty map separates the two groups of settings: those that fall back to a default and
    // those that keep their value.
    w->loadSnapshot({});
    EXPECT_TRUE(w->source().isNull());   // shows "Main Output" when it opens
    EXPECT_FALSE(w->flipH());
    EXPECT_FALSE(w->keepCanvasAspectRatioOnResize());
    EXPECT_TRUE(w->enabled());
    EXPECT_EQ(w->displayFrame(), QRectF(10, 21, 101, 50));   // absent: unchanged
    EXPECT_EQ(w->canvasSizingMode(), -1);
    EXPECT_TRUE(w->userResizable());

    // Each entry but the last has an unusable type or value. The text "false" does not switch the
    // window off, as enabled falls back to true, while the integer 1 is a valid flag and sets
    // flipV.
    const QVariantMap junk{
        {"dispFrame", "{{1, 2}, {nan, 4}}"}, {"canvSrc", 42}, {"source", 7}, {"canvSizeMode", 2.5},
        {"resizable", "no"}, {"flipH", QVariantList{}}, {"enabled", "false"}, {"flipV", 1},
    };
    auto v = configured();
    v->loadSnapshot(junk);
    EXPECT_EQ(v->displayFrame(), QRectF(10, 21, 101, 50));
    EXPECT_EQ(v->sourceRect(), QRectF(0, 0, 1280, 720));
    EXPECT_TRUE(v->source().isNull());
    EXPECT_EQ(v->canvasSizingMode(), -1);
    EXPECT_TRUE(v->userResizable());
    EXPECT_FALSE(v->flipH());
    EXPECT_TRUE(v->enabled());
    EXPECT_TRUE(v->flipV());

    // The first two are whole numbers outside the 32-bit range. The last would become mode 1 if
    // booleans counted as numbers.
    for (const QVariant& mode : {QVariant(1e12), QVariant(qint64(1) << 40), QVariant(true)}) {
        auto m = configured();
        m->loadSnapshot({{"canvSizeMode", mode}});
        EXPECT_EQ(m->canvasSizingMode(), -1) << mode.toString().toStdString();
    }
    auto m = configured();
    // A double is accepted when it has no fractional part.
    m->loadSnapshot({{"canvSizeMode", 3.0}});
    EXPECT_EQ(m->canvasSizingMode(), 3);
}

TEST(CanvasWindowPtr, CopyKeepsIdentityAndSettingsButNoWindow)
{
    // The local variable keeps the display alive, so the null parent seen below comes from copy()
    // and not from an expired weak pointer.
    auto display = CanvasDisplayPtr::create();
    auto w = configured();
    w->setParentDisplay(display);
    auto c = w->copy();
    EXPECT_EQ(c->uuid(), w->uuid());
    EXPECT_EQ(c->createSnapshot(), w->createSnapshot());
    EXPECT_EQ(c->windowDstRect(), w->windowDstRect());
    EXPECT_EQ(c->displayToCanvasTransform(), w->displayToCanvasTransform());
    EXPECT_EQ(c->parentDisplay(), nullptr);
    EXPECT_EQ(c->window(), nullptr);
    EXPECT_FALSE(c->windowIsOpen());
    // The ending 1-0 is flipH on and flipV off.
    EXPECT_EQ(c->description(), "<Wind (10.000000, 21.000000) 101.000000 x 50.000000, 1-0>");
}

TEST(CanvasWindowPtr, ClosedOrDeletedWindowsDoNotDraw)
{
    auto w = CanvasWindowPtr::create();
    EXPECT_FALSE(w->displayLinkCallback());
    w->openWindow();   // no GUI here: the window cannot be made, and the failure is logged
    EXPECT_FALSE(w->windowIsOpen());
    EXPECT_FALSE(w->displayLinkCallback());
    // Closing without a window is allowed: closeWindow clears the open flag and returns before it
    // reaches a view.
    w->closeWindow();
    w->prepareToBeDeleted();
    EXPECT_TRUE(w->deleted());
    EXPECT_FALSE(w->displayLinkCallback());
}

} // namespace
