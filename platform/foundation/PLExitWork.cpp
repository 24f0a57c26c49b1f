#include "platform/foundation/PLExitWork.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace {

struct Entry {
    PLExitWork::Order order;
    std::function<void()> work;
};

struct List {
    std::mutex lock;   // a leaf: no work runs under it
    std::vector<Entry> entries;
};

List& list()
{
    static List* made = new List;   // added to from statics that may outlive the others
    return *made;
}

} // namespace

void PLExitWork::add(Order order, std::function<void()> work)
{
    if (!work)
        return;
    List& l = list();
    std::lock_guard g(l.lock);
    l.entries.push_back({order, std::move(work)});
}

void PLExitWork::runBeforeTheApplicationGoes()
{
    std::vector<Entry> entries;
    {
        List& l = list();
        std::lock_guard g(l.lock);
        entries.swap(l.entries);
    }
    std::reverse(entries.begin(), entries.end());   // the last added first within an order
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.order < b.order; });
    for (const Entry& e : entries)
        e.work();
}
