#pragma once
// What the inner UI object of a remote item adds to its kind (slider, button, pop-up): the
// OSCQuery value index parsed from its key, the gate for remote messages (OSCQIncomingGate), and
// the link to its remote item (held weakly), which is asked before a receiver follows a source
// and told when the object's inspection changes.
//
// Threads: as the kind; the link has its own leaf lock.
#include "plugins/oscquery/models/OSCQRemoteItemBinding.h"
#include "ui/items/PLLinkedUIObject.h"

#include <memory>

// The remote item's side of the link.
using OSCQLinkedItem = PLUIObjectItemLink;

template <class Base>
class OSCQLinkedUIObject : public PLLinkedUIObject<Base> {
public:
    // The base stores the key, then the value index is parsed from it (-1 when it does not parse).
    void setKey(const QString& key) override
    {
        Base::setKey(key);
        const auto parsed = OSCQRemoteItemBinding::parseKey(key);
        gate_.setValIndex(parsed ? parsed->index : -1);
    }
    OSCQIncomingGate& gate() const { return gate_; }
    int oscqValIndex() const { return gate_.valIndex(); }
    void setOSCQValIndex(int index) { gate_.setValIndex(index); }

    void setRemoteItem(const std::weak_ptr<OSCQLinkedItem>& item) { this->setItem(item); }
    std::shared_ptr<OSCQLinkedItem> remoteItem() const { return this->item(); }

protected:
    OSCQLinkedUIObject() = default;

private:
    mutable OSCQIncomingGate gate_;
};
