#pragma once
// Messages for publishers that send a message a tick from their threads (cue lists, sequencers):
// each thread takes them from a pool of its own (OSCMessagePool) and refills them in place, so
// that once a node has let go of a publisher's previous message the next one allocates nothing.
// A message is the publisher's to fill until it dispatches it; then it is read-only as any.
#include "platform/osc/OSCMessage.h"

#include <QByteArray>

namespace OSCPublisherMessages {

// A message with that address (UTF-8, starting with "/"; nullptr otherwise) and its values as it
// last held them: set them with the ones below.
OSCMessage::Ptr take(const QByteArray& utf8Address);

// Exactly that one value, a number refilled in place when only the message holds its value;
// setOnlyValue with nullptr leaves no values.
void setOnlyFloat(OSCMessage& m, float v);
void setOnlyDouble(OSCMessage& m, double v);
void setOnlyValue(OSCMessage& m, OSCValue::Ptr v);

} // namespace OSCPublisherMessages
