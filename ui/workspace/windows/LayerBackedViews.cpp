/*
 * Both setters ignore their argument and reapply a fixed native-window attribute, so a caller's
 * request cannot switch it; the constructors call them to establish that state.
 */
#include "ui/workspace/windows/LayerBackedViews.h"

LayerBackedAlwaysView::LayerBackedAlwaysView(QWidget* parent) : QWidget(parent)
{
    setWantsLayer(true);
}

void LayerBackedAlwaysView::setWantsLayer(bool)
{
    wantsLayer_ = true;
    setAttribute(Qt::WA_NativeWindow, true);
}

LayerBackedNeverView::LayerBackedNeverView(QWidget* parent) : QWidget(parent)
{
    setWantsLayer(false);
}

void LayerBackedNeverView::setWantsLayer(bool)
{
    setAttribute(Qt::WA_NativeWindow, false);
}
