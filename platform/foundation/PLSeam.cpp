#include "platform/foundation/PLSeam.h"

#include <mutex>
#include <vector>

namespace {

struct Retired {
    const void* value;
    void (*destroy)(const void*);
};

struct Registry {
    std::mutex lock;                      // the list and every publish; never held while a function runs or is freed
    QList<const PLSeamSlot*> seams;       // in the order made
    QHash<const PLSeamSlot*, std::vector<Retired>> retired;   // replaced while a call of their seam ran
};

Registry& registry()
{
    static auto* r = new Registry;   // never destroyed: seams may be called and set during exit
    return *r;
}

void destroyAll(const std::vector<Retired>& due)
{
    for (const Retired& r : due)
        r.destroy(r.value);
}

} // namespace

PLSeamSlot::PLSeamSlot(const char* name, Destroy destroy) : name_(name), destroy_(destroy)
{
    Registry& r = registry();
    std::lock_guard g(r.lock);
    r.seams.append(this);
}

// What the seam still holds is left alone: a seam made for the process is destroyed only at exit,
// when another thread may still be in one of its calls.
PLSeamSlot::~PLSeamSlot()
{
    Registry& r = registry();
    std::lock_guard g(r.lock);
    r.seams.removeOne(this);
    r.retired.remove(this);
}

void PLSeamSlot::replace(const std::function<const void*(const void* current)>& next) const
{
    Registry& r = registry();
    std::vector<Retired> due;   // freed after the unlock: their captures may set seams
    {
        std::lock_guard g(r.lock);
        const void* old = current_.load();
        const void* fresh = next(old);
        if (fresh == old)
            return;
        current_.store(fresh);
        std::vector<Retired>& waiting = r.retired[this];
        if (old)
            waiting.push_back({old, destroy_});
        // A call that starts after the store reads the new value; one counted before may still
        // hold an old one, and then all wait for a later publish.
        if (calls_.load() == 0)
            due.swap(waiting);
    }
    destroyAll(due);
}

QList<PLSeams::Entry> PLSeams::all()
{
    Registry& r = registry();
    std::lock_guard g(r.lock);
    QList<Entry> out;
    out.reserve(r.seams.size());
    for (const PLSeamSlot* s : r.seams)
        out.append(Entry{QString::fromUtf8(s->name_), s->current_.load() != nullptr});
    return out;
}

void PLSeams::resetAll()
{
    Registry& r = registry();
    std::vector<Retired> due;
    {
        std::lock_guard g(r.lock);
        for (const PLSeamSlot* s : std::as_const(r.seams)) {
            std::vector<Retired>& waiting = r.retired[s];
            if (const void* old = s->current_.exchange(nullptr))
                waiting.push_back({old, s->destroy_});
            if (s->calls_.load() == 0) {
                due.insert(due.end(), waiting.begin(), waiting.end());
                waiting.clear();
            }
        }
    }
    destroyAll(due);
}
