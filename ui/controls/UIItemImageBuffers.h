#pragma once
// The two images a UI-item view renders into offscreen: the back one is drawn while the front
// one, the last finished, is on screen; a finished render swaps them whole. Both are reused, so a
// render allocates no image unless the size changed.
// Threads: back() and publish() on the render thread (or main laying out) under the view's render
// slot lock; front(), size() and paintFront() from any thread, under a leaf lock held only to
// swap or copy.
#include <QImage>
#include <QSizeF>

#include <mutex>

class QPainter;

class UIItemImageBuffers {
public:
    // The back image of `pixels` at `scale`, made again only when those changed; null when it
    // could not be made.
    QImage* back(const QSize& pixels, double scale);
    // The back image becomes the front one, made for `size` in points.
    void publish(const QSizeF& size);

    QImage front() const;   // a shallow copy; null before the first render
    QSizeF size() const;    // the point size the front image was made for
    // Draws the front image at the painter's origin; its size, empty before the first render.
    QSizeF paintFront(QPainter& painter) const;

private:
    mutable std::mutex lock_;   // a leaf: front_ and size_
    QImage front_;
    QSizeF size_{1, 1};
    QImage back_;   // only under the render slot lock
};
