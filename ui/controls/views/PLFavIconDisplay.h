#pragma once
// A site's icon on white; a press drags the site's address (move, inside the application only).
// Main thread only.
#include <QImage>
#include <QUrl>
#include <QWidget>

class QMouseEvent;

class PLFavIconDisplay : public QWidget {
public:
    explicit PLFavIconDisplay(QWidget* parent = nullptr);

    QImage image() const { return image_; }
    void setImage(const QImage& image);   // a null image clears it
    QUrl url() const { return url_; }
    void setURL(const QUrl& url);

    // The drag image: the icon, or a blank 80 × 60 image without one.
    QImage dragImage() const;
    // What the drag allows: a move inside the application, nothing outside it.
    static Qt::DropActions sourceOperationMask(bool insideApplication);
    void startURLDrag(const QPointF& point, QMouseEvent* event);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QImage image_;
    QUrl url_;
};
