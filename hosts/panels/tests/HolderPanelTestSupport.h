#pragma once
// What the holder panel tests share: the items a builder view shows, found by key, and the
// control in an item's widget that is bound to a given model.
#include "ui/builder/UIBuilderView.h"
#include "ui/controls/PLUIObjectControl.h"
#include "ui/items/PLUIObject.h"

#include <QAbstractScrollArea>   // UIBuilderView::scrollView needs the whole class
#include <QStringList>
#include <QWidget>

#include <memory>

namespace holderpanels {

// The keys of the items that have a widget, in the builder's order.
inline QStringList shownKeys(const UIBuilderView& view)
{
    QStringList keys;
    if (const auto builder = view.builder())
        for (const auto& item : builder->itemArray())
            if (view.viewForItem(item.get()))
                keys.append(item->key());
    return keys;
}

inline QWidget* widgetForKey(const UIBuilderView& view, const QString& key)
{
    const auto builder = view.builder();
    const auto item = builder ? builder->elementForKey(key) : nullptr;
    return item ? view.viewForItem(item.get()) : nullptr;
}

// The control of class C in the key's widget (the widget itself included) that shows `model`.
template <class C>
C* controlFor(const UIBuilderView& view, const QString& key, const std::shared_ptr<PLUIObject>& model)
{
    QWidget* w = widgetForKey(view, key);
    if (!w || !model)
        return nullptr;
    // The controls have no meta-object of their own, so they are told apart by their classes.
    QList<QWidget*> candidates = w->findChildren<QWidget*>();
    candidates.prepend(w);
    for (QWidget* candidate : candidates) {
        auto* c = dynamic_cast<C*>(candidate);
        const auto bound = c ? c->myUIObject() : nullptr;
        if (bound && dynamic_cast<const void*>(bound.get()) == dynamic_cast<const void*>(model.get()))
            return c;
    }
    return nullptr;
}

} // namespace holderpanels
