/*
 * Paints the header in two layers: the exposed area gets the background colour, then the base
 * class calls back into paintSection() for the sections, where a cell from the lookup or a
 * temporary one draws. The mutex guards the two colours only, not the height or the lookup.
 */
#include "ui/controls/views/ColorTableHeaderView.h"

#include "ui/controls/views/PLNSTableHeaderCell.h"

#include <QPaintEvent>
#include <QPainter>

ColorTableHeaderView::ColorTableHeaderView(Qt::Orientation orientation, QWidget* parent) : QHeaderView(orientation, parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSectionsClickable(true);
}

ColorTableHeaderView::~ColorTableHeaderView() = default;

QColor ColorTableHeaderView::bgColor() const
{
    std::lock_guard g(lock_);
    return bgColor_;
}

void ColorTableHeaderView::setBGColor(const QColor& color)
{
    {
        std::lock_guard g(lock_);
        bgColor_ = color;
    }
    // QHeaderView draws on its viewport, so that is the widget to repaint.
    viewport()->update();
}

QColor ColorTableHeaderView::frameColor() const
{
    std::lock_guard g(lock_);
    return frameColor_;
}

void ColorTableHeaderView::setFrameColor(const QColor& color)
{
    std::lock_guard g(lock_);
    // No repaint follows, as nothing painted here uses this colour.
    frameColor_ = color;
}

void ColorTableHeaderView::setHeaderHeight(int height)
{
    if (height == headerHeight_)
        return;
    headerHeight_ = height;
    if (height >= 0)
        setFixedHeight(height);
    else {
        // A fixed height had set both minimum and maximum, so returning to a negative height must
        // lift both.
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
    }
    updateGeometry();
}

QSize ColorTableHeaderView::sizeHint() const
{
    QSize s = QHeaderView::sizeHint();
    if (headerHeight_ >= 0)
        s.setHeight(headerHeight_);
    return s;
}

void ColorTableHeaderView::paintEvent(QPaintEvent* event)
{
    // The painter lives only in this block: it must be closed before the base class opens its own
    // on the same viewport.
    if (const QColor bg = bgColor(); bg.isValid()) {
        QPainter p(viewport());
        p.fillRect(event->rect(), bg);
    }
    QHeaderView::paintEvent(event);
}

void ColorTableHeaderView::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    if (!rect.isValid())
        return;
    // An unset lookup and a null answer both lead to the fallback cell, whose title is empty when
    // there is no model.
    PLNSTableHeaderCell* cell = cellForSection_ ? cellForSection_(logicalIndex) : nullptr;
    if (cell) {
        cell->drawWithFrame(*painter, rect, this);
        return;
    }
    PLNSTableHeaderCell fallback(model() ? model()->headerData(logicalIndex, orientation()).toString() : QString());
    fallback.drawWithFrame(*painter, rect, this);
}
