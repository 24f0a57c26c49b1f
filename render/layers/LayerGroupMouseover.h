#pragma once
// What the pointer is over in a group's layout editor: the sprite, where, and the name shown for
// it ("<layer>" over a layer's body, "<layer> BL", "BR", "TR" or "TL" over a corner handle). The
// sprite manager sets it from the mouse on main; the editor view and the overlay read it. Its
// fields sit behind one leaf lock, so a reader gets the text and point of one hover.
#include <QPointF>
#include <QString>

#include <memory>
#include <mutex>

class PLSprite;

class LayerGroupMouseover {
public:
    // The name shown over sprite `index` of a layer's sprites (0 the body, 1 … 4 the corners);
    // empty for any other index.
    static QString textForSprite(const QString& layerName, qsizetype index);

    std::shared_ptr<PLSprite> sprite() const;
    QString text() const;
    QPointF point() const;
    // The text and the point of one hover.
    void read(QString& text, QPointF& point) const;
    // A sprite is kept only with a text.
    void set(const std::shared_ptr<PLSprite>& sprite, const QPointF& point, const QString& text);
    // Over nothing: the point stays where it was.
    void clear();

private:
    mutable std::mutex lock_;   // a leaf
    std::weak_ptr<PLSprite> sprite_;
    QPointF point_;
    QString text_;
};
