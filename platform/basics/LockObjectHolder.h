#pragma once
// An ObjectHolder behind a reader/writer lock, for one object that one thread replaces while
// others read it (a track's last published colour). lockObject() hands out its own reference,
// so a concurrent lockSetObject() never frees the object in the reader's hands. The inherited
// unlocked accessors stay available while a readGuard() or writeGuard() is held.
// Any thread. Lock kind: std::shared_mutex (not recursive).
#include "platform/basics/MutLockSupport.h"
#include "platform/basics/ObjectHolder.h"
#include "platform/foundation/PLLog.h"

#include <memory>

template <class T>
class LockObjectHolder : public ObjectHolder<T>, public mirx_detail::Lockable<LockObjectHolder<T>> {
    using Locking = mirx_detail::Lockable<LockObjectHolder>;

public:
    using Locking::readGuard;
    using Locking::writeGuard;   // found unqualified below

    // Null (and the BAIL line) for a null object.
    static std::shared_ptr<LockObjectHolder> createWithObject(std::shared_ptr<T> object)
    {
        if (!object) {
            PLLog("\t\terr: %s - BAIL", "createWithObject");
            return nullptr;
        }
        return std::make_shared<LockObjectHolder>(std::move(object));
    }
    LockObjectHolder() = default;
    explicit LockObjectHolder(std::shared_ptr<T> object) : ObjectHolder<T>(std::move(object)) {}
    LockObjectHolder(const LockObjectHolder&) = delete;
    LockObjectHolder& operator=(const LockObjectHolder&) = delete;
    ~LockObjectHolder() { this->setDeleted(true); }

    void lockSetObject(std::shared_ptr<T> object)
    {
        std::shared_ptr<T> old;   // released after the lock is let go
        auto g = writeGuard();
        old = ObjectHolder<T>::object();
        this->setObject(std::move(object));
    }
    void lockSetZWRObject(const std::shared_ptr<T>& object)
    {
        std::shared_ptr<T> old;
        auto g = writeGuard();
        old = ObjectHolder<T>::object();
        this->setZWRObject(object);
    }
    std::shared_ptr<T> lockObject() const
    {
        auto g = readGuard();
        return ObjectHolder<T>::object();
    }
};
