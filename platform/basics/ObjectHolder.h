#pragma once
// Holds one object either strongly or through a zeroing weak reference: object() answers it, or
// null once a weakly held object is gone. Identity (isIdenticalTo) is the held object's address,
// and a weakly held object that is gone is identical to nothing, so a new object that happens to
// reuse the address is never mistaken for it.
// A copyable value; not locked itself: guard a shared holder with its owner's lock.
#include <memory>
#include <utility>

template <class T>
class ObjectHolder {
public:
    ObjectHolder() = default;
    // A strong holder.
    explicit ObjectHolder(std::shared_ptr<T> object) { setObject(std::move(object)); }
    // A zeroing weak holder.
    explicit ObjectHolder(const std::weak_ptr<T>& zwrObject) { setZWRObject(zwrObject.lock()); }

    void setObject(std::shared_ptr<T> object)
    {
        identity_ = object.get();
        weak_.reset();
        strong_ = std::move(object);
        zwr_ = false;
    }
    void setZWRObject(const std::shared_ptr<T>& object)
    {
        identity_ = object.get();
        strong_.reset();
        weak_ = object;
        zwr_ = true;
    }

    // The object, or null when none is held or a weakly held one is gone.
    std::shared_ptr<T> object() const { return zwr_ ? weak_.lock() : strong_; }
    bool isZWR() const { return zwr_; }
    // True when there is no object to answer (never set, cleared, or gone).
    bool isEmpty() const { return zwr_ ? weak_.expired() : !strong_; }
    bool isIdenticalTo(const void* p) const { return p && p == identity_ && !isEmpty(); }

    // Teardown mark for owners with two-phase teardown.
    bool deleted() const { return deleted_; }
    void setDeleted(bool deleted) { deleted_ = deleted; }

private:
    std::shared_ptr<T> strong_;
    std::weak_ptr<T> weak_;
    const void* identity_ = nullptr;
    bool zwr_ = false;
    bool deleted_ = false;
};
