/*
 * Draws a position pad from three sprites, the background, the canvas and the point's mark, and
 * turns mouse gestures on it into values for the element. updateSprites maps the element's point,
 * 0 to 1 on both axes, to widget coordinates. actionSprite does the reverse, hands the result to
 * the element and asks for new sprites, so the mark is placed from the element's value. A right
 * press or a control-click opens a menu for binding the element to a point node instead.
 */
#include "ui/builder/PositionUI.h"

#include "platform/gpu/COM_PALUND_PLOPENSOURCE_PLSizingTool.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/sprites/PLSprite.h"
#include "ui/builder/models/ElementParts.h"
#include "ui/builder/models/PositionElement.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/workspace/OSCAddressSpaceMenu.h"

#include <QAction>
#include <QMenu>
#include <QPainter>

#include <algorithm>

namespace {
constexpr double kPointSide = 8.0;

// A key missing at any level gives an empty map and in the end an invalid colour, which
// markingColor tests for.
QColor highlightColor()
{
    const QVariantMap unsync = ButtonUIObject::buttonColorDict()
                                   .value(QStringLiteral("selected")).toMap()
                                   .value(QStringLiteral("unsync")).toMap();
    return unsync.value(QStringLiteral("onStrokeColor")).value<QColor>();
}
} // namespace

PositionUI::PositionUI(const std::shared_ptr<PositionElement>& element, QWidget* parent)
    : ElementPadKind(true, parent), element_(element)
{
}

PositionUI::~PositionUI() = default;

QRectF PositionUI::canvasRect() const { return canvasSprite_->rect(); }
QRectF PositionUI::pointRect() const { return markSprite_->rect(); }

void PositionUI::updateSprites()
{
    const auto e = element_.lock();
    const QRectF bounds = rect();
    bgSprite_->setRect(bounds);
    // Without an element only the background follows the widget; the other two sprites keep their
    // last rectangles.
    if (!e)
        return;
    const QSizeF size = e->size();
    const QRectF canvas = COM_PALUND_PLOPENSOURCE_PLSizingTool::rectThatFitsRect(QRectF(QPointF(), size), bounds,
                                                                               COM_PALUND_PLOPENSOURCE_PLSizingTool::Fit);
    canvasSprite_->setRect(canvas);
    const QPointF p = e->point();
    // The point's y runs up; the widget's down.
    const QPointF centre(canvas.x() + p.x() * canvas.width(), canvas.y() + canvas.height() - p.y() * canvas.height());
    // With a canvas of 100 by 50 at the origin and the point (0.25, 0.2), the centre is (25, 50 -
    // 10 = 40) and the mark covers 21 to 29 across and 36 to 44 down.
    markSprite_->setRect(QRectF(centre.x() - kPointSide / 2, centre.y() - kPointSide / 2, kPointSide, kPointSide));
}

QColor PositionUI::markingColor() const
{
    const auto e = element_.lock();
    if (e && e->inspected()) {
        const QColor c = highlightColor();
        if (c.isValid())
            return c;
    }
    return labelColor();
}

void PositionUI::drawSprite(PLSprite& sprite, QPainter& painter)
{
    if (deleted())
        return;
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QColor bg = bgColor();
    const QColor mark = markingColor();
    // Whole-number edges keep the fills and the outline sharp, as antialiasing is off.
    const QRectF r = ElementParts::integral(sprite.rect());
    if (&sprite == bgSprite_.get()) {
        if (bg.isValid())
            painter.fillRect(sprite.rect(), bg);
    } else if (&sprite == canvasSprite_.get()) {
        if (bg.isValid())
            painter.fillRect(r, bg);
        if (mark.isValid()) {
            painter.setPen(QPen(mark, 1));
            painter.setBrush(Qt::NoBrush);
            // Moved in by half the pen's width, so that the outline lies inside the canvas and not
            // across its edge.
            painter.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
        }
    } else if (&sprite == markSprite_.get() && mark.isValid()) {
        painter.fillRect(r, mark);
    }
}

void PositionUI::actionSprite(PLSprite& sprite)
{
    if (deleted())
        return;
    const int type = sprite.lastActionType();
    // Control is judged by the flags of the mouse-down, so letting go of the key during a drag
    // doesn't turn the gesture into a move.
    const bool menuGesture = type == PLSprite::ActionRightMouseDown || type == PLSprite::ActionRightMouseUp
                             || (sprite.mouseDownModifierFlags() & Qt::ControlModifier);
    if (menuGesture) {
        // The menu opens once, on the press; the rest of that gesture moves nothing.
        if (type == PLSprite::ActionRightMouseDown || type == PLSprite::ActionMouseDown) {
            QMenu* menu = makeContextMenu();
            // popup returns at once, so the menu has to delete itself when it closes.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(mapToGlobal(sprite.lastActionCoords().toPoint()));
        }
        return;
    }
    const auto e = element_.lock();
    if (!e)
        return;
    const QPointF p = sprite.lastActionCoords();
    const QRectF c = canvasSprite_->rect();
    // Guards the divisions below against an empty canvas; in this form the test also turns away a
    // NaN.
    if (!(c.width() > 0) || !(c.height() > 0))
        return;
    // With a canvas from 10 and 200 wide, a press at 60 gives 0.25. A drag out to 250 would give
    // 1.2 and is held at 1, so the point stops at the edge.
    const double x = std::clamp((p.x() - c.x()) / c.width(), 0.0, 1.0);
    const double y = std::clamp((c.y() + c.height() - p.y()) / c.height(), 0.0, 1.0);
    e->positionUIUpdated(QPointF(x, y));
    setSpritesNeedUpdate(true);
}

QMenu* PositionUI::makeContextMenu()
{
    // The menu can stay open for a while, so its actions hold the element weakly and do nothing
    // once it has gone.
    std::weak_ptr<PositionElement> weak = element_;
    QMenu* menu = OSCAddressSpaceMenu::makeMenuForNode(OSCAddressSpace::mainAddressSpace(), {OSCNodeType2DPoint}, this,
                                                       [weak](QAction* item) {
                                                           if (const auto e = weak.lock(); e && item)
                                                               e->bindToPointNode(item->data().toString());
                                                       });
    // With no node menu to extend, an empty one is made, so the entry for disabling the sources is
    // still offered.
    if (!menu)
        menu = new QMenu(this);
    const QList<QAction*> existing = menu->actions();
    QAction* first = existing.isEmpty() ? nullptr : existing.first();
    QAction* disable = new QAction(QStringLiteral("Disable Data Sources"), menu);
    QObject::connect(disable, &QAction::triggered, this, [weak] {
        if (const auto e = weak.lock())
            e->disableDataSources();
    });
    menu->insertAction(first, disable);
    // Both go in before the old first entry, which gives the disable entry, the separator and then
    // the nodes. In an empty menu first is null and both are simply appended.
    menu->insertSeparator(first);
    return menu;
}
