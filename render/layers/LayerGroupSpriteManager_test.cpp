/*
 * Exercises a sprite manager that has no group attached, which leaves its starting values, its
 * guards against bad input and its static flag conversion to check. Each test creates its own
 * manager, so no state passes between them. Within a test the order of calls matters, because
 * later expectations build on what earlier calls left behind.
 */
#include "render/layers/LayerGroupSpriteManager.h"

#include "platform/gpu/CMVMTLDrawObject.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(LayerGroupSpriteManager, StartsAt640x480NeedingSprites)
{
    const auto m = LayerGroupSpriteManager::create();
    EXPECT_EQ(m->lastGroupSize(), QSizeF(640, 480));
    EXPECT_TRUE(m->spritesNeedUpdate());
    EXPECT_TRUE(m->quadSpriteArrayDict());
    EXPECT_TRUE(m->rectSpriteArrayDict());
    m->updateSprites();
    EXPECT_TRUE(m->spritesNeedUpdate()) << "without a group there is nothing to build yet";
    // Background at the bottom, the group picture above it; neither drops into multi-sprite actions.
    const auto all = m->spriteArrayCopy();
    // Fatal on a mismatch, because the next two lines index the list and would read past its end
    // if it were shorter.
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0], m->bgSprite());
    EXPECT_EQ(all[1], m->canvasSprite());
    EXPECT_TRUE(m->bgSprite()->dropFromMultiSpriteActions());
}

TEST(LayerGroupSpriteManager, ModifierFlagsOfEitherLayout)
{
    // Qt keeps shift and control at bits 25 and 26, well clear of bits 17 and 20, so one 64-bit
    // value can be tested for both layouts without ambiguity. The last case, 0x120000, is 0x20000
    // | 0x100000 and must give both modifiers.
    const struct {
        quint64 flags;
        Qt::KeyboardModifiers want;
    } cases[] = {
        {0, {}},
        {quint64(Qt::ShiftModifier), Qt::ShiftModifier},
        {quint64(Qt::ShiftModifier | Qt::ControlModifier), Qt::ShiftModifier | Qt::ControlModifier},
        {0x20000, Qt::ShiftModifier},     // shift, bit 17
        {0x100000, Qt::ControlModifier},  // the Command key, bit 20
        {0x120000, Qt::ShiftModifier | Qt::ControlModifier},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LayerGroupSpriteManager::modifiersFromFlags(c.flags), c.want) << std::hex << c.flags;
}

TEST(LayerGroupSpriteManager, SetLastGroupSize)
{
    // NaN compares unequal even to itself, so a plain "is it different from the last size" test
    // would accept it as a new size.
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        QSizeF size;
        // Expected both as the return value and as the update flag after the call: a refused or
        // repeated size must not cause a rebuild.
        bool changed;
        QSizeF after;
    };
    // In order, each from the state the one before left.
    const Case cases[] = {
        {QSizeF(1280, 720), true, QSizeF(1280, 720)},
        {QSizeF(1280, 720), false, QSizeF(1280, 720)},
        {QSizeF(nan, 720), false, QSizeF(1280, 720)},
        {QSizeF(1280, inf), false, QSizeF(1280, 720)},
        {QSizeF(-1, 10), false, QSizeF(1280, 720)},
        {QSizeF(0, 0), false, QSizeF(1280, 720)},
        {QSizeF(1, 1), true, QSizeF(1, 1)},
    };
    const auto m = LayerGroupSpriteManager::create();
    for (const Case& c : cases) {
        // Cleared before each call, so a flag found set afterwards can only come from this call
        // and not from the initial state or an earlier case.
        m->setSpritesNeedUpdate(false);
        EXPECT_EQ(m->setLastGroupSize(c.size), c.changed) << c.size.width() << " x " << c.size.height();
        EXPECT_EQ(m->spritesNeedUpdate(), c.changed);
        EXPECT_EQ(m->lastGroupSize(), c.after);
    }
}

TEST(LayerGroupSpriteManager, AfterTeardownNothingChanges)
{
    const auto m = LayerGroupSpriteManager::create();
    m->prepareToBeDeleted();
    // The second call checks that teardown may be repeated without harm.
    m->prepareToBeDeleted();
    // 100 x 100 is finite and positive, so it is the teardown that makes the manager refuse it and
    // keep its starting size.
    EXPECT_FALSE(m->setLastGroupSize(QSizeF(100, 100)));
    EXPECT_EQ(m->lastGroupSize(), QSizeF(640, 480));
    EXPECT_EQ(m->quadSpriteArrayDict(), nullptr);
    EXPECT_EQ(m->rectSpriteArrayDict(), nullptr);
    m->setSpritesNeedUpdate(true);
    m->updateSprites();
    EXPECT_TRUE(m->spritesNeedUpdate());
}

TEST(LayerGroupSpriteManager, MouseAndOverlayWithoutSprites)
{
    const auto m = LayerGroupSpriteManager::create();
    EXPECT_FALSE(m->localMouseDown(QPointF(10, 10), 0));
    EXPECT_FALSE(m->localRightMouseDown(QPointF(10, 10), 0));
    m->updateMouseoverQuadNameWithPoint(QPointF(10, 10));
    // A point that is not a number must hit nothing; the hover sprite and text are checked after
    // the exit call below.
    m->updateMouseoverQuadNameWithPoint(QPointF(std::numeric_limits<double>::quiet_NaN(), 0));
    m->updateMouseoverQuadForExit();
    EXPECT_EQ(m->mouseoverSprite(), nullptr);
    EXPECT_TRUE(m->mouseoverText().isEmpty());
    EXPECT_EQ(m->resizeRect(), QRectF());

    m->appendResizeHandlesToDrawObject(nullptr);
    const auto draw = CMVMTLDrawObject::createWithGeometryBufferCount(64, 64);
    // Fatal, since the following lines dereference the object.
    ASSERT_TRUE(draw);
    m->appendResizeHandlesToDrawObject(draw.get());
    EXPECT_EQ(draw->geometryBufferVertexCount(), 0);   // no drag selection, nothing drawn
}

} // namespace
