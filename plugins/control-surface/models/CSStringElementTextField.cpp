#include "plugins/control-surface/models/CSStringElementTextField.h"

#include "platform/osc/OSCMessage.h"

std::shared_ptr<CSStringElementTextField> CSStringElementTextField::create(const QRectF& frame)
{
    std::shared_ptr<CSStringElementTextField> f(new CSStringElementTextField(frame));
    f->generalInit();
    return f;
}

std::weak_ptr<OSCNodeDelegateProtocol> CSStringElementTextField::asNodeDelegate()
{
    const auto self = std::static_pointer_cast<CSStringElementTextField>(shared_from_this());
    return std::shared_ptr<OSCNodeDelegateProtocol>(self, static_cast<OSCNodeDelegateProtocol*>(self.get()));
}

void CSStringElementTextField::node(const std::shared_ptr<OSCNode>& node, const std::shared_ptr<OSCMessage>& msg)
{
    (void)node;
    if (!msg || msg == lastPublishedOSCQMsg())
        return;
    const auto value = msg->value();
    if (value && value->type() == OSCValString)
        stringReceiverValueReceived(nullptr, value->stringValue());
}
