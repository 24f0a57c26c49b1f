#pragma once
// What the inner UI object of a remote item adds to its kind (slider, button, pop-up): the
// OSCQuery value index parsed from its key, the gate for remote messages (OSCQIncomingGate), and
// the link to its remote item (held weakly), which is asked before a receiver follows a source
// and told when the object's inspection changes.
//
// Threads: as the kind; the link has its own leaf lock.
#include "plugins/oscquery/models/OSCQRemoteItemBinding.h"

#include <memory>
#include <mutex>

class PLNodeReceiver;

// The remote item's side of the link.
class OSCQLinkedItem {
public:
    virtual ~OSCQLinkedItem() = default;
    virtual bool isReceiverPathSafe(const QString& source) const = 0;
    virtual void inspectDidChange() = 0;
};

template <class Base>
class OSCQLinkedUIObject : public Base {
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

    void setRemoteItem(const std::weak_ptr<OSCQLinkedItem>& item)
    {
        std::lock_guard<std::mutex> lock(itemLock_);
        item_ = item;
    }
    std::shared_ptr<OSCQLinkedItem> remoteItem() const
    {
        std::lock_guard<std::mutex> lock(itemLock_);
        return item_.lock();
    }
    void setInspected(bool inspected) override
    {
        const bool was = this->inspected();
        Base::setInspected(inspected);
        if (was != inspected)
            if (const auto item = remoteItem())
                item->inspectDidChange();
    }

protected:
    OSCQLinkedUIObject() = default;
    bool _receiverIsPathSafe(PLNodeReceiver* receiver, const QString& path) override
    {
        if (!Base::_receiverIsPathSafe(receiver, path))
            return false;
        const auto item = remoteItem();
        return !item || item->isReceiverPathSafe(path);
    }

private:
    mutable OSCQIncomingGate gate_;
    mutable std::mutex itemLock_;   // a leaf
    std::weak_ptr<OSCQLinkedItem> item_;
};
