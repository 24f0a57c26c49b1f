#pragma once
// The set-up of the UI items' widget side: makes the kinds' inspectors (slider, slider preset,
// button, pop-up, local preset) and registers them with the inspector chain manager, where the
// items find them by name, and lets the pop-up controls convert their items' menu models into
// system menus. Call once at start-up on main, with or after UIItemsSetUp::classSetUp; calling
// again is harmless (the inspectors are made only once).
#include <memory>

class InspectorObject;

namespace UIItemViewsSetUp {
void setUp();
// The registered inspector of the kind named so (kInspectorName), or null before setUp.
std::shared_ptr<InspectorObject> kindInspector(const char* kindInspectorName);
} // namespace UIItemViewsSetUp
