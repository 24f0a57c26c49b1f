/*
 * Collects receiver snapshots by key and a separate drag flag, each access under one mutex, with
 * readers given copies they can use unlocked.
 */
#include "ui/items/PLUIObjectDragSource.h"

void PLUIObjectDragSource::set(const QVariantMap& snapshot, const QString& key)
{
    if (key.isEmpty() || snapshot.isEmpty())
        return;
    std::lock_guard lock(lock_);
    // A second snapshot under the same key replaces the first; other keys stay.
    snapshots_.insert(key, snapshot);
}

void PLUIObjectDragSource::clear()
{
    std::lock_guard lock(lock_);
    snapshots_.clear();
}

QVariantMap PLUIObjectDragSource::snapshots() const
{
    std::lock_guard lock(lock_);
    return snapshots_;
}

bool PLUIObjectDragSource::any() const
{
    std::lock_guard lock(lock_);
    return !snapshots_.isEmpty();
}

void PLUIObjectDragSource::setActing(bool acting)
{
    std::lock_guard lock(lock_);
    acting_ = acting;
}

bool PLUIObjectDragSource::acting() const
{
    std::lock_guard lock(lock_);
    return acting_;
}
