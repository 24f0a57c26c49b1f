/*
 * Fits the shared colour publish pane to the remote colour wheel: the constructor supplies the
 * name and titles, and two hooks read and write the element's publish type.
 */
#include "plugins/oscquery/OSCQColorElementHSVInsp.h"

OSCQColorElementHSVInspector::OSCQColorElementHSVInspector()
    : ColorPublishInsp(OSCQColorElementHSV::kInspectorName, QStringLiteral("OSCQuery Color Wheel"),
                       QStringLiteral("Publish RGBA Values"), QStringLiteral("Publish HSVA Values"))
{
}

int OSCQColorElementHSVInspector::_publishType(const OSCQColorElementHSV& element) const
{
    return element.publishType();
}

void OSCQColorElementHSVInspector::_setPublishType(OSCQColorElementHSV& element, int type) const
{
    element.setPublishType(type);
}
