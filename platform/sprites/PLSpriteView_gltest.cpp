/*
 * Sends synthetic mouse events to a real widget and checks what its sprite, its parent and its
 * local copies get to see. BoxView lays out one red box and logs each action of it as text, so a
 * whole gesture sequence is compared as one list. Events are delivered synchronously, which lets
 * the expectations follow directly.
 */
#include "platform/sprites/PLSpriteView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStringList>

namespace {

// A parent that records the presses its child leaves to it.
class Parent : public QWidget {
public:
    int presses = 0;
protected:
    // Reached because QApplication offers a mouse press that the child ignored to the parent
    // widget.
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

class BoxView : public PLSpriteView {
public:
    using PLSpriteView::PLSpriteView;
    int layouts = 0;
    std::shared_ptr<PLSprite> box;
    QStringList log;
protected:
    void updateSprites() override
    {
        ++layouts;
        // The box is made once, while layouts counts each pass, repeated ones included.
        if (box)
            return;
        box = spriteManager()->makeNewSpriteAtTopForRect({10, 10, 30, 30});
        box->setDrawCallback([](PLSprite& s, QPainter& p) { p.fillRect(s.rect(), Qt::red); });
        box->setActionCallback([this](PLSprite& s) {
            log << QStringLiteral("%1 %2,%3").arg(s.lastActionType()).arg(s.mouseDownDelta().x()).arg(s.mouseDownDelta().y());
        });
    }
};

void send(QWidget& w, QEvent::Type type, Qt::MouseButton button, QPointF at, Qt::KeyboardModifiers mods = {})
{
    // Qt's set of held buttons no longer contains the button being released, so a release carries
    // none here.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, at, w.mapToGlobal(at), button, buttons, mods);
    QApplication::sendEvent(&w, &e);
}

} // namespace

TEST(PLSpriteView, PaintsSpritesAndRoutesGestures)
{
    Parent parent;
    parent.resize(100, 100);
    auto* view = new BoxView(&parent);
    view->setGeometry(0, 0, 80, 80);
    parent.show();
    const QImage shot = view->grab().toImage();
    // Stays at 1 however often showing and grab() paint, because the first drawing clears the
    // request.
    EXPECT_EQ(view->layouts, 1);
    EXPECT_EQ(shot.pixelColor(20, 20), QColor(Qt::red));
    EXPECT_NE(shot.pixelColor(60, 60), QColor(Qt::red));

    struct Step { QEvent::Type type; Qt::MouseButton button; QPointF at; };
    const Step steps[] = {
        {QEvent::MouseButtonPress, Qt::LeftButton, {15, 15}},
        {QEvent::MouseMove, Qt::LeftButton, {25, 20}},
        {QEvent::MouseMove, Qt::LeftButton, {70, 70}},   // off the sprite: still its gesture
        {QEvent::MouseButtonRelease, Qt::LeftButton, {70, 70}},
        {QEvent::MouseButtonPress, Qt::RightButton, {15, 15}},
        {QEvent::MouseButtonRelease, Qt::RightButton, {15, 15}},
        {QEvent::MouseButtonPress, Qt::LeftButton, {60, 60}},   // no sprite: the parent's
    };
    for (const Step& s : steps)
        send(*view, s.type, s.button, s.at, Qt::AltModifier);
    // Deltas count from the press: (25, 20) minus (15, 15) gives "2 10,5", and (70, 70) gives
    // 55,55. The last press, at (60, 60), hits no sprite and adds no entry.
    EXPECT_EQ(view->log, (QStringList{"1 0,0", "2 10,5", "2 55,55", "3 55,55", "5 0,0", "6 0,0"}));
    // The refused left press has put back the type of the right press before it.
    EXPECT_EQ(view->mouseDownEventType(), PLSpriteView::MouseRightDown);
    EXPECT_EQ(view->mouseDownModifierFlags(), Qt::AltModifier);
    EXPECT_FALSE(view->mouseIsDown());
    EXPECT_EQ(parent.presses, 1);
}

TEST(PLSpriteView, LocalCopiesFollowTheWidget)
{
    QWidget top;
    top.resize(200, 200);
    auto* view = new BoxView(&top);
    view->setGeometry(5, 6, 50, 40);
    // The view refreshes this one object in place, so the pointer taken here also shows the later
    // changes.
    const auto copies = view->localCopies();
    EXPECT_FALSE(copies->localHasWindow());
    top.show();
    EXPECT_TRUE(copies->localHasWindow());
    EXPECT_EQ(copies->localFrame(), QRectF(5, 6, 50, 40));
    EXPECT_EQ(copies->localBounds(), QRectF(0, 0, 50, 40));
    EXPECT_TRUE(copies->hasVisibleView());
    view->resize(70, 30);
    EXPECT_EQ(copies->localBounds(), QRectF(0, 0, 70, 30));
    view->hide();
    EXPECT_TRUE(copies->localHidden());
    EXPECT_FALSE(copies->hasVisibleView());
}
