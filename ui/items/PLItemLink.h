#pragma once
// The base of an item's one delegate for all its receivers and senders: it holds the item weakly,
// so that receivers never keep their item alive, and hands calls on only while the item is alive
// and not torn down.
#include <memory>

template <class Owner>
class PLItemLink {
public:
    explicit PLItemLink(std::weak_ptr<Owner> owner) : owner_(std::move(owner)) {}

protected:
    std::shared_ptr<Owner> live() const
    {
        auto o = owner_.lock();
        return o && !o->deleted() ? o : nullptr;
    }

private:
    std::weak_ptr<Owner> owner_;
};
