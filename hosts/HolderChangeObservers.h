#pragma once
// The observers of a holder's settings model. Any thread; the list's lock is a leaf, and the
// observers are called outside it on the changing thread (a panel hops to main through its
// relay). The token removes an observer; a call already under way may still arrive.
#include "hosts/HolderChangeRelay.h"

#include <QList>

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

template <class Change> class HolderChangeObservers {
public:
    using Observer = std::function<void(Change)>;

    // 0 (nothing added) for an empty observer.
    qint64 add(Observer observer)
    {
        if (!observer)
            return 0;
        std::lock_guard g(lock_);
        const qint64 token = nextToken_++;
        list_.append({token, std::move(observer)});
        return token;
    }
    // A relay held weakly, marked with 1 << change; 0 for none.
    qint64 addRelay(const std::shared_ptr<HolderChangeRelay>& relay)
    {
        if (!relay)
            return 0;
        return add([weak = std::weak_ptr<HolderChangeRelay>(relay)](Change change) {
            if (const auto r = weak.lock())
                r->mark(1 << int(change));
        });
    }
    void remove(qint64 token)
    {
        std::lock_guard g(lock_);
        list_.removeIf([token](const auto& o) { return o.first == token; });
    }
    void notify(Change change) const
    {
        QList<Observer> copy;
        {
            std::lock_guard g(lock_);
            for (const auto& o : list_)
                copy.append(o.second);
        }
        for (const auto& fn : std::as_const(copy))
            fn(change);
    }

private:
    mutable std::mutex lock_;
    QList<std::pair<qint64, Observer>> list_;
    qint64 nextToken_ = 1;
};
