#pragma once
// A read-write-locked list of objects held weakly: one that goes away leaves an expired entry,
// which readers skip and the next add or remove drops. Readers copy under the shared lock only.
// Any thread.
#include <QList>

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

template <class T>
class CSWeakList {
public:
    void add(const std::shared_ptr<T>& object)
    {
        const std::unique_lock lock(lock_);
        std::erase_if(entries_, [](const std::weak_ptr<T>& w) { return w.expired(); });
        entries_.push_back(object);
    }
    // By identity; expired entries go too.
    void remove(const T* object)
    {
        const std::unique_lock lock(lock_);
        std::erase_if(entries_, [object](const std::weak_ptr<T>& w) {
            const auto o = w.lock();
            return !o || o.get() == object;
        });
    }
    // The live objects, in the order they were added.
    QList<std::shared_ptr<T>> live() const
    {
        QList<std::shared_ptr<T>> out;
        const std::shared_lock lock(lock_);
        for (const auto& w : entries_)
            if (auto o = w.lock())
                out.append(std::move(o));
        return out;
    }

private:
    mutable std::shared_mutex lock_;
    std::vector<std::weak_ptr<T>> entries_;
};
