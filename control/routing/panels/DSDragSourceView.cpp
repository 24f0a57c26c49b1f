/*
 * Keeps a view's drag snapshots and runs one drag session at a time from a copy of them. Setters
 * fill the map under dragSourceLock_; beginDataSourceDrag claims the acting flag, runs the session
 * unlocked and finishes through endDataSourceDrag. Teardown clears the flag as well, so a view
 * destroyed during its own drag needs no further cleanup from the caller.
 */
#include "control/routing/panels/DSDragSourceView.h"

#include "control/routing/DataSourceDrag.h"

#include <QPointer>

DSDragSourceView::DSDragSourceView(QWidget* parent) : PLSpriteView(parent) {}

DSDragSourceView::~DSDragSourceView()
{
    // Virtual dispatch stops at this class inside its destructor; the qualified name makes that
    // plain.
    DSDragSourceView::prepareToBeDeleted();
}

void DSDragSourceView::setDSDragSourceSnapshot(const QVariantMap& snapshot, const QString& key)
{
    if (snapshot.isEmpty() || key.isEmpty() || deleted())
        return;
    std::lock_guard g(dragSourceLock_);
    if (!snapshots_)
        snapshots_.emplace();
    snapshots_->insert(key, snapshot);
}

void DSDragSourceView::addDragSourceSnapshotsFromDict(const QVariantMap& dict)
{
    if (dict.isEmpty() || deleted())
        return;
    std::lock_guard g(dragSourceLock_);
    if (!snapshots_)
        snapshots_.emplace();
    snapshots_->insert(dict);
}

void DSDragSourceView::clearDSDragSourceSnapshotsDict()
{
    std::lock_guard g(dragSourceLock_);
    // The emptied map stays in the optional, which is why canActAsDSDragSource tests for emptiness
    // too.
    if (snapshots_)
        snapshots_->clear();
}

QVariantMap DSDragSourceView::dsDragSourceSnapshotsDict() const
{
    if (deleted())
        return {};
    std::lock_guard g(dragSourceLock_);
    return snapshots_.value_or(QVariantMap());
}

bool DSDragSourceView::canActAsDSDragSource() const
{
    if (deleted())
        return false;
    std::lock_guard g(dragSourceLock_);
    return snapshots_ && !snapshots_->isEmpty();
}

bool DSDragSourceView::actingAsDSDragSource() const
{
    if (deleted())
        return false;
    std::lock_guard g(dragSourceLock_);
    return acting_;
}

void DSDragSourceView::setActingAsDSDragSource(bool acting)
{
    if (deleted())
        return;
    std::lock_guard g(dragSourceLock_);
    acting_ = acting;
}

void DSDragSourceView::beginDataSourceDrag()
{
    if (deleted())
        return;
    QVariantMap dict;
    {
        // Test, claim and copy share one hold of the lock, so two calls cannot both start. It is
        // released before the session because the mutex is not recursive and code run by the drag
        // loop may query this view.
        std::lock_guard g(dragSourceLock_);
        if (acting_ || !snapshots_ || snapshots_->isEmpty())
            return;
        acting_ = true;
        dict = *snapshots_;
    }
    const QPointF start = mapToGlobal(lastMouseEvent().position);
    // Becomes null if the view is destroyed inside the loop; no member may be touched before it is
    // tested.
    const QPointer<DSDragSourceView> self(this);
    DataSourceDrag::runSession(this, dict, start, __func__);
    // The view may have gone with the drag loop; its teardown cleared the flag then.
    if (self)
        endDataSourceDrag();
}

void DSDragSourceView::endDataSourceDrag()
{
    DataSourceDragSeams::hideArrow();
    {
        std::lock_guard g(dragSourceLock_);
        acting_ = false;
    }
    if (const auto m = spriteManager())
        m->setSpriteInUse(nullptr);
}

void DSDragSourceView::prepareToBeDeleted()
{
    {
        std::lock_guard g(dragSourceLock_);
        // Has its own scope so the base teardown runs without the lock.
        acting_ = false;
    }
    PLSpriteView::prepareToBeDeleted();
}
