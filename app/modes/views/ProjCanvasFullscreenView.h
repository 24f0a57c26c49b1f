#pragma once
// The fullscreen mode's map of the screens: every display's frame, outlined and numbered (the
// main screen with its menu-bar strip), the selected window model's screens tinted red and the
// canvas outlined in green where the model's sizing mode puts it. Laid out y up, like the screen
// frames; only the painting flips to Qt's y down.
// Main thread only. Holds the controller weakly.
#include <QList>
#include <QRectF>
#include <QWidget>

#include <memory>

class ProjCanvasFullscreenController;

class ProjCanvasFullscreenView : public QWidget {
public:
    explicit ProjCanvasFullscreenView(QWidget* parent = nullptr);

    void setFullscreenController(const std::weak_ptr<ProjCanvasFullscreenController>& c) { controller_ = c; }

    // What a draw shows, in view coordinates with y up.
    struct Layout {
        struct Display {
            QRectF rect;   // rounded
            int screenNumber = -1;
        };
        QList<Display> displays;
        QList<QRectF> tints;   // not rounded
        QRectF canvasOutline;
    };
    Layout layout() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF toQt(const QRectF& r) const { return QRectF(r.x(), height() - r.y() - r.height(), r.width(), r.height()); }

    std::weak_ptr<ProjCanvasFullscreenController> controller_;
};
