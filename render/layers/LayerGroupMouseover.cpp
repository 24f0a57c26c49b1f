/*
 * Keeps one hover as sprite, point and text, written together under the lock so that read never
 * mixes two hovers. The sprite is held weakly, so sprite() can return null while the text is still
 * there.
 */
#include "render/layers/LayerGroupMouseover.h"

#include "platform/sprites/PLSprite.h"

QString LayerGroupMouseover::textForSprite(const QString& layerName, qsizetype index)
{
    static const char* const kCorners[4] = {"%1 BL", "%1 BR", "%1 TR", "%1 TL"};
    if (index == 0)
        return layerName;
    // The index counts the body, so corner 1 is entry 0: "Clip" with 3 gives "Clip TR", and -1 or
    // 5 gives an empty text.
    if (index >= 1 && index <= 4)
        return QString::fromLatin1(kCorners[index - 1]).arg(layerName);
    return QString();
}

std::shared_ptr<PLSprite> LayerGroupMouseover::sprite() const
{
    std::lock_guard g(lock_);
    return sprite_.lock();
}

QString LayerGroupMouseover::text() const
{
    std::lock_guard g(lock_);
    return text_;
}

QPointF LayerGroupMouseover::point() const
{
    std::lock_guard g(lock_);
    return point_;
}

void LayerGroupMouseover::read(QString& text, QPointF& point) const
{
    std::lock_guard g(lock_);
    text = text_;
    point = point_;
}

void LayerGroupMouseover::set(const std::shared_ptr<PLSprite>& sprite, const QPointF& point, const QString& text)
{
    std::lock_guard g(lock_);
    sprite_ = text.isEmpty() ? nullptr : sprite;
    point_ = point;
    text_ = text;
}

void LayerGroupMouseover::clear()
{
    std::lock_guard g(lock_);
    sprite_.reset();
    text_.clear();
}
