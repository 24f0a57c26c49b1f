/*
 * Matches a view's sprites to its item's presets, places them, and builds the outline vertices
 * around the result. Geometry is computed in backing pixels, so rectangles are multiplied by the
 * scale on the way in and sprite rectangles divided by it on the way out. populateOutline() reads
 * the background rectangle layOut() set, so it belongs after it.
 */
#include "ui/controls/UIItemSpriteLayout.h"

#include "platform/sprites/PLSprite.h"
#include "platform/sprites/PLSpriteManager.h"
#include "ui/controls/models/PLUIObjectProtocol.h"

namespace {

QRectF scaled(const QRectF& r, double m)
{
    return QRectF(r.x() * m, r.y() * m, r.width() * m, r.height() * m);
}

QRectF unscaled(const QRectF& r, double m)
{
    return QRectF(r.x() / m, r.y() / m, r.width() / m, r.height() / m);
}

} // namespace

std::shared_ptr<PLSprite> UIItemSpriteLayout::bgSprite() const
{
    std::lock_guard g(lock_);
    // Only a weak reference is kept: once the sprite is released elsewhere this gives null, and
    // the next layOut() makes a new one.
    return bgSprite_.lock();
}

QList<std::shared_ptr<PLSprite>> UIItemSpriteLayout::presetSprites() const
{
    std::lock_guard g(lock_);
    return presetSprites_;
}

void UIItemSpriteLayout::makeBgSprite(PLSpriteManager& manager)
{
    // The 1 x 1 rectangle is a placeholder until layOut() sets the real one.
    auto sprite = manager.makeNewSpriteAtBottomForRect(QRectF(0, 0, 1, 1));
    host_.wireBgSprite(*sprite);
    std::lock_guard g(lock_);
    bgSprite_ = sprite;
}

void UIItemSpriteLayout::layOut(PLSpriteManager& manager, const QRectF& b, double scale,
                                const std::shared_ptr<PLUIObjectProtocol>& item)
{
    const QStringList names = item ? item->presetNames() : QStringList();
    const bool shown = item && item->showPresetButtons();

    // Works on a copy, so the manager and host are called without lock_; readers see the former
    // list until the new one is stored below.
    QList<std::shared_ptr<PLSprite>> sprites = presetSprites();
    // One sprite per preset: make the missing ones, drop the extra ones.
    while (sprites.size() > names.size())
        manager.removeSprite(sprites.takeLast());
    while (sprites.size() < names.size()) {
        auto s = manager.makeNewSpriteAtTopForRect(QRectF(0, 0, 1, 1));
        host_.wirePresetSprite(*s);
        sprites.append(s);
    }

    const int count = int(names.size());
    layoutScale_.store(scale);
    QList<double> widths;
    if (shown)
        for (int i = 0; i < count; ++i)
            widths.append(host_.layoutLabelWidth(names.at(i), item->presetLabelAttribs(i)));
    // For example, bounds 60 high at scale 2 go in as 120, giving floor(120 / 30) = 4 rows to a
    // column.
    const UIItemGeometry::PresetLayout layout = UIItemGeometry::presetLayout(scaled(b, scale), scale, widths, shown && count > 0);
    for (int i = 0; i < count; ++i) {
        // A sprite the layout has no rectangle for keeps its last one, but its lock, visibility
        // and index are still updated.
        if (i < layout.presets.size())
            sprites.at(i)->setRect(unscaled(layout.presets.at(i), scale));
        sprites.at(i)->setLocked(!shown);
        sprites.at(i)->setHidden(!shown);
        sprites.at(i)->setUserInfo(QVariant::fromValue(qint64(i)));
    }
    {
        std::lock_guard g(lock_);
        presetSprites_ = sprites;
    }
    if (!bgSprite())
        makeBgSprite(manager);
    if (const auto bg = bgSprite())
        bg->setRect(unscaled(layout.background, scale));
}

void UIItemSpriteLayout::populateOutline(const QRectF& drawBounds, double scale, double radius, int verticesPerCorner)
{
    QRectF bgBacking;
    if (const auto bg = bgSprite())
        bgBacking = scaled(bg->rect(), scale);
    UIItemGeometry::OutlineGeometry g =
        UIItemGeometry::outlineGeometry(scaled(drawBounds, scale), bgBacking, scale, radius, verticesPerCorner);
    // Taken after the computation, and both vectors are replaced under one lock.
    std::lock_guard l(lock_);
    strokeVerts_ = std::move(g.stroke);
    cornerVerts_ = std::move(g.corners);
}

std::vector<UIItemSpriteLayout::VertTriplet> UIItemSpriteLayout::strokeVerts() const
{
    std::lock_guard l(lock_);
    return strokeVerts_;
}

std::vector<UIItemSpriteLayout::VertTriplet> UIItemSpriteLayout::cornerVerts() const
{
    std::lock_guard l(lock_);
    return cornerVerts_;
}
