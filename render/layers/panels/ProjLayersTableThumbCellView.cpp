/*
 * Draws a row's RGB or alpha thumbnail, centred and in proportion, and keeps Canvas informed of
 * how many such cells exist and how many are shown. Each change is reported as a pair of
 * differences, cells first and shown cells second, and countedShown_ makes sure every addition to
 * the second is taken back once.
 */
#include "render/layers/panels/ProjLayersTableThumbCellView.h"

#include "app/canvas/Canvas.h"
#include "app/canvas/LayerTreeItem.h"
#include "platform/foundation/MainThread.h"

#include <QMouseEvent>
#include <QPainter>

ProjLayersTableThumbCellView::ProjLayersTableThumbCellView(Kind kind, QWidget* parent) : QWidget(parent), kind_(kind)
{
    setObjectName(QString::fromLatin1(kind == Kind::RGB ? "rgbThumbCell" : "alphaThumbCell"));
    // Clicks and drags belong to the outline row.
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    Canvas::noteLayerThumbCell(1, 0);
}

ProjLayersTableThumbCellView::~ProjLayersTableThumbCellView()
{
    // A hide during ~QWidget no longer reaches this class's hideEvent, so a cell destroyed while
    // shown gives up its shown count here.
    Canvas::noteLayerThumbCell(-1, countedShown_ ? -1 : 0);
}

void ProjLayersTableThumbCellView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!countedShown_) {
        countedShown_ = true;
        Canvas::noteLayerThumbCell(0, 1);
    }
}

void ProjLayersTableThumbCellView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (countedShown_) {
        countedShown_ = false;
        Canvas::noteLayerThumbCell(0, -1);
    }
}

void ProjLayersTableThumbCellView::setOutlineView(QAbstractItemView* outline, const std::shared_ptr<LayerTreeItem>& repObj)
{
    tableView_ = outline;
    repObj_ = repObj;
    reloadData();
}

void ProjLayersTableThumbCellView::reloadData()
{
    if (!isMainThread()) {
        QMetaObject::invokeMethod(this, [this] { reloadData(); }, Qt::QueuedConnection);
        return;
    }
    const auto item = repObj();
    const QImage next = item ? (kind_ == Kind::RGB ? item->rgbLayerThumb() : item->alphaLayerThumb()) : QImage();
    // Copies of a QImage that share their pixels have the same cache key, so an unchanged
    // thumbnail causes no repaint.
    if (next.cacheKey() == image_.cacheKey() && next.isNull() == image_.isNull())
        return;
    image_ = next;
    update();
}

void ProjLayersTableThumbCellView::paintEvent(QPaintEvent*)
{
    if (image_.isNull())
        return;
    QPainter p(this);
    // A 100 x 100 image in a 32 x 18 cell becomes 18 x 18, drawn at x = (32 - 18) / 2 = 7, y = 0.
    const QSizeF fitted = QSizeF(image_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, image_);
}
