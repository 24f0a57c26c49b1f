#include "browser/models/MBTriggerSequence.h"

namespace MBTriggerSequence {

namespace {

qsizetype indexOfIdentical(const PLFileArray& list, const PLFile* file)
{
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list.at(i).get() == file)
            return i;
    return -1;
}

} // namespace

PLFilePtr next(const PLFileArray& clips, const PLFilePtr& ref, const PLFilePtr& page, bool skipOtherLayers)
{
    const qsizetype n = clips.size();
    if (n == 0)
        return nullptr;
    qsizetype k = 0;
    if (ref && ref->parent() == page)
        k = indexOfIdentical(clips, ref.get()) + 1;   // 0 when not among them
    PLFilePtr chosen = clips.at(k % n);
    if (skipOtherLayers && n >= 2) {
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
    qsizetype a = n;
    if (current && current->parent() == page)
        if (const qsizetype idx = indexOfIdentical(clips, current.get()); idx >= 1)
            a = idx;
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
    if (settled)
        if (const qsizetype i = indexOfIdentical(bag, settled.get()); i >= 0)
            bag.removeAt(i);
    for (const PLFilePtr& f : recent)
        if (const qsizetype i = indexOfIdentical(bag, f.get()); i >= 0)
            bag.removeAt(i);
    return bag;
}

} // namespace MBTriggerSequence
