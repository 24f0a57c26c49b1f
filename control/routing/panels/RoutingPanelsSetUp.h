#pragma once
// The set-up of the receivers' widget side: makes the four receiver kinds' shared inspectors
// (bool, float, string, colour), registers them with the inspector chain manager and answers
// RoutingSeams::receiverInspectorInstance with them, so that every receiver finds its kind's pane.
// Call once at start-up on main; calling again is harmless (the panes are made once).
#include <QString>

#include <memory>

class PLNodeReceiverInspector;

namespace RoutingPanelsSetUp {
void setUp();
// The pane of that class name ("BoolNodeReceiverInspector", ...), or null before setUp.
std::shared_ptr<PLNodeReceiverInspector> receiverInspector(const QString& className);
} // namespace RoutingPanelsSetUp
