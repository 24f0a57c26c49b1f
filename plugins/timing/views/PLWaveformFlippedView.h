#pragma once
// The curve views keep their sprites in the curves' frame (y up), as the curve model lays out its
// geometry: this base flips the mouse events handed to the sprite manager, and FlippedPainter the
// painter of a draw callback, with the view's height. Main thread (the events); the painter on
// whichever thread draws.
#include <QMouseEvent>
#include <QPainter>

class FlippedPainter {
public:
    FlippedPainter(QPainter& painter, double height) : painter_(painter)
    {
        painter_.save();
        painter_.translate(0, height);
        painter_.scale(1, -1);
    }
    ~FlippedPainter() { painter_.restore(); }
    FlippedPainter(const FlippedPainter&) = delete;
    FlippedPainter& operator=(const FlippedPainter&) = delete;

private:
    QPainter& painter_;
};

template <class Base>
class PLWaveformFlippedView : public Base {
public:
    using Base::Base;

    // A point of the curves' frame in Qt's frame of the widget, and back (the same flip).
    QPointF flipPoint(const QPointF& p) const { return QPointF(p.x(), this->height() - p.y()); }

protected:
    void mousePressEvent(QMouseEvent* e) override { relay(e, [this](QMouseEvent* f) { Base::mousePressEvent(f); }); }
    void mouseMoveEvent(QMouseEvent* e) override { relay(e, [this](QMouseEvent* f) { Base::mouseMoveEvent(f); }); }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        relay(e, [this](QMouseEvent* f) { Base::mouseReleaseEvent(f); });
    }

private:
    template <class Fn>
    void relay(QMouseEvent* e, Fn fn)
    {
        QMouseEvent f(e->type(), flipPoint(e->position()), e->scenePosition(), e->globalPosition(), e->button(),
                      e->buttons(), e->modifiers());
        fn(&f);
        e->setAccepted(f.isAccepted());
    }
};
