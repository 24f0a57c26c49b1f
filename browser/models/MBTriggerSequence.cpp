/*
 * Picks a clip by its position in the page's list and returns it without triggering anything;
 * clips are matched by pointer identity, and an empty list gives null.
 */
#include "browser/models/MBTriggerSequence.h"

#include "ui/controls/additions/CollectionAdditions.h"

namespace MBTriggerSequence {

PLFilePtr next(const PLFileArray& clips, const PLFilePtr& ref, const PLFilePtr& page, bool skipOtherLayers)
{
    const qsizetype n = clips.size();
    if (n == 0)
        return nullptr;
    qsizetype k = 0;
    // With four clips and ref at 3, k is 4 and wraps to clip 0.
    if (ref && ref->parent() == page)
        k = indexOfIdenticalPtr(clips, ref) + 1;   // 0 when not among them
    PLFilePtr chosen = clips.at(k % n);
    if (skipOtherLayers && n >= 2) {
        // Looks at n - 1 clips, so ref itself is not reached. If each has a display name, the last
        // one looked at is returned, not null.
        for (qsizetype i = 0; i <= n - 2; ++i) {
            chosen = clips.at((k + i) % n);
            if (chosen->delegateDisplayNames().isEmpty())
                break;
        }
    }
    return chosen;
}

PLFilePtr previous(const PLFileArray& clips, const PLFilePtr& current, const PLFilePtr& page, bool skipOtherLayers)
{
    const qsizetype n = clips.size();
    if (n == 0)
        return nullptr;
    // Position 0 and a foreign clip both keep a = n, so the step lands on the last clip.
    qsizetype a = n;
    if (current && current->parent() == page)
        if (const qsizetype idx = indexOfIdenticalPtr(clips, current); idx >= 1)
            a = idx;
    // C++ remainders keep the sign: with n = 4, -1 becomes 3.
    const auto wrap = [n](qsizetype i) { return ((i % n) + n) % n; };
    PLFilePtr chosen = clips.at(wrap(a - 1));
    if (skipOtherLayers && n >= 2) {
        for (qsizetype i = 0; i < n - 1; ++i) {
            chosen = clips.at(wrap(a - 1 - i));
            if (chosen->delegateDisplayNames().isEmpty())
                break;
        }
    }
    return chosen;
}

PLFileArray randomCandidates(const PLFileArray& clips, const PLFilePtr& settled, const PLFileArray& recent)
{
    PLFileArray bag = clips;
    // The bag can end up empty, for instance when the page's one clip is settled.
    if (settled)
        if (const qsizetype i = indexOfIdenticalPtr(bag, settled); i >= 0)
            bag.removeAt(i);
    for (const PLFilePtr& f : recent)
        if (const qsizetype i = indexOfIdenticalPtr(bag, f); i >= 0)
            bag.removeAt(i);
    return bag;
}

} // namespace MBTriggerSequence
