/*
 * Chooses the lock picture once, when the view is built, and paints it centred over black. A null
 * image stands for every failed read: it sends the choice on from the stored file to the resource,
 * and leaves plain black if that fails too.
 */
#include "app/services/LockScreenControllerView.h"

#include "app/services/LockScreenController.h"
#include "app/services/TheApplication.h"
#include "platform/foundation/PLPaths.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

namespace {

// Qt's reader refuses pictures beyond its allocation limit, so a huge file falls back too.
QImage readImage(const QString& path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return {};
    QImageReader reader(path);
    // Applies the orientation stored in the file, so the image has the size it is shown at.
    reader.setAutoTransform(true);
    return reader.read();
}

} // namespace

LockScreenControllerView::LockScreenControllerView(const QRectF& frame) : frame_(frame), image_(loadLockImage()) {}

QImage LockScreenControllerView::loadLockImage()
{
    const QString stored = LockScreenController::lockScreenImageFilePath();
    QImage image = readImage(stored.isNull() ? QString() : TheApplication::expandTilde(stored));
    if (image.isNull())
        image = readImage(PLResourcesFolder() + QStringLiteral("/LockScreen.png"));
    return image;
}

void LockScreenControllerView::paint(QPainter& painter) const
{
    // Painting starts at the window's origin; only the size of the frame counts.
    const QRectF bounds(QPointF(0, 0), frame_.size());
    painter.fillRect(bounds, Qt::black);
    if (image_.isNull())
        return;
    QSizeF size = image_.size();
    if (size.width() > bounds.width() || size.height() > bounds.height())
        size.scale(bounds.size(), Qt::KeepAspectRatio);
    const QRectF target(bounds.center() - QPointF(size.width() / 2, size.height() / 2), size);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image_);
}
