/*
 * Gives the position pane its title and its element's label item; the toggle and its handling come
 * from OSCQNormalizeInsp.
 */
#include "plugins/oscquery/OSCQPositionElementInsp.h"

OSCQPositionElementInspector::OSCQPositionElementInspector() : OSCQNormalizeInsp(QStringLiteral("OSCQuery Position")) {}

std::optional<OSCQItemInsp::LabelItem> OSCQPositionElementInspector::_labelItem() const
{
    const auto e = _first<OSCQPositionElement>();
    return e ? std::optional(_elementLabelItem(e)) : std::nullopt;
}
