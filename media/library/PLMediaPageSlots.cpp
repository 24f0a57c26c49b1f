/*
 * Rebuilds a page's clips from its stored slots in two passes over the same entries. The first
 * only gathers media paths and probes them together; the second makes the clips, gives those with
 * media or a path the page as parent, and loads each one's snapshot.
 */
#include "media/library/PLMediaPageSlots.h"

#include "media/library/PLFileClip.h"
#include "media/library/PLFileManager.h"
#include "media/library/PLFileSnapshotRead.h"
#include "media/library/PLPathProbe.h"
#include "platform/foundation/PLSnapshotValue.h"

PLFileArray PLMediaPageSlots::read(const QVariantList& savedSlots, const PLFilePtr& page)
{
    auto manager = PLFileManager::defaultManager();
    // The page's media are looked at in one bounded call, not in a few per clip as each is made.
    const PLPathProbe::Scope probeScope;
    {
        QStringList paths;
        paths.reserve(savedSlots.size());
        for (const QVariant& entry : savedSlots) {
            if (entry.typeId() != QMetaType::QVariantMap)
                continue;
            const QVariantMap snap = entry.toMap();
            const PLFileClipSnapshotRead read = PLFileClipSnapshotRead::fromSnapshot(snap);
            const QVariantMap& owner = read.mediaSnapshot ? *read.mediaSnapshot : snap;
            // A media snapshot's path wins over the slot's own; the bare media path counts only
            // when there is neither a media snapshot nor a "path" entry.
            const QString path = snap.contains(QStringLiteral("path")) || read.mediaSnapshot
                                     ? PLSnapshotValue::string(owner.value(QStringLiteral("path"))).value_or(QString())
                                     : read.mediaPath;
            if (!path.isEmpty())
                paths.append(path);
        }
        PLPathProbe::probeAll(paths);
    }
    // Skipped entries leave no gap: five entries of which one is not a map give at most four
    // clips, and later ones move up.
    PLFileArray restored;
    for (const QVariant& entry : savedSlots) {
        if (entry.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap snap = entry.toMap();
        if (!snap.contains(QStringLiteral("path"))) {
            const PLFileClipSnapshotRead read = PLFileClipSnapshotRead::fromSnapshot(snap);
            const bool hasMedia = read.mediaSnapshot || !read.mediaPath.isEmpty();
            auto slot = hasMedia ? std::make_shared<PLFileClip>() : PLFileClip::createEmptyClip();
            if (hasMedia)
                slot->setParent(page);
            slot->loadSnapshot(snap);
            restored.append(slot);
            continue;
        }
        const PLFilePtr clip = manager->fileForSnapshot(snap);
        // A page stored among its own contents would otherwise become its own parent.
        if (!clip || clip == page)
            continue;
        clip->setParent(page);
        clip->loadSnapshot(snap);
        restored.append(clip);
    }
    return restored;
}
