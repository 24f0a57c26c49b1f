#include "ui/controls/UIItemTheming.h"

#include "ui/controls/theme/FormatSupplier.h"

#include <QMetaObject>
#include <QPointer>
#include <QWidget>

void UIItemTheming::takeClearColorFromSupplier()
{
    QWidget* view = host_.themedWidget();
    if (FormatSupplier* supplier = nearestFormatSupplier(view)) {
        QPointF centre(view->width() / 2.0, view->height() / 2.0);
        if (QWidget* w = nearestFormatSupplierWidget(view))
            centre = view->mapTo(w, centre.toPoint());
        host_.setThemedClearColor(supplier->bgColorAtPoint(centre));
    }
}

void UIItemTheming::formatSupplierMayHaveChanged()
{
    if (host_.themedViewRetired())
        return;
    takeClearColorFromSupplier();
    ::formatSupplierMayHaveChanged(host_.themedWidget());
}

void UIItemTheming::themeBeforeRender()
{
    if (host_.themedViewRetired())
        return;
    // The render thread cannot ask widgets; without this the first image would show the fallback
    // colours until the first paint applied the theme.
    const QColor clear = host_.themedClearColor();
    if (!clear.isValid() || clear.alpha() == 0)
        takeClearColorFromSupplier();
    if (theming_)
        theming_->applyThemeIfNeeded();
}

bool UIItemTheming::needsColors() const
{
    return theming_ && theming_->needsColors();
}

void UIItemTheming::setUp(const QStringList& notifications, std::function<void(FormatSupplier&)> apply)
{
    if (theming_)
        return;
    QWidget* view = host_.themedWidget();
    // Every application re-renders: the image on screen was made with the old colours.
    theming_ = new LazyTheming(view, notifications, [this, apply = std::move(apply)](FormatSupplier& supplier) {
        if (apply)
            apply(supplier);
        host_.themeDidChange();
    });
    // Shown already: theme now rather than at the first paint, which comes after a render.
    if (view->isVisible())
        themeBeforeRender();
}

void UIItemTheming::requestClearColorOnce()
{
    if (clearColorAsked_.exchange(true))
        return;
    // The supplier is a widget: ask it on main.
    QMetaObject::invokeMethod(
        host_.themedWidget(), [this] { formatSupplierMayHaveChanged(); }, Qt::QueuedConnection);
}
