#pragma once
// A local-preset item's targets by key, its delegate and its type tag. A preset's content is the
// targets' snapshots by key; a recall gives each live target its entry (keys without a target are
// skipped, targets without a key keep their state).
// Threads: any. Targets and the delegate are held weakly under one leaf lock, never held while a
// target or the delegate is called.
#include "ui/items/localpreset/LocalPresetTargetProtocol.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <mutex>

class LocalPresetTargets {
public:
    // A second target under a key replaces the first.
    void add(const std::shared_ptr<LocalPresetTargetProtocol>& target, const QString& key);
    void removeForKey(const QString& key);
    void setDelegate(const std::shared_ptr<LocalPresetDelegateProtocol>& delegate);
    std::shared_ptr<LocalPresetDelegateProtocol> delegate() const;
    QString typeString() const;
    void setTypeString(const QString& type);

    // The live targets' snapshots now, key -> value (null values left out).
    QVariantMap snapshot() const;
    // Each live target under a key of the snapshot gets that entry.
    void load(const QVariantMap& snapshot) const;
    // Targets and delegate let go (the type tag stays).
    void clear();

private:
    mutable std::mutex lock_;   // a leaf
    QList<QPair<QString, std::weak_ptr<LocalPresetTargetProtocol>>> targets_;
    std::weak_ptr<LocalPresetDelegateProtocol> delegate_;
    QString typeString_;
};
