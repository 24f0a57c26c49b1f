/*
 * Holds the state of the menu entries behind small locks and atomics, and converts it to and from
 * snapshots. Names are never restored: the owner of the entries matches them to the saved maps,
 * and loading takes over the active flag and merely logs a differing name. A page entry takes its
 * name from its page, which it holds weakly, so an entry does not keep a page alive.
 */
#include "browser/models/MBLayerItem.h"

#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLSnapshotValue.h"

QString MBMenuItemStub::itemName() const
{
    std::lock_guard g(nameLock_);
    return itemName_;
}

void MBMenuItemStub::setItemName(const QString& name)
{
    std::lock_guard g(nameLock_);
    itemName_ = name;
}

QVariantMap MBMenuItemStub::createSnapshot() const
{
    QVariantMap snap;
    // itemName is virtual, so a page entry saves the file name of its live page here. A null name
    // leaves the key out, while an empty one is written.
    const QString name = itemName();
    if (!name.isNull())
        snap.insert(QStringLiteral("itemName"), name);
    snap.insert(QStringLiteral("active"), active());
    return snap;
}

void MBMenuItemStub::checkSnapshotName(const QVariantMap& snapshot, const QString& key, const char* message) const
{
    const auto saved = PLSnapshotValue::string(snapshot.value(key));
    const QString own = itemName();
    // Compares only when both names are set. A saved "Front" against an own "Back" logs the
    // message and leaves "Back" in place.
    if (saved && !saved->isNull() && !own.isNull() && *saved != own)
        PLLog("%s", message);
}

void MBMenuItemStub::loadSnapshot(const QVariantMap& snapshot)
{
    checkSnapshotName(snapshot, QStringLiteral("itemName"), "err:item name mismatch on snapshot load for MBMenuItemStub");
    if (const auto on = PLSnapshotValue::boolean(snapshot.value(QStringLiteral("active"))))
        setActive(*on);
}

std::shared_ptr<MBLayerItem> MBLayerItem::createWithLayerName(const QString& layerName)
{
    // Only a null name is refused; an empty string that is not null still makes an entry.
    if (layerName.isNull())
        return nullptr;
    return std::make_shared<MBLayerItem>(layerName);
}

MBLayerItem::MBLayerItem(const QString& layerName)
{
    setItemName(layerName);
    // The base starts inactive, so a layer entry has to switch itself on; page entries stay off
    // until told otherwise.
    setActive(true);
}

QString MBLayerItem::description() const
{
    return QStringLiteral("<MBLayerItem: %1>").arg(itemName());
}

QString MBLayerItem::filePath() const
{
    // The lock covers one string at a time. A reader that fetches both paths may get the file path
    // from before a change and the event path from after it.
    std::lock_guard g(pathLock_);
    return filePath_;
}

void MBLayerItem::setFilePath(const QString& path)
{
    std::lock_guard g(pathLock_);
    filePath_ = path;
}

QString MBLayerItem::eventPath() const
{
    std::lock_guard g(pathLock_);
    return eventPath_;
}

void MBLayerItem::setEventPath(const QString& path)
{
    std::lock_guard g(pathLock_);
    eventPath_ = path;
}

void MBLayerItem::loadSnapshot(const QVariantMap& snapshot)
{
    MBMenuItemStub::loadSnapshot(snapshot);
    checkSnapshotName(snapshot, QStringLiteral("layerName"), "err:layer name mismatch on snapshot load for MBLayerItem");
}

std::shared_ptr<MBPageItem> MBPageItem::createWithPage(const PLFilePtr& page)
{
    return std::make_shared<MBPageItem>(page);
}

MBPageItem::MBPageItem(const PLFilePtr& page) : page_(page) {}

QString MBPageItem::description() const
{
    return QStringLiteral("<MBPageItem: %1>").arg(itemName());
}

PLFilePtr MBPageItem::page() const
{
    std::lock_guard g(pageLock_);
    // Gives a strong reference, or null once the page has gone, so callers must test it and keep
    // it while they use the page.
    return page_.lock();
}

void MBPageItem::setPage(const PLFilePtr& page)
{
    std::lock_guard g(pageLock_);
    page_ = page;
}

QString MBPageItem::itemName() const
{
    // page() has released its lock by the time fileName is called, so no call into the page runs
    // under it.
    if (const PLFilePtr p = page())
        return p->fileName();
    return MBMenuItemStub::itemName();
}

QVariantMap MBPageItem::createSnapshot() const
{
    QVariantMap snap = MBMenuItemStub::createSnapshot();
    if (const PLFilePtr p = page())
        snap.insert(QStringLiteral("uniqueID"), p->uniqueFileID());
    return snap;
}
