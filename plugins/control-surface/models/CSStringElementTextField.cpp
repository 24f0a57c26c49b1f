/*
 * Filters messages from the OSCQuery node and passes their strings to the field's ordinary
 * receiver path.
 */
#include "plugins/control-surface/models/CSStringElementTextField.h"

#include "platform/osc/OSCMessage.h"

std::shared_ptr<CSStringElementTextField> CSStringElementTextField::create(const QRectF& frame)
{
    std::shared_ptr<CSStringElementTextField> f(new CSStringElementTextField(frame));
    f->generalInit();
    return f;
}

void CSStringElementTextField::nodeReceivedOSCMessage(const std::shared_ptr<OSCMessage>& msg)
{
    // This compares pointers, not contents, so a client's separate message with equal text still
    // gets through.
    if (!msg || msg == lastPublishedOSCQMsg())
        return;
    const auto value = msg->value();
    if (value && value->type() == OSCValString)
        stringReceiverValueReceived(nullptr, value->stringValue());
}
