#include "platform/foundation/PLSeam.h"

#include <QList>

#include <mutex>

namespace {

// A seam's unnamed function sits under the null name.
struct Key {
    const void* seam;
    QString name;
    bool operator==(const Key& o) const { return seam == o.seam && name == o.name && name.isNull() == o.name.isNull(); }
};

size_t qHash(const Key& k, size_t seed = 0) noexcept
{
    return qHashMulti(seed, k.seam, k.name);
}

struct Registry {
    std::mutex lock;   // functions; held only to copy or swap a pointer
    QHash<Key, std::shared_ptr<const void>> functions;
};

Registry& registry()
{
    static auto* r = new Registry;   // never destroyed: seams may be called during exit
    return *r;
}

} // namespace

std::shared_ptr<const void> PLSeams::get(const void* seam, const QString& name)
{
    Registry& r = registry();
    std::lock_guard g(r.lock);
    return r.functions.value(Key{seam, name});
}

QList<std::shared_ptr<const void>> PLSeams::getEach(const void* seam, const QStringList& names)
{
    QList<std::shared_ptr<const void>> due;
    due.reserve(names.size());
    Registry& r = registry();
    std::lock_guard g(r.lock);
    for (const QString& n : names) {
        if (n.isNull())
            continue;
        auto it = r.functions.constFind(Key{seam, n});
        if (it != r.functions.constEnd())
            due.append(it.value());
    }
    return due;
}

void PLSeams::put(const void* seam, const QString& name, std::shared_ptr<const void> fn)
{
    Registry& r = registry();
    std::shared_ptr<const void> old;   // released after the unlock: its captures may set seams
    std::lock_guard g(r.lock);
    auto it = r.functions.find(Key{seam, name});
    if (it != r.functions.end()) {
        old = std::move(it.value());
        if (fn)
            it.value() = std::move(fn);
        else
            r.functions.erase(it);
    } else if (fn) {
        r.functions.insert(Key{seam, name}, std::move(fn));
    }
}

void PLSeams::resetAll()
{
    Registry& r = registry();
    QHash<Key, std::shared_ptr<const void>> old;
    std::lock_guard g(r.lock);
    old.swap(r.functions);
}
