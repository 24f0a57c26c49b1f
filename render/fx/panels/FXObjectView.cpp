/*
 * Adds an on/off button that drives the object's bypass and a cross that takes the object out of
 * its chain. updateSprites places both against the title bar once the base class has done its own
 * layout; clicks then arrive in enableButtonUsed and deleteSpriteAction, which do nothing after
 * teardown. Sprites live in bounds coordinates with y up, while the button and the painter use y
 * down, so layout and drawing each convert.
 */
#include "render/fx/panels/FXObjectView.h"

#include "render/fx/panels/ObjectChainLayout.h"

#include "platform/foundation/MainThread.h"
#include "ui/controls/PLButton.h"

#include <QPainter>

#include <cmath>

FXObjectView::FXObjectView(const QSizeF& size, QWidget* parent) : ObjectChainObjectView(size, parent)
{
    enableButton_ = new PLButton(this);
    enableButton_->setMinimumSize(0, 0);   // the bar is 15 points high
    enableButton_->resize(35, 13);
    enableButton_->setButtonType(1);
    enableButton_->setTitle(QStringLiteral("Off"));
    enableButton_->setTitle2(QStringLiteral("On"));
    enableButton_->setBoolValue(true, false);
    // The action is handed to the main thread and may run after the panel has been destroyed; the
    // QPointer is null by then.
    QPointer<FXObjectView> self(this);
    enableButton_->setAction([self](const std::shared_ptr<MirxObject>&, const PLUISender&) {
        runOnMain([self] {
            if (self)
                self->enableButtonUsed();
        }, true);
    });
    deleteSprite_ = makeSpriteAtTop();   // above the title bar, so it wins the click
    sprite(deleteSprite_)->draw = [this](QPainter& p, const Sprite& s) { drawDeleteSprite(p, s); };
    sprite(deleteSprite_)->action = [this](const Sprite& s) { deleteSpriteAction(s); };
}

FXObjectView::~FXObjectView() = default;

void FXObjectView::updateSprites()
{
    ObjectChainObjectView::updateSprites();
    if (deleted())
        return;
    const Sprite* bar = titleBarSprite();
    Sprite* del = deleteSprite();
    if (!bar || !del)
        return;
    const QRectF t = bar->rect;
    // With a bar 280 x 15 at (0, 85) in bounds 100 high, the cross lands at (265, 86). The button
    // then goes to x 265 - 2 - 35 = 228, and its top to 100 - 86 - 13 = 1 in widget coordinates.
    del->rect = QRectF(std::round(t.x() + t.width() - 2 - 13), std::round(t.y() + t.height() - 1 - 13), 13, 13);
    const QRectF in = del->rect.adjusted(2, 2, -2, -2);
    deletePath_ = QPainterPath();
    deletePath_.moveTo(in.left(), in.bottom());
    deletePath_.lineTo(in.right(), in.top());
    deletePath_.moveTo(in.right(), in.bottom());
    deletePath_.lineTo(in.left(), in.top());
    // Left of the cross, centred on it; in bounds coordinates y up, the widget flips it.
    const double bx = std::round(del->rect.x() - 2 - enableButton_->width());
    const double by = std::round(del->rect.y() + 6.5 - enableButton_->height() / 2.0);
    const QRectF b = bounds();
    const QPoint origin(int(bx - b.x()), int(b.y() + b.height() - by - enableButton_->height()));
    if (enableButton_->pos() != origin)
        enableButton_->move(origin);
}

void FXObjectView::resizeSpriteAction(const Sprite&) {}

void FXObjectView::deleteSpriteAction(const Sprite& s)
{
    // Only the press counts, so the later events of the same click do not remove anything again.
    if (deleted() || s.hidden || s.lastActionType != MouseDown)
        return;
    const auto o = object();
    const auto chain = o ? o->chain() : nullptr;
    if (!chain)
        return;
    // The local shared pointers keep the object and its chain alive through the removal and the
    // refit, which must see the chain without the object.
    chain->removeObject(o.get());
    ObjectChainLayout::refit(chain.get());
}

void FXObjectView::enableButtonUsed()
{
    if (deleted())
        return;
    if (const auto o = object())
        o->setBypass(!enableButton_->boolValue());
}

void FXObjectView::prepareToBeDeleted()
{
    if (deleted())
        return;
    if (enableButton_)
        enableButton_->prepareToBeDeleted();
    // The panel's own parts go before the base class tears down the rest.
    removeSprite(deleteSprite_);
    ObjectChainObjectView::prepareToBeDeleted();
}

void FXObjectView::drawDeleteSprite(QPainter& p, const Sprite& s)
{
    if (s.hidden)
        return;
    const QVariantMap attrs = getRelevantColorDict().value(QStringLiteral("titleBarFontAttribs")).toMap();
    const QRectF b = bounds();
    // Maps y to top - y: with bounds from 0 to 100, a point at y 86 is drawn at 14.
    QTransform t(1, 0, 0, -1, -b.x(), b.y() + b.height());
    p.save();
    p.setPen(QPen(attrs.value(QStringLiteral("NSColor")).value<QColor>(), 2));
    p.drawPath(t.map(deletePath_));
    p.restore();
}
