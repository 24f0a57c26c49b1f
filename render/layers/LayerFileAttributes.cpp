/*
 * Carries the attributes stored with a media file into a layer's source, composition and effect
 * tabs, and back. The tabs hold the values; the layer's descriptors only tell which tab knows a
 * key. On a load, size, position and effect chain wait in sizePosRestoreDict_ until
 * applyRestoreDict, and the rest is set at once. For a file that reverts on eject, the earlier
 * values are kept in attributesToRevertDict_. An eject writes current values to the file, then
 * sends the kept ones through the same split. Tabs are read and set outside the locks of both
 * dictionaries.
 */
#include "render/layers/LayerFileAttributes.h"

#include "media/library/PLFile.h"
#include "media/library/PLFileClip.h"
#include "media/players/FilePlayer.h"
#include "platform/foundation/MainThread.h"
#include "render/layers/CompositeeController.h"
#include "render/layers/LayerFXController.h"
#include "render/layers/LayerSrcController.h"

#include <QSet>

namespace {

// Keys of the layer's own three descriptors. valueForAttributeKey and setValue compare against
// them to find the tab, so another tab needs a key here and a branch in both.
const QString kSrcKey = QStringLiteral("srcControllerKey");
const QString kCompKey = QStringLiteral("compControllerKey");
const QString kFXKey = QStringLiteral("fxControllerKey");

// The 14 composition keys held back at load and at eject.
const QStringList& compDeferredKeys()
{
    // The composition mode and its control aren't in the list, so a load sets them at once.
    static const QStringList keys = {
        QStringLiteral("compXPos"),     QStringLiteral("compXPosControl"), QStringLiteral("compYPos"),
        QStringLiteral("compYPosControl"), QStringLiteral("compWidth"),   QStringLiteral("compWidthControl"),
        QStringLiteral("compHeight"),   QStringLiteral("compControl"),     QStringLiteral("compSizeMode"),
        QStringLiteral("compSizeModeControl"), QStringLiteral("compPosMode"), QStringLiteral("compPosModeControl"),
        QStringLiteral("compQuad"),     QStringLiteral("compQuadControl"),
    };
    return keys;
}

// The 15 base keys of a load: the composition keys and the effect chain.
QStringList loadBaseKeys()
{
    return compDeferredKeys() + QStringList{QStringLiteral("FXChain")};
}

// The listed kinds hold back four more keys, 19 in all. For any other kind those four are set at
// once with the rest of the file's attributes.
QStringList loadDeferredKeys(qint64 fileType)
{
    QStringList keys = loadBaseKeys();
    switch (fileType) {
    case PLFile::typeMovie:
    case PLFile::typeImage:
    case PLFile::typeText:
    case PLFile::typeGIF:
    case PLFile::typeVuo:
    case PLFile::typePDF:
    case PLFile::typeTouchDesigner:
        keys << QStringLiteral("TXTStyleControl") << QStringLiteral("IMGStyleControl") << QStringLiteral("playerSize")
             << QStringLiteral("fps");
        break;
    default:
        break;
    }
    return keys;
}

// The style keys are left out. As this list also says what may stay in the restore dictionary,
// styles still waiting from a load are dropped at eject.
QStringList ejectDeferredKeys()
{
    return compDeferredKeys() + QStringList{QStringLiteral("playerSize"), QStringLiteral("fps"), QStringLiteral("FXChain")};
}

// A clip counts as the kind of its media file.
qint64 effectiveType(const std::shared_ptr<PLFile>& file)
{
    // A clip without a media file falls through to its own type, and a null file gives typeNone.
    if (auto clip = std::dynamic_pointer_cast<PLFileClip>(file))
        if (auto media = clip->mediaFile())
            return media->type();
    return file ? file->type() : PLFile::typeNone;
}

QVariantMap toMap(const QHash<QString, QVariant>& hash)
{
    QVariantMap map;
    for (auto it = hash.cbegin(); it != hash.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

// Moves the deferred keys present in `from` into the restore dictionary after dropping its
// entries that are not among `keep`.
void refillRestoreDict(MutLockDict<QVariant>& restore, const QStringList& keep, const QStringList& deferred,
                       QVariantMap& from)
{
    const QSet<QString> keepSet(keep.cbegin(), keep.cend());
    // One guard covers both steps, so applyRestoreDict, which takes the same guard, can't empty
    // the dictionary between the pruning and the refill.
    const auto held = restore.writeGuard();
    for (const QString& key : restore.allKeys())
        if (!keepSet.contains(key))
            restore.removeObjectForKey(key);
    // Taking the key out of `from` leaves the caller with only what is to be set at once. A kept
    // key that `from` lacks retains its waiting value: a compWidth not yet applied survives a new
    // file that has none.
    for (const QString& key : deferred)
        if (from.contains(key))
            restore.setObject(from.take(key), key);
}

} // namespace

// The list is built anew from the tabs on each call. A tab that is missing or offers no attributes
// gets no descriptor, so its keys count as unknown.
FileAttributeDescriptorList LayerFileAttributes::fileAttributes() const
{
    FileAttributeDescriptorList list;
    if (const auto src = host_.srcController()) {
        const auto contents = src->fileAttributes();
        if (!contents.isEmpty())
            list.append(FileAttributeDescriptor::attributeWithKey(kSrcKey, QStringLiteral("srcController"),
                                                                  QStringLiteral("Source"), 0, contents));
    }
    if (const auto comp = host_.compController()) {
        const auto contents = comp->fileAttributes();
        if (!contents.isEmpty())
            list.append(FileAttributeDescriptor::attributeWithKey(kCompKey, QStringLiteral("compController"),
                                                                  QStringLiteral("Composition"), 0, contents));
    }
    if (const auto fx = host_.fxController()) {
        const auto contents = fx->fileAttributes();
        if (!contents.isEmpty())
            list.append(FileAttributeDescriptor::attributeWithKey(kFXKey, QStringLiteral("fxController"),
                                                                  QStringLiteral("FX"), 0, contents));
    }
    return list;
}

// The layer's own descriptors are all of type 0: each names the tab that answers the key itself.
QVariant LayerFileAttributes::valueForAttributeKey(const QString& key) const
{
    if (key.isEmpty())
        return {};
    for (const auto& d : fileAttributes()) {
        if (!d->attributeForKey(key))
            continue;
        QVariant v;
        if (d->attributeKey() == kSrcKey) {
            if (const auto src = host_.srcController())
                v = src->valueForAttributeKey(key);
        } else if (d->attributeKey() == kCompKey) {
            if (const auto comp = host_.compController())
                v = comp->valueForAttributeKey(key);
        } else if (d->attributeKey() == kFXKey) {
            if (const auto fx = host_.fxController())
                v = fx->valueForAttributeKey(key);
        }
        // The first valid answer wins; a tab that knows the key but has no valid value lets the
        // next one be asked.
        if (v.isValid())
            return v;
    }
    return {};
}

void LayerFileAttributes::setValue(const QVariant& value, const QString& forAttributeKey)
{
    if (forAttributeKey.isEmpty() || host_.deleted())
        return;
    // Every tab that knows the key gets it.
    for (const auto& d : fileAttributes()) {
        if (!d->attributeForKey(forAttributeKey))
            continue;
        if (d->attributeKey() == kSrcKey) {
            if (const auto src = host_.srcController())
                src->setValue(value, forAttributeKey);
        } else if (d->attributeKey() == kCompKey) {
            if (const auto comp = host_.compController())
                comp->setValue(value, forAttributeKey);
        } else if (d->attributeKey() == kFXKey) {
            if (const auto fx = host_.fxController())
                fx->setValue(value, forAttributeKey);
        }
    }
}

void LayerFileAttributes::loadAttributesFromDictionary(const QVariantMap& dict)
{
    if (dict.isEmpty())
        return;
    // A plain pass over the map would go by key name and set compHeight before compPosMode and
    // compSizeMode. The fixed order below puts the player size and both modes ahead of width,
    // height, position and quad.
    QVariantMap left = dict;
    const auto applyFirstOf = [this, &left](const QString& value, const QString& control) {
        // The plain value goes before its control. When both are present, only the plain one is
        // taken here and the control is set in the closing loop. The player size has no control,
        // hence the check for an empty key.
        const QString key = left.contains(value) ? value : control;
        if (key.isEmpty() || !left.contains(key))
            return;
        setValue(left.take(key), key);
    };
    applyFirstOf(QStringLiteral("compCompositionMode"), QStringLiteral("compCompositionModeControl"));
    applyFirstOf(QStringLiteral("playerSize"), QString());
    applyFirstOf(QStringLiteral("compPosMode"), QStringLiteral("compPosModeControl"));
    applyFirstOf(QStringLiteral("compSizeMode"), QStringLiteral("compSizeModeControl"));
    applyFirstOf(QStringLiteral("compWidth"), QStringLiteral("compWidthControl"));
    // compControl is the key paired with the height, here as in the deferred list, so the two
    // places must agree.
    applyFirstOf(QStringLiteral("compHeight"), QStringLiteral("compControl"));
    applyFirstOf(QStringLiteral("compXPos"), QStringLiteral("compXPosControl"));
    applyFirstOf(QStringLiteral("compYPos"), QStringLiteral("compYPosControl"));
    applyFirstOf(QStringLiteral("compQuad"), QStringLiteral("compQuadControl"));
    for (auto it = left.cbegin(); it != left.cend(); ++it)
        setValue(it.value(), it.key());
}

void LayerFileAttributes::applyDeferredAttributes(const QVariantMap& dict)
{
    // The composition tab and the player take values on any thread, so size and position land
    // before this pass composites the frame. The effect chain and the players' styles are
    // rebuilt on the main thread: the render thread never waits for it.
    QVariantMap now, onMain;
    for (auto it = dict.cbegin(); it != dict.cend(); ++it) {
        // Of compWidth, fps and FXChain, the first two are set within this call, and FXChain is
        // handed to the host for the main thread.
        const bool renderSafe = it.key().startsWith(QLatin1String("comp")) || it.key() == QLatin1String("playerSize")
                                || it.key() == QLatin1String("fps");
        (renderSafe ? now : onMain).insert(it.key(), it.value());
    }
    loadAttributesFromDictionary(now);
    if (onMain.isEmpty())
        return;
    host_.loadAttributesOnMain(onMain);
}

void LayerFileAttributes::updateFileAttributesForFile(const std::shared_ptr<PLFile>& file)
{
    if (!file || file->isLocked() || file->isReadOnly())
        return;
    // Only keys the file already has are updated; none is added. The loop runs over a copy, so
    // writing to the file doesn't disturb it, and a key that no tab answers keeps its stored
    // value.
    const QVariantMap attributes = file->attributesCopy();
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it) {
        const QVariant current = valueForAttributeKey(it.key());
        if (current.isValid())
            file->setAttribute(current, it.key());
    }
}

void LayerFileAttributes::updateFileAttributes()
{
    const auto src = host_.srcController();
    const auto player = src ? src->filePlayer() : nullptr;
    if (!player || player->busy())
        return;
    updateFileAttributesForFile(player->settledFile());
}

void LayerFileAttributes::willLoadNewFile(const std::shared_ptr<PLFile>& file)
{
    if (!file || host_.deleted())
        return;
    QVariantMap copy = file->attributesCopy();
    // The text goes first, so it is neither noted for the revert nor set on the tabs.
    copy.remove(QStringLiteral("TXTString"));

    if (file->revertOnEject()) {
        // Values read before taking the lock: reading asks the tabs, which must not run under it.
        QVariantMap current;
        for (auto it = copy.cbegin(); it != copy.cend(); ++it) {
            const QVariant v = valueForAttributeKey(it.key());
            if (v.isValid())
                current.insert(it.key(), v);
        }
        const auto held = attributesToRevertDict_.writeGuard();
        // A key already held keeps its older value. If fps was 30 before one file set it to 25, a
        // second reverting file with fps leaves the 30 in place, not the 25 now in force.
        for (auto it = current.cbegin(); it != current.cend(); ++it)
            if (!attributesToRevertDict_.dict().contains(it.key()))
                attributesToRevertDict_.setObject(it.value(), it.key());
        // Keys the new file doesn't carry are dropped, so the revert dictionary never names an
        // attribute this file leaves alone.
        for (const QString& key : attributesToRevertDict_.allKeys())
            if (!copy.contains(key))
                attributesToRevertDict_.removeObjectForKey(key);
    } else {
        // A file that doesn't revert leaves nothing for didEjectFile to set back, not even values
        // noted for an earlier file.
        attributesToRevertDict_.lockRemoveAllObjects();
    }

    // This must come before the load below: it takes the deferred keys out of the copy, which
    // would otherwise be set at once.
    refillRestoreDict(sizePosRestoreDict_, loadBaseKeys(), loadDeferredKeys(effectiveType(file)), copy);
    loadAttributesFromDictionary(copy);
}

void LayerFileAttributes::loadedNewFile()
{
    const auto src = host_.srcController();
    const auto player = src ? src->filePlayer() : nullptr;
    std::shared_ptr<PLFile> settled = player ? player->settledFile() : nullptr;
    // For a clip the path is that of its media file; a clip without one ends here and the chain's
    // path stays as it was.
    if (auto clip = std::dynamic_pointer_cast<PLFileClip>(settled))
        settled = clip->mediaFile();
    if (!settled)
        return;
    if (const auto fx = host_.fxController()) {
        const QString path = settled->filePath();
        // setLayerFilePath ignores a null path, so a non-null one is passed instead; otherwise the
        // path of the previous file would remain.
        fx->setLayerFilePath(path.isNull() ? QStringLiteral("") : path);
    }
}

void LayerFileAttributes::willEjectFile(const std::shared_ptr<PLFile>& file)
{
    // While fileAttributesDidChange is setting the file's values, the tabs hold a mixture of old
    // and new, which must not be written back to the file.
    if (host_.deleted() || !file || applyingAttributes_)
        return;
    updateFileAttributesForFile(file);
}

void LayerFileAttributes::didEjectFile()
{
    QVariantMap copy = toMap(attributesToRevertDict_.lockCreateDictCopy());
    // The same list serves as what may stay and what is held back, so older entries for these keys
    // wait on unless a kept value replaces them.
    refillRestoreDict(sizePosRestoreDict_, ejectDeferredKeys(), ejectDeferredKeys(), copy);
    // Neither the styles nor the text are set back at eject; the source tab keeps what it has.
    copy.remove(QStringLiteral("TXTStyleControl"));
    copy.remove(QStringLiteral("TXTString"));
    copy.remove(QStringLiteral("IMGStyleControl"));
    loadAttributesFromDictionary(copy);
}

void LayerFileAttributes::fileAttributesDidChange(const QVariantMap& userInfo)
{
    if (host_.deleted())
        return;
    const auto src = host_.srcController();
    const auto player = src ? src->filePlayer() : nullptr;
    if (!player || player->busy())
        return;
    const auto settled = player->settledFile();
    const QVariant path = userInfo.value(QStringLiteral("filePath"));
    // Only a change to the file this player has settled on counts. A missing "filePath" gives an
    // invalid value and is refused by the type check.
    if (!settled || path.metaType().id() != QMetaType::QString || settled->filePath() != path.toString())
        return;
    // The flag spans the whole load, so an eject set off by one of the values finds it set in
    // willEjectFile. Nothing is deferred on this path: size and position are set at once too.
    applyingAttributes_ = true;
    loadAttributesFromDictionary(settled->attributesCopy());
    applyingAttributes_ = false;
}

QVariantMap LayerFileAttributes::attributesToRevertDict() const
{
    return toMap(attributesToRevertDict_.lockCreateDictCopy());
}

QVariantMap LayerFileAttributes::sizePosRestoreDict() const
{
    return toMap(sizePosRestoreDict_.lockCreateDictCopy());
}

void LayerFileAttributes::setAttributesToRevertDict(const QVariantMap& dict)
{
    // The new contents are built before the lock is taken and only swapped in under it. The guard
    // is declared later and so released first, which means the old values are destroyed outside
    // the lock.
    QHash<QString, QVariant> fresh;
    for (auto it = dict.cbegin(); it != dict.cend(); ++it)
        fresh.insert(it.key(), it.value());
    const auto held = attributesToRevertDict_.writeGuard();
    attributesToRevertDict_.dict().swap(fresh);
}

void LayerFileAttributes::applyRestoreDict()
{
    QVariantMap copy;
    {
        // Copying and emptying happen under one guard, so each waiting value is applied once. The
        // block ends before the values are applied, so no tab runs under the lock.
        const auto held = sizePosRestoreDict_.writeGuard();
        if (sizePosRestoreDict_.count() > 0) {
            for (auto it = sizePosRestoreDict_.dict().cbegin(); it != sizePosRestoreDict_.dict().cend(); ++it)
                copy.insert(it.key(), it.value());
            sizePosRestoreDict_.removeAllObjects();
        }
    }
    if (!copy.isEmpty())
        applyDeferredAttributes(copy);
}
