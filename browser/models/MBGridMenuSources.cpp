/*
 * Each access copies or swaps the nodes under lock_ and hands the result back, so the caller can
 * register or unregister delegates with the lock released. The exchange methods and takeAll return
 * what was held before, and menusListing tests a copy of the nodes.
 */
#include "browser/models/MBGridMenuSources.h"

#include "ui/controls/additions/CollectionAdditions.h"

#include <utility>

PLFilePtr MBGridMenuSources::node(Slot slot) const
{
    std::lock_guard g(lock_);
    return slots_[slot];
}

// Filling an empty slot returns an optional that holds a null pointer, which is not the same as
// the nullopt for an unchanged node.
std::optional<PLFilePtr> MBGridMenuSources::exchange(Slot slot, const PLFilePtr& file)
{
    std::lock_guard g(lock_);
    if (slots_[slot] == file)
        return std::nullopt;
    return std::exchange(slots_[slot], file);
}

PLFileArray MBGridMenuSources::builtInSources() const
{
    std::lock_guard g(lock_);
    return builtInSources_;
}

PLFileArray MBGridMenuSources::exchangeBuiltInSources(const PLFileArray& files)
{
    std::lock_guard g(lock_);
    return std::exchange(builtInSources_, files);
}

PLFileArray MBGridMenuSources::takeAll()
{
    // One lock spans the whole sweep, so no other thread sees it half emptied. An empty slot adds
    // a null to the array.
    std::lock_guard g(lock_);
    PLFileArray nodes = std::exchange(builtInSources_, {});
    for (Slot slot : {favorites, recentFiles, recentPlaces, pageList})
        nodes << std::exchange(slots_[slot], nullptr);
    return nodes;
}

MBGridMenuSources::Listing MBGridMenuSources::menusListing(const PLFile* file, const PLFilePtr& shared) const
{
    // Copied out first because parentOfFile and contents call into the nodes, which must not
    // happen under the leaf lock.
    PLFilePtr held[slotCount];
    PLFileArray sources;
    {
        std::lock_guard g(lock_);
        for (int i = 0; i < slotCount; ++i)
            held[i] = slots_[i];
        sources = builtInSources_;
    }
    const auto within = [&](const PLFilePtr& source) {
        return source && (source.get() == file || (shared && source->parentOfFile(shared)));
    };
    Listing l;
    l.favorites = within(held[favorites]);
    l.recentFiles = within(held[recentFiles]);
    l.recentPlaces = within(held[recentPlaces]);
    for (const PLFilePtr& s : sources)
        if (s && (s.get() == file || containsIdenticalPtr(s->contents(), file)))
            l.sources = true;
    return l;
}
