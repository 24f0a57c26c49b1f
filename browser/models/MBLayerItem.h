#pragma once
// The clip grid's menu entries: one per target layer (MBLayerItem, with the parked trigger of
// that layer) and one per media page (MBPageItem). Both keep the small snapshot of
// MBMenuItemStub ("itemName", "active"; pages add "uniqueID").
//
// Threads: any. The strings are guarded by a leaf lock of their own, the flags are atomics, so
// the trigger road reads and writes an entry from the control-input threads while the main
// thread edits the lists that hold it.
#include "media/library/PLFile.h"
#include "platform/foundation/MirxObject.h"

#include <QString>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>

class MBMenuItemStub : public MirxObject {
public:
    MBMenuItemStub() = default;

    virtual QString itemName() const;
    void setItemName(const QString& name);
    bool active() const { return active_.load(); }
    void setActive(bool active) { active_.store(active); }

    // "itemName" when the name is set, "active" always.
    virtual QVariantMap createSnapshot() const;
    // A saved name that differs from this entry's logs and is ignored; "active" when present.
    virtual void loadSnapshot(const QVariantMap& snapshot);

protected:
    // The name check of loadSnapshot for one key, logging `message` on a mismatch.
    void checkSnapshotName(const QVariantMap& snapshot, const QString& key, const char* message) const;

private:
    mutable std::mutex nameLock_;   // a leaf
    QString itemName_;
    std::atomic<bool> active_{false};
};

class MBLayerItem : public MBMenuItemStub {
public:
    // Null for a null name; the entry starts active.
    static std::shared_ptr<MBLayerItem> createWithLayerName(const QString& layerName);
    explicit MBLayerItem(const QString& layerName);

    QString description() const override;   // "<MBLayerItem: name>"

    bool waitingForTrigger() const { return waitingForTrigger_.load(); }
    void setWaitingForTrigger(bool waiting) { waitingForTrigger_.store(waiting); }
    QString filePath() const;
    void setFilePath(const QString& path);
    QString eventPath() const;
    void setEventPath(const QString& path);

    // As the base, then an older file's "layerName" is checked the same way.
    void loadSnapshot(const QVariantMap& snapshot) override;

private:
    std::atomic<bool> waitingForTrigger_{false};
    mutable std::mutex pathLock_;   // a leaf
    QString filePath_;
    QString eventPath_;
};

class MBPageItem : public MBMenuItemStub {
public:
    static std::shared_ptr<MBPageItem> createWithPage(const PLFilePtr& page);
    explicit MBPageItem(const PLFilePtr& page);

    QString description() const override;

    PLFilePtr page() const;
    void setPage(const PLFilePtr& page);
    // The page's file name while it lives, else the stored name (which nothing sets).
    QString itemName() const override;
    // The base's keys, and "uniqueID" while the page lives.
    QVariantMap createSnapshot() const override;

private:
    mutable std::mutex pageLock_;   // a leaf
    std::weak_ptr<PLFile> page_;
};
