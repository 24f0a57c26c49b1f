#pragma once
// What the UI object of a control-surface item adds to its kind (slider, button, pop-up): the
// link to its item (held weakly), asked before a receiver follows a source, told when what the
// OSCQuery node shows may have changed and when the object's inspection changed.
//
// Threads: as the kind; the link has its own leaf lock.
#include <QString>

#include <memory>
#include <mutex>

class PLNodeReceiver;

// The item's side of the link.
class CSLinkedItem {
public:
    virtual ~CSLinkedItem() = default;
    virtual bool isReceiverPathSafe(const QString& source) const = 0;
    // The node's attributes follow the object (name, range, type, entries).
    virtual void updateOSCQNode() = 0;
    virtual void inspectDidChange() {}
};

template <class Base>
class CSLinkedUIObject : public Base {
public:
    void setItem(const std::weak_ptr<CSLinkedItem>& item)
    {
        std::lock_guard<std::mutex> lock(itemLock_);
        item_ = item;
    }
    std::shared_ptr<CSLinkedItem> item() const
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
    CSLinkedUIObject() = default;
    bool _receiverIsPathSafe(PLNodeReceiver* receiver, const QString& path) override
    {
        if (!Base::_receiverIsPathSafe(receiver, path))
            return false;
        const auto i = item();
        return !i || i->isReceiverPathSafe(path);
    }
    void _nodeFollows()
    {
        if (const auto i = item())
            i->updateOSCQNode();
    }

private:
    mutable std::mutex itemLock_;   // a leaf
    std::weak_ptr<CSLinkedItem> item_;
};
