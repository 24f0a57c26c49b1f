/*
 * Shows an icon stretched over a white widget and starts a drag of the address as soon as the
 * mouse is pressed. The press handler goes straight to startURLDrag, which takes its picture from
 * dragImage and its permitted action from sourceOperationMask.
 */
#include "ui/controls/views/PLFavIconDisplay.h"

#include "platform/foundation/PLLog.h"

#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

PLFavIconDisplay::PLFavIconDisplay(QWidget* parent) : QWidget(parent) {}

void PLFavIconDisplay::setImage(const QImage& image)
{
    // A deep copy, so an image wrapped around a caller's buffer does not depend on that buffer
    // afterwards.
    image_ = image.copy();
    update();
}

void PLFavIconDisplay::setURL(const QUrl& url)
{
    url_ = url;
}

void PLFavIconDisplay::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    if (!image_.isNull()) {
        // The white laid down first is opaque, so transparent parts of the icon show white.
        p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(rect()), image_);
    }
}

void PLFavIconDisplay::mousePressEvent(QMouseEvent* event)
{
    startURLDrag(event->position(), event);
}

QImage PLFavIconDisplay::dragImage() const
{
    if (!image_.isNull())
        return image_.copy();
    QImage blank(80, 60, QImage::Format_ARGB32_Premultiplied);
    if (!blank.isNull())
        blank.fill(Qt::transparent);
    return blank;
}

Qt::DropActions PLFavIconDisplay::sourceOperationMask(bool insideApplication)
{
    return insideApplication ? Qt::MoveAction : Qt::IgnoreAction;
}

void PLFavIconDisplay::startURLDrag(const QPointF& point, QMouseEvent* event)
{
    (void)event;
    const QImage img = dragImage();
    // An image without an icon is normally the blank one; null here means that its memory could
    // not be had.
    if (img.isNull()) {
        PLLog("\t\terr: couldn't make drag image, %s", "-[PLFavIconDisplay startURLDrag::]");
        return;
    }
    auto* mime = new QMimeData;
    // Without a valid address the drag still starts, carrying no URL.
    if (url_.isValid())
        mime->setUrls({url_});
    auto* drag = new QDrag(this);
    // The drag takes ownership of the mime data.
    drag->setMimeData(mime);
    drag->setPixmap(QPixmap::fromImage(img));
    // The image's corner sits at the pointer.
    drag->setHotSpot(QPoint(0, 0));
    (void)point;
    drag->exec(sourceOperationMask(true), Qt::MoveAction);
}
