/*
 * Gives the string pane its title and its element's label item, or nullopt when _first finds no
 * string element, leaving the pane without a label target.
 */
#include "plugins/oscquery/OSCQStringElementInsp.h"

#include "plugins/oscquery/models/OSCQStringElement.h"

OSCQStringElementInspector::OSCQStringElementInspector()
    : OSCQItemInsp(OSCQStringElement::kInspectorName, QStringLiteral("OSCQuery String"))
{
}

std::optional<OSCQItemInsp::LabelItem> OSCQStringElementInspector::_labelItem() const
{
    const auto e = _first<OSCQStringElement>();
    if (!e)
        return std::nullopt;
    return _elementLabelItem(e);
}
