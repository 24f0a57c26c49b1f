#include "ui/controls/views/PLNSScrollView.h"

PLNSScrollView::PLNSScrollView(QWidget* parent) : QScrollArea(parent)
{
    setWidgetResizable(true);
}

void PLNSScrollView::setDocumentView(QWidget* view)
{
    if (view == widget())
        return;
    if (QWidget* old = takeWidget())
        old->setParent(nullptr);   // its owner deletes it
    if (view)
        setWidget(view);
}

QWidget* PLNSScrollView::documentView() const
{
    return widget();
}

QSize PLNSScrollView::documentVisibleSize() const
{
    return viewport()->size();
}
