/*
 * Gives the inspector pane the label data of the first inspected remote button and the setters to
 * change it, or nothing when there is no such button.
 */
#include "plugins/oscquery/OSCQButtonInsp.h"

#include "plugins/oscquery/models/OSCQButton.h"

OSCQButtonInspector::OSCQButtonInspector() : OSCQItemInsp(OSCQButton::kInspectorName, QStringLiteral("OSCQuery Button")) {}

std::optional<OSCQItemInsp::LabelItem> OSCQButtonInspector::_labelItem() const
{
    const auto b = _first<OSCQButton>();
    if (!b)
        return std::nullopt;
    LabelItem item;
    item.key = b->key();
    item.title = b->buttonObject()->title();
    item.label = b->label();
    item.useLabel = b->useLabel();
    // The setters capture the button itself, so they act on it even if the inspection has moved
    // on.
    item.setUseLabel = [b](bool use) { b->setUseLabel(use); };
    item.setLabel = [b](const QString& label) { b->setLabel(label); };
    return item;
}
