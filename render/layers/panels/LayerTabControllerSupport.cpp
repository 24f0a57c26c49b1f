/*
 * Detaches a tab's content view from the parent showing it, unless the view already sits in the
 * tab's own window.
 */
#include "render/layers/panels/LayerTabControllerSupport.h"

#include "ui/workspace/DragTabWindow.h"

#include <QWidget>

void LayerTabRemoveContentViewFromInspector(DragTabViewController& controller)
{
    QWidget* view = controller.contentView();
    if (!view || !view->parentWidget())
        return;
    if (QWidget* window = controller.dragTabWindow(); window && view->window() == window)
        return;
    // A widget without a parent counts as a window of its own, so it stays hidden until it is
    // placed again.
    view->hide();
    view->setParent(nullptr);
}
