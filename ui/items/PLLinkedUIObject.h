#pragma once
// A UI object linked to the item that holds it (held weakly), for the items that wrap a ui/items
// model (the control-surface and remote OSCQuery items): the item is asked before a receiver of
// the object follows a source, and told when the object's inspection changes.
//
// Threads: as the kind; the link has its own leaf lock.
#include <QString>

#include <memory>
#include <mutex>

class PLNodeReceiver;

// The item's side of the link.
class PLUIObjectItemLink {
public:
    virtual ~PLUIObjectItemLink() = default;
    virtual bool isReceiverPathSafe(const QString& source) const = 0;
    virtual void inspectDidChange() {}
};

template <class Base, class Item = PLUIObjectItemLink>
class PLLinkedUIObject : public Base {
public:
    void setItem(const std::weak_ptr<Item>& item)
    {
        std::lock_guard<std::mutex> lock(itemLock_);
        item_ = item;
    }
    std::shared_ptr<Item> item() const
    {
        std::lock_guard<std::mutex> lock(itemLock_);
        return item_.lock();
    }
    void setInspected(bool inspected) override
    {
        const bool was = this->inspected();
        Base::setInspected(inspected);
        if (was != inspected)
            if (const auto i = item())
                i->inspectDidChange();
    }

protected:
    PLLinkedUIObject() = default;
    bool _receiverIsPathSafe(PLNodeReceiver* receiver, const QString& path) override
    {
        if (!Base::_receiverIsPathSafe(receiver, path))
            return false;
        const auto i = item();
        return !i || i->isReceiverPathSafe(path);
    }

private:
    mutable std::mutex itemLock_;   // a leaf
    std::weak_ptr<Item> item_;
};
