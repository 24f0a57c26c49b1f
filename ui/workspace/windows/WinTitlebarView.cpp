#include "ui/workspace/windows/WinTitlebarView.h"

#include <QMouseEvent>

WinTitlebarView::WinTitlebarView(QWidget* parent) : QWidget(parent)
{
    setGeometry(0, 0, 100, 28);
}

// A click on the view itself (not on a subview) goes on to the parent.
void WinTitlebarView::mousePressEvent(QMouseEvent* event)
{
    event->ignore();
}

void WinTitlebarView::mouseReleaseEvent(QMouseEvent* event)
{
    event->ignore();
}

void WinTitlebarView::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->ignore();
}
