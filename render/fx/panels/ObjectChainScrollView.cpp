/*
 * Turns each resize of the scroll area into a setMinSize call on the hosted chain view; the base
 * class handles the event first, the visible size is read afterwards.
 */
#include "render/fx/panels/ObjectChainScrollView.h"

#include "render/fx/panels/ObjectChainView.h"

#include <QResizeEvent>

ObjectChainScrollView::ObjectChainScrollView(QWidget* parent) : PLNSScrollView(parent)
{
    setWidgetResizable(false);   // the chain view sizes itself
}

void ObjectChainScrollView::fitDocumentView()
{
    if (auto* v = dynamic_cast<ObjectChainView*>(documentView()))
        v->setMinSize(QSizeF(documentVisibleSize()));
}

void ObjectChainScrollView::resizeEvent(QResizeEvent* event)
{
    PLNSScrollView::resizeEvent(event);
    fitDocumentView();
}
