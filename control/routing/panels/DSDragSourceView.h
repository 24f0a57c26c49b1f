#pragma once
// A sprite view that offers data-source drags of its own snapshots (receiver kind name ->
// receiver snapshot): the base of views that publish a value without being a UI item. A subclass
// fills the snapshots and calls beginDataSourceDrag from its drag handling when
// canActAsDSDragSource answers true.
// Threads: the snapshots and the acting flag take dragSourceLock_ and may be set from any
// thread; the drag itself runs on main.
#include "platform/sprites/PLSpriteView.h"

#include <QVariantMap>

#include <mutex>
#include <optional>

class DSDragSourceView : public PLSpriteView {
public:
    explicit DSDragSourceView(QWidget* parent = nullptr);
    ~DSDragSourceView() override;

    // Ignored for an empty snapshot or key, or once torn down.
    void setDSDragSourceSnapshot(const QVariantMap& snapshot, const QString& key);
    // Merges `dict`, an entry replacing one of the same key; ignored when empty or torn down.
    void addDragSourceSnapshotsFromDict(const QVariantMap& dict);
    void clearDSDragSourceSnapshotsDict();
    QVariantMap dsDragSourceSnapshotsDict() const;   // empty once torn down
    bool canActAsDSDragSource() const;
    bool actingAsDSDragSource() const;
    void setActingAsDSDragSource(bool acting);

    // Main thread. Blocks in the drag loop until the drop; nothing while a drag runs, without
    // snapshots or once torn down. The acting flag is set only while a session runs.
    void beginDataSourceDrag();
    void endDataSourceDrag();

    void prepareToBeDeleted() override;

private:
    mutable std::mutex dragSourceLock_;
    std::optional<QVariantMap> snapshots_;   // made on first use
    bool acting_ = false;
};
