#pragma once
// One function per exact class of builder item: the tables that item kinds fill at set-up (their
// views, their turns with the grid) and the builder's code reads when it meets an item.
// Threads: any thread; one lock around the table, and what a caller gets is a copy to call
// outside it.
#include <functional>
#include <mutex>
#include <typeindex>
#include <unordered_map>

template <class Fn>
class UIBuilderClassTable {
public:
    // An empty function removes the class.
    void set(std::type_index itemClass, Fn fn)
    {
        const std::lock_guard guard(lock_);
        if (fn)
            byClass_.insert_or_assign(itemClass, std::move(fn));
        else
            byClass_.erase(itemClass);
    }
    // The class's function; empty when none is set.
    Fn find(std::type_index itemClass) const
    {
        const std::lock_guard guard(lock_);
        const auto found = byClass_.find(itemClass);
        return found != byClass_.end() ? found->second : Fn();
    }

private:
    mutable std::mutex lock_;
    std::unordered_map<std::type_index, Fn> byClass_;
};
