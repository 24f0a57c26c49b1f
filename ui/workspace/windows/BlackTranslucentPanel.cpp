/*
 * Sets up a top-level translucent window, fills it with its background colour at each paint and
 * ends every key event by accepting it.
 */
#include "ui/workspace/windows/BlackTranslucentPanel.h"

#include <QKeyEvent>
#include <QPainter>

BlackTranslucentPanel::BlackTranslucentPanel(const QRectF& contentRect)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
    setGeometry(contentRect.toRect());
}

void BlackTranslucentPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Source mode writes the colour with its alpha in place of the old pixels; blending would
    // darken the window with each repaint.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect(), backgroundColor());
}

// Accepted here so that they neither reach a parent nor the key router.
void BlackTranslucentPanel::keyPressEvent(QKeyEvent* event)
{
    event->accept();
}

void BlackTranslucentPanel::keyReleaseEvent(QKeyEvent* event)
{
    event->accept();
}
