/*
 * Passes calls on to the bound item, fetched afresh through forwardedItem() and held in a local
 * shared pointer, so it outlives the call even if the view is unbound meanwhile. Without an item
 * the setters do nothing and the getters give an empty or false answer, except defaultState(). The
 * one state kept here is the atomic preventClickInspect_, which handleInspectClick() consults in
 * place of the item.
 */
#include "ui/controls/UIItemForwards.h"

#include <QMouseEvent>

void UIItemForwards::setTarget(const std::shared_ptr<MirxObject>& target)
{
    if (auto item = forwardedItem())
        item->setTarget(target);
}

void UIItemForwards::setAction(PLUIAction action)
{
    // The action is moved on only when there is an item to take it; otherwise it is dropped with
    // the parameter.
    if (auto item = forwardedItem())
        item->setAction(std::move(action));
}

bool UIItemForwards::isItemEnabled() const
{
    auto item = forwardedItem();
    return item && item->enabled();
}

void UIItemForwards::setItemEnabled(bool enabled)
{
    if (auto item = forwardedItem())
        item->setEnabled(enabled);
}

void UIItemForwards::bang()
{
    if (auto item = forwardedItem())
        item->bang();
}

bool UIItemForwards::triggerOnMain() const
{
    auto item = forwardedItem();
    return item && item->triggerOnMain();
}

void UIItemForwards::setTriggerOnMain(bool onMain)
{
    if (auto item = forwardedItem())
        item->setTriggerOnMain(onMain);
}

QString UIItemForwards::key() const
{
    auto item = forwardedItem();
    return item ? item->key() : QString();
}

void UIItemForwards::setKey(const QString& key)
{
    if (auto item = forwardedItem())
        item->setKey(key);
}

QString UIItemForwards::uiItemDescription() const
{
    auto item = forwardedItem();
    return item ? item->uiItemDescription() : QString();
}

void UIItemForwards::setUIItemDescription(const QString& description)
{
    if (auto item = forwardedItem())
        item->setUIItemDescription(description);
}

bool UIItemForwards::allowPresets() const
{
    auto item = forwardedItem();
    return item && item->allowPresets();
}

QVariantMap UIItemForwards::presetLabelAttribs(qint64 index) const
{
    const auto item = forwardedItem();
    return item ? item->presetLabelAttribs(index) : QVariantMap();
}

QVariantMap UIItemForwards::relevantColorDict() const
{
    auto item = forwardedItem();
    return item ? item->relevantColorDict() : QVariantMap();
}

void UIItemForwards::setPreventClickInspect(bool prevent)
{
    // Stored before the item is looked up, so the flag holds for the view's own clicks even with
    // nothing bound.
    preventClickInspect_.store(prevent);
    if (auto item = forwardedItem())
        item->setPreventClickInspect(prevent);
}

bool UIItemForwards::inspected() const
{
    auto item = forwardedItem();
    return item && item->inspected();
}

void UIItemForwards::setInspected(bool inspected)
{
    if (auto item = forwardedItem())
        item->setInspected(inspected);
}

bool UIItemForwards::handleInspectClick(const QMouseEvent* event)
{
    // False leaves the press to the caller's ordinary handling.
    if (!event || !(event->modifiers() & Qt::ShiftModifier))
        return false;
    if (!preventClickInspect_.load()) {
        if (auto item = forwardedItem()) {
            if (item->inspected())
                item->uninspectThisItem();
            else
                item->inspectThisItemToo();
        }
    }
    // Reported as consumed even when inspection is prevented or no item is bound, so a shift-press
    // is not then taken for an ordinary one.
    return true;
}

bool UIItemForwards::defaultState() const
{
    auto item = forwardedItem();
    // A missing item counts as being in its default state, whereas the other yes/no answers taken
    // from the item are then false.
    return !item || item->defaultState();
}
