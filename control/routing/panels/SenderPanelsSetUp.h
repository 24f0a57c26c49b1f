#pragma once
// Makes the one shared inspector of each sender kind (MIDI, OSC, DMX), registers each with the
// inspector chains and lets the senders reach them by class name (SenderSeams). Once, at launch,
// on the main thread; a second call does nothing.
#include <QString>

#include <memory>

class InspectorObject;

namespace SenderPanels {
void SenderPanelsSetUp();
// The kind's inspector by its class name; null before the set-up or for another name.
std::shared_ptr<InspectorObject> senderInspectorNamed(const QString& className);
} // namespace SenderPanels
