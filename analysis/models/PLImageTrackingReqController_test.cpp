/*
 * Checks the box scores and the match order on tables of cases, then drives the controller frame
 * by frame through detectionComplete with hand-made boxes. Successive frames on one controller
 * show identity, ageing, contests and selection, since the outcome of a frame depends on the
 * targets left by the one before. The last test goes through a request with a stub detector
 * instead, to cover the way from image to completed handler.
 */
#include "analysis/models/PLImageTrackingReqController.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// The confidence is fixed because matching reads only the box.
PLVisionObservation box(double x, double y, double w, double h) { return {QString(), QRectF(x, y, w, h), 1.0f}; }

// A null maker is enough, since these tests feed results in directly and ask for no request. The
// null completed handler silences the default log line.
std::shared_ptr<PLImageTrackingReqController> controller(uint64_t stickiness = 10)
{
    auto c = PLImageTrackingReqController::create(nullptr);
    c->setCompletedHandler(nullptr);
    c->setMaxUntrackedFrameCount(stickiness);
    return c;
}

QList<double> xs(const QList<PLImageTrackingTargetPtr>& targets)
{
    QList<double> out;
    for (const auto& t : targets)
        out.append(t->normBoundingBox().x());
    return out;
}

TEST(PLImageTrackingReqController, ConfidencesOfBoxPairs)
{
    struct Case {
        const char* what;
        QRectF a, b;
        double isect, shape;
    } const cases[] = {
        {"equal boxes", {0.1, 0.1, 0.2, 0.2}, {0.1, 0.1, 0.2, 0.2}, 1.0, 1.0},
        {"inside one of twice its area", {0.0, 0.0, 0.2, 0.2}, {0.0, 0.0, 0.2, 0.4}, 0.75, (0.5 + 0.5) / 2},
        {"twice the area folds as a half", {0.0, 0.0, 0.2, 0.4}, {0.0, 0.0, 0.2, 0.2}, 0.75, (0.5 + 0.5) / 2},
        {"same shape elsewhere", {0.0, 0.0, 0.1, 0.1}, {0.8, 0.8, 0.1, 0.1}, 0.0, 1.0},
        {"touching edges do not intersect", {0.0, 0.0, 0.1, 0.1}, {0.1, 0.0, 0.1, 0.1}, 0.0, 1.0},
        {"zero box", {0, 0, 0, 0}, {0.1, 0.1, 0.2, 0.2}, 0.0, 0.0},
    };
    // Covers both sides of the folding: the second and third cases swap the boxes and must score
    // the same.
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(PLTrackingIntersectionConfidence(c.a, c.b), c.isect) << c.what;
        EXPECT_DOUBLE_EQ(PLTrackingShapeConfidence(c.a, c.b), c.shape) << c.what;
    }
}

TEST(PLImageTrackingReqController, MatchOrderPutsTheBetterMatchLast)
{
    struct Case {
        const char* what;
        double isectA, shapeA, isectB, shapeB;
        int want;
    } const cases[] = {
        {"both good shapes, close: overlap decides", 0.9, 0.85, 0.2, 0.9, 1},
        {"both good shapes, far apart: shape decides", 0.9, 0.81, 0.2, 0.95, -1},
        {"only one good shape", 0.99, 0.5, 0.0, 0.8, -1},
        {"no good shape, one good overlap", 0.7, 0.5, 0.3, 0.7, 1},
        {"neither good: shape decides", 0.1, 0.6, 0.6, 0.5, 1},
        {"equal", 0.5, 0.5, 0.5, 0.5, 0},
    };
    // Each pair is compared both ways round, since a sort needs swapped arguments to give the
    // opposite sign.
    for (const auto& c : cases) {
        const PLImageTrackingTargetMatch a{nullptr, c.isectA, c.shapeA}, b{nullptr, c.isectB, c.shapeB};
        EXPECT_EQ(PLTrackingTargetMatchOrder(a, b), c.want) << c.what;
        EXPECT_EQ(PLTrackingTargetMatchOrder(b, a), -c.want) << c.what;
    }
}

TEST(PLImageTrackingReqController, TwoStillPeopleKeepTheirTargetsAndTheLargerIsCurrent)
{
    auto c = controller();
    // The larger box (area 0.1 against 0.03) is listed first but stands further right, so list
    // order and choice of the current target are tested independently.
    const QList<PLVisionObservation> frame = {box(0.6, 0.2, 0.2, 0.5), box(0.1, 0.2, 0.1, 0.3)};
    c->detectionComplete(frame, {});
    const auto first = c->targets();
    ASSERT_EQ(xs(first), (QList<double>{0.1, 0.6}));
    EXPECT_EQ(c->target(), first[1]);
    for (int i = 0; i < 5; ++i)
        c->detectionComplete(frame, {});
    EXPECT_EQ(c->targets(), first);
    EXPECT_EQ(c->target(), first[1]);
    for (const auto& t : first)
        EXPECT_EQ(t->framesSinceLastTracked(), 0u);
    // Moves from the last target round to the first, the smaller one. The frame that follows must
    // not hand the selection back to the larger.
    c->selectNextTarget();
    EXPECT_EQ(c->target(), first[0]);
    c->detectionComplete(frame, {});
    EXPECT_EQ(c->target(), first[0]);
    c->selectPrevTarget();
    EXPECT_EQ(c->target(), first[1]);
}

TEST(PLImageTrackingReqController, AHiddenPersonSurvivesItsStickinessThenTheLargestLeftIsCurrent)
{
    auto c = controller(3);
    // Both have an aspect ratio of 0.5, but their areas are 0.18 and 0.02, so the shape score is
    // about 0.56. That is under the 0.8 needed, and they do not overlap, so the small box cannot
    // stand in for the hidden big one.
    const auto big = box(0.5, 0.1, 0.3, 0.6), small = box(0.1, 0.1, 0.1, 0.2);
    c->detectionComplete({big, small}, {});
    const auto current = c->target();
    ASSERT_EQ(current->normBoundingBox(), big.boundingBox);
    c->detectionComplete({small}, {});
    c->detectionComplete({small}, {});
    EXPECT_EQ(c->target(), current) << "two frames hidden, stickiness 3";
    EXPECT_EQ(current->framesSinceLastTracked(), 2u);
    // A shift of 0.01 on a width of 0.3 leaves about 0.97 of each box overlapping, well above the
    // 0.7 needed.
    c->detectionComplete({box(0.51, 0.1, 0.3, 0.6), small}, {});
    EXPECT_EQ(c->target(), current) << "back in about the same place";
    EXPECT_EQ(current->framesSinceLastTracked(), 0u);
    // The third miss brings the count to the stickiness of 3, which removes the target and leaves
    // the small box to become current.
    for (int i = 0; i < 3; ++i)
        c->detectionComplete({small}, {});
    ASSERT_EQ(c->targets().size(), 1);
    EXPECT_EQ(c->target()->normBoundingBox(), small.boundingBox);
}

TEST(PLImageTrackingReqController, AContestedBoxGoesToTheTargetItSuitsBest)
{
    auto c = controller();
    c->detectionComplete({box(0.1, 0.1, 0.2, 0.2), box(0.25, 0.1, 0.2, 0.2)}, {});
    const auto before = c->targets();
    ASSERT_EQ(before.size(), 2);
    // One box overlapping the left target most; the right one has no other match and ages.
    c->detectionComplete({box(0.12, 0.1, 0.2, 0.2)}, {});
    const auto after = c->targets();
    ASSERT_EQ(after.size(), 2);
    // Both old boxes have the same shape as the new one, so overlap decides: 0.18 of 0.2 is shared
    // with the left (0.9), 0.07 of 0.2 with the right (0.35).
    EXPECT_DOUBLE_EQ(before[0]->normBoundingBox().x(), 0.12);
    EXPECT_EQ(before[0]->framesSinceLastTracked(), 0u);
    EXPECT_DOUBLE_EQ(before[1]->normBoundingBox().x(), 0.25);
    EXPECT_EQ(before[1]->framesSinceLastTracked(), 1u);
}

TEST(PLImageTrackingReqController, SelectionWithFewTargets)
{
    auto c = controller();
    // On an empty list each selection returns without touching the current target.
    c->selectNextTarget();
    c->selectRandomTarget();
    EXPECT_EQ(c->target(), nullptr);
    c->detectionComplete({box(0.2, 0.2, 0.1, 0.1)}, {});
    const auto only = c->target();
    ASSERT_NE(only, nullptr);
    c->setTarget(nullptr);
    c->selectNextTarget();
    c->selectPrevTarget();
    EXPECT_EQ(c->target(), nullptr) << "one target: next and previous do nothing";
    // Random selection needs only one target, unlike next and previous, and here can only land on
    // index 0.
    c->selectRandomTarget();
    EXPECT_EQ(c->target(), only);
}

TEST(PLImageTrackingReqController, TargetsAreListedLeftToRight)
{
    auto c = controller();
    // The two boxes at x 0.3 arrive with the wider one first, so the tie must be settled by
    // centre: 0.325 before 0.35.
    c->detectionComplete({box(0.1, 0, 0.1, 0.1), box(0.5, 0, 0.1, 0.1), box(0.3, 0, 0.1, 0.1), box(0.3, 0.5, 0.05, 0.1)}, {});
    EXPECT_EQ(xs(c->targets()), (QList<double>{0.1, 0.3, 0.3, 0.5}));
    EXPECT_DOUBLE_EQ(c->targets()[1]->normBoundingBox().width(), 0.05) << "equal origins: the nearer centre first";
}

TEST(PLImageTrackingReqController, NoStickinessKeepsNoTarget)
{
    auto c = controller(0);
    // The new target's count of 0 already reaches a stickiness of 0, so it is evicted in the frame
    // that added it.
    c->detectionComplete({box(0.2, 0.2, 0.3, 0.3)}, {});
    EXPECT_TRUE(c->targets().isEmpty());
    EXPECT_EQ(c->target(), nullptr);
}

TEST(PLImageTrackingReqController, BadBoxesAreDroppedAndFloodsCapped)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    auto c = controller();
    // One box for each way to fail: a NaN origin, no width, a negative height and an infinite
    // width.
    c->detectionComplete({box(nan, 0, 0.1, 0.1), box(0, 0, 0, 0.1), box(0, 0, 0.1, -0.1), box(0, 0, inf, 0.1)}, {});
    EXPECT_TRUE(c->targets().isEmpty());
    EXPECT_EQ(c->target(), nullptr);

    QList<PLVisionObservation> flood;
    // All 1500 boxes are finite and have a size, so nothing but the limit can reduce their number.
    for (int i = 0; i < 1500; ++i)
        flood.append(box(i / 1500.0, 0, 0.0005, 0.0005 * (1 + i % 7)));
    c->detectionComplete(flood, {});
    EXPECT_EQ(c->targets().size(), PLImageTrackingReqController::maxObservations);
}

TEST(PLImageTrackingReqController, RequestsFeedTheirResultBackAndTheHandlerSeesIt)
{
    // Ignores the image and reports one fixed box. The flag exists so that the setup handler's
    // effect can be seen from outside.
    struct Fixed : PLVisionRequest {
        bool upperBody = true;
        QList<PLVisionObservation> perform(const QImage&, QString*) override { return {box(0.4, 0.4, 0.2, 0.2)}; }
    };
    auto c = PLImageTrackingReqController::create([] { return std::make_unique<Fixed>(); });
    c->setSetupHandler([](PLVisionRequest& r) { static_cast<Fixed&>(r).upperBody = false; });
    QRectF seen;
    // Calls back into the controller from the handler, as real users do. With no earlier target,
    // the single box is already current by then.
    c->setCompletedHandler([&](PLImageTrackingReqController& self, const QImage&) {
        if (auto t = self.target())
            seen = t->normBoundingBox();
    });
    EXPECT_EQ(c->requestForImage(QImage()), nullptr);
    QImage image(8, 8, QImage::Format_RGBA8888);
    auto request = c->requestForImage(image);
    ASSERT_NE(request, nullptr);
    EXPECT_FALSE(static_cast<Fixed&>(request->request()).upperBody);
    request->perform();
    EXPECT_EQ(seen, QRectF(0.4, 0.4, 0.2, 0.2));
    // Drops the only strong reference. The request still owns its detector and image, so
    // performing it must remain harmless.
    c.reset();
    request->perform(); // the controller is gone: nothing to feed
}

} // namespace
