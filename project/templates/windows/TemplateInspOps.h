#pragma once
// What every inspector can do with a plugin template: apply it to the plugins it inspects. (The
// template-item action of the plugin inspectors' menus is plugins/core's.)
//
// Threads: main.
#include <QUrl>

class InspectorObject;

// Has each inspected object apply the template (PLPlugin loadStateFromTemplateURL), in order,
// stopping at the first one that is not a plugin. Nothing for an empty URL.
void applyTemplateToInspectedObjects(const InspectorObject& inspector, const QUrl& templateURL);
