/*
 * Picks one string out of a remote message and hands it to the field's receiver path, with no
 * receiver named. The index is the one the owning item sets whenever its key changes.
 */
#include "plugins/oscquery/models/OSCQStringElementTextField.h"

#include "plugins/oscquery/models/OSCQRemoteItemBinding.h"

std::shared_ptr<OSCQStringElementTextField> OSCQStringElementTextField::create(const QRectF& frame)
{
    std::shared_ptr<OSCQStringElementTextField> f(new OSCQStringElementTextField(frame));
    f->generalInit();
    return f;
}

void OSCQStringElementTextField::nodeReceivedOSCMessage(const std::shared_ptr<OSCNode>& node,
                                                        const std::shared_ptr<OSCMessage>& msg)
{
    (void)node;
    const int index = oscqValIndex();
    // The pointer comparison keeps a message just published from coming back as input.
    if (!msg || index < 0 || msg == lastPublishedOSCQMsg())
        return;
    const auto value = index > 0 ? OSCQValueAtFlatIndex(*msg, index) : msg->value();
    if (value && value->type() == OSCValString)
        stringReceiverValueReceived(nullptr, value->stringValue());
}
